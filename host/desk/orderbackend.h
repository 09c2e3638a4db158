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

// Opens a parent order for executing instruction `id` at `node` from `account`: the
// parent order id and code 0, or an empty id with a non-zero code and the reason in `why`.
QString openParentOrder(const QString &account, const QString &id, int node, int &code, QString &why);
// The instruction a parent order was opened for; empty when unknown.
QString instructionOfParentOrder(const QString &parentOrderId);

// Decides every order of a packed order list (message type "NewOrderList") or a
// securities-lending order (message type "261083"): an order is rejected when the
// fixture's workstation.orderRejections names its symbol or its instruction, or when it
// lacks a symbol, an account or a positive quantity; all other orders are accepted.
// Decisions are recorded on the instruction (orders, ordered quantity, status 执行) and
// announced with INSTRUCTION_Info_Update. Runs in the presenter's thread: touches no widget.
// Reply rows: row 0 the list's status ("0" all accepted, "8" otherwise), then one row per
// order with its clOrdID, status and text.
int bookOrderBackend(const QVariant &message, QVariant &reply);

// Starts an algorithm instance of `strategy` for instruction `id` under `parentOrderId`:
// "0" with the instance id, or the reason. The instance's status is pushed through
// AlgoTradeLogicNew::signalStatusUpdated.
QString startAlgoInstance(const QString &strategy, const QString &id, const QString &parentOrderId,
                          QString &instanceId);

} // namespace host
