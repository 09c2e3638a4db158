#pragma once
// The page's link to the message bus and the instruction service: loads the
// instructions of a node, builds their rows, relays chosen rows and requests to
// other pages, and sends order lists.
#include "hosttypes.h"
#include "krpresenterclass.h"

#include <QList>
#include <QMap>
#include <QReadWriteLock>
#include <QVariantMap>

// The page's management mode.
enum InsManType : int {
    InstOrder = 0,
    InstExam = 1,
    InstDist = 2,
    InstExcuActive = 3,
    InstExcuCheck = 4,
    AutoPlan = 5,
};
Q_DECLARE_METATYPE(InsManType)

class PresenterClass : public KrPresenterClass {
    Q_OBJECT
public:
    PresenterClass(const QString &pluginInstanceId, QObject *parent);
    ~PresenterClass() override;

    void setMode(int mode);
    int mode() const { return m_mode; }
    void setHostValue(int value) { m_hostValue = value; }
    int hostValue() const { return m_hostValue; }

    // node loaded for a mode on a bus update
    static KrInstructionNodeType nodeForMode(int mode);
    // "指令下达", "指令审批", "指令分发", "指令执行"; empty for other nodes
    static QString nodeLabel(int node);

    void ProcEventMsg(QString id, QVariant eventMsg, QVariant data) override;
    void ProcEventMsgAsync(QString id, QVariant eventMsg, QVariant data) override;

    void receivedmsg(KrInstructionNodeType node, QString status, ShowType showType);

signals:
    void signalGetInstructionByNodeTypet(QList<QMap<int, QVariantMap>> dataList,
                                         QMap<QString, QList<QMap<int, QVariantMap>>> detailDataMap,
                                         QMap<QString, QVariantMap> strPalamData);
    void signalReceivedMsg(QList<QMap<int, QVariantMap>> dataList,
                           QMap<QString, QList<QMap<int, QVariantMap>>> detailDataMap);
    void signalrefreshuser();
    void signalBalanceQtyShowTypeChanged(int showType);
    void signalAddSymbolList(QStringList symbolList);

public slots:
    void slotGetInstructionByNodeTypet(KrInstructionNodeType node, QString instructionStatus);
    void slottabledata(QVariant var);
    void slottabledatabond(QVariant var);
    void slottableForInsType(QString data, InsManType insManType);
    void slottabledatabulk(QVariant var);
    void slottabledatafixed(QVariant var);
    void slottabledataMargin(QVariant var);
    void slotTableDataAitbrige(QVariant var);
    void slotTableDataHK(QVariant var);
    void slotTableDataHKShares(QVariant var);
    void slotTableDataSecurityPro(QVariant var);
    void slotTableDataBatchExecute(QVariant var);
    void slotAlgoRunInfoSum(QVariant var, bool isInstructID, QString insType);
    void slotAlgoRunLogInfo(QVariant var, QString insType);
    void slotStockBuyOrder(QList<QVariantMap> orders, KrNormalRsp &returnCode, QString &strInsType);
    void slotPutEventToInstructionId(QString strInstructionId, QString AlgothemId);
    void slotPutEventToInstructionId(QString strInstructionId);
    void slotSubscribeSecurityQuotation(QVariant var);
    void slotInitData();
    void slotSecProBuyOrder(QVariantMap dataMap, KrNormalRsp &returnCode);

private:
    int m_hostValue = 0;
    int m_mode = InstOrder;
    QString m_statusFilter;
    ShowType m_showType = 0;
    QReadWriteLock m_showTypeLock;
    int m_currentNode = KrInstructionNode_Issue;
    QReadWriteLock m_currentNodeLock;
};
