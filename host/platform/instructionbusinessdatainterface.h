#pragma once
#include <functional>
// The workstation's instruction service over the in-process instruction book.
#include "hosttypes.h"
#include <QList>
#include <QVariantMap>

class InstructionBusinessDataInterface {
public:
    // status: 0 all instructions of the node, 1 those waiting at it, 2 those it has handled
    static QList<tagInstructionInfo> GetInstructionByNodeType(KrInstructionNodeType node, int status);
    static QList<tagInstructionInfo> GetInstructionByInstructionId(KrInstructionNodeType node, const QString &id);
    // The records of many ids in one read of the book, without copying them: `visit` gets each
    // id's position in `ids` and its record (nullptr for an unknown id). It runs under the book's
    // read lock and must not call back into the host's services.
    static void VisitInstructionsByInstructionIds(const QStringList &ids,
                                                  const std::function<void(int, const tagInstructionInfo *)> &visit);
    static KrNormalRsp InstructionOperator(const QString &id, KrInstructionNodeType node,
                                           KrInstructionActionType action, const QString &user);
    // the parent order id; code 0 on success
    static QString ExcuteInstruction(const QString &account, const QString &id, KrInstructionNodeType node, int &code);
    // "0" on success
    static QString AlgoInstructOrder(const QString &strategy, const QVariantMap &params, const QString &id,
                                     const QString &parentOrderId, QString &instanceId, QString &message);
    static QStringList GetExcuteUsers(const QString &key);
    static QStringList GetForwardUsers(const QString &key, KrInstructionNodeType node);
    static KrInstructionNodeType GetNextNode(const QString &key, KrInstructionNodeType node);
    static QList<QVariantMap> GetAllEntrustByInstructionId(const QString &id, const QString &key);
    static QList<QVariantMap> GetAllNormalHisEntrustByInstructionId(const QString &id, KrInstructionNodeType node);
    // empty when the times of the parameters are acceptable, else the message to show
    static QString checkAlgoTime(const QVariantMap &params, const QString &format);
    static int getPricePrecisionBySymbol(const QString &symbol, const QString &instructionType);
};
