#pragma once
// The working area of the instruction page: filter bar, button bars and the
// instruction table.
#include "presenterclass.h"

#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QVariantMap>
#include <QWidget>

class InstructionManagerPanel : public QWidget {
    Q_OBJECT
public:
    explicit InstructionManagerPanel(QWidget *parent = nullptr);
    ~InstructionManagerPanel() override;

    void setInsManType(int mode);
    int insManTypeValue() const { return m_insManType; }
    void InitQueryCallBack(int flag, void (InstructionManagerPanel::*query)());

signals:
    void signalGetInstructionByNodeTypet(KrInstructionNodeType type, QString instructionStatus);
    void signaltabledata(QVariant var);
    void signaltableForInsType(QString, InsManType);
    void signaltabledatabond(QVariant var);
    void signaltabledatabulk(QVariant var);
    void signaltabledatafixed(QVariant var);
    void signaltabledatamargin(QVariant var);
    void signalTableDataAitbrige(QVariant var);
    void signalTableDataHK(QVariant var);
    void signalTableDataHKShares(QVariant var);
    void signalTableDataSecurityPro(QVariant var);
    void signalTableDataBatchExecute(QVariant var);
    void signalAlgoRunInfoSum(QVariant var, bool isInstructID, QString instType);
    void signalAlgoRunInfoSum(QVariant var, bool isInstructID);
    void signalAlgoRunInfoSum(QVariant var);
    void signalAlgoRunLogInfo(QVariant var, QString insType);
    void signalStockBuyOrder(QList<QVariantMap>, KrNormalRsp &returnCode, QString &strInsType);
    void signalPutEventToInstructionId(QString, QString InsId);
    void signalPutEventToInstructionId(QString);
    void signalSubscribeSecurityQuotation(QVariant);
    void signalSecProBuyOrder(QVariantMap dataMap, KrNormalRsp &returnCode);

public slots:
    void slotQuery();
    void slotGetInstructionByNodeTypet(QList<QMap<int, QVariantMap>> dataList,
                                       QMap<QString, QList<QMap<int, QVariantMap>>> detailDataMap,
                                       QMap<QString, QVariantMap> strPalamData);
    void slotAddSymbolList(QStringList symbolList);
    void slotBalanceQtyShowTypeChanged(int showType);
    void slotrefreshuser();

private:
    int m_insManType = 0;
};
