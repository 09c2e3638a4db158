#pragma once
// What the platform's services stand on: the desk behind them (the instruction book and
// its database, parent orders, the order back end, algorithm instances). The desk library
// installs its functions when it is loaded; the services reach it only through these.
// Without a desk every call answers a refusal rather than a silent success.
#include "hostapi.h"
#include "hosttypes.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace host {

struct Store;

// One operation on the book: the records of the ids asked for (absent when unknown), which it
// may change, and the rest of the workstation model to read from (routes, users, quotes).
// Code 0 keeps what it changed, anything else leaves the book as it was. It must not call
// host services: in memory it runs under the book's write lock.
using BookChange = std::function<KrNormalRsp(QMap<QString, tagInstructionInfo> &records, const Store &model)>;

struct Desk {
    // runs `change` as one operation of the book (see BookChange)
    std::function<KrNormalRsp(const QStringList &ids, const BookChange &change)> changeBook;
    // a parent order for executing instruction `id` at `node` from `account`: its id and code 0,
    // or an empty id, a non-zero code and the reason in `why`
    std::function<QString(const QString &account, const QString &id, int node, int &code, QString &why)>
        openParentOrder;
    // "0" with the new instance id, or the reason
    std::function<QString(const QString &strategy, const QString &id, const QString &parentOrderId,
                          QString &instanceId)>
        startAlgoInstance;
    // appends one row of its own to the audit trail (an attempt refused before it reached the book)
    std::function<void(const QString &action, const QString &id, int code, const QString &text)> audit;
    // the back end behind sendRequest_Sync while no other is set (host::setOrderBackend)
    OrderBackend orderBackend;
};

void installDesk(const Desk &desk);
Desk desk();

// Announces INSTRUCTION_Info_Update to every subscribed page.
void announceBookChange();

} // namespace host
