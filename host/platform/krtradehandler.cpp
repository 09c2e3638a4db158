#include "krtradehandler.h"
#include "hostconstants.h"

void KrTradeHandler::getPriceParamsByPriceType(const QString &priceType, qint64 quantity, QVariantMap &order)
{
    Q_UNUSED(quantity)
    order.insert(QLatin1String(Vela_Fields::MarketOrder::priceType), priceType);
    // a market order crosses at the exchange's protection price, not at a price of ours
    order.insert(QLatin1String(Pexar_Fields::Security::price), 0.0);
    order.insert(QLatin1String(Vela_Fields::MarketOrder::protectPrice), 0.0);
}
