#include "presenterclass.h"
#include "velautils.h"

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

void PresenterClass::ProcEventMsg(QString, QVariant, QVariant) {}
void PresenterClass::ProcEventMsgAsync(QString, QVariant, QVariant) {}
void PresenterClass::receivedmsg(KrInstructionNodeType, QString, ShowType) {}
void PresenterClass::slotGetInstructionByNodeTypet(KrInstructionNodeType, QString) {}
void PresenterClass::slottabledata(QVariant) {}
void PresenterClass::slottabledatabond(QVariant) {}
void PresenterClass::slottableForInsType(QString, InsManType) {}
void PresenterClass::slottabledatabulk(QVariant) {}
void PresenterClass::slottabledatafixed(QVariant) {}
void PresenterClass::slottabledataMargin(QVariant) {}
void PresenterClass::slotTableDataAitbrige(QVariant) {}
void PresenterClass::slotTableDataHK(QVariant) {}
void PresenterClass::slotTableDataHKShares(QVariant) {}
void PresenterClass::slotTableDataSecurityPro(QVariant) {}
void PresenterClass::slotTableDataBatchExecute(QVariant) {}
void PresenterClass::slotAlgoRunInfoSum(QVariant, bool, QString) {}
void PresenterClass::slotAlgoRunLogInfo(QVariant, QString) {}
void PresenterClass::slotStockBuyOrder(QList<QVariantMap>, KrNormalRsp &, QString &) {}
void PresenterClass::slotPutEventToInstructionId(QString, QString) {}
void PresenterClass::slotPutEventToInstructionId(QString id) { slotPutEventToInstructionId(id, QString()); }
void PresenterClass::slotSubscribeSecurityQuotation(QVariant) {}
void PresenterClass::slotInitData() {}
void PresenterClass::slotSecProBuyOrder(QVariantMap, KrNormalRsp &) {}
