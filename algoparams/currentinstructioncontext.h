#pragma once
// The instruction last shown in the detail window. The detail window writes it;
// the parameter editors read it to fill and lock the price, side and entrust property.
#include <QString>

class CurrentInstructionContext {
public:
    static double price();
    static void setPrice(double price);
    static int priceDecimals();
    static void setPriceDecimals(int decimals);
    // "Buy" or "Sell"
    static QString side();
    static void setSide(const QString &side);
    static QString entrustProp();
    static void setEntrustProp(const QString &entrustProp);
    // back to the values at start: price 0, 3 decimals, no side, no entrust property
    static void reset();
};
