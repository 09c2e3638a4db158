#pragma once
// The in-process workstation model behind every host service: one instruction book
// and its reference data, guarded by one read-write lock. The presenter reads it
// from its own thread while actions call it from the GUI thread; nothing here
// calls back into widgets.
#include "hosttypes.h"
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QReadWriteLock>
#include <QVariantMap>
#include <functional>
#include <utility>

namespace host {

struct Store {
    QList<tagInstructionInfo> instructions;          // the host's order
    QHash<QString, int> instructionById;             // instructionId -> index
    QList<tagUserAccountInfo> accounts;
    QHash<QString, QList<int>> accountsByTrading;    // trading account -> indexes, in order
    QHash<QString, QList<int>> accountsByAsset;      // asset account -> indexes, in order
    QList<tagSecurityInfo> securities;
    QHash<QString, int> securityBySymbol;            // symbol -> index
    QHash<QString, int> securityByIdAndExchange;     // "id|exchange" -> index
    QVariantMap quotes;                              // symbol -> quote map
    QHash<QString, QHash<QString, QString>> config;  // section -> key -> value
    QVariantMap settings;                            // user settings
    QHash<QString, QList<QVariantMap>> headers;      // table name -> head list
    QList<AesStrategy> strategies;
    QList<InstanceInfoBase> instances;
    QVariantMap users;                               // workflow users (see data/README.md)
    QVariantMap workstation;                         // login account, show type, rates, ...
    QJsonObject raw;                                 // the whole fixture, for sections read elsewhere

    void reindex();
};

// A copy of the model (cheap: the containers share their data until written).
Store snapshot();

// Runs `reader` on the model under the read lock, without copying it: for look-ups
// made per row. The reader must not call back into host services (the lock is not
// recursive).
QReadWriteLock &storeLock();
const Store &storeUnderLock();
template <typename Reader>
auto read(Reader &&reader) -> decltype(reader(std::declval<const Store &>()))
{
    QReadLocker locker(&storeLock());
    return reader(storeUnderLock());
}

// Change the model under the write lock.
void modify(const std::function<void(Store &)> &change);
// Counts the changes of everything but the instruction book (accounts, securities, quotes,
// configuration, settings, strategies, the workstation's own values): a row built from
// reference data stays valid while this number stays the same.
quint64 referenceGeneration();
// Replace the model, e.g. from a fixture.
void replace(const Store &store);

} // namespace host
