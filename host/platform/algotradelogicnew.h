#pragma once
// The algorithm-strategy service: strategies by name and instance status pushes.
#include "hosttypes.h"
#include <QObject>

enum ALGO_SYMBOL_FLAG { ALGO_SYMBOL_STOCK = 0, ALGO_SYMBOL_FUND = 1, ALGO_SYMBOL_BOND = 2, ALGO_SYMBOL_HK = 3 };

class AlgoTradeLogicNew : public QObject {
    Q_OBJECT
public:
    static AlgoTradeLogicNew *GetInstance();
    void init();
    // strategies whose algoType equals `type` (a negative type returns all)
    QList<AesStrategy> GetAllStrategies(int type);
    // by technical name; an invalid strategy when unknown
    AesStrategy GetStrategy(const QString &name);
    AesStrategy getStrategyByStrategyName(const QString &name);
    ALGO_SYMBOL_FLAG GetAlgoSymbolType(const QString &symbol);
    void FillFeeIDForOrderStation(QVariantMap &order, const QString &orderStation);

    // the workstation pushes an instance's new status (GUI thread)
    void pushStatus(const QString &instanceId, const QString &status);

signals:
    void signalStatusUpdated(const QString &instanceId, const QString &status);
    // the strategies the service answered a query with
    void sigQryAlgoStrategiesRsp(QList<AesStrategy> strategies);

private:
    AlgoTradeLogicNew() = default;
};
