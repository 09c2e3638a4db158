/*
 * Builds the main window: plug-in pages as tabs in the centre, the request log and audit trail as
 * tabified bottom docks that the View menu reopens, and a status bar with the page line and the
 * book indicator. loadPlugin must succeed before openPage, since it supplies the metatype id of
 * the page class that openPage instantiates. A 300 ms timer pulls new journal entries into the
 * log, and the host routes page switches asked for on other threads to switchToPage.
 */
#include "workstation.h"
#include "auditview.h"
#include "bookstatusindicator.h"
#include "businessdatainterface.h"
#include "hoststore.h"
#include "hostapi.h"
#include "iplugin.h"
#include "krpluginbasewidget.h"
#include "pagestatusbar.h"
#include "requestlogwidget.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaType>
#include <QPluginLoader>
#include <QDockWidget>
#include <QJsonDocument>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QRegularExpression>
#include <QTimer>

Workstation::Workstation(QWidget *parent) : QMainWindow(parent), m_tabs(new QTabWidget(this))
{
    setWindowTitle(QStringLiteral("KRApp 交易工作站"));
    setCentralWidget(m_tabs);
    m_tabs->setDocumentMode(true);
    // what the pages sent to the workstation, newest last
    auto *dock = new QDockWidget(QStringLiteral("请求日志"), this);
    dock->setObjectName(QStringLiteral("journalDock"));
    m_journal = new RequestLogWidget(dock);
    // Log rows name a page by its tab text when an open page has that instance id; otherwise by
    // the id itself.
    m_journal->setPageNames([this](const QString &id) {
        for (int i = 0; i < m_tabs->count(); ++i)
            if (auto *page = qobject_cast<KrPluginBaseWidget *>(m_tabs->widget(i)))
                if (page->pluginInstanceID() == id)
                    return m_tabs->tabText(i);
        return id;
    });
    dock->setWidget(m_journal);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    // Starts the bottom docks 150 pixels high.
    resizeDocks({dock}, {150}, Qt::Vertical);
    // a closed log comes back from the View menu
    QMenu *view = menuBar()->addMenu(QStringLiteral("视图(&V)"));
    view->setObjectName(QStringLiteral("viewMenu"));
    // The dock's own toggle action tracks its visibility, so the menu check mark follows a dock
    // closed by its title bar button.
    QAction *showLog = dock->toggleViewAction();
    showLog->setText(QStringLiteral("请求日志"));
    showLog->setObjectName(QStringLiteral("showRequestLog"));
    view->addAction(showLog);
    // the audit trail of the book, and the history of the instruction a log row names
    auto *auditDock = new QDockWidget(QStringLiteral("审计记录"), this);
    auditDock->setObjectName(QStringLiteral("auditDock"));
    m_audit = new AuditView(auditDock);
    auditDock->setWidget(m_audit);
    addDockWidget(Qt::BottomDockWidgetArea, auditDock);
    tabifyDockWidget(dock, auditDock);
    // Tabifying puts the audit trail in front; raising brings the request log back on top.
    dock->raise();
    QAction *showAudit = auditDock->toggleViewAction();
    showAudit->setText(QStringLiteral("审计记录"));
    showAudit->setObjectName(QStringLiteral("showAudit"));
    // The audit view reloads each time the menu shows it.
    connect(showAudit, &QAction::triggered, m_audit, [this](bool shown) {
        if (shown)
            m_audit->refresh();
    });
    view->addAction(showAudit);
    QAction *history = view->addAction(QStringLiteral("指令历史"));
    history->setObjectName(QStringLiteral("showInstructionHistory"));
    connect(history, &QAction::triggered, this, [this, auditDock] {
        const QString id = instructionOfLogRow();
        auditDock->show();
        auditDock->raise();
        // With no instruction in the selected row, the whole audit trail shows instead of one
        // history.
        if (id.isEmpty())
            m_audit->refresh();
        else
            m_audit->showHistory(id);
    });
    m_status = new PageStatusBar(statusBar(), m_tabs);
    new BookStatusIndicator(statusBar());
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &Workstation::refreshJournal);
    // Every 300 ms the log takes what the journal and the message handler gathered.
    timer->start(300);
    // page switches may be asked for from a presenter thread; the host runs them in this
    // window's thread and forgets them with the window
    host::setPageSwitcher(this, [this](const QString &id) { switchToPage(id); });
}

Workstation::~Workstation()
{
    // pages go before the plug-in that made them
    m_tabs->clear();
    qDeleteAll(m_pages);
    m_pages.clear();
}

bool Workstation::loadPlugin(const QString &path, QString *error)
{
    // error is written on every failure, so the caller must pass a valid pointer.
    m_loader = new QPluginLoader(path, this);
    const QJsonObject meta = m_loader->metaData();
    if (meta.isEmpty()) {
        // metaData() does not say why; load() does
        m_loader->load();
        *error = QStringLiteral("%1: %2").arg(path, m_loader->errorString());
        return false;
    }
    const QJsonObject data = meta.value(QStringLiteral("MetaData")).toObject();
    // Both the interface id and the Name in the plug-in's metadata must match before its code is
    // loaded.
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
    // Zero means no object carried a metaId, so openPage would have nothing to create.
    if (m_pageType == 0) {
        *error = QStringLiteral("%1: the plug-in registered no page").arg(path);
        return false;
    }
    return true;
}

KrPluginBaseWidget *Workstation::openPage(int mode)
{
    // The registered type is taken to be a KrPluginBaseWidget subclass; a type that makes no
    // object returns null.
    auto *page = static_cast<KrPluginBaseWidget *>(QMetaType::create(m_pageType));
    if (!page)
        return nullptr;
    // the stored mode is restored before the page initialises
    page->setPluginLayoutPropertiesByWidgetName(QStringLiteral("管理模式"), mode);
    page->initPluginWidget();
    m_pages.append(page);
    // Watching from creation gives the status line a change time even for tabs opened in the
    // background.
    m_status->watch(PageStatusBar::tableOf(page));
    // The tab reads "title · mode label", with the label from modeLabel.
    m_tabs->addTab(page, QStringLiteral("%1 · %2").arg(page->pluginWidgetTitle(), modeLabel(mode)));
    return page;
}

void Workstation::refreshJournal()
{
    m_journal->refresh();
}

void Workstation::switchToPage(const QString &instanceId)
{
    // With no matching id the current tab stays.
    for (KrPluginBaseWidget *p : m_pages)
        if (p->pluginInstanceID() == instanceId)
            m_tabs->setCurrentWidget(p);
}

QString Workstation::modeLabel(int mode)
{
    static const char *labels[] = {"指令下达", "指令审批", "指令分发", "主动执行", "执行复核", "自动规划"};
    // Modes 0 to 5 have labels; any other, such as 9, shows as its number "9".
    return mode >= 0 && mode < 6 ? QString::fromUtf8(labels[mode]) : QString::number(mode);
}

QString Workstation::instructionOfLogRow() const
{
    // the first cell text of the selected request-log row that names an instruction of the book
    auto *view = m_journal->findChild<QTableView *>();
    if (!view || !view->selectionModel())
        return QString();
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    // Without a selected row, the current index stands in.
    const QModelIndex current = rows.isEmpty() ? view->currentIndex() : rows.first();
    if (!current.isValid())
        return QString();
    QStringList words;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        words << view->model()->index(current.row(), c).data().toString().split(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")),
                                                                                Qt::SkipEmptyParts);
    // Words are checked in column order, then in order within each cell, against the store's
    // instruction index; the first id the book holds wins.
    return host::read([&](const host::Store &s) {
        for (const QString &w : qAsConst(words))
            if (s.instructionById.contains(w))
                return w;
        return QString();
    });
}
