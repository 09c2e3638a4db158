/*
 * Turns the host's instructions into table rows for the instruction-management page, and forwards
 * the page's actions as bus events, page switches and order requests. receivedmsg is the hub: it
 * fetches the instructions of a node and status and keeps a cache entry per instruction key, so
 * unchanged instructions reuse their rows. For new or changed entries it builds rows through
 * buildInstruction, which calls fillInstructionColumns, fillModeColumns, fillDetails (with
 * detailRow and addSummaryEntry for each detail) and fillSummaryColumns. It then emits the row
 * list together with detail and content maps keyed by instruction key. m_mode decides the filters,
 * node and columns, and the cache restarts whenever the mode, display unit or reference generation
 * changes. The progress counters are state shared by the fill methods and are reset once per
 * instruction.
 */
#include "presenterclass.h"
#include "rowroles.h"

#include "businessdatainterface.h"
#include "algotradelogicnew.h"
#include "cbusinessdatabase.h"
#include "cdatabase.h"
#include "hostconstants.h"
#include "instancemgr.h"
#include "instructionbusinessdatainterface.h"
#include "hoststore.h"
#include "krcore.h"
#include "messagecommon.h"
#include "referencedata.h"
#include "velabusinessdatainterface.h"
#include "velautils.h"

#include <QMetaMethod>
#include <utility>

#include <QColor>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QReadLocker>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWriteLocker>

#include <cmath>

// All debug, info and warning output of this file goes to the im.presenter category, so Qt's
// logging rules can switch it on or off as a group.
Q_LOGGING_CATEGORY(lcPresenter, "im.presenter")

using namespace RowRoles;

namespace {


// Instruction types with their own handling: the three TL types are multi-leg (TLPCZD and TLBDZD
// also get their own side labels and lot units), and SecurityProFH always reads as 融入 and has
// dashes in its price columns.
const QString TypeTLCLZD = QStringLiteral("instructionTypeTLCLZD");
const QString TypeTLPCZD = QStringLiteral("instructionTypeTLPCZD");
const QString TypeTLBDZD = QStringLiteral("instructionTypeTLBDZD");
const QString TypeSecurityProFH = QStringLiteral("instructionSecurityProFH");

// Values of a type's InstructionMode configuration; the execution pages keep only instructions
// whose value matches their kind (see buildInstruction).
const QString KindActive = QStringLiteral("active");
const QString KindNormalCheck = QStringLiteral("normalCheck");
const QString KindAlgoCheck = QStringLiteral("algoCheck");

// Multi-leg types keep every leg, repeats included, in the leg lists joined with '/', and take
// their summary text from the last detail alone.
bool isMultiLeg(const QString &type)
{
    return type == TypeTLCLZD || type == TypeTLPCZD || type == TypeTLBDZD;
}

// Share-transfer types skip the Shenzhen counterparty seat and leave the settle type in column 40
// empty.
bool isGuZhuanType(const QString &type)
{
    return type == QLatin1String("gszl") || type == QLatin1String("gsfh") || type == QLatin1String("gssf");
}

// For these Hong Kong connect types, column 16 shows the exchange rate for the last detail's side
// instead of its price.
bool isHkConnectType(const QString &type)
{
    return type == QLatin1String("instructionTypeHKZL") || type == QLatin1String("instructionTypeHKFHZL")
           || type == QLatin1String("instructionTypeHKSFFH");
}

// Reads a static configuration value by section and key; callers compare the returned text
// directly or show it as it is.
QString cfg(const char *section, const QString &key)
{
    return CDataBase::GetInstance()->GetStaticCfgValue(QLatin1String(section), key);
}

// 64-bit sums of host quantities: absurd host values wrap instead of overflowing
qint64 add64(qint64 a, qint64 b)
{
    // Adding as unsigned makes overflow wrap modulo 2^64 instead of being undefined: the largest
    // qint64 plus 1 comes back as the smallest qint64.
    return qint64(quint64(a) + quint64(b));
}

// The host bounds precisions already; the page adds to them, so it does not trust that.
int boundedPrecision(int precision)
{
    // Example: a precision of -1 becomes 0 and 12 becomes 10, so the precision+1 decimals used for
    // prices stay between 1 and 11.
    return qBound(0, precision, 10);
}

QString orDashes(const QString &text)
{
    return text.isEmpty() ? Dashes : text;
}

QString withUnits(const QString &text, ShowType showType)
{
    return VelaUtils::TransQtyShowType(text, showType);
}

// Quantities are whole numbers nearly always; for them the integer formatting gives the
// same text as 'f' with 0 decimals at a fraction of the cost (a load formats ~25 per detail).
bool wholeNumber(double v)
{
    // The 9e15 bound keeps v below 2^53, where every whole double converts to qint64 exactly; NaN
    // and infinities fail the test. Negative zero is excluded because the integer path would print
    // 0 where 'f' formatting prints -0.
    return std::fabs(v) < 9e15 && v == std::floor(v) && !(v == 0 && std::signbit(v));
}

// QString::number(v, 'f', 0)
QString fixed0(double v)
{
    // Example: 250.0 takes the integer path and prints "250", while 2.5 falls back to 'f'
    // formatting.
    return wholeNumber(v) ? QString::number(qint64(v)) : QString::number(v, 'f', 0);
}

// withUnits(QString::number(v, 'f', 0)): a whole number's text reads back as the number itself
QString units0(double v, ShowType showType)
{
    // A whole value reaches TransQtyShowType as a number, skipping the text round trip; any other
    // value is first formatted and then converted from its text.
    return wholeNumber(v) ? VelaUtils::TransQtyShowType(v, showType) : withUnits(QString::number(v, 'f', 0), showType);
}

// The side rules shared by coverSide and coverside. `marginBuyWord` is the
// character of the two margin buy-back labels, which the two functions write differently.
// `sideOne` tells whether the label returned is one of side "1" (or "融入").
QString sideLabel(const QString &instType, const QString &entrustProp, const QString &side,
                  const QString &marginSideType, const QString &marginBuyWord, bool *sideOne)
{
    *sideOne = false;
    // Only side "1" and side "2" are recognised; any other side, the empty one included, ends in
    // an empty label with sideOne left false.
    const bool buy = side == QLatin1String("1");
    const bool sell = side == QLatin1String("2");
    // bySide sets sideOne to the buy flag, so a sell label or an unknown side leaves it false.
    auto bySide = [&](const QString &buyLabel, const QString &sellLabel) {
        *sideOne = buy;
        return buy ? buyLabel : sell ? sellLabel : QString();
    };

    // This type takes precedence over every other rule: the side, entrust property and margin side
    // type are not looked at.
    if (instType == TypeSecurityProFH) {
        *sideOne = true;
        return QStringLiteral("融入");
    }
    // Entrust properties other than trading and repurchase get fixed labels here; a property not
    // listed gives an empty label and never reaches the margin or multi-leg rules.
    if (entrustProp != QLatin1String(Pexar_Values::EntrustProp::trading)
        && entrustProp != QLatin1String(Pexar_Values::EntrustProp::rePurchase)) {
        if (entrustProp == QLatin1String("f"))
            return bySide(QStringLiteral("转回质押"), QStringLiteral("提交质押"));
        if (entrustProp == QLatin1String("c") || entrustProp == QLatin1String("e") || entrustProp == QLatin1String("ABT")
            || entrustProp == QLatin1String(Vela_Values::EntrustProp::BulkHStockShare)
            || entrustProp == QLatin1String("FI9"))
            return bySide(QStringLiteral("买入"), QStringLiteral("卖出"));
        // a put-back is neither side's label
        if (entrustProp == QLatin1String(Pexar_Values::EntrustProp::backToSale))
            return QStringLiteral("回售");
        if (entrustProp == QLatin1String(Vela_Values::EntrustProp::AppointTradeSZ))
            return bySide(QStringLiteral("深市协商买入"), QStringLiteral("深市协商卖出"));
        return QString();
    }
    // A margin side type takes over from the instruction type and must agree with the side: side
    // "2" with margin type "1", a buy type, gives an empty label.
    if (!marginSideType.isEmpty()) {
        if (buy) {
            QString label;
            if (marginSideType == QLatin1String("0"))
                label = QStringLiteral("担保品买入");
            else if (marginSideType == QLatin1String("1"))
                label = QStringLiteral("融资买入");
            else if (marginSideType == QLatin1String("2"))
                label = QStringLiteral("买券还") + marginBuyWord + QStringLiteral("(普通)");
            else if (marginSideType == QLatin1String("3"))
                label = QStringLiteral("买券还") + marginBuyWord + QStringLiteral("(专项)");
            *sideOne = !label.isEmpty();
            return label;
        }
        if (sell) {
            if (marginSideType == QLatin1String("4"))
                return QStringLiteral("担保品卖出");
            if (marginSideType == QLatin1String("5"))
                return QStringLiteral("融券卖出(普通)");
            if (marginSideType == QLatin1String("6"))
                return QStringLiteral("融券卖出(专项)");
            if (marginSideType == QLatin1String("7"))
                return QStringLiteral("卖券还款");
        }
        return QString();
    }
    // The TL close and open types get their own label pairs only when there is no margin side
    // type; every other type, TLCLZD included, reads as plain buy or sell.
    if (instType == TypeTLPCZD)
        return bySide(QStringLiteral("买平"), QStringLiteral("卖平"));
    if (instType == TypeTLBDZD)
        return bySide(QStringLiteral("买开"), QStringLiteral("卖开"));
    return bySide(QStringLiteral("买入"), QStringLiteral("卖出"));
}

// Formats one summary entry as "side id(name) quantity unit": the quantity is printed as a whole
// number, with the unit word directly after it.
QString entryText(const PresenterClass::SummaryEntry &e)
{
    return e.side + QLatin1Char(' ') + e.securityId + QLatin1Char('(') + e.name + QStringLiteral(") ")
           + QString::number(e.qty) + e.unit;
}

} // namespace

// An absent key reads as an empty string. For example, an empty rateingQty shows as 1 in column 10
// and counts as below 2 in fillSummaryColumns.
PresenterClass::ContentFields::ContentFields(const QVariantMap &content)
    : type(content.value(QStringLiteral("clinstructiontype")).toString()),
      entrustProp(content.value(QStringLiteral("委托属性")).toString()),
      marginSideType(content.value(QStringLiteral("MarginInstructionSideType")).toString()),
      rateingQty(content.value(QStringLiteral("rateingQty")).toString()),
      strategyName(content.value(QStringLiteral("strategyName")).toString())
{
}

// The display unit is read only once, here, under m_showTypeLock; showType reads it back under the
// same lock.
PresenterClass::PresenterClass(const QString &pluginInstanceId, QObject *parent)
    : KrPresenterClass(pluginInstanceId, parent)
{
    QWriteLocker locker(&m_showTypeLock);
    m_showType = VelaUtils::GetCurrentShowType();
}

PresenterClass::~PresenterClass() = default;

void PresenterClass::setMode(int mode)
{
    m_mode = mode;
}

// The cache is cleared whichever way the switch goes, so turning it on starts from an empty cache;
// while it is off, receivedmsg clears it again before every load.
void PresenterClass::setRowCache(bool on)
{
    m_rowCacheOn = on;
    clearRowCache();
}

// Reads the node under m_currentNodeLock; slotGetInstructionByNodeTypet and ProcEventMsg write it
// under the same lock.
KrInstructionNodeType PresenterClass::currentNode()
{
    QReadLocker locker(&m_currentNodeLock);
    return KrInstructionNodeType(m_currentNode);
}

ShowType PresenterClass::showType()
{
    QReadLocker locker(&m_showTypeLock);
    return m_showType;
}

// Order and automatic-planning modes, like any unknown mode, load the issue node; both execution
// modes share the execute node.
KrInstructionNodeType PresenterClass::nodeForMode(int mode)
{
    switch (mode) {
    case InstExam:
        return KrInstructionNode_Approval;
    case InstDist:
        return KrInstructionNode_Distribute;
    case InstExcuActive:
    case InstExcuCheck:
        return KrInstructionNode_Execute;
    default:
        return KrInstructionNode_Issue;
    }
}

// An unknown node gives an empty label, so column 23 then has empty text while its raw node value
// is still stored.
QString PresenterClass::nodeLabel(int node)
{
    switch (node) {
    case KrInstructionNode_Issue:
        return QStringLiteral("指令下达");
    case KrInstructionNode_Approval:
        return QStringLiteral("指令审批");
    case KrInstructionNode_Distribute:
        return QStringLiteral("指令分发");
    case KrInstructionNode_Execute:
        return QStringLiteral("指令执行");
    default:
        return QString();
    }
}

// Maps an algorithm instance status code to its label; an unknown code gives an empty string, so
// column 24 then shows only the strategy alias.
QString PresenterClass::instanceStatusLabel(const QString &status)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("0"), QStringLiteral("运行中")}, {QStringLiteral("1"), QStringLiteral("已暂停")},
        {QStringLiteral("2"), QStringLiteral("已停止")}, {QStringLiteral("3"), QStringLiteral("未启动")},
        {QStringLiteral("4"), QStringLiteral("未定义")}, {QStringLiteral("5"), QStringLiteral("已完成")}};
    return labels.value(status);
}

QString PresenterClass::executionKindLabel(const QString &kind)
{
    if (kind == KindActive)
        return QStringLiteral("主动管理");
    if (kind == KindNormalCheck)
        return QStringLiteral("普通交易复核");
    if (kind == KindAlgoCheck)
        return QStringLiteral("算法交易复核");
    return QString();
}

// These are the status codes for which the order and automatic-planning pages mark an instruction
// as cancellable in column 27.
bool PresenterClass::isCancellableCode(const QString &statusCode)
{
    static const QSet<QString> codes{QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("5"),
                                     QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("9")};
    return codes.contains(statusCode);
}

// Logs the entrust property, then returns sideLabel's text with 券 in the margin buy-back labels;
// whether the label belongs to side one is discarded.
QString PresenterClass::coverSide(const QString &instType, QString entrustProp, QString side, QString marginSideType)
{
    qCDebug(lcPresenter).noquote() << "EntrustProp is" << entrustProp;
    bool sideOne = false;
    return sideLabel(instType, entrustProp, side, marginSideType, QStringLiteral("券"), &sideOne);
}

// Works like coverSide but with 劵 in the margin buy-back labels. isBuy becomes true only for a
// non-empty label of side one, and fillSummaryColumns uses it to pick column 6's rise or fall
// colour.
QString PresenterClass::coverside(const QString &instType, QString entrustProp, QString side, QString marginSideType,
                                  bool &isBuy)
{
    isBuy = false;
    bool sideOne = false;
    const QString label = sideLabel(instType, entrustProp, side, marginSideType, QStringLiteral("劵"), &sideOne);
    isBuy = sideOne && !label.isEmpty();
    qCDebug(lcPresenter).noquote() << "PresenterClass::coverside" << label;
    return label;
}

// Zeroes all three counter pairs. fillDetails calls it once per instruction, so the counters add
// up across the details of one instruction only.
void PresenterClass::resetProgress()
{
    m_done7 = m_done12 = m_done13 = 0;
    m_total7 = m_total12 = m_total13 = 0;
}

// Adds to the counter of the given type and returns its running total as "done/total"; any other
// type returns an empty string and adds nothing. Example: type 12 called with (30, 100) and then
// (20, 50) returns "30/100" and then "50/150".
QString PresenterClass::progressText(int type, double done, qint64 total)
{
    if (type != 7 && type != 12 && type != 13)
        return QString();
    addProgress(type, done, total);
    const double d = type == 7 ? m_done7 : type == 12 ? m_done12 : m_done13;
    const qint64 t = type == 7 ? m_total7 : type == 12 ? m_total12 : m_total13;
    return fixed0(d) + QLatin1Char('/') + fixed0(double(t));
}

QString PresenterClass::progressWithUnits(double done, qint64 total, ShowType showType)
{
    // the same text as progressTextWithUnits of the plain text, without reading the numbers back
    return units0(done, showType) + QLatin1Char('/') + units0(double(total), showType);
}

// Unknown types are ignored. Done amounts add up as doubles, while totals go through add64, so
// huge host totals wrap around.
void PresenterClass::addProgress(int type, double done, qint64 total)
{
    double *d = nullptr;
    qint64 *t = nullptr;
    switch (type) {
    case 7:
        d = &m_done7;
        t = &m_total7;
        break;
    case 12:
        d = &m_done12;
        t = &m_total12;
        break;
    case 13:
        d = &m_done13;
        t = &m_total13;
        break;
    default:
        return;
    }
    *d += done;
    *t = add64(*t, total);
}

// Reverses the plain form from progressText: text without exactly one '/' comes back unchanged,
// and a part that is not a number reads as 0.
QString PresenterClass::progressTextWithUnits(const QString &text, ShowType showType)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return text;
    return units0(parts.at(0).toDouble(), showType) + QLatin1Char('/') + units0(parts.at(1).toDouble(), showType);
}

// Side "1" takes the buy rate and any other side, the empty one included, takes the sell rate.
// Both rates start at 0 and stay 0 if the host fills neither.
double PresenterClass::hkExchangeRate(const QString &side)
{
    double buy = 0;
    double sell = 0;
    VelaBusinessDataInterface::GetHKStockExchangeRate(buy, sell);
    return side == QLatin1String("1") ? buy : sell;
}

// Takes two lookups: first the symbol for the id on its exchange, then that symbol's Chinese name.
QString PresenterClass::securityName(const QString &securityId, const QString &exchange)
{
    const QString symbol = CBusinessDataBase::GetInstance()->getSymbolBySecurityIDAndExchange(
        securityId, exchange, QLatin1String(Pexar_Values::SecurityIDSource::securityID));
    return CBusinessDataBase::GetInstance()->GetSecurityChineseName(symbol);
}

// ---------------------------------------------------------------------------
// Message intake

void PresenterClass::slotInitData()
{
    // ProcEventMsg reacts to these two event ids, the instruction update and the rule update; both
    // subscriptions are made here for this plugin.
    SubEvent(pluginPid(),
             QVariant(VelaBusinessDataInterface::GetNimboEventMsgIdByStr(
                 QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update))),
             1);
    SubEvent(pluginPid(),
             QVariant(VelaBusinessDataInterface::GetNimboEventMsgIdByStr(
                 QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_RuleInfo_Update))),
             1);
    // the leading empty entry lets the code search box be cleared
    QStringList symbols{QString()};
    // Every fund-type symbol, handed to the view for its code search box.
    symbols += CBusinessDataBase::GetInstance()->GetAllSymbolByType(Pexar_Values::MdcSecurityType::FundType, QString(),
                                                                    QString(), false, QStringList());
    emit signalAddSymbolList(symbols);
}

// Stores the status filter so that event-driven reloads reuse it, records the node, and sets
// m_prepareRows so that this load's list goes out as a fully prepared set rather than as changes.
void PresenterClass::slotGetInstructionByNodeTypet(KrInstructionNodeType node, QString instructionStatus)
{
    m_statusFilter = instructionStatus;
    // The display unit is read before the node lock is taken, so the two locks are never held
    // together here.
    const ShowType shown = showType();
    {
        QWriteLocker locker(&m_currentNodeLock);
        m_currentNode = node;
    }
    m_prepareRows = true;
    receivedmsg(node, m_statusFilter, shown);
}

void PresenterClass::ProcEventMsg(QString id, QVariant eventMsg, QVariant data)
{
    Q_UNUSED(data)
    qCInfo(lcPresenter).noquote() << "ProcEventMsg:" << pluginPid() << "id:" << id << "get EventMsg:"
                                  << eventMsg.toString();
    const int event = eventMsg.toInt();
    if (event
        == VelaBusinessDataInterface::GetNimboEventMsgIdByStr(
            QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update))) {
        // An update reloads the node of the current mode, not the node
        // slotGetInstructionByNodeTypet last asked for, with the stored status filter.
        // m_prepareRows stays false, so a connected receiver can only be sent changes.
        const KrInstructionNodeType node = nodeForMode(m_mode);
        {
            QWriteLocker locker(&m_currentNodeLock);
            m_currentNode = node;
        }
        receivedmsg(node, m_statusFilter, showType());
    } else if (event
               == VelaBusinessDataInterface::GetNimboEventMsgIdByStr(
                   QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_RuleInfo_Update))) {
        // A rule change only tells the view to refresh its user data; no reload happens here.
        emit signalrefreshuser();
    }
}

void PresenterClass::ProcEventMsgAsync(QString, QVariant, QVariant) {}

// Wraps the message in an event typed by the named event's id, with this plugin as its source, and
// puts it on the bus.
void PresenterClass::postEvent(const char *eventName, const QVariant &message)
{
    auto *event = new CEventMessageCommon;
    event->SetSrcid(pluginPid());
    event->SetType(QVariant(VelaBusinessDataInterface::GetNimboEventMsgIdByStr(QLatin1String(eventName))));
    event->SetMsg(message);
    PutEvent(pluginPid(), event); // the bus owns it from here
}

// The page to open is configured per user: the user-scope setting under settingKey holds a plugin
// instance id, and an empty setting passes on an empty id.
void PresenterClass::switchToPage(const char *settingKey)
{
    const QString instanceId = KrCore::instance()
                                   ->settings(QLatin1String(settingKey), QString(), QString(), QSettings::UserScope)
                                   .toString();
    BaseBusinessDataInterface::SwitchPluginByPluginInstanceID(instanceId);
}

void PresenterClass::slottabledata(QVariant var)
{
    postEvent(Nimbo_Keys::EventMsgName::INSTRUCTION_DOUBLE_UPDATE, var);
}

void PresenterClass::slottabledatabond(QVariant var)
{
    postEvent(Nimbo_Keys::EventMsgName::BONDINSTRUCTION_DOUBLE_UPDATE, var);
}

// Empty data posts no event, but in active-execution mode the page still switches.
void PresenterClass::slottableForInsType(QString data, InsManType insManType)
{
    if (!data.isEmpty())
        postEvent(Nimbo_Keys::EventMsgName::INSTRUCTION_Type_Double, QVariant(data));
    if (insManType == InstExcuActive)
        switchToPage("InstructionActiveExecute");
}

void PresenterClass::slottabledatabulk(QVariant var)
{
    postEvent(Nimbo_Keys::EventMsgName::BULKINSTRUCTION_DOUBLE_UPDATE, var);
}

void PresenterClass::slottabledatafixed(QVariant var)
{
    postEvent(Nimbo_Keys::EventMsgName::FIXEDINSTRUCTION_DOUBLE_UPDATE, var);
}

void PresenterClass::slottabledataMargin(QVariant var)
{
    postEvent(Nimbo_Keys::EventMsgName::MARGININSTRUCTION_DOUBLE_UPDATE, var);
}

void PresenterClass::slotTableDataAitbrige(QVariant var)
{
    postEvent(Nimbo_Keys::EventMsgName::AITBRIGEINSTRUCTION_DOUBLE_UPDATE, var);
}

void PresenterClass::slotTableDataHK(QVariant var)
{
    postEvent(Nimbo_Keys::EventMsgName::HKINSTRUCTION_DOUBLE_UPDATE, var);
}

void PresenterClass::slotTableDataHKShares(QVariant var)
{
    postEvent(Nimbo_Keys::EventMsgName::HKSHARESINSTRUCTION_DOUBLE_UPDATE, var);
}

void PresenterClass::slotTableDataSecurityPro(QVariant var)
{
    postEvent(Nimbo_Keys::EventMsgName::SECURITYPRO_DOUBLE_UPDATE, var);
}

void PresenterClass::slotTableDataBatchExecute(QVariant var)
{
    postEvent(Nimbo_Keys::EventMsgName::INSTRUCTION_DOUBLE_UPDATE_BATCH, var);
    switchToPage("InstructionActiveBatchExecute");
}

// Only the two execution modes act; in any other mode the call does nothing. Check mode always
// opens the same page. In active mode, the type's InstructionExecuteIndex value chooses between
// the arbitrage pages and the common algorithm pages, and isInstructID chooses the event keyed by
// instruction.
void PresenterClass::slotAlgoRunInfoSum(QVariant var, bool isInstructID, QString insType)
{
    if (m_mode == InstExcuCheck) {
        postEvent(isInstructID ? Nimbo_Keys::EventMsgName::INSTRUCTION_COMMON_ALGO_ByINSTRUCT_CHECK
                               : Nimbo_Keys::EventMsgName::INSTRUCTION_COMMON_ALGO_CHECK,
                  var);
        switchToPage("InstructionAlgoRunInfoSumCheck");
    } else if (m_mode == InstExcuActive) {
        if (cfg("InstructionExecuteIndex", insType) == QLatin1String("InstructionArbitrageExecute")) {
            postEvent(Nimbo_Keys::EventMsgName::INSTRUCTION_ALGORUNINFOSUM_Arbitrage, var);
            switchToPage("InstructionArbitrageRunInfoSumSetting");
        } else {
            postEvent(isInstructID ? Nimbo_Keys::EventMsgName::INSTRUCTION_COMMON_ALGO_ByINSTRUCT_ACTIVE
                                   : Nimbo_Keys::EventMsgName::INSTRUCTION_COMMON_ALGO_ACTIVE,
                      var);
            switchToPage("InstructionAlgoRunInfoSumActive");
        }
    }
}

// As in slotAlgoRunInfoSum, only the execution modes act, and in active mode the type's
// InstructionExecuteIndex value chooses between the arbitrage and common log pages.
void PresenterClass::slotAlgoRunLogInfo(QVariant var, QString insType)
{
    if (m_mode == InstExcuCheck) {
        postEvent(Nimbo_Keys::EventMsgName::INSTRUCTION_COMMON_ALGOLOG_CHECK, var);
        switchToPage("InstructionAlgoLogCheck");
    } else if (m_mode == InstExcuActive) {
        if (cfg("InstructionExecuteIndex", insType) == QLatin1String("InstructionArbitrageExecute")) {
            postEvent(Nimbo_Keys::EventMsgName::INSTRUCTION_ALGORUNLOGINFO_Arbitrage, var);
            switchToPage("InstructionArbitrageLogInfoSetting");
        } else {
            postEvent(Nimbo_Keys::EventMsgName::INSTRUCTION_COMMON_ALGOLOG_ACTIVE, var);
            switchToPage("InstructionAlgoLogActive");
        }
    }
}

void PresenterClass::slotSubscribeSecurityQuotation(QVariant var)
{
    BusinessDataInterface::SubscribeSecurityQuotation(this, var, 1, 2);
}

// ---------------------------------------------------------------------------
// Instruction record building

void PresenterClass::receivedmsg(KrInstructionNodeType node, QString status, ShowType showType)
{
    // The status text is parsed as a decimal number; text that is not a number asks for status 0.
    const QList<tagInstructionInfo> infos =
        InstructionBusinessDataInterface::GetInstructionByNodeType(node, status.toInt(nullptr, 10));
    // rows kept from earlier loads are valid for the same mode, display unit and reference data
    const quint64 generation = host::referenceGeneration();
    // A change of mode, display unit or reference generation invalidates every cached row, because
    // all three go into the built text; with the cache off, this clears on every load.
    if (!m_rowCacheOn || m_cacheMode != m_mode || m_cacheShowType != showType || m_cacheGeneration != generation) {
        clearRowCache();
        m_cacheMode = m_mode;
        m_cacheShowType = showType;
        m_cacheGeneration = generation;
    }
    // Each load gets its own number, which every entry's seenLoad and shownLoad are compared
    // against; a value of 0 marks an entry as never seen or not shown.
    const quint64 load = ++m_loadNumber;
    // The host keeps its order, so the entry an instruction had in the last load is nearly always
    // at the same position: found there, it costs no hash look-up. A load in which every entry
    // stands where it stood and nothing changed hands out the last list itself.
    QVector<CachedRows *> order;
    order.reserve(infos.size());
    // sameList holds only while every position matches the last load's entry and nothing has
    // changed; it starts false when the count differs.
    bool sameList = infos.size() == m_lastOrder.size();
    QVector<CachedRows *> leftOut; // entries shown before that this load may leave out
    // seen counts the distinct cache entries this load touched, so that it can tell afterwards
    // whether any cached entry has dropped out.
    int seen = 0;
    QList<Row> dataList;
    if (!sameList)
        dataList.reserve(infos.size());
    // What changed against the last list, for a receiver whose table still holds that list: made
    // here so that the receiver's thread walks no row. (A new cache has no last list to speak of.)
    const bool tellChanges = !m_prepareRows && !m_lastList.isEmpty()
                             && isSignalConnected(QMetaMethod::fromSignal(&PresenterClass::rowsPrepared));
    // Reporting changes also needs each key to appear only once; a repeated key clears
    // changesHold.
    bool changesHold = tellChanges;
    QStringList keys;
    QVector<int> addedAt, changedAt;
    if (tellChanges)
        keys.reserve(infos.size());
    // the list differs from the last one from position i on: it takes the rows before i
    auto leaveSameList = [&](int i) {
        if (!sameList)
            return;
        sameList = false;
        dataList.reserve(infos.size());
        // Only rows that were shown are copied, because hidden entries were not part of the last
        // list either.
        for (int j = 0; j < i; ++j)
            if (order.at(j)->shown)
                dataList.append(order.at(j)->row);
    };
    for (int i = 0; i < infos.size(); ++i) {
        const tagInstructionInfo &info = infos.at(i);
        // Example: when the same 3 instructions come in the same order, each kept entry is the one
        // at index i and no hash lookup happens. An instruction inserted at index 1 sends index 1
        // and every later index to m_cache.
        CachedRows *kept = i < m_lastOrder.size() ? m_lastOrder.at(i) : nullptr;
        if (!kept || !(kept->info.instructionKey.isSharedWith(info.instructionKey)
                       || kept->info.instructionKey == info.instructionKey)) {
            leaveSameList(i);
            // operator[] inserts an entry for a key that is not cached yet.
            kept = &m_cache[info.instructionKey];
        }
        CachedRows &entry = *kept;
        order.append(kept);
        if (entry.seenLoad == load)
            changesHold = false; // an instruction twice in the load
        const QString instance = instanceState(info);
        // The row is rebuilt when its entry is new, when the name or status of its algorithm
        // instance has changed, or when the host record differs in any field.
        const bool changed = entry.seenLoad == 0 || entry.instance != instance || entry.info != info;
        if (changed) {
            leaveSameList(i);
            // the content is parsed once per change of its text (see parseContent)
            if (entry.seenLoad == 0 || entry.info.content != info.content)
                entry.content = parseContent(info.content);
            entry.info = info;
            entry.instance = instance;
            // shown is false when buildInstruction filters the instruction out; the entry stays
            // cached, so an unchanged rejected instruction is not rebuilt on the next load.
            entry.shown = buildInstruction(info, entry.content, showType, entry.row, entry.details);
        }
        if (entry.seenLoad != load)
            ++seen;
        entry.seenLoad = load;
        if (!entry.shown) {
            // An entry hidden now that was shown before must be removed from the maps; an entry
            // that was never shown has nothing to remove.
            if (entry.shownLoad != 0)
                leftOut.append(kept);
            continue;
        }
        if (!sameList)
            dataList.append(entry.row);
        // The positions index into keys, which lists the shown rows in order, so addedAt and
        // changedAt are indices into the new list.
        if (changesHold) {
            if (entry.shownLoad == 0)
                addedAt.append(keys.size());
            else if (changed)
                changedAt.append(keys.size());
            keys.append(info.instructionKey);
        }
        // The maps are written only for new or changed rows; writableMaps first swaps in the
        // detached spare copy if one is ready.
        if (changed || entry.shownLoad == 0) {
            writableMaps();
            m_detailDataMap.insert(info.instructionKey, entry.details);
            m_strPalamData.insert(info.instructionKey, entry.content);
        }
        entry.shownLoad = load;
    }
    // Reusing m_lastList shares its data, so an unchanged load copies no rows at all.
    if (sameList)
        dataList = m_lastList;
    // what this load no longer shows leaves the maps; what it no longer has leaves the cache
    QStringList hidden;
    for (CachedRows *entry : qAsConst(leftOut)) {
        // The shownLoad test makes an instruction listed twice be hidden only once, because the
        // first pass sets its shownLoad to 0.
        if (entry->shownLoad != load && entry->shownLoad != 0) {
            hidden.append(entry->info.instructionKey);
            entry->shownLoad = 0;
        }
    }
    // Example: with 5 cached entries and 4 distinct keys in this load, seen is 4, so the walk
    // erases the entry that was not seen, adding it to hidden first if it was shown.
    if (seen != m_cache.size()) {
        for (auto it = m_cache.begin(); it != m_cache.end();) {
            if (it->seenLoad == load) {
                ++it;
                continue;
            }
            if (it->shownLoad != 0)
                hidden.append(it.key());
            it = m_cache.erase(it);
        }
    }
    // The maps are made writable before the removals, just as they are before the inserts.
    if (!hidden.isEmpty())
        writableMaps();
    for (const QString &key : qAsConst(hidden)) {
        m_detailDataMap.remove(key);
        m_strPalamData.remove(key);
    }
    m_lastOrder = order;
    // The new order and list become the reference for the next load, while lastList keeps the old
    // list for the change set.
    const QList<Row> lastList = std::exchange(m_lastList, dataList);
    qCDebug(lcPresenter) << "dataList" << dataList.size() << "detailDataMap" << m_detailDataMap.size()
                         << "MutiPalamData" << m_strPalamData.size();
    // A requested full preparation goes out only when there are rows and a listener, and
    // std::exchange clears the request in every case. Otherwise a change set goes out only if
    // changesHold survived and every row of the list has its key.
    if (std::exchange(m_prepareRows, false) && !dataList.isEmpty()
        && isSignalConnected(QMetaMethod::fromSignal(&PresenterClass::rowsPrepared)))
        emit rowsPrepared(KrPreparedRows::prepare(dataList, 34, 20, Qt::DescendingOrder, 20, QStringLiteral("258")));
    else if (changesHold && keys.size() == dataList.size())
        emit rowsPrepared(KrPreparedRows::changes(lastList, dataList, 34, std::move(keys), std::move(addedAt),
                                                  std::move(changedAt), std::move(hidden)));
    // The full list and both maps are emitted on every load, after any rowsPrepared.
    emit signalGetInstructionByNodeTypet(dataList, m_detailDataMap, m_strPalamData);
    // (a caller that builds in its own thread, e.g. a test, gets no copy made ahead)
    if (!m_spareReady && !m_spareScheduled && QThread::currentThread() == thread()) {
        m_spareScheduled = true;
        // The spare copy is made 100 ms after the emit, away from the load itself, and
        // m_spareScheduled keeps at most one timer pending.
        QTimer::singleShot(100, this, &PresenterClass::prepareSpareMaps);
    }
}

// After an emit the receiver shares the maps, so the next insert would copy them in the middle of
// a load. When a spare is ready, swapping it in gives maps that are already private, and the
// spares are then dropped because they now hold the shared data.
void PresenterClass::writableMaps()
{
    if (!m_spareReady)
        return; // the first insert copies the maps the panel shares
    m_detailDataMap.swap(m_detailSpare);
    m_strPalamData.swap(m_contentSpare);
    m_detailSpare.clear();
    m_contentSpare.clear();
    m_spareReady = false;
}

void PresenterClass::prepareSpareMaps()
{
    m_spareScheduled = false;
    // A spare that is already ready, or an empty map, needs no copy made ahead.
    if (m_spareReady || m_detailDataMap.isEmpty())
        return;
    m_detailSpare = m_detailDataMap;
    // detach forces the deep copy now; a plain assignment would only share the data.
    m_detailSpare.detach();
    m_contentSpare = m_strPalamData;
    m_contentSpare.detach();
    m_spareReady = true;
}

QVariantMap PresenterClass::parseContent(const QString &content)
{
    // Qt 5.15's JSON parser leaks the value of a key an object repeats when that value is an
    // array or object; parsing each content once per change of its text (not on every reload)
    // keeps the leak to one per malformed content.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8(), &error);
    // a parse failure leaves the content map empty; the row is still built
    return error.error == QJsonParseError::NoError ? doc.toVariant().toMap() : QVariantMap();
}

// The text serves as part of the change test in receivedmsg. Outside the execution modes it is
// always empty, so there algorithm instances never cause a rebuild.
QString PresenterClass::instanceState(const tagInstructionInfo &info) const
{
    if ((m_mode != InstExcuActive && m_mode != InstExcuCheck) || info.algoInstanceIds.isEmpty())
        return QString();
    const QString &instanceId = info.algoInstanceIds.last();
    if (instanceId.isEmpty())
        return QString();
    InstanceMgr *mgr = InstanceMgr::instance();
    // The manager's map lock is taken before the per-instance locker, in the same order that
    // fillModeColumns uses.
    QReadLocker mapLocker(&mgr->lock());
    InstanceInfoBase *p = mgr->findInstance(instanceId);
    if (!p)
        return QString();
    QReadLocker infoLocker(mgr->getLocker());
    // never empty for a known instance, so a vanished instance counts as a change
    return p->strategyName() + QLatin1Char('\n') + p->status();
}

// The spare copies are cleared along with the maps, so a stale spare can never be swapped in
// later.
void PresenterClass::clearRowCache()
{
    m_detailSpare.clear();
    m_contentSpare.clear();
    m_spareReady = false;
    m_lastOrder.clear();
    m_lastList.clear();
    m_cache.clear();
    m_detailDataMap.clear();
    m_strPalamData.clear();
}

// Returns whether the instruction is shown. row and detailRows are replaced only after the
// execution-kind filter passes, so a filtered instruction leaves them as they were.
bool PresenterClass::buildInstruction(const tagInstructionInfo &info, const QVariantMap &content, ShowType showType,
                                      Row &row, QList<Row> &detailRows)
{
    const ContentFields fields(content);
    // the basis legs (Multi_Fields::MulitStrDetailInfo::Basis) reach the detail window through strPalamData
    qCDebug(lcPresenter).noquote() << "PresenterClass::receivedmsg" << m_mode << info.instructionId << fields.type
                                   << info.content << fields.entrustProp;
    // In the execution modes the type's InstructionMode value decides: active execution keeps
    // active types and check keeps both check kinds; the other modes keep every type.
    const QString kind = cfg("InstructionMode", fields.type);
    if ((m_mode == InstExcuActive && kind != KindActive)
        || (m_mode == InstExcuCheck && kind != KindNormalCheck && kind != KindAlgoCheck)) {
        qCDebug(lcPresenter).noquote() << "PresenterClass::receivedmsg" << "execution kind filtered"
                                       << info.instructionId << fields.type << kind;
        return false;
    }
    row = Row();
    detailRows = QList<Row>();
    fillInstructionColumns(info, fields, kind, showType, row);
    fillModeColumns(info, row);
    // The walk collects what the details share (the last detail, seat, counterparty, summary
    // entries and leg lists) for fillSummaryColumns, which runs only when at least one detail was
    // walked.
    DetailWalk walk;
    fillDetails(info, fields, showType, row, detailRows, walk);
    if (walk.last)
        fillSummaryColumns(info, fields, showType, walk, row);

    // Only fillDetails in planning mode sets column 0's raw value, from the plans of the leading
    // details; without it the instruction is not shown.
    if (m_mode == AutoPlan && row.value(0).value(R256).toString().isEmpty()) {
        qCDebug(lcPresenter).noquote() << "PresenterClass::receivedmsg" << info.instructionId << "has no plan";
        return false;
    }
    // Columns 7, 8 and 16 are overwritten after they have been filled, so this type shows dashes
    // there whatever fillSummaryColumns wrote.
    if (fields.type == TypeSecurityProFH) {
        for (int column : {7, 8, 16}) {
            row[column].insert(R0, Dashes);
            row[column].insert(R256, Dashes);
        }
    }
    return true;
}

void PresenterClass::fillInstructionColumns(const tagInstructionInfo &info, const ContentFields &fields,
                                            const QString &kind, ShowType showType, Row &row) const
{
    row[28].insert(R0, QString());
    const QString &rateingQty = fields.rateingQty;
    // a count of securities, never scaled by the quantity display unit
    row[10].insert(R0, rateingQty.isEmpty() ? QStringLiteral("1") : rateingQty);
    row[10].insert(R256, rateingQty);
    row[26].insert(R0, orDashes(fields.strategyName));
    row[26].insert(R256, orDashes(fields.strategyName));
    const QString typeName = cfg("InstructionType", fields.type);
    row[17].insert(R0, typeName);
    row[17].insert(R256, typeName);
    row[17].insert(R262, info.nodeType);
    row[18].insert(R0, executionKindLabel(kind));
    row[33].insert(R256, info.currentUser);
    row[11].insert(R256, info.statusText);
    QString statusShown = info.statusText;
    // Check kinds show a failure (失败) as rejected (已拒绝) and pending execution (待执行) as pending
    // review (待复核); column 11 keeps the raw status in R256.
    if (kind == KindAlgoCheck || kind == KindNormalCheck) {
        if (statusShown == QStringLiteral("失败"))
            statusShown = QStringLiteral("已拒绝");
        else if (statusShown == QStringLiteral("待执行"))
            statusShown = QStringLiteral("待复核");
    }
    row[11].insert(R0, statusShown);
    row[20].insert(R0, info.ownerChain);
    // The issuer is the first space-separated part of the owner chain with its slashes removed:
    // for "u1/ u2/" it is "u1". Column 19 shows 否 when the current user is that issuer and 是
    // otherwise.
    const QString issuer = info.ownerChain.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char('/'));
    row[19].insert(R0, info.currentUser == issuer ? QStringLiteral("否") : QStringLiteral("是"));
    row[20].insert(R258, fields.type);
    row[21].insert(R0, orDashes(info.transferInfo));
    row[23].insert(R256, info.nodeType);
    row[23].insert(R0, nodeLabel(info.nodeType));
    QString nodeUser;
    // The node user follows the mode, matching the node that nodeForMode picks for it.
    switch (m_mode) {
    case InstExam:
        nodeUser = info.approveUser;
        break;
    case InstDist:
        nodeUser = info.distributeUser;
        break;
    case InstExcuActive:
    case InstExcuCheck:
        nodeUser = info.executeUser;
        break;
    default:
        nodeUser = info.issueUser;
        break;
    }
    row[22].insert(R256, nodeUser);
    row[22].insert(R0, nodeUser);
    row[36].insert(R256, info.content);
    // An empty id is only logged; the row is still built.
    if (info.instructionId.trimmed().isEmpty())
        qCWarning(lcPresenter).noquote() << "指令ID为空" << info.instructionKey;
    row[1].insert(R0, info.instructionId);
    row[1].insert(R256, info.instructionId);
    row[1].insert(R258, info.statusCode);
    row[34].insert(R0, info.instructionKey);
}

void PresenterClass::fillModeColumns(const tagInstructionInfo &info, Row &row) const
{
    switch (m_mode) {
    case InstExcuActive:
    case InstExcuCheck: {
        // The last algorithm instance id is taken as the current one; an empty id or an unknown
        // instance leaves column 24 as dashes.
        const QString instanceId = info.algoInstanceIds.isEmpty() ? QString() : info.algoInstanceIds.last();
        row[35].insert(R256, instanceId);
        QString algoText;
        if (!instanceId.isEmpty()) {
            InstanceInfoBase instance;
            bool found = false;
            InstanceMgr *mgr = InstanceMgr::instance();
            {
                QReadLocker mapLocker(&mgr->lock());
                if (InstanceInfoBase *p = mgr->findInstance(instanceId)) {
                    QReadLocker infoLocker(mgr->getLocker());
                    // The instance is copied while both locks are held, and its alias is looked up
                    // after they are released, so the strategy lookup runs without holding the
                    // manager's locks.
                    instance = *p;
                    found = true;
                }
            }
            if (found)
                algoText = AlgoTradeLogicNew::GetInstance()->getStrategyByStrategyName(instance.strategyName()).alias()
                           + instanceStatusLabel(instance.status());
        }
        row[24].insert(R257, orDashes(algoText));
        row[24].insert(R256, orDashes(algoText));
        row[27].insert(R0, orDashes(info.remark));
        break;
    }
    case InstOrder:
    case AutoPlan:
        // For order and planning pages, column 27's raw value is the cancellable flag derived from
        // the status code; approval pages instead flag instructions that are waiting for approval
        // at the approval node.
        row[27].insert(R256, isCancellableCode(info.statusCode));
        row[24].insert(R0, info.remark);
        break;
    case InstExam:
        row[27].insert(R256, info.nodeType == KrInstructionNode_Approval && info.statusText == QStringLiteral("待审批"));
        row[24].insert(R0, info.remark);
        row[27].insert(R0, orDashes(info.remark));
        break;
    case InstDist:
        row[24].insert(R0, info.remark);
        row[27].insert(R0, orDashes(info.remark));
        break;
    // Other modes add no mode-specific columns.
    default:
        break;
    }
}

void PresenterClass::fillDetails(const tagInstructionInfo &info, const ContentFields &fields, ShowType showType,
                                 Row &row, QList<Row> &detailRows, DetailWalk &walk)
{
    // The counters restart per instruction, but column 7's counter is not reset per detail, so
    // each detail row shows the running sum of the details so far. Example: order quantities 100
    // and 200 with 50 and 0 done show 50/100, then 50/300.
    resetProgress();
    detailRows.reserve(info.details.size());
    qint64 net = 0, filled = 0; // columns 14 and 15
    for (const tagInstructionDetail &d : info.details) {
        if (m_mode == AutoPlan) {
            // automatic planning lists only planned securities: the first one without a plan ends the walk
            if (d.planText.isEmpty())
                break;
            // Each planned detail overwrites column 0, so it ends up holding the plan text of the
            // last detail walked.
            row[0].insert(R0, d.planText);
            row[0].insert(R256, d.planText);
        }
        detailRows.append(detailRow(info, d, fields, showType, walk));
        // the instruction's progress: accumulated here, written once after the walk
        addProgress(12, double(d.qtyC) + d.qtyD - double(d.qtyB), d.orderQty);
        addProgress(13, double(d.qtyA) + d.qtyD, d.orderQty);
        // The subtraction goes through unsigned negation, so even the smallest qint64 value of B
        // wraps around instead of overflowing.
        net = add64(add64(net, d.qtyC), qint64(0 - quint64(d.qtyB)));
        filled = add64(filled, d.qtyA);

        // the instruction's own account is the same for every detail: looked up once
        if (!walk.last) {
            // walk.last is still null only on the first detail, so this lookup runs once per
            // instruction; an empty result leaves columns 2 and 3 empty.
            const QList<tagUserAccountInfo> assets =
                VelaBusinessDataInterface::GetAccountInfoListFromAsset(info.assetAccount, true, false);
            const tagUserAccountInfo asset = assets.isEmpty() ? tagUserAccountInfo() : assets.first();
            // column 2: the fund account (the detail window and the batch orders read it), with the
            // asset account behind it; column 3: the fund's name
            row[2].insert(R0, asset.fundAccount);
            row[2].insert(R256, asset.assetAccount);
            row[3].insert(R0, asset.fundAccountName);
        }
        // columns a detail writes only under a condition keep the last detail's that wrote them
        // Shenzhen securities carry the counterparty seat, except on the share-transfer types
        if (!isGuZhuanType(fields.type)
            && VelaBusinessDataInterface::GetASecurityExchangeBySymbol(walk.symbol) == QLatin1String(Pexar_Values::Exchange::sz))
            walk.seat = d.contraSeat, walk.hasSeat = true;
        qCDebug(lcPresenter) << "detailInfo.noPartyIDs.count()" << d.noPartyIDs.count();
        // Only the first party id is read: role 17 sets the counterparty and role 102 sets the
        // seat.
        if (!d.noPartyIDs.isEmpty()) {
            const tagPartyId &party = d.noPartyIDs.first();
            qCDebug(lcPresenter) << "krnopartyid.PartyRole" << party.PartyRole;
            if (party.PartyRole == 17)
                walk.counterparty = party.PartyID, walk.hasCounterparty = true;
            else if (party.PartyRole == 102)
                walk.seat = party.PartyID, walk.hasSeat = true;
        }
        // ABT details take the counterparty from the contra firm, overriding any party id read
        // just before.
        if (d.entrustProp == QLatin1String("ABT")) {
            walk.counterparty = d.contraFirm, walk.hasCounterparty = true;
            walk.contraTrader = d.contraTrader, walk.hasContraTrader = true;
        }
        walk.last = &d;
    }
    // When no detail was walked (there were none, or in planning mode the first one had no plan),
    // the progress and quantity columns stay unset.
    if (!walk.last)
        return;
    row[12].insert(R256, fixed0(m_done12) + QLatin1Char('/') + fixed0(double(m_total12)));
    row[12].insert(R0, progressWithUnits(m_done12, m_total12, showType));
    row[13].insert(R256, fixed0(m_done13) + QLatin1Char('/') + fixed0(double(m_total13)));
    row[13].insert(R0, progressWithUnits(m_done13, m_total13, showType));
    row[14].insert(R256, net);
    row[14].insert(R0, units0(double(net), showType));
    row[15].insert(R256, filled);
    row[15].insert(R0, units0(double(filled), showType));
}

PresenterClass::Row PresenterClass::detailRow(const tagInstructionInfo &info, const tagInstructionDetail &d,
                                              const ContentFields &fields, ShowType showType, DetailWalk &walk)
{
    Row drow;
    drow[10].insert(R0, info.instructionId);
    drow[10].insert(R256, info.instructionId);
    // column 2 of the detail: the fund's name of the trading account (the "account name" of the summary)
    const QList<tagUserAccountInfo> tradeAccounts = VelaBusinessDataInterface::GetAccountInfoListFromTrade(d.tradingAccount, true);
    walk.accountName = tradeAccounts.isEmpty() ? QString() : tradeAccounts.first().fundAccountName;
    drow[2].insert(R0, walk.accountName);
    drow[14].insert(R0, VelaBusinessDataInterface::TransferFromExchange2Ch(d.exchange));
    drow[0].insert(R0, d.securityId);
    CBusinessDataBase *business = CBusinessDataBase::GetInstance();
    walk.symbol = business->getSymbolBySecurityIDAndExchange(d.securityId, d.exchange,
                                                             QLatin1String(Pexar_Values::SecurityIDSource::securityID));
    walk.name = business->GetSecurityChineseName(walk.symbol);
    drow[1].insert(R0, walk.name);
    drow[1].insert(R256, walk.name);
    // addSummaryEntry reads walk.side and may relabel its own copy for futures, while this column
    // keeps the label as returned.
    walk.side = coverSide(fields.type, d.entrustProp, d.side, fields.marginSideType);
    drow[3].insert(R0, walk.side);
    drow[12].insert(R0, d.orderType);
    drow[13].insert(R0, d.orderQty);
    drow[13].insert(R256, d.orderQty);

    addProgress(7, double(d.qtyA) + d.qtyD, d.orderQty);
    drow[7].insert(R256, fixed0(m_done7) + QLatin1Char('/') + fixed0(double(m_total7)));
    drow[7].insert(R0, progressWithUnits(m_done7, m_total7, showType));
    // Remaining quantity is computed per detail, unlike column 7: an order of 100 with A of 30 and
    // D of 10 leaves 60.
    const double remaining = double(d.orderQty) - double(d.qtyA) - d.qtyD;
    drow[8].insert(R256, fixed0(remaining));
    drow[8].insert(R0, units0(remaining, showType));
    QString market = cfg("TransExchangeToMarketName", d.exchange);
    // On the Beijing exchange, share-transfer base and innovation securities show their market as
    // 股转 instead of the configured name.
    if (d.exchange == QLatin1String(Vela_Values::Exchange::bj)) {
        const QString subType = VelaBusinessDataInterface::GetSecuritySubTypeBySymbol(walk.symbol);
        if (subType == QLatin1String(Vela_Values::MdcSubSecurityType::GuZhuanBase)
            || subType == QLatin1String(Vela_Values::MdcSubSecurityType::GuZhuanInnovate))
            market = QStringLiteral("股转");
    }
    drow[4].insert(R0, market);
    const QString amount = QString::number(d.amountA + d.amountB, 'f', 2);
    drow[5].insert(R256, amount);
    drow[5].insert(R0, withUnits(amount, showType));
    // The Hong Kong rate for the detail's side is filled in on every detail, whatever its
    // exchange.
    const QString rate = QString::number(hkExchangeRate(d.side), 'f', 2);
    drow[6].insert(R256, rate);
    drow[6].insert(R0, rate); // rates and prices keep their decimals in every display unit
    drow[0].insert(R256, walk.symbol);
    // The precision is kept in walk, so the summary's limit and price use the last detail's
    // precision.
    walk.pricePrecision = boundedPrecision(InstructionBusinessDataInterface::getPricePrecisionBySymbol(walk.symbol, fields.type));
    // With nothing filled, the average shows 0 whatever price the host sent.
    const double avg = (double(d.qtyA) + d.qtyD != 0) ? d.avgPrice : 0.0;
    const QString avgText = QString::number(avg, 'f', walk.pricePrecision + 1);
    drow[9].insert(R256, avgText);
    drow[9].insert(R0, avgText);

    addSummaryEntry(d, fields, walk);
    // Multi-leg lists keep every leg. The other three lists each drop repeats on their own, so
    // ids, symbols and names need not line up, for instance when two ids share one name.
    if (isMultiLeg(fields.type)) {
        walk.legIds.append(d.securityId);
        walk.legSymbols.append(walk.symbol);
        walk.legNames.append(walk.name);
        walk.legAccounts.append(d.tradingAccount);
    } else {
        if (!walk.ids.contains(d.securityId))
            walk.ids.append(d.securityId);
        if (!walk.symbols.contains(walk.symbol))
            walk.symbols.append(walk.symbol);
        if (!walk.names.contains(walk.name))
            walk.names.append(walk.name);
    }
    return drow;
}

void PresenterClass::addSummaryEntry(const tagInstructionDetail &d, const ContentFields &fields, DetailWalk &walk)
{
    // summary text: account, side, security, quantity and unit
    const bool kr = d.exchange == QLatin1String("KR");
    const QString summarySymbol =
        kr ? d.symbol : VelaBusinessDataInterface::GetSymbolBySecurityIDAndExchange(d.securityId, d.exchange);
    SummaryEntry entry;
    entry.side = walk.side;
    entry.securityId = d.securityId;
    entry.name = VelaBusinessDataInterface::GetSecurityChineseName(summarySymbol);
    entry.qty = d.orderQty;
    const QString specialType = VelaBusinessDataInterface::GetVelaSymbolSpecialType(summarySymbol);
    const QString &type = fields.type;
    // Unit words: bonds and repos count in 张; futures legs (a "future"
    // security, or any leg of the open and close types) in 手 with the open/close labels, a plain
    // buy or sell of a futures leg being an opening; funds, the lending portfolio type and the
    // lending market in 份; every other security in 股.
    if (specialType == QLatin1String(Nimbo_Values::Nimbo_Values_SymbolType::bond)
        || specialType == QLatin1String(Nimbo_Values::Nimbo_Values_SymbolType::bond_repo)) {
        entry.unit = QStringLiteral("张");
    } else if (specialType == QLatin1String(Nimbo_Values::Nimbo_Values_SymbolType::future) || type == TypeTLBDZD
               || type == TypeTLPCZD) {
        // Only entry.side is relabelled, so walk.side and the detail row's side column keep plain
        // buy or sell.
        entry.unit = QStringLiteral("手");
        if (entry.side == QStringLiteral("买入"))
            entry.side = QStringLiteral("买开");
        else if (entry.side == QStringLiteral("卖出"))
            entry.side = QStringLiteral("卖开");
    } else if (specialType == QLatin1String(Nimbo_Values::Nimbo_Values_SymbolType::fund) || type == TypeSecurityProFH
               || d.exchange == QLatin1String(Vela_Values::Exchange::Rqt)) {
        entry.unit = QStringLiteral("份");
    } else {
        entry.unit = QStringLiteral("股");
    }
    // walk.summary is replaced on every detail, so it ends up holding the last detail's account
    // and entry; summaryAccount keeps the first non-empty account name.
    walk.summary = walk.accountName + QLatin1Char(' ') + entryText(entry);
    if (walk.summaryAccount.isEmpty())
        walk.summaryAccount = walk.accountName;
    // the same security on the same side (in another account) adds to one entry
    for (SummaryEntry &e : walk.entries) {
        // Entries merge only with the same id, side and unit: two accounts each buying 100 of one
        // security give a single entry of 200.
        if (e.securityId == entry.securityId && e.side == entry.side && e.unit == entry.unit) {
            e.qty = add64(e.qty, entry.qty);
            return;
        }
    }
    walk.entries.append(entry);
}

void PresenterClass::fillSummaryColumns(const tagInstructionInfo &info, const ContentFields &fields,
                                        ShowType showType, const DetailWalk &walk, Row &row)
{
    // walk.last is always set when this runs, so info.details has at least one entry.
    const tagInstructionDetail &last = *walk.last;
    const QString &type = fields.type;
    // the columns every detail would overwrite: the last detail's values
    row[30].insert(R0, last.side);
    row[30].insert(R256, fields.marginSideType);
    row[37].insert(R256, last.exchange);
    row[34].insert(R258, last.entrustProp);
    row[29].insert(R0, walk.summary);
    row[29].insert(R258, walk.summary);
    // Column 32 shows what is left against the net quantity: the order quantity minus C and D plus
    // B, for example 100 - 40 - 0 + 10 = 70.
    row[32].insert(R0, double(last.orderQty) - double(last.qtyC) - last.qtyD + double(last.qtyB));
    row[32].insert(R256, last.orderQty);
    // The limit text is rounded to the price precision and read back further down: a limit of
    // 0.004 at precision 2 reads as 0.00 and counts as no limit.
    const QString limitText = QString::number(last.limitPrice, 'f', walk.pricePrecision);
    row[31].insert(R256, limitText);
    row[28].insert(R256, last.engagedId);
    // Seat, counterparty and contra trader are written only when some detail set them.
    if (walk.hasSeat)
        row[5].insert(R256, walk.seat);
    if (walk.hasCounterparty)
        row[25].insert(R256, walk.counterparty);
    if (walk.hasContraTrader)
        row[38].insert(R256, walk.contraTrader);
    row[39].insert(R256, last.entrustProp == QLatin1String("ABT") ? last.contactInfo : QString());
    row[40].insert(R256, isGuZhuanType(type) ? QString() : last.settleType);

    if (isMultiLeg(type)) {
        // Multi-leg types: one entry per leg in leg order, joined with "/"
        // (a contract may stand in both legs, so nothing is dropped); column 25 "356" holds the
        // legs' trading accounts the same way.
        row[4].insert(R0, walk.legIds.join(QLatin1Char('/')));
        row[4].insert(R256, walk.legSymbols.join(QLatin1Char('/')));
        row[5].insert(R0, walk.legNames.join(QLatin1Char('/')));
        row[25].insert(R356, walk.legAccounts.join(QLatin1Char('/')));
        row[9].insert(R0, walk.summary);
    } else {
        row[4].insert(R0, walk.ids.join(QLatin1Char(',')));
        row[4].insert(R256, walk.symbols.join(QLatin1Char(',')));
        row[5].insert(R0, walk.names.join(QLatin1Char(',')));
        qCDebug(lcPresenter).noquote() << "newMutiSecurityID.join();" << walk.ids.join(QLatin1Char(','));
        // the account the orders of an ordinary instruction go to: its first security's
        row[25].insert(R356, info.details.first().tradingAccount);
        // Multi-security summary: the account name once, then one
        // "side id(name) quantity unit" per security joined with "；"; each security keeps its
        // own unit, so an instruction mixing security kinds needs no common one.
        QStringList texts;
        for (const SummaryEntry &e : walk.entries)
            texts.append(entryText(e));
        row[9].insert(R0, walk.summaryAccount + QLatin1Char(' ') + texts.join(QStringLiteral("；")));
    }
    row[9].insert(R9, QColor(QStringLiteral("#2191ec")));

    if (type == TypeTLCLZD) {
        row[16].insert(R0, Dashes);
        row[16].insert(R256, Dashes);
    } else {
        // Multi-leg and other non-HK types show the last detail's price with one more decimal than
        // its precision; the raw double stays in R256.
        const double price = isHkConnectType(type) ? hkExchangeRate(last.side) : last.price;
        row[16].insert(R256, price);
        row[16].insert(R0, QString::number(price, 'f', walk.pricePrecision + 1));
    }

    const double limit = limitText.toDouble();
    // Only the ggfh type with a positive limit and a market order shows its configured price type.
    // Otherwise a positive limit means a limit price, and 0 or less means unlimited with a raw
    // value of -1.
    if (type == QLatin1String("ggfh") && limit > 0 && last.orderType == QLatin1String(Pexar_Values::OrderType::market)) {
        row[7].insert(R0, cfg("PriceType", last.priceType));
        row[7].insert(R256, last.priceType);
    } else if (limit > 0) {
        row[7].insert(R0, QStringLiteral("限价"));
        row[7].insert(R256, QString::fromLatin1(Pexar_Values::PriceType::limit));
    } else {
        row[7].insert(R0, QStringLiteral("不限价"));
        row[7].insert(R256, QStringLiteral("-1"));
    }

    // A rateing count of 2 or more shows mixed (混合) sides and prices; text that is not a number
    // counts as 0.
    if (fields.rateingQty.toLongLong() >= 2) {
        row[6].insert(R0, QStringLiteral("混合"));
        row[8].insert(R0, QStringLiteral("混合"));
    } else {
        bool isBuy = false;
        const QString label = coverside(type, last.entrustProp, last.side, fields.marginSideType, isBuy);
        row[6].insert(R0, label);
        // The rise colour goes to labels that coverside marks as buys; sell labels and empty
        // labels take the fall colour.
        row[6].insert(R9, isBuy ? VelaUtils::RiseColor() : VelaUtils::DownColor());
        row[8].insert(R0, limitText);
    }
}

// ---------------------------------------------------------------------------
// Order and event submission

void PresenterClass::slotStockBuyOrder(QList<QVariantMap> orders, KrNormalRsp &returnCode, QString &strInsType)
{
    // The list's first row is a header with a new list id and a minimum entrust ratio of 0; the
    // orders follow in the order they were given.
    QVariantMap header;
    header.insert(QLatin1String(Pexar_Fields::Security::listID), CBusinessDataBase::GetInstance()->getClientOrderID());
    header.insert(QLatin1String(Pexar_Fields::Security::minEntrustRatio), 0);
    QList<QVariantMap> list;
    list.reserve(orders.size() + 1);
    list.append(header);
    list.append(orders);
    // These two types send the list with the special flag set.
    const bool special = strInsType == QLatin1String("dgfh") || strInsType == QLatin1String("instructionTypeStockDZFH");
    QVariant reply;
    const int sent = sendRequest_Sync(VelaBusinessDataInterface::NewOrderList(list, true, special), reply);

    CUnPackMessageCommon unpack;
    unpack.SetUnPackMsg(reply, false);
    const QString statusKey = QLatin1String(Pexar_Fields::System::requestExeStatus);
    const QString textKey = QLatin1String(Pexar_Fields::System::textDescription);
    const QString clOrdIdKey = QLatin1String(Pexar_Fields::Security::clOrdID);
    QList<QVariantMap> results;
    results.reserve(orders.size());
    // Each result copies its order, carries the trading account as its asset account name, and
    // takes the reply's status and text as read before any row is chosen, the same for every
    // order.
    for (const QVariantMap &order : orders) {
        QVariantMap result = order;
        result.insert(textKey, QString());
        result.insert(QLatin1String(Pexar_Fields::UserAccount::assetAccountName),
                      order.value(QLatin1String(Pexar_Fields::UserAccount::tradingAccount)).toString());
        result.insert(statusKey, unpack.GetValue(statusKey, QString()).toString());
        result.insert(textKey, unpack.GetValue(textKey, QString()).toString());
        results.append(result);
    }

    // A failed send marks the caller's record as a timeout only if there were orders.
    if (sent != 0) {
        // a failed send of an empty list leaves the caller's record as it was
        if (!results.isEmpty()) {
            returnCode.code = 1;
            returnCode.text = QStringLiteral("委托超时");
        }
    } else {
        // Row 0 of the reply gives the return code. Each later row whose clOrdID matches an order
        // sets the text, so the text of the last matching row remains.
        for (int r = 0; r < unpack.GetRowCount(); ++r) {
            unpack.SetCurrentRow(r);
            if (r == 0) {
                returnCode.code = unpack.GetValue(statusKey, QString()).toInt();
                continue;
            }
            const QString clOrdId = unpack.GetValue(clOrdIdKey, QString()).toString();
            for (const QVariantMap &result : qAsConst(results)) {
                if (result.value(clOrdIdKey).toString() != clOrdId)
                    continue;
                qCInfo(lcPresenter).noquote() << "@11111111111111 " << unpack.GetValue(statusKey, QString()).toString()
                                              << returnCode.code;
                returnCode.text = unpack.GetValue(textKey, QString()).toString();
            }
        }
    }
    qCInfo(lcPresenter).noquote() << "returnCode class " << returnCode.code << returnCode.text;
}

void PresenterClass::slotSecProBuyOrder(QVariantMap dataMap, KrNormalRsp &returnCode)
{
    // The login account fills both the login user field and field 10016.
    const QString login = CBusinessDataBase::GetInstance()->GetLoginAccount();
    const QString msgType = QStringLiteral("261083");
    CPackMessageCommon pack;
    pack.AddRowVaule(dataMap);
    pack.AddVaule(QLatin1String(Pexar_Fields::UserAccount::loginUserId), login);
    pack.AddVaule(QStringLiteral("10016"), login);
    // The security account is looked up from the trading account and exchange given in dataMap.
    pack.AddVaule(QLatin1String(Pexar_Fields::UserAccount::securityAccount),
                  SecurityProvideLoanTradeLogic::GetInstance()->GetSecurityAccountByAccountAndExchange(
                      dataMap.value(QLatin1String(Pexar_Fields::UserAccount::tradingAccount)).toString(),
                      dataMap.value(QLatin1String(Pexar_Fields::UserAccount::securityExchange)).toString()));
    pack.AddVaule(QLatin1String(Vela_Fields::SecurityProvideLoan::ExpTime), 1);
    pack.AddVaule(QLatin1String(Pexar_Fields::System::msgType), msgType);
    pack.AddVaule(QStringLiteral("60295"), dataMap.value(QStringLiteral("60295")).toInt());

    auto *message = new CMessageCommon;
    message->SetSrcid(pluginPid());
    message->SetType(QVariant(msgType));
    message->SetMsg(pack.GetPackedMsg(true));
    QVariant reply;
    // A failed send sets code 1 with an error text (委托错误); a reply is read only when the send
    // succeeded.
    if (sendRequest_Sync(message, reply) != 0) {
        returnCode.code = 1;
        returnCode.text = QStringLiteral("委托错误");
    } else {
        CUnPackMessageCommon unpack;
        unpack.SetUnPackMsg(reply, false);
        // a reply without rows leaves the caller's record as it was
        if (unpack.GetRowCount() > 0) {
            returnCode.code = unpack.GetValue(QLatin1String(Pexar_Fields::System::requestExeStatus), QString()).toInt();
            returnCode.text = unpack.GetValue(QLatin1String(Pexar_Fields::System::textDescription), QString()).toString();
        }
    }
    qCInfo(lcPresenter).noquote() << "returnCode class " << returnCode.code << returnCode.text;
}

void PresenterClass::slotPutEventToInstructionId(QString strInstructionId, QString AlgothemId)
{
    qCInfo(lcPresenter).noquote() << "PresenterClass::slotPutEventToInstructionId"
                                  << "strInstructionId" << strInstructionId;
    // The event carries its own id as the message type, the instruction id under field 57001, and
    // the strategy id.
    const int eventId = VelaBusinessDataInterface::GetNimboEventMsgIdByStr(
        QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_ID_CHANGE));
    CPackMessageCommon pack;
    pack.AddVaule(QLatin1String(Pexar_Fields::System::msgType), eventId);
    pack.AddVaule(QStringLiteral("57001"), strInstructionId);
    pack.AddVaule(QLatin1String(Pexar_Fields::Strategy::strategyID), AlgothemId);
    auto *event = new CEventMessageCommon;
    event->SetSrcid(pluginPid());
    event->SetType(QVariant(eventId));
    event->SetMsg(pack.GetPackedMsg(false));
    PutEvent(pluginPid(), event); // the bus owns it from here
}

// Sends the same event with an empty strategy id.
void PresenterClass::slotPutEventToInstructionId(QString strInstructionId)
{
    slotPutEventToInstructionId(strInstructionId, QString());
}
