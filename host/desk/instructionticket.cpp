/*
 * Builds order tickets for an instruction at execution from its details in the book and from the
 * quotes, and places a ticket's order. Quantities in tickets are in the security's order units:
 * the instructed amount less what is ordered and filled, divided by the security's dispFactor.
 * placeTicketOrder checks the order's own fields, then checks it against the book under one read,
 * then opens the parent order through ExcuteInstruction, and only after that sends a single order
 * row to sendOrder, logging the exchange.
 */
#include "instructionticket.h"
#include "cbusinessdatabase.h"
#include "hostapi.h"
#include "hostconstants.h"
#include "hoststore.h"
#include "instructionbusinessdatainterface.h"
#include "messagecommon.h"
#include "velabusinessdatainterface.h"

#include <QDateTime>
#include <cmath>

namespace host {
namespace {

const qint64 kMaxQuantity = 1000000000000LL;

// Scans rows from last to first and returns the text of the latest row whose status is not "0";
// empty when none is.
QString answerText(const QVariant &reply)
{
    const QVariantList rows = reply.toMap().value(QStringLiteral("rows")).toList();
    for (int r = rows.size() - 1; r >= 0; --r) {
        const QString text = rows.at(r).toMap().value(QLatin1String(Pexar_Fields::System::textDescription)).toString();
        if (!text.isEmpty() && rows.at(r).toMap().value(QLatin1String(Pexar_Fields::System::requestExeStatus)).toString() != QLatin1String("0"))
            return text;
    }
    return QString();
}

// A reply with no rows counts as refused; otherwise every row must have status "0".
bool accepted(const QVariant &reply)
{
    const QVariantList rows = reply.toMap().value(QStringLiteral("rows")).toList();
    if (rows.isEmpty())
        return false;
    for (const QVariant &r : rows)
        if (r.toMap().value(QLatin1String(Pexar_Fields::System::requestExeStatus)).toString() != QLatin1String("0"))
            return false;
    return true;
}

// An unknown security, or a factor that is non-finite or not positive, gives 1, so quantityLeft
// never divides by zero.
double factorOf(const Store &s, const QString &symbol)
{
    auto it = s.securityBySymbol.constFind(symbol);
    const double factor = it == s.securityBySymbol.constEnd() ? 1.0 : s.securities.at(it.value()).dispFactor;
    return std::isfinite(factor) && factor > 0 ? factor : 1.0;
}

// Maps NaN, infinities, zero and negatives to 0, the value that means unknown or unset.
double finiteOrZero(double v)
{
    return std::isfinite(v) && v > 0 ? v : 0;
}

// Order units still to order for one security: instructed, less what the instruction's orders
// hold (ordered, filled or working, less cancelled) and what was filled outside them.
qint64 quantityLeft(const Store &s, const tagInstructionDetail &d)
{
    // The orders' net hold is qtyC less qtyB, clamped at 0.
    const double ordered = qMax(0.0, double(d.qtyC) - double(d.qtyB));
    const double left = double(d.orderQty) - ordered - finiteOrZero(d.qtyD);
    // The negated test also rejects NaN.
    if (!(left > 0))
        return 0;
    // Converts to order units, rounding down; the 1e-9 lets a quotient just under a whole number
    // round to it. Example: orderQty 1000, qtyC 600, qtyB 100, qtyD 200 gives 1000−500−200 = 300,
    // and with factor 100 that is 3.
    return qint64(qMin(std::floor(left / factorOf(s, d.symbol) + 1e-9), double(kMaxQuantity)));
}

bool sameSecurity(const tagInstructionDetail &d, const QString &symbol)
{
    // Matches either the symbol itself or securityId and exchange joined by a dot.
    return d.symbol == symbol || d.securityId + QLatin1Char('.') + d.exchange == symbol;
}

// A security with no quote gets 0 for bid, ask and last.
void fillQuotes(const Store &s, TicketOrder &t)
{
    const QVariantMap quote = s.quotes.value(t.symbol).toMap();
    t.bid = finiteOrZero(quote.value(QStringLiteral("bid1")).toDouble());
    t.ask = finiteOrZero(quote.value(QStringLiteral("ask1")).toDouble());
    t.last = finiteOrZero(quote.value(QStringLiteral("lastPrice")).toDouble());
}

TicketOrder ticketOf(const Store &s, const tagInstructionInfo &i, const tagInstructionDetail &d)
{
    TicketOrder t;
    t.instructionId = i.instructionId;
    t.symbol = d.symbol;
    t.tradingAccount = d.tradingAccount;
    // Any side other than "2" becomes buy.
    t.side = d.side == QLatin1String("2") ? QStringLiteral("2") : QStringLiteral("1");
    auto sec = s.securityBySymbol.constFind(d.symbol);
    if (sec != s.securityBySymbol.constEnd()) {
        const tagSecurityInfo &info = s.securities.at(sec.value());
        t.securityName = info.name;
        // An unknown security keeps an empty name and the default precision 2; a known one is
        // clamped to 0..6.
        t.pricePrecision = qBound(0, info.pricePrecision, 6);
    }
    t.quantityLeft = quantityLeft(s, d);
    // The ticket proposes everything that is left.
    t.quantity = t.quantityLeft;
    t.limitPrice = finiteOrZero(d.limitPrice);
    fillQuotes(s, t);
    // the order may not cross the limit: start from it
    t.price = t.limitPrice > 0 ? t.limitPrice : finiteOrZero(d.price) > 0 ? d.price : t.last;
    return t;
}

} // namespace

QList<TicketOrder> ticketsFor(const QString &instructionId)
{
    return read([&](const Store &s) {
        QList<TicketOrder> tickets;
        auto it = s.instructionById.constFind(instructionId);
        if (instructionId.isEmpty() || it == s.instructionById.constEnd())
            return tickets;
        const tagInstructionInfo &i = s.instructions.at(it.value());
        for (const tagInstructionDetail &d : i.details)
            if (!d.symbol.isEmpty())
                tickets.append(ticketOf(s, i, d));
        return tickets;
    });
}

// Reads the book afresh through ticketsFor, so its result may differ from an earlier ticketsFor.
TicketOrder ticketFor(const QString &instructionId, const QString &symbol)
{
    const QList<TicketOrder> tickets = ticketsFor(instructionId);
    for (const TicketOrder &t : tickets)
        if (t.symbol == symbol)
            return t;
    for (const TicketOrder &t : tickets)
        if (t.quantityLeft > 0)
            return t;
    return tickets.isEmpty() ? TicketOrder() : tickets.first();
}

void refreshQuotes(TicketOrder &ticket)
{
    read([&](const Store &s) { fillQuotes(s, ticket); });
}

KrNormalRsp placeTicketOrder(const TicketOrder &order, QString *clOrdID)
{
    // Field faults answer code 1 before the book is read.
    if (order.quantity <= 0 || order.quantity > kMaxQuantity)
        return {1, QStringLiteral("委托数量%1无效").arg(order.quantity)};
    if (!std::isfinite(order.price) || order.price <= 0 || order.price > 1e9)
        return {1, QStringLiteral("委托价格%1无效").arg(order.price)};
    if (order.side != QLatin1String("1") && order.side != QLatin1String("2"))
        return {1, QStringLiteral("买卖方向%1无效").arg(order.side)};
    if (order.symbol.isEmpty() || order.tradingAccount.isEmpty())
        return {1, QStringLiteral("委托缺少证券或交易账户")};
    // against the book as it is now; the back end decides again when it records the order
    const QString beyond = read([&](const Store &s) -> QString {
        auto it = s.instructionById.constFind(order.instructionId);
        if (order.instructionId.isEmpty() || it == s.instructionById.constEnd())
            return QString(); // the parent order below says why
        const tagInstructionInfo &i = s.instructions.at(it.value());
        if (i.nodeType != KrInstructionNode_Execute)
            return QString();
        // Only the first detail matching the symbol is checked.
        const tagInstructionDetail *detail = nullptr;
        for (const tagInstructionDetail &d : i.details)
            if (!detail && sameSecurity(d, order.symbol))
                detail = &d;
        if (!detail)
            return QStringLiteral("指令%1不含证券%2").arg(order.instructionId, order.symbol);
        // A detail without an account accepts any account.
        if (!detail->tradingAccount.isEmpty() && order.tradingAccount != detail->tradingAccount)
            return QStringLiteral("交易账户%1不是指令的账户%2").arg(order.tradingAccount, detail->tradingAccount);
        const QString side = detail->side == QLatin1String("2") ? QStringLiteral("2") : QStringLiteral("1");
        if (order.side != side)
            return QStringLiteral("委托方向与指令方向（%1）不符").arg(side == QLatin1String("1") ? QStringLiteral("买入") : QStringLiteral("卖出"));
        const qint64 left = quantityLeft(s, *detail);
        if (left <= 0)
            return QStringLiteral("指令%1的证券%2已无剩余可下单数量").arg(order.instructionId, order.symbol);
        // Both sides of the comparison are in order units.
        if (order.quantity > left)
            return QStringLiteral("委托数量%1超过剩余可下单数量%2").arg(order.quantity).arg(left);
        const double limit = finiteOrZero(detail->limitPrice);
        const int decimals = order.pricePrecision >= 0 && order.pricePrecision <= 6 ? order.pricePrecision : 2;
        // a price the user sees as the limit is the limit
        const double tick = 0.5 * std::pow(10.0, -decimals);
        if (limit > 0 && side == QLatin1String("1") && order.price > limit + tick)
            return QStringLiteral("买入价格%1高于指令限价%2").arg(order.price, 0, 'f', decimals).arg(limit, 0, 'f', decimals);
        if (limit > 0 && side == QLatin1String("2") && order.price < limit - tick)
            return QStringLiteral("卖出价格%1低于指令限价%2").arg(order.price, 0, 'f', decimals).arg(limit, 0, 'f', decimals);
        return QString();
    });
    if (!beyond.isEmpty())
        return {3, beyond};

    // Starts at -1 so the order is refused unless ExcuteInstruction sets code 0.
    int code = -1;
    const QString parent = InstructionBusinessDataInterface::ExcuteInstruction(order.tradingAccount, order.instructionId,
                                                                                KrInstructionNode_Execute, code);
    if (code != 0)
        return {code, parent.isEmpty() ? QStringLiteral("指令%1不能执行").arg(order.instructionId) : parent};

    QVariantMap row;
    const QString id = CBusinessDataBase::GetInstance()->getClientOrderID();
    row.insert(QLatin1String(Pexar_Fields::Security::clOrdID), id);
    row.insert(QLatin1String(Pexar_Fields::Security::parentOrderID), parent);
    row.insert(QLatin1String(Pexar_Fields::Security::symbol), order.symbol);
    row.insert(QLatin1String(Pexar_Fields::Security::side), order.side);
    row.insert(QLatin1String(Pexar_Fields::Security::price), order.price);
    row.insert(QLatin1String(Pexar_Fields::Security::orderQty), order.quantity);
    row.insert(QLatin1String(Pexar_Fields::Security::transActTime),
               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HH:mm:ss.zzz")));
    row.insert(QLatin1String(Pexar_Fields::UserAccount::tradingAccount), order.tradingAccount);
    row.insert(QLatin1String(Pexar_Fields::UserAccount::OrderSource), QStringLiteral("ticket"));
    // The message is converted to a variant and deleted here.
    CMessageCommon *message = VelaBusinessDataInterface::NewOrderList({row}, false, false);
    const QVariant sent = message->toVariant();
    delete message;
    QVariant reply;
    const int result = sendOrder(sent, reply);
    // Success needs both a zero send result and a reply whose every row is accepted.
    const bool ok = result == 0 && accepted(reply);
    // Logged whether or not the order was accepted.
    record(QStringLiteral("OrderTicket"), {sent}, QVariantList{result, reply});
    if (!ok) {
        const QString why = answerText(reply);
        // When sending succeeds but the rows refuse, the code is 2; otherwise the send result is
        // the code.
        return {result == 0 ? 2 : result, why.isEmpty() ? QStringLiteral("委托失败") : why};
    }
    if (clOrdID)
        *clOrdID = id;
    return {0, QStringLiteral("委托成功")};
}

} // namespace host
