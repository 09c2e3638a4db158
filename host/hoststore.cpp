/*
 * Holds one process-wide Store behind a read-write lock. snapshot() copies it under a read lock,
 * modify() runs a change under the write lock, and replace() swaps in a whole store and rebuilds
 * its indexes. storeLock() and storeUnderLock() let a caller hold the lock itself while reading
 * the store in place.
 */
#include "hoststore.h"

namespace host {
namespace {
QReadWriteLock &lock()
{
    static QReadWriteLock l;
    return l;
}
Store &theStore()
{
    static Store s;
    return s;
}
} // namespace

// Rebuilds every lookup from positions in the lists. replace() calls it and modify() does not. A
// duplicate instruction id or symbol keeps the last position, and each account is listed under
// both its trading and its asset account.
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
        // Id and exchange are joined with '|', so id A1 on exchange X is found under "A1|X".
        securityByIdAndExchange.insert(s.securityId + QLatin1Char('|') + s.exchange, i);
    }
}

QReadWriteLock &storeLock()
{
    return lock();
}

// Gives the store without locking, so the caller holds storeLock() for reading for as long as it
// uses the reference.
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
    change(theStore());
}

void replace(const Store &store)
{
    QWriteLocker locker(&lock());
    theStore() = store;
    theStore().reindex();
}

} // namespace host
