#pragma once
// The workstation's order ticket for an instruction at execution: what the ticket shows
// for each of the instruction's securities, and the order it places against the
// instruction's parent order.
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
    // what the ticket shows beside the order, as the book held it when the ticket was read
    qint64 quantityLeft = 0;            // order units still to order: instructed, less ordered and filled
    double limitPrice = 0;              // the instruction's limit for the security; 0 when it sets none
    double bid = 0;                     // best bid, best ask and last price; 0 when unknown
    double ask = 0;
    double last = 0;
};

// One ticket per security of instruction `instructionId`, in the instruction's order:
// side, account and limit from the book, the quantity still to order as the quantity,
// the limit (else the instruction price, else the last price) as the price, and the
// quotes. Empty when the book has no such instruction.
QList<TicketOrder> ticketsFor(const QString &instructionId);

// The ticket of `symbol` of the instruction; with `symbol` empty or not one of its securities,
// the first security with a quantity left (else the first). Empty instructionId when the book
// has no such instruction or it names no security.
TicketOrder ticketFor(const QString &instructionId, const QString &symbol);

// Fresh quotes of `ticket`'s security into its bid, ask and last.
void refreshQuotes(TicketOrder &ticket);

// Opens the instruction's parent order (ExcuteInstruction) and sends one limit order under it
// to the order back end; code 0 with the client order id in `clOrdID`, else the reason: the
// order's own faults, a quantity beyond what is left or a price across the instruction's limit
// (as the book holds them now), or the back end's answer.
KrNormalRsp placeTicketOrder(const TicketOrder &order, QString *clOrdID = nullptr);

} // namespace host
