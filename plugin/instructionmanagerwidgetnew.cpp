/*
 * Builds the instruction page as a plugin widget and makes it constructible through Qt's meta-type
 * system, using destructPage and constructPage as the in-place hooks. The mode is stored first,
 * either through setPluginLayoutPropertiesByWidgetName or by copying another page.
 * initPluginWidget then creates the presenter and the panel, gives both that mode, and wires the
 * panel's request signals to the presenter's slots and the presenter's results back to the panel.
 * The property editor is built on request and read back later by finding its panel by object name.
 */
#include "instructionmanagerwidgetnew.h"
#include "instructionmanagerpanel.h"
#include "pluginpropertitypanel.h"
#include "presenterclass.h"
#include "referencedata.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QMetaType>
#include <new>

namespace {
// Runs the destructor in place without freeing anything, because the meta-type system owns the
// storage at `page`.
void destructPage(int, void *page)
{
    static_cast<InstructionManagerWidgetNew *>(page)->~InstructionManagerWidgetNew();
}

// Constructs in place in storage the meta-type system supplies. With a source it makes a fresh
// page in the source's mode through the copy constructor; without one it makes a default page with
// no parent.
void *constructPage(int, void *where, const void *copy)
{
    if (copy)
        return new (where) InstructionManagerWidgetNew(*static_cast<const InstructionManagerWidgetNew *>(copy));
    return new (where) InstructionManagerWidgetNew(nullptr);
}

// Registers T under `name`; a name already taken becomes a typedef of T's id.
template <typename T>
void registerNamed(const char *name)
{
    qRegisterMetaType<T>(name);
}
} // namespace

InstructionManagerWidgetNew::InstructionManagerWidgetNew(QWidget *parent) : KrPluginBaseWidget(parent)
{
    setPluginWidgetTitle(QStringLiteral("指令管理"));
    addSkinFile(QStringLiteral("Vela/InstructionManager/InstructionManager"), QStringLiteral("InstructionManager.css"),
                QString());
    // The names must be spelled exactly as in the signal signatures, so that queued connections
    // carrying these types can find and copy them.
    registerNamed<KrInstructionNodeType>("KrInstructionNodeType");
    registerNamed<QList<QMap<int, QVariantMap>>>("QList<QMap<int, QVariantMap>>");
    registerNamed<QMap<QString, QList<QMap<int, QVariantMap>>>>("QMap<QString,QList<QMap<int,QVariantMap>>>");
}

// Only the mode is taken from `other`, through the same setter the layout editor uses, so a copied
// AutoPlan page also gets the AutoPlan title.
InstructionManagerWidgetNew::InstructionManagerWidgetNew(const InstructionManagerWidgetNew &other)
    : InstructionManagerWidgetNew(nullptr)
{
    setPluginLayoutPropertiesByWidgetName(QString(), other.m_mode);
}

// Both members are QPointers, so an object already destroyed elsewhere is skipped. deleteLater
// defers destruction until control returns to the event loop.
InstructionManagerWidgetNew::~InstructionManagerWidgetNew()
{
    if (m_presenter)
        m_presenter->deleteLater();
    if (m_propertyContainer) {
        m_propertyContainer->deleteLater();
        m_propertyContainer = nullptr;
    }
}

// Returns the id already registered, so a repeated initialization does not register the type
// twice. The size and flags make Qt allocate that many bytes and call constructPage and
// destructPage on them.
int InstructionManagerWidgetNew::registerPageType()
{
    const int existing = QMetaType::type("InstructionManagerWidgetNew");
    if (existing != QMetaType::UnknownType)
        return existing;
    return QMetaType::registerType("InstructionManagerWidgetNew", destructPage, constructPage,
                                   int(sizeof(InstructionManagerWidgetNew)),
                                   QMetaType::NeedsConstruction | QMetaType::NeedsDestruction,
                                   &InstructionManagerWidgetNew::staticMetaObject);
}

void InstructionManagerWidgetNew::initPluginWidget()
{
    FuturesLogicInterface::InitData();
    BondInfoLogic::GetInstance()->init();
    SecurityProvideLoanTradeLogic::GetInstance()->init();

    m_presenter = new PresenterClass(pluginInstanceID(), this);
    m_panel = new InstructionManagerPanel(this);
    // Both receive m_mode as it stands at this call, which is 0 when no mode was set beforehand.
    m_panel->setInsManType(m_mode);
    m_presenter->setMode(m_mode);

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);

    // The reference spelling is registered as well because signalStockBuyOrder passes KrNormalRsp
    // by reference.
    registerNamed<KrNormalRsp>("KrNormalRsp");
    registerNamed<KrNormalRsp>("KrNormalRsp &");
    registerNamed<InsManType>("InsManType");

    PresenterClass *p = m_presenter;
    InstructionManagerPanel *w = m_panel;
    connect(w, &InstructionManagerPanel::signaltabledata, p, &PresenterClass::slottabledata);
    connect(w, &InstructionManagerPanel::signaltabledatabond, p, &PresenterClass::slottabledatabond);
    connect(w, &InstructionManagerPanel::signaltableForInsType, p, &PresenterClass::slottableForInsType);
    connect(w, &InstructionManagerPanel::signaltabledatabulk, p, &PresenterClass::slottabledatabulk);
    connect(w, &InstructionManagerPanel::signaltabledatafixed, p, &PresenterClass::slottabledatafixed);
    connect(w, &InstructionManagerPanel::signaltabledatamargin, p, &PresenterClass::slottabledataMargin);
    connect(w, &InstructionManagerPanel::signalTableDataAitbrige, p, &PresenterClass::slotTableDataAitbrige);
    connect(w, &InstructionManagerPanel::signalTableDataHK, p, &PresenterClass::slotTableDataHK);
    connect(w, &InstructionManagerPanel::signalGetInstructionByNodeTypet, p, &PresenterClass::slotGetInstructionByNodeTypet);
    // (before the rows: a queued pair arrives in this order)
    connect(p, &PresenterClass::rowsPrepared, w, &InstructionManagerPanel::slotRowsPrepared);
    connect(p, &PresenterClass::signalGetInstructionByNodeTypet, w, &InstructionManagerPanel::slotGetInstructionByNodeTypet);
    // qOverload selects the three-argument overload; the signal has three overloads with the same
    // name.
    connect(w, qOverload<QVariant, bool, QString>(&InstructionManagerPanel::signalAlgoRunInfoSum), p,
            &PresenterClass::slotAlgoRunInfoSum);
    connect(w, &InstructionManagerPanel::signalAlgoRunLogInfo, p, &PresenterClass::slotAlgoRunLogInfo);
    connect(p, &PresenterClass::signalrefreshuser, w, &InstructionManagerPanel::slotrefreshuser);
    connect(p, &PresenterClass::signalBalanceQtyShowTypeChanged, w, &InstructionManagerPanel::slotBalanceQtyShowTypeChanged);
    connect(this, &InstructionManagerWidgetNew::signalInitData, p, &PresenterClass::slotInitData);
    // With a blocking queued connection, the emit does not return until the presenter's slot has
    // finished, so returnCode and strInsType hold the presenter's answer when the panel reads
    // them.
    connect(w, &InstructionManagerPanel::signalStockBuyOrder, p, &PresenterClass::slotStockBuyOrder,
            Qt::BlockingQueuedConnection);
    connect(w, qOverload<QString, QString>(&InstructionManagerPanel::signalPutEventToInstructionId), p,
            qOverload<QString, QString>(&PresenterClass::slotPutEventToInstructionId));
    connect(w, &InstructionManagerPanel::signalSubscribeSecurityQuotation, p, &PresenterClass::slotSubscribeSecurityQuotation);
    connect(p, &PresenterClass::signalAddSymbolList, w, &InstructionManagerPanel::slotAddSymbolList);
    connect(w, &InstructionManagerPanel::signalTableDataHKShares, p, &PresenterClass::slotTableDataHKShares);
    connect(w, &InstructionManagerPanel::signalTableDataSecurityPro, p, &PresenterClass::slotTableDataSecurityPro);
    connect(w, &InstructionManagerPanel::signalSecProBuyOrder, p, &PresenterClass::slotSecProBuyOrder,
            Qt::BlockingQueuedConnection);
    connect(w, &InstructionManagerPanel::signalTableDataBatchExecute, p, &PresenterClass::slotTableDataBatchExecute);

    m_panel->InitQueryCallBack(1, &InstructionManagerPanel::slotQuery);
    // Emitted only after all connections exist, so the presenter's slotInitData receives it.
    emit signalInitData();
}

// Ignored when no presenter exists yet or it has already been destroyed.
void InstructionManagerWidgetNew::setPresenterValue(const QVariant &value)
{
    if (m_presenter)
        m_presenter->setHostValue(value.toInt());
}

QVariant InstructionManagerWidgetNew::presenterValue()
{
    // Returns an invalid QVariant when no presenter exists.
    if (!m_presenter)
        return QVariant();
    return QVariant(m_presenter->hostValue());
}

QMap<QString, QWidget *> InstructionManagerWidgetNew::getPluginLayoutPropertiesSetWidgets()
{
    // The container is kept so getPluginLayoutPropertiesByWidgetName can later find the panel
    // inside it by the object name set below.
    m_propertyContainer = new QWidget;
    auto *panel = new PluginPropertityPanel(m_propertyContainer);
    panel->setMode(m_mode);
    qDebug() << "InstructionManagerWidgetNew setPluginLayoutPropertiesByWidgetName " << m_mode;
    panel->setObjectName(QStringLiteral("properiypanel"));
    auto *layout = new QHBoxLayout(m_propertyContainer);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    QMap<QString, QWidget *> widgets;
    widgets.insert(QStringLiteral("管理模式"), m_propertyContainer);
    return widgets;
}

// Returns an invalid QVariant when the container was never built, has been destroyed, or holds no
// panel with that object name.
QVariant InstructionManagerWidgetNew::getPluginLayoutPropertiesByWidgetName(QString name)
{
    Q_UNUSED(name)
    if (!m_propertyContainer)
        return QVariant();
    auto *panel = m_propertyContainer->findChild<PluginPropertityPanel *>(QStringLiteral("properiypanel"));
    if (!panel)
        return QVariant();
    qDebug() << "InstructionManagerWidgetNew getPluginLayoutPropertiesByWidgetName " << panel->mode();
    return QVariant(panel->mode());
}

void InstructionManagerWidgetNew::setPluginLayoutPropertiesByWidgetName(QString name, const QVariant &value)
{
    Q_UNUSED(name)
    m_mode = value.toInt();
    // Only AutoPlan changes the title; switching to any other mode leaves the current title in
    // place.
    if (m_mode == AutoPlan)
        setPluginWidgetTitle(QStringLiteral("当日指令管理"));
}
