#pragma once
// The workstation's order-entry helpers.
#include <QString>
#include <QVariantMap>

class KrTradeHandler {
public:
    // the fields a market order of `priceType` carries in place of a limit price
    static void getPriceParamsByPriceType(const QString &priceType, qint64 quantity, QVariantMap &order);
};
