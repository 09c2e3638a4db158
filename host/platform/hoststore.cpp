/*
 * Holds the single workstation Store and the read-write lock that guards it, both created on first
 * use. Readers take the lock through snapshot() or read(); writers go through modify() or
 * replace(). A generation counter tells row caches whether reference data changed: modify()
 * compares shallow copies of the reference containers taken before and after the change.
 */
#include "hoststore.h"

#include <atomic>

namespace host {
namespace {
QReadWriteLock &lock()
{
    // Function-local statics start the first time they are called, in a thread-safe way, so no
    // global constructor order is involved.
    static QReadWriteLock l;
    return l;
}
Store &theStore()
{
    static Store s;
    return s;
}
std::atomic<quint64> &generation()
{
    // Starts at 1, so a reader that keeps 0 as "never read" always sees a different generation.
    static std::atomic<quint64> g{1};
    return g;
}

// the reference containers of a store, shallow copies: comparing them after a change tells
// whether the change wrote any of them
struct ReferenceData {
    explicit ReferenceData(const Store &s)
        : accounts(s.accounts), securities(s.securities), quotes(s.quotes), config(s.config),
          settings(s.settings), headers(s.headers), strategies(s.strategies), instances(s.instances),
          users(s.users), workstation(s.workstation)
    {
    }
    // A container that was written after the copy has detached from it, so this is false even when
    // the new contents equal the old. A non-const access that detaches also counts as a change.
    bool sharedWith(const Store &s) const
    {
        return accounts.isSharedWith(s.accounts) && securities.isSharedWith(s.securities)
               && quotes.isSharedWith(s.quotes) && config.isSharedWith(s.config)
               && settings.isSharedWith(s.settings) && headers.isSharedWith(s.headers)
               && strategies.isSharedWith(s.strategies) && instances.isSharedWith(s.instances)
               && users.isSharedWith(s.users) && workstation.isSharedWith(s.workstation);
    }
    QList<tagUserAccountInfo> accounts;
    QList<tagSecurityInfo> securities;
    QVariantMap quotes;
    QHash<QString, QHash<QString, QString>> config;
    QVariantMap settings;
    QHash<QString, QList<QVariantMap>> headers;
    QList<AesStrategy> strategies;
    QList<InstanceInfoBase> instances;
    QVariantMap users;
    QVariantMap workstation;
    // raw is written only with the whole store (replace)
};
} // namespace

quint64 referenceGeneration()
{
    return generation().load();
}

// Duplicate instruction ids or symbols leave the last index in the map, while account lists keep
// every index. modify() never calls this, so a change that adds, removes or reorders records calls
// it itself.
void Store::reindex()
{
    instructionById.clear();
    instructionById.reserve(instructions.size());
    for (int i = 0; i < instructions.size(); ++i)
        instructionById.insert(instructions.at(i).instructionId, i);
    accountsByTrading.clear();
    accountsByAsset.clear();
    for (int i = 0; i < accounts.size(); ++i) {
        accountsByTrading[accounts.at(i).tradingAccount].append(i);
        accountsByAsset[accounts.at(i).assetAccount].append(i);
    }
    securityBySymbol.clear();
    securityByIdAndExchange.clear();
    for (int i = 0; i < securities.size(); ++i) {
        const tagSecurityInfo &s = securities.at(i);
        securityBySymbol.insert(s.symbol, i);
        securityByIdAndExchange.insert(s.securityId + QLatin1Char('|') + s.exchange, i);
    }
}

QReadWriteLock &storeLock()
{
    return lock();
}

const Store &storeUnderLock()
{
    return theStore();
}

Store snapshot()
{
    QReadLocker locker(&lock());
    return theStore();
}

void modify(const std::function<void(Store &)> &change)
{
    QWriteLocker locker(&lock());
    const ReferenceData before(theStore());
    change(theStore());
    // Instructions and raw are not in ReferenceData, so changing only the book leaves the
    // generation as it was.
    if (!before.sharedWith(theStore()))
        ++generation();
}

void replace(const Store &store)
{
    QWriteLocker locker(&lock());
    theStore() = store;
    theStore().reindex();
    // Increments even when the new store equals the old one.
    ++generation();
}

} // namespace host
