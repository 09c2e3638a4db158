/*
 * Answers strategy queries from the store snapshot, sorts a symbol or strategy name into an
 * ALGO_SYMBOL_FLAG, adds a fee id to an order map and relays instance status. Strategy lookups
 * scan the snapshot's strategy list from the start each time. pushStatus writes the status into
 * InstanceMgr before emitting signalStatusUpdated, so slots that read InstanceMgr already see the
 * new value.
 */
#include "algotradelogicnew.h"
#include "hoststore.h"
#include "instancemgr.h"
#include "velabusinessdatainterface.h"

AlgoTradeLogicNew *AlgoTradeLogicNew::GetInstance()
{
    // Created on the first call and never deleted, so the returned pointer stays valid until the
    // process exits.
    static AlgoTradeLogicNew *instance = new AlgoTradeLogicNew;
    return instance;
}

void AlgoTradeLogicNew::init() {}

QList<AesStrategy> AlgoTradeLogicNew::GetAllStrategies(int type)
{
    QList<AesStrategy> result;
    // A negative type keeps every strategy; a type of 2 keeps only strategies whose algoType is 2.
    for (const AesStrategy &s : host::snapshot().strategies)
        if (type < 0 || s.algoType() == type)
            result.append(s);
    return result;
}

AesStrategy AlgoTradeLogicNew::GetStrategy(const QString &name)
{
    // The first strategy with an equal name wins, and a default AesStrategy is returned when none
    // matches.
    for (const AesStrategy &s : host::snapshot().strategies)
        if (s.name() == name)
            return s;
    return AesStrategy();
}

AesStrategy AlgoTradeLogicNew::getStrategyByStrategyName(const QString &name)
{
    return GetStrategy(name);
}

ALGO_SYMBOL_FLAG AlgoTradeLogicNew::GetAlgoSymbolType(const QString &symbol)
{
    // a strategy name answers how many symbols the strategy trades (extra "symbolType":
    // 0 several, 1 one, anything else none), as the parameter form shows it
    const AesStrategy strategy = GetStrategy(symbol);
    if (strategy.isValid()) {
        // A missing symbolType defaults to 2, and any value other than 0 or 1 maps to
        // ALGO_SYMBOL_BOND; 0 and 1 cast to STOCK and FUND.
        const int type = strategy.extra().value(QStringLiteral("symbolType"), 2).toInt();
        return type == 0 || type == 1 ? static_cast<ALGO_SYMBOL_FLAG>(type) : ALGO_SYMBOL_BOND;
    }
    // For a plain symbol, a special type beginning with "bond" is checked before the exchange, so
    // an HK bond is BOND, and HK is checked before fund.
    const QString special = VelaBusinessDataInterface::GetVelaSymbolSpecialType(symbol);
    if (special.startsWith(QLatin1String("bond")))
        return ALGO_SYMBOL_BOND;
    const QString exchange = VelaBusinessDataInterface::GetASecurityExchangeBySymbol(symbol);
    if (exchange == QLatin1String("HK"))
        return ALGO_SYMBOL_HK;
    if (special == QLatin1String("fund"))
        return ALGO_SYMBOL_FUND;
    return ALGO_SYMBOL_STOCK;
}

void AlgoTradeLogicNew::FillFeeIDForOrderStation(QVariantMap &order, const QString &orderStation)
{
    // An empty station leaves the map untouched, so any feeID already in it is kept.
    if (!orderStation.isEmpty())
        order.insert(QStringLiteral("feeID"), orderStation);
}

void AlgoTradeLogicNew::pushStatus(const QString &instanceId, const QString &status)
{
    InstanceMgr::instance()->setStatus(instanceId, status);
    emit signalStatusUpdated(instanceId, status);
}
