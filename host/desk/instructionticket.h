#pragma once
// The workstation's order ticket for an instruction at execution: what the ticket shows
// first, and the order it places against the instruction's parent order.
#include "hosttypes.h"

namespace host {

struct TicketOrder {
    QString instructionId;
    QString tradingAccount;
    QString symbol;
    QString securityName;
    QString side = QStringLiteral("1"); // "1" buy, "2" sell
    qint64 quantity = 0;                // in the security's order units
    double price = 0;
    int pricePrecision = 2;
};

// The ticket for `symbol` of instruction `instructionId` (the instruction's only security
// when `symbol` is empty): side, account and instruction price from the book, the quantity
// still to order; empty instructionId when the book has no such instruction.
TicketOrder ticketFor(const QString &instructionId, const QString &symbol);

// Opens the instruction's parent order (ExcuteInstruction) and sends one limit order under it
// to the order back end; code 0 with the client order id in `clOrdID`, else the reason.
KrNormalRsp placeTicketOrder(const TicketOrder &order, QString *clOrdID = nullptr);

} // namespace host
