/*
 * Holds one process-wide set of instruction values behind static getters and setters; each value
 * stays until its setter or reset replaces it.
 */
#include "currentinstructioncontext.h"

namespace {
struct Context {
    double price = 0;
    int priceDecimals = 3;
    QString side;
    QString entrustProp;
};

Context &context()
{
    // Built on the first call, so reads before any setter return the defaults: price 0, 3
    // decimals, empty texts.
    static Context c;
    return c;
}
} // namespace

double CurrentInstructionContext::price()
{
    return context().price;
}

void CurrentInstructionContext::setPrice(double price)
{
    context().price = price;
}

int CurrentInstructionContext::priceDecimals()
{
    return context().priceDecimals;
}

void CurrentInstructionContext::setPriceDecimals(int decimals)
{
    context().priceDecimals = decimals;
}

QString CurrentInstructionContext::side()
{
    return context().side;
}

void CurrentInstructionContext::setSide(const QString &side)
{
    context().side = side;
}

QString CurrentInstructionContext::entrustProp()
{
    return context().entrustProp;
}

void CurrentInstructionContext::setEntrustProp(const QString &entrustProp)
{
    context().entrustProp = entrustProp;
}

void CurrentInstructionContext::reset()
{
    // Assigning a fresh Context restores every member's default initializer in one step.
    context() = Context();
}
