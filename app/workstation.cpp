#include "workstation.h"
#include "businessdatainterface.h"
#include "hostapi.h"
#include "iplugin.h"
#include "krpluginbasewidget.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaType>
#include <QPluginLoader>
#include <QDockWidget>
#include <QJsonDocument>
#include <QListWidget>
#include <QTabWidget>
#include <QTimer>

Workstation::Workstation(QWidget *parent) : QMainWindow(parent), m_tabs(new QTabWidget(this))
{
    setWindowTitle(QStringLiteral("KRApp 交易工作站"));
    setCentralWidget(m_tabs);
    m_tabs->setDocumentMode(true);
    // what the pages sent to the workstation, newest last
    auto *dock = new QDockWidget(QStringLiteral("请求日志"), this);
    dock->setObjectName(QStringLiteral("journalDock"));
    m_journal = new QListWidget(dock);
    m_journal->setObjectName(QStringLiteral("journal"));
    dock->setWidget(m_journal);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    resizeDocks({dock}, {110}, Qt::Vertical);
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &Workstation::refreshJournal);
    timer->start(300);
    // page switches may be asked for from a presenter thread
    host::setPageSwitcher([this](const QString &id) {
        QMetaObject::invokeMethod(this, [this, id] { switchToPage(id); }, Qt::QueuedConnection);
    });
}

Workstation::~Workstation()
{
    host::setPageSwitcher({});
    // pages go before the plug-in that made them
    m_tabs->clear();
    qDeleteAll(m_pages);
    m_pages.clear();
}

bool Workstation::loadPlugin(const QString &path, QString *error)
{
    m_loader = new QPluginLoader(path, this);
    const QJsonObject meta = m_loader->metaData();
    if (meta.isEmpty()) {
        // metaData() does not say why; load() does
        m_loader->load();
        *error = QStringLiteral("%1: %2").arg(path, m_loader->errorString());
        return false;
    }
    const QJsonObject data = meta.value(QStringLiteral("MetaData")).toObject();
    if (meta.value(QStringLiteral("IID")).toString() != QLatin1String("KRAppPlugin")
        || data.value(QStringLiteral("Name")).toString() != QLatin1String("InstructionManager")) {
        *error = QStringLiteral("%1: not the InstructionManager plug-in (IID \"%2\", Name \"%3\")")
                     .arg(path, meta.value(QStringLiteral("IID")).toString(), data.value(QStringLiteral("Name")).toString());
        return false;
    }
    if (!m_loader->load()) {
        *error = QStringLiteral("%1: %2").arg(path, m_loader->errorString());
        return false;
    }
    m_plugin = qobject_cast<IPlugin *>(m_loader->instance());
    if (!m_plugin) {
        *error = QStringLiteral("%1: the plug-in object is not an IPlugin").arg(path);
        return false;
    }
    QString initError;
    if (!m_plugin->initialize({}, &initError, path)) {
        *error = QStringLiteral("%1: initialize failed: %2").arg(path, initError);
        return false;
    }
    m_plugin->extensionsInitialized();
    for (QObject *o : m_plugin->autoReleasedObjects())
        if (o->property("metaId").isValid())
            m_pageType = o->property("metaId").toInt();
    if (m_pageType == 0) {
        *error = QStringLiteral("%1: the plug-in registered no page").arg(path);
        return false;
    }
    return true;
}

KrPluginBaseWidget *Workstation::openPage(int mode)
{
    auto *page = static_cast<KrPluginBaseWidget *>(QMetaType::create(m_pageType));
    if (!page)
        return nullptr;
    // the stored mode is restored before the page initialises
    page->setPluginLayoutPropertiesByWidgetName(QStringLiteral("管理模式"), mode);
    page->initPluginWidget();
    m_pages.append(page);
    m_tabs->addTab(page, QStringLiteral("%1 · %2").arg(page->pluginWidgetTitle(), modeLabel(mode)));
    return page;
}

void Workstation::refreshJournal()
{
    static const QStringList quiet{QStringLiteral("FuturesLogicInterface::InitData"), QStringLiteral("BondInfoLogic::init"),
                                   QStringLiteral("SecurityProvideLoanTradeLogic::init")};
    const QList<host::Request> all = host::journal();
    if (all.size() < m_journalSeen)
        m_journalSeen = 0;
    for (int i = m_journalSeen; i < all.size(); ++i) {
        const host::Request &r = all.at(i);
        if (quiet.contains(r.name))
            continue;
        QStringList args;
        for (const QVariant &a : r.args) {
            const QByteArray json = QJsonDocument::fromVariant(QVariantList{a}).toJson(QJsonDocument::Compact);
            args.append(QString::fromUtf8(json.mid(1, json.size() - 2)).left(120));
        }
        m_journal->addItem(QStringLiteral("%1(%2)").arg(r.name, args.join(QStringLiteral(", "))));
    }
    m_journalSeen = all.size();
    if (m_journal->count() > 500)
        for (int i = m_journal->count() - 500; i > 0; --i)
            delete m_journal->takeItem(0);
    m_journal->scrollToBottom();
}

void Workstation::switchToPage(const QString &instanceId)
{
    for (KrPluginBaseWidget *p : m_pages)
        if (p->pluginInstanceID() == instanceId)
            m_tabs->setCurrentWidget(p);
}

QString Workstation::modeLabel(int mode)
{
    static const char *labels[] = {"指令下达", "指令审批", "指令分发", "主动执行", "执行复核", "自动规划"};
    return mode >= 0 && mode < 6 ? QString::fromUtf8(labels[mode]) : QString::number(mode);
}
