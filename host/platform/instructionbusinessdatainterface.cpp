/*
 * Serves the plug-in's instruction calls from the host's store: listing instructions by workflow
 * node, finding them by id, moving them through the workflow, opening execution and algorithm
 * orders, and reporting their orders. Reads work on a host::snapshot() copy or inside a host::read
 * callback. InstructionOperator, the one workflow change, runs its rights check and transition
 * inside host::desk().changeBook, so reading the record and changing it are one operation.
 * transition applies the node and status rules, and setStatus keeps the status code, status text
 * and progress text together. The route helpers read the store's users section by workflow key and
 * node number, and operations that act are written out through host::record.
 */
#include "instructionbusinessdatainterface.h"
#include "auditnote.h"
#include "hostapi.h"
#include "hostconstants.h"
#include "hoststore.h"
#include "deskservices.h"
#include "krpresenterclass.h"
#include "userrights.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The statuses at which an instruction waits for someone to act at its current node; atNode uses
// them as its waiting test.
const QStringList &waitingTexts()
{
    static const QStringList texts{QStringLiteral("待流转"), QStringLiteral("待审批"), QStringLiteral("待分发"),
                                   QStringLiteral("待执行"), QStringLiteral("待复核")};
    return texts;
}

// An instruction is seen at every node it has reached; it waits at its current node
// while its status is one of the waiting texts.
bool atNode(const tagInstructionInfo &i, int node, int status)
{
    // A node the instruction has not reached lists nothing: an instruction at approval (1) does
    // not appear on distribution (2) pages.
    if (i.nodeType < node)
        return false;
    // Waiting only at its own node: nodeType 1 with "待审批" waits at node 1, but the same record
    // seen from node 0 counts as already handled there.
    const bool waiting = i.nodeType == node && waitingTexts().contains(i.statusText);
    // Status 1 selects the waiting instructions, status 2 those handled or finished at this node,
    // and any other value every instruction that reached it.
    switch (status) {
    case 1:
        return waiting;
    case 2:
        return !waiting;
    default:
        return true;
    }
}

// The host's status codes; the plug-in reads codes 1, 4, 5, 6, 7 and 9 as cancellable.
QString statusCodeOf(const QString &text)
{
    // A text missing from the table gives an empty code, which the cancel rule in transition never
    // accepts.
    static const QHash<QString, QString> codes{
        {QStringLiteral("待审批"), QStringLiteral("1")},  {QStringLiteral("成功"), QStringLiteral("2")},
        {QStringLiteral("已撤销"), QStringLiteral("3")},  {QStringLiteral("待分发"), QStringLiteral("4")},
        {QStringLiteral("待执行"), QStringLiteral("5")},  {QStringLiteral("待复核"), QStringLiteral("6")},
        {QStringLiteral("执行"), QStringLiteral("7")},    {QStringLiteral("已拒绝"), QStringLiteral("8")},
        {QStringLiteral("待流转"), QStringLiteral("9")},  {QStringLiteral("失败"), QStringLiteral("10")},
        {QStringLiteral("已驳回"), QStringLiteral("11")}, {QStringLiteral("创建"), QStringLiteral("12")},
        {QStringLiteral("待撤销"), QStringLiteral("13")}};
    return codes.value(text);
}

QString nodeName(int node)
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
        // An unknown node shows as its number in the refusal messages.
        return QString::number(node);
    }
}

// The users section of the fixture, read inside or outside the store's lock.
QStringList forwardUsers(const host::Store &s, const QString &key, int node)
{
    // Path forward → workflow key → node number; a missing level at any step gives an empty list.
    return s.users.value(QStringLiteral("forward")).toMap().value(key).toMap().value(QString::number(node)).toStringList();
}

QStringList executeUsers(const host::Store &s, const QString &key)
{
    return s.users.value(QStringLiteral("execute")).toMap().value(key).toStringList();
}

int nextNode(const host::Store &s, const QString &key, int node)
{
    // The route's configured next node; without one the route goes one node on, capped at
    // execution: 0→1, 1→2, 2→3, 3→3.
    const QVariant next = s.users.value(QStringLiteral("nextNode")).toMap().value(key).toMap().value(QString::number(node));
    if (next.isValid())
        return next.toInt();
    return qMin(node + 1, int(KrInstructionNode_Execute));
}

// Walks the route from the issue node: true when it stops at `node` on its way.
bool routePasses(const host::Store &s, const QString &key, int node)
{
    int at = KrInstructionNode_Issue;
    // The walk is bounded to eight steps and gives up on a step that does not move forward. Route
    // 0→2 asked for node 1: at becomes 2, the loop ends, and 2 != 1 gives false.
    for (int steps = 0; steps < 8 && at < node; ++steps) {
        const int next = nextNode(s, key, at);
        if (next <= at)
            return false;
        at = next;
    }
    return at == node;
}

// Who may receive an instruction from its current node: the route's users, narrowed to the
// designated trader when the instruction goes to execution and that trader is among them.
QStringList receivers(const host::Store &s, const tagInstructionInfo &i, int next)
{
    // From distribution the candidates are the route's execute users; from any other node they are
    // the forward users of the current node.
    const QStringList users = i.nodeType == KrInstructionNode_Distribute ? executeUsers(s, i.workflowKey)
                                                                         : forwardUsers(s, i.workflowKey, i.nodeType);
    // Users {a, b} with designated trader b give {b}; a designated trader c outside the list
    // leaves {a, b}.
    if (next == KrInstructionNode_Execute && !i.designatedTrader.isEmpty() && users.contains(i.designatedTrader))
        return {i.designatedTrader};
    return users;
}

void setStatus(tagInstructionInfo &i, const QString &text)
{
    i.statusText = text;
    i.statusCode = statusCodeOf(text);
    i.progressText = text;
}

// Applies one workflow action to instruction `i`; the transition table is in data/README.md.
KrNormalRsp transition(const host::Store &s, tagInstructionInfo &i, int node, int action, const QString &user)
{
    // Refusal codes: 2 the record sits at another node, 3 its status or route does not allow the
    // action, 4 the receiver is missing or not allowed, 5 an unknown action; 0 means the record
    // was changed.
    const QString &id = i.instructionId;
    auto refused = [&](int code, const QString &text) { return KrNormalRsp{code, text}; };
    // moved on since the page loaded it: someone else (another page or desk) took it further
    if (i.nodeType > node)
        return refused(2, QStringLiteral("指令%1已被其他用户处理：当前在%2节点，状态为%3")
                              .arg(id, nodeName(i.nodeType), i.statusText));
    if (i.nodeType != node)
        return refused(2, QStringLiteral("指令%1当前在%2节点，不在%3节点").arg(id, nodeName(i.nodeType), nodeName(node)));
    const QString status = i.statusText;
    auto notAllowed = [&](const QString &what) {
        return refused(3, QStringLiteral("指令%1在%2节点的状态为%3，不能%4").arg(id, nodeName(node), status, what));
    };

    switch (action) {
    case KrInstructionAction_Pass: {
        // Only the waiting status of the issue, approval or distribution node may pass, so nothing
        // passes from the execute node.
        const bool waiting = (node == KrInstructionNode_Issue && status == QStringLiteral("待流转"))
                             || (node == KrInstructionNode_Approval && status == QStringLiteral("待审批"))
                             || (node == KrInstructionNode_Distribute && status == QStringLiteral("待分发"));
        if (!waiting)
            return notAllowed(QStringLiteral("流转"));
        // Distribution always goes to execution, while other nodes follow the route. A route that
        // points backwards or beyond execution is refused just below.
        const int next = node == KrInstructionNode_Distribute ? int(KrInstructionNode_Execute)
                                                              : nextNode(s, i.workflowKey, node);
        if (next <= node || next > KrInstructionNode_Execute)
            return refused(3, QStringLiteral("指令%1在%2节点之后没有可流转的节点").arg(id, nodeName(node)));
        // an approval may leave the receiver open; a distribution always names its trader
        if (user.isEmpty() && node == KrInstructionNode_Distribute)
            return refused(4, QStringLiteral("分发指令%1时未指定交易员").arg(id));
        // An empty user skips the receiver check and leaves the receiving node's user field
        // unchanged.
        const QStringList mayReceive = receivers(s, i, next);
        if (!user.isEmpty() && !mayReceive.contains(user))
            return refused(4, QStringLiteral("用户%1不能接收指令%2").arg(user, id));
        i.nodeType = next;
        // The status of the new node and, when a user is named, that node's user field are set.
        if (next == KrInstructionNode_Approval) {
            setStatus(i, QStringLiteral("待审批"));
            if (!user.isEmpty())
                i.approveUser = user;
        } else if (next == KrInstructionNode_Distribute) {
            setStatus(i, QStringLiteral("待分发"));
            if (!user.isEmpty())
                i.distributeUser = user;
        } else {
            setStatus(i, QStringLiteral("待执行"));
            if (!user.isEmpty())
                i.executeUser = user;
            // an approval that names no one hands the instruction to the trader its issuer asked for
            else if (!i.designatedTrader.isEmpty() && mayReceive == QStringList{i.designatedTrader})
                i.executeUser = i.designatedTrader;
        }
        return {0, QStringLiteral("成功")};
    }
    case KrInstructionAction_Refuse: {
        // At the execute node both a pending review and a pending execution can be refused.
        const bool refusable = (node == KrInstructionNode_Approval && status == QStringLiteral("待审批"))
                               || (node == KrInstructionNode_Distribute && status == QStringLiteral("待分发"))
                               || (node == KrInstructionNode_Execute
                                   && (status == QStringLiteral("待复核") || status == QStringLiteral("待执行")));
        if (!refusable)
            return notAllowed(QStringLiteral("拒绝"));
        // a refused review is reported as failed, which the review pages show as refused
        setStatus(i, node == KrInstructionNode_Execute ? QStringLiteral("失败") : QStringLiteral("已拒绝"));
        return {0, QStringLiteral("成功")};
    }
    case KrInstructionAction_Cancel: {
        static const QStringList cancellable{QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("5"),
                                             QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("9")};
        // Cancelling looks only at the status code, not at the node: 1, 4, 5, 6, 7 and 9 are the
        // waiting statuses plus "执行".
        if (!cancellable.contains(i.statusCode))
            return notAllowed(QStringLiteral("撤销"));
        // orders already working must be withdrawn first, so the instruction waits for that
        setStatus(i, status == QStringLiteral("执行") ? QStringLiteral("待撤销") : QStringLiteral("已撤销"));
        return {0, QStringLiteral("成功")};
    }
    default:
        return refused(5, QStringLiteral("未知的指令操作%1").arg(action));
    }
}

} // namespace

// status is read as in atNode; the filtering works on one snapshot of the store.
QList<tagInstructionInfo> InstructionBusinessDataInterface::GetInstructionByNodeType(KrInstructionNodeType node, int status)
{
    const host::Store s = host::snapshot();
    QList<tagInstructionInfo> result;
    // the list's array in one allocation instead of repeated growth (a node load runs per bus update)
    result.reserve(s.instructions.size());
    // Cached per workflow key, so each route is walked at most once per call.
    QHash<QString, bool> routeVisits; // does a route pass through `node` (one walk per route)
    const QString user = host::signedInUser(s);
    for (const tagInstructionInfo &i : s.instructions) {
        if (!atNode(i, node, status))
            continue;
        // a trader's execution pages list what was handed to that trader (or its group)
        if (node == KrInstructionNode_Execute && !host::listsAtExecution(s, user, i))
            continue;
        // an instruction whose route skips this node was never handled here
        if (i.nodeType > node) {
            // constFind returns a const iterator, which is why insert's result is assigned back to
            // it.
            auto visit = routeVisits.constFind(i.workflowKey);
            if (visit == routeVisits.constEnd())
                visit = routeVisits.insert(i.workflowKey, routePasses(s, i.workflowKey, node));
            if (!visit.value())
                continue;
        }
        result.append(i);
    }
    return result;
}

QList<tagInstructionInfo> InstructionBusinessDataInterface::GetInstructionByInstructionId(KrInstructionNodeType node,
                                                                                          const QString &id)
{
    Q_UNUSED(node)
    const host::Store s = host::snapshot();
    // instructionById maps an id to an index into instructions.
    auto it = s.instructionById.constFind(id);
    if (it == s.instructionById.constEnd())
        return {};
    // One record at most; node plays no part in the lookup.
    return {s.instructions.at(it.value())};
}

void InstructionBusinessDataInterface::VisitInstructionsByInstructionIds(
    const QStringList &ids, const std::function<void(int, const tagInstructionInfo *)> &visit)
{
    // visit gets each id's position and its record, or null for an unknown id. The pointer points
    // into the store and is only used inside this read.
    host::read([&](const host::Store &s) {
        for (int i = 0; i < ids.size(); ++i) {
            auto it = s.instructionById.constFind(ids.at(i));
            visit(i, it == s.instructionById.constEnd() ? nullptr : &s.instructions.at(it.value()));
        }
    });
}

KrNormalRsp InstructionBusinessDataInterface::InstructionOperator(const QString &id, KrInstructionNodeType node,
                                                                 KrInstructionActionType action, const QString &user)
{
    // check and change in one operation of the book, so two pages (or two desks) cannot both
    // move the same instruction
    const QString actor = host::signedInUser();
    // The status is read before the change, in a separate read, only to name the audit action; the
    // change below decides on its own reading.
    const QString status = host::read([&](const host::Store &s) {
        auto it = s.instructionById.constFind(id);
        return it == s.instructionById.constEnd() ? QString() : s.instructions.at(it.value()).statusText;
    });
    host::AuditNote note(host::auditActionOf(int(node), int(action), status));
    // records holds the record of id keyed by its id, and the lambda edits it in place. Its answer
    // becomes rsp.
    const KrNormalRsp rsp = host::desk().changeBook({id}, [&](QMap<QString, tagInstructionInfo> &records, const host::Store &s) {
        auto it = records.find(id);
        if (id.isEmpty() || it == records.end())
            return KrNormalRsp{1, QStringLiteral("指令%1不存在").arg(id)};
        // who may, decided on the record as this operation reads it
        host::Right right;
        // The user's right is checked only when the record is at the requested node and the action
        // maps to a right; otherwise transition alone decides, and at another node it refuses with
        // code 2.
        if (it->nodeType == int(node) && host::rightForAction(int(node), int(action), it.value(), &right)) {
            const KrNormalRsp allowed = host::checkUser(s, actor, right, it.value());
            if (allowed.code != 0)
                return allowed;
        }
        const KrNormalRsp moved = transition(s, it.value(), int(node), int(action), user);
        if (moved.code == 0 && node == KrInstructionNode_Approval && action == KrInstructionAction_Pass)
            it->extra.insert(QStringLiteral("approvedBy"), actor); // four eyes reads it at execution
        return moved;
    });
    // Recorded whatever the outcome, with the answer's code and text.
    host::record(QStringLiteral("InstructionOperator"), {id, int(node), int(action), user},
                 QVariantList{rsp.code, rsp.text});
    // The book change is announced only when the instruction actually moved.
    if (rsp.code == 0)
        host::announceBookChange();
    return rsp;
}

QString InstructionBusinessDataInterface::ExcuteInstruction(const QString &account, const QString &id,
                                                            KrInstructionNodeType node, int &code)
{
    QString why;
    // An unknown id passes this check so the desk's openParentOrder gives its own answer.
    const KrNormalRsp allowed = host::read([&](const host::Store &s) {
        auto it = s.instructionById.constFind(id);
        if (it == s.instructionById.constEnd())
            return KrNormalRsp{0, QString()}; // the desk answers an unknown id
        const tagInstructionInfo &i = s.instructions.at(it.value());
        return host::checkUser(s, host::signedInUser(s), host::rightForExecution(i), i);
    });
    QString parent;
    if (allowed.code != 0) {
        code = allowed.code;
        why = allowed.text;
    } else {
        // The parent order is opened only when the check allowed it; the desk sets code and why.
        parent = host::desk().openParentOrder(account, id, int(node), code, why);
    }
    // Whether the action was a review is looked up after opening, and only names the audit action.
    const bool review = host::read([&](const host::Store &s) {
        auto it = s.instructionById.constFind(id);
        return it != s.instructionById.constEnd() && host::rightForExecution(s.instructions.at(it.value())) == host::Right::Review;
    });
    host::desk().audit(review ? QStringLiteral("review pass") : QStringLiteral("execute"), id, code,
                       code == 0 ? parent : why);
    // a refusal answers its reason in place of the parent order id
    const QString answer = code == 0 ? parent : why;
    host::record(QStringLiteral("ExcuteInstruction"), {account, id, int(node)}, QVariantList{code, answer});
    return answer;
}

QString InstructionBusinessDataInterface::AlgoInstructOrder(const QString &strategy, const QVariantMap &params,
                                                            const QString &id, const QString &parentOrderId,
                                                            QString &instanceId, QString &message)
{
    // A result of "0" means the instance started; any other result is also handed back as the
    // message.
    const QString result = host::desk().startAlgoInstance(strategy, id, parentOrderId, instanceId);
    message = result == QLatin1String("0") ? QString() : result;
    host::record(QStringLiteral("AlgoInstructOrder"), {strategy, params, id, parentOrderId},
                 QVariantList{result, instanceId});
    return result;
}

QStringList InstructionBusinessDataInterface::GetExcuteUsers(const QString &key)
{
    return executeUsers(host::snapshot(), key);
}

QStringList InstructionBusinessDataInterface::GetForwardUsers(const QString &key, KrInstructionNodeType node)
{
    return forwardUsers(host::snapshot(), key, int(node));
}

KrInstructionNodeType InstructionBusinessDataInterface::GetNextNode(const QString &key, KrInstructionNodeType node)
{
    return KrInstructionNodeType(nextNode(host::snapshot(), key, int(node)));
}

namespace {
// one reported order as the host hands it out, keyed by the order fields
QVariantMap orderMap(const tagInstructionOrder &o, const tagInstructionInfo &info)
{
    namespace S = Pexar_Fields::Security;
    // Security id and exchange come from the symbol split at its first dot: "600000.SH" gives
    // "600000" and "SH", and a symbol without a dot gives an empty exchange.
    QVariantMap row;
    row.insert(QLatin1String(S::clOrdID), o.clOrdID);
    row.insert(QLatin1String(S::symbol), o.symbol);
    row.insert(QLatin1String(S::securityID), o.symbol.section(QLatin1Char('.'), 0, 0));
    row.insert(QLatin1String(Pexar_Fields::UserAccount::securityExchange), o.symbol.section(QLatin1Char('.'), 1));
    // an order without its own account went to the account of the instruction's first security
    QString account = o.tradingAccount;
    if (account.isEmpty() && !info.details.isEmpty())
        account = info.details.first().tradingAccount;
    row.insert(QLatin1String(Pexar_Fields::UserAccount::tradingAccount), account);
    row.insert(QLatin1String(S::side), o.side);
    row.insert(QLatin1String(S::price), o.price);
    row.insert(QLatin1String(S::orderQty), o.orderQty);
    row.insert(QLatin1String(S::cumQty), o.cumQty);
    row.insert(QLatin1String(S::avgPx), o.avgPx);
    row.insert(QLatin1String(S::leavesQty), o.leavesQty);
    row.insert(QLatin1String(S::cancelQty), o.cancelQty);
    row.insert(QLatin1String(S::transActTime), o.transactTime);
    row.insert(QLatin1String(Pexar_Fields::System::requestExeStatus), o.status);
    row.insert(QLatin1String(Pexar_Fields::System::textDescription), o.remark);
    // The remaining quantity goes in twice, under the field constant and under the plain name
    // "leavesQty".
    row.insert(QStringLiteral("leavesQty"), o.leavesQty);
    return row;
}
} // namespace

QList<QVariantMap> InstructionBusinessDataInterface::GetAllEntrustByInstructionId(const QString &id, const QString &key)
{
    Q_UNUSED(key)
    QList<QVariantMap> rows;
    // Every reported order of the instruction, working or done, becomes a row in the host's order.
    const auto found = GetInstructionByInstructionId(KrInstructionNode_Execute, id);
    if (found.isEmpty())
        return rows;
    rows.reserve(found.first().orders.size());
    for (const tagInstructionOrder &o : found.first().orders)
        rows.append(orderMap(o, found.first()));
    return rows;
}

// The instruction's book: its orders that are done (nothing left working), in the host's order.
QList<QVariantMap> InstructionBusinessDataInterface::GetAllNormalHisEntrustByInstructionId(const QString &id,
                                                                                          KrInstructionNodeType node)
{
    QList<QVariantMap> rows;
    const auto found = GetInstructionByInstructionId(node, id);
    if (found.isEmpty())
        return rows;
    // Only orders with exactly zero remaining count as done; a working order is left out.
    for (const tagInstructionOrder &o : found.first().orders)
        if (o.leavesQty == 0)
            rows.append(orderMap(o, found.first()));
    return rows;
}

QString InstructionBusinessDataInterface::checkAlgoTime(const QVariantMap &params, const QString &format)
{
    // Without both times there is nothing to compare, so no message is returned.
    const QString start = params.value(QStringLiteral("startTime")).toString();
    const QString end = params.value(QStringLiteral("endTime")).toString();
    if (start.isEmpty() || end.isEmpty())
        return QString();
    const QDateTime s = QDateTime::fromString(start, format);
    const QDateTime e = QDateTime::fromString(end, format);
    // Times that fail to parse with format pass unchecked. Equal times are refused: with format
    // "HH:mm:ss", 09:30:00 to 09:30:00 returns the message.
    if (s.isValid() && e.isValid() && s >= e)
        return QStringLiteral("开始时间必须早于结束时间");
    return QString();
}

int InstructionBusinessDataInterface::getPricePrecisionBySymbol(const QString &symbol, const QString &instructionType)
{
    Q_UNUSED(instructionType)
    const host::Store s = host::snapshot();
    auto it = s.securityBySymbol.constFind(symbol);
    // An unknown symbol gets 2 decimals; a known one gets its precision clamped by
    // boundedPrecision.
    return it == s.securityBySymbol.constEnd() ? 2
                                               : tagSecurityInfo::boundedPrecision(s.securities.at(it.value()).pricePrecision, symbol);
}
