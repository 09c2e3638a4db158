#pragma once
// The instruction book's side of execution: parent orders, the default order back
// end behind KrPresenterClass::sendRequest_Sync, and algorithm instances started for
// instructions.
//
// The back end is pluggable (host::setOrderBackend): a market simulation can stand in
// front of bookOrderBackend, let it decide and record, and fill the accepted orders later.
#include "hosttypes.h"
#include <QVariant>

namespace host {

struct Store;

// Opens a parent order for executing instruction `id` at `node` from `account`: the
// parent order id and code 0, or an empty id with a non-zero code and the reason in `why`.
// A new parent order supersedes the instruction's parent order whose orders have not come:
// orders sent under the superseded one are refused, so that one instruction is not sent twice.
QString openParentOrder(const QString &account, const QString &id, int node, int &code, QString &why);
// The instruction a parent order was opened for; empty when unknown.
QString instructionOfParentOrder(const QString &parentOrderId);

// Forgets every parent order (a new fixture).
void forgetParentOrders();
// A client order id no other desk, and no other run of this one, hands out.
QString newClientOrderId();
// How much of `symbol` instruction `instructionId` may still order, in the order's units:
// instructed, less what its orders hold (working or filled) and what was filled outside them;
// 0 when the instruction takes no orders now, -1 when it or the security is unknown.
qint64 orderableQuantity(const QString &instructionId, const QString &symbol);

// Decides every order of a packed order list (message type "NewOrderList") or a
// securities-lending order (message type "261083"): an order is rejected when the
// fixture's workstation.orderRejections names its symbol or its instruction, or when it
// lacks a symbol, an account, a known parent order or a sane positive quantity. The rest is
// decided inside the book's transaction against the instruction as the book holds it then:
// its node and status must allow orders, the quantity must fit in what is left of the
// security, and an order whose client order id the book knows is a repeat (answered as the
// book holds it, never placed twice). Decisions are recorded on the instruction (orders,
// ordered quantity, status 执行) and announced with INSTRUCTION_Info_Update; when the book
// cannot record them every order is refused with its text. Runs in the presenter's thread.
// Reply rows: row 0 the list's status ("0" all accepted, "8" otherwise), then one row per
// order with its clOrdID, status and text.
int bookOrderBackend(const QVariant &message, QVariant &reply);

// Starts an algorithm instance of `strategy` for instruction `id` under `parentOrderId`:
// "0" with the instance id, or the reason. The instance's status is pushed through
// AlgoTradeLogicNew::signalStatusUpdated.
QString startAlgoInstance(const QString &strategy, const QString &id, const QString &parentOrderId,
                          QString &instanceId);

// What every filler of the book (the simulated market, the order route) shares:
// the detail a fill of `symbol` lands on (by symbol, or by id and exchange; an instruction of
// one security takes its own fills whatever the suffix), whether every security is filled or
// cancelled to its quantity, an instruction's status set in its three fields, and the factor
// between a security's order units and its instruction units.
tagInstructionDetail *fillDetailOf(tagInstructionInfo &instruction, const QString &symbol);
bool filledUp(const tagInstructionInfo &instruction);
void setInstructionStatus(tagInstructionInfo &instruction, const QString &text, const QString &code);
double displayFactor(const Store &model, const QString &symbol);

} // namespace host
