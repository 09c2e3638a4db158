/*
 * Answers the workstation's instruction queries and actions from the in-process store, with each
 * lookup working on one snapshot copy. Actions check that the instruction exists and log the call
 * with its result through host::record. Only a successful InstructionOperator announces
 * INSTRUCTION_Info_Update. Executing derives a parent id, and starting an algorithm derives an
 * instance id, from the instruction id, and neither writes to the store. Route users and next
 * nodes are read from the store's users map by workflow key and node number.
 */
#include "instructionbusinessdatainterface.h"
#include "hostapi.h"
#include "hostconstants.h"
#include "hoststore.h"
#include "krpresenterclass.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// These status texts mean the instruction still waits for someone at its current node; any other
// text counts as handled there.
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
    // An instruction whose current node comes before the asked node has not reached it and is
    // never listed.
    if (i.nodeType < node)
        return false;
    const bool waiting = i.nodeType == node && waitingTexts().contains(i.statusText);
    // Status 1 asks for waiting instructions, 2 for handled ones, and any other value for all. For
    // example, nodeType 3 with status 待执行 is waiting at node 3, handled at node 2 and not listed
    // at node 4.
    switch (status) {
    case 1:
        return waiting;
    case 2:
        return !waiting;
    default:
        return true;
    }
}

} // namespace

QList<tagInstructionInfo> InstructionBusinessDataInterface::GetInstructionByNodeType(KrInstructionNodeType node, int status)
{
    const host::Store s = host::snapshot();
    QList<tagInstructionInfo> result;
    for (const tagInstructionInfo &i : s.instructions)
        if (atNode(i, node, status))
            result.append(i);
    return result;
}

QList<tagInstructionInfo> InstructionBusinessDataInterface::GetInstructionByInstructionId(KrInstructionNodeType node,
                                                                                          const QString &id)
{
    // The id index alone finds the instruction, whatever the node; an unknown id gives an empty
    // list.
    Q_UNUSED(node)
    const host::Store s = host::snapshot();
    auto it = s.instructionById.constFind(id);
    if (it == s.instructionById.constEnd())
        return {};
    return {s.instructions.at(it.value())};
}

KrNormalRsp InstructionBusinessDataInterface::InstructionOperator(const QString &id, KrInstructionNodeType node,
                                                                 KrInstructionActionType action, const QString &user)
{
    KrNormalRsp rsp;
    bool known = false;
    // The write lock is taken only to test presence, and the lambda changes nothing.
    host::modify([&](host::Store &s) { known = s.instructionById.contains(id); });
    if (!known) {
        rsp.code = 1;
        rsp.text = QStringLiteral("指令%1不存在").arg(id);
    } else {
        rsp.code = 0;
        rsp.text = QStringLiteral("成功");
    }
    // Every call is logged with its arguments and result, known id or not; only a success
    // announces the update.
    host::record(QStringLiteral("InstructionOperator"), {id, int(node), int(action), user},
                 QVariantList{rsp.code, rsp.text});
    if (rsp.code == 0)
        host::publishEvent(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update));
    return rsp;
}

QString InstructionBusinessDataInterface::ExcuteInstruction(const QString &account, const QString &id,
                                                            KrInstructionNodeType node, int &code)
{
    // Code is 0 for a known id and 1 otherwise. The parent id is "P" plus the instruction id, so
    // 123 gives "P123", and it is empty when the id is unknown.
    const bool known = !GetInstructionByInstructionId(node, id).isEmpty();
    code = known ? 0 : 1;
    const QString parent = known ? QStringLiteral("P") + id : QString();
    host::record(QStringLiteral("ExcuteInstruction"), {account, id, int(node)}, QVariantList{code, parent});
    return parent;
}

QString InstructionBusinessDataInterface::AlgoInstructOrder(const QString &strategy, const QVariantMap &params,
                                                            const QString &id, const QString &parentOrderId,
                                                            QString &instanceId, QString &message)
{
    // On success the result is the text "0" and the instance id is "I" plus the instruction id. On
    // failure the result and the message carry the same reason.
    const bool known = !GetInstructionByInstructionId(KrInstructionNode_Execute, id).isEmpty();
    instanceId = known ? QStringLiteral("I") + id : QString();
    message = known ? QString() : QStringLiteral("指令%1不存在").arg(id);
    const QString result = known ? QStringLiteral("0") : message;
    host::record(QStringLiteral("AlgoInstructOrder"), {strategy, params, id, parentOrderId}, result);
    return result;
}

QStringList InstructionBusinessDataInterface::GetExcuteUsers(const QString &key)
{
    const QVariantMap users = host::snapshot().users;
    // Reads users["execute"][key] as a string list; a miss at any level gives an empty list.
    return users.value(QStringLiteral("execute")).toMap().value(key).toStringList();
}

QStringList InstructionBusinessDataInterface::GetForwardUsers(const QString &key, KrInstructionNodeType node)
{
    const QVariantMap users = host::snapshot().users;
    // The node is looked up under its decimal text, as users["forward"][key]["2"] for node 2.
    return users.value(QStringLiteral("forward")).toMap().value(key).toMap().value(QString::number(node)).toStringList();
}

KrInstructionNodeType InstructionBusinessDataInterface::GetNextNode(const QString &key, KrInstructionNodeType node)
{
    const QVariantMap users = host::snapshot().users;
    const QVariant next = users.value(QStringLiteral("nextNode")).toMap().value(key).toMap().value(QString::number(node));
    // A configured next node wins. Otherwise the node after is taken, capped so that the execute
    // node maps to itself.
    if (next.isValid())
        return KrInstructionNodeType(next.toInt());
    return KrInstructionNodeType(qMin(int(node) + 1, int(KrInstructionNode_Execute)));
}

QList<QVariantMap> InstructionBusinessDataInterface::GetAllEntrustByInstructionId(const QString &id, const QString &key)
{
    Q_UNUSED(key)
    QList<QVariantMap> rows;
    const auto found = GetInstructionByInstructionId(KrInstructionNode_Execute, id);
    if (found.isEmpty())
        return rows;
    // There is one row per order of the instruction, keyed by the field names the order grids use,
    // with leaves under the literal name leavesQty.
    for (const tagInstructionOrder &o : found.first().orders) {
        QVariantMap row;
        row.insert(QLatin1String(Pexar_Fields::Security::clOrdID), o.clOrdID);
        row.insert(QLatin1String(Pexar_Fields::Security::symbol), o.symbol);
        row.insert(QLatin1String(Pexar_Fields::Security::orderQty), o.orderQty);
        row.insert(QStringLiteral("leavesQty"), o.leavesQty);
        row.insert(QLatin1String(Pexar_Fields::System::requestExeStatus), o.status);
        rows.append(row);
    }
    return rows;
}

QList<QVariantMap> InstructionBusinessDataInterface::GetAllNormalHisEntrustByInstructionId(const QString &id,
                                                                                          KrInstructionNodeType node)
{
    // History is served from the same order list as the current orders.
    Q_UNUSED(node)
    return GetAllEntrustByInstructionId(id, QString());
}

QString InstructionBusinessDataInterface::checkAlgoTime(const QVariantMap &params, const QString &format)
{
    const QString start = params.value(QStringLiteral("startTime")).toString();
    const QString end = params.value(QStringLiteral("endTime")).toString();
    // A missing start or end passes. A start at or after the end is rejected only when both times
    // parse with the format, so times that fail to parse also pass.
    if (start.isEmpty() || end.isEmpty())
        return QString();
    const QDateTime s = QDateTime::fromString(start, format);
    const QDateTime e = QDateTime::fromString(end, format);
    if (s.isValid() && e.isValid() && s >= e)
        return QStringLiteral("开始时间必须早于结束时间");
    return QString();
}

int InstructionBusinessDataInterface::getPricePrecisionBySymbol(const QString &symbol, const QString &instructionType)
{
    Q_UNUSED(instructionType)
    const host::Store s = host::snapshot();
    auto it = s.securityBySymbol.constFind(symbol);
    // An unknown symbol falls back to 2 decimal places; the instruction type is never consulted.
    return it == s.securityBySymbol.constEnd() ? 2 : s.securities.at(it.value()).pricePrecision;
}
