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

} // namespace

TicketOrder ticketFor(const QString &instructionId, const QString &symbol)
{
    return read([&](const Store &s) {
        TicketOrder t;
        auto it = s.instructionById.constFind(instructionId);
        if (it == s.instructionById.constEnd())
            return t;
        const tagInstructionInfo &i = s.instructions.at(it.value());
        const tagInstructionDetail *detail = nullptr;
        for (const tagInstructionDetail &d : i.details)
            if (d.symbol == symbol || (symbol.isEmpty() && !detail))
                detail = &d;
        if (!detail)
            return t;
        t.instructionId = instructionId;
        t.symbol = detail->symbol;
        t.tradingAccount = detail->tradingAccount;
        t.side = detail->side == QLatin1String("2") ? QStringLiteral("2") : QStringLiteral("1");
        auto sec = s.securityBySymbol.constFind(detail->symbol);
        double factor = 1;
        if (sec != s.securityBySymbol.constEnd()) {
            const tagSecurityInfo &info = s.securities.at(sec.value());
            t.securityName = info.name;
            t.pricePrecision = info.pricePrecision;
            factor = info.dispFactor > 0 ? info.dispFactor : 1;
        }
        // what is still to order: instructed, less ordered and filled elsewhere, plus cancelled
        const double left = double(detail->orderQty) - double(detail->qtyC) - detail->qtyD + double(detail->qtyB);
        t.quantity = left > 0 ? qint64(left / factor) : 0;
        t.price = detail->price > 0 ? detail->price
                                    : s.quotes.value(detail->symbol).toMap().value(QStringLiteral("lastPrice")).toDouble();
        return t;
    });
}

KrNormalRsp placeTicketOrder(const TicketOrder &order, QString *clOrdID)
{
    if (order.quantity <= 0 || order.quantity > kMaxQuantity)
        return {1, QStringLiteral("委托数量%1无效").arg(order.quantity)};
    if (!std::isfinite(order.price) || order.price <= 0 || order.price > 1e9)
        return {1, QStringLiteral("委托价格%1无效").arg(order.price)};
    if (order.side != QLatin1String("1") && order.side != QLatin1String("2"))
        return {1, QStringLiteral("买卖方向%1无效").arg(order.side)};
    if (order.symbol.isEmpty() || order.tradingAccount.isEmpty())
        return {1, QStringLiteral("委托缺少证券或交易账户")};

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
    CMessageCommon *message = VelaBusinessDataInterface::NewOrderList({row}, false, false);
    const QVariant sent = message->toVariant();
    delete message;
    QVariant reply;
    const int result = sendOrder(sent, reply);
    const bool ok = result == 0 && accepted(reply);
    record(QStringLiteral("OrderTicket"), {sent}, QVariantList{result, reply});
    if (!ok) {
        const QString why = answerText(reply);
        return {result == 0 ? 2 : result, why.isEmpty() ? QStringLiteral("委托失败") : why};
    }
    if (clOrdID)
        *clOrdID = id;
    return {0, QStringLiteral("委托成功")};
}

} // namespace host
