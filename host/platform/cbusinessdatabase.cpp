/*
 * Serves the business-data singleton from the host store: the login user, client order ids, symbol
 * lists and lookups, account details and a key-value cache for the whole process. Lookups either
 * forward to VelaBusinessDataInterface or read the store through host::snapshot or host::read. The
 * cache is one mutex-guarded hash shared by every caller, and each write to it is also recorded in
 * the host journal.
 */
#include "cbusinessdatabase.h"
#include "hostapi.h"
#include "hostconstants.h"
#include "hoststore.h"
#include "userrights.h"
#include "velabusinessdatainterface.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QMutex>
#include <QSet>

namespace {
// Guards cache. Both setters and the getter hold it.
QMutex cacheMutex;
QHash<QString, QVariant> cache;
} // namespace

CBusinessDataBase *CBusinessDataBase::GetInstance()
{
    static CBusinessDataBase instance;
    return &instance;
}

QString CBusinessDataBase::GetLoginAccount()
{
    // the user this desk signed in as (--user), else the fixture's login account
    return host::signedInUser();
}

QString CBusinessDataBase::getClientOrderID()
{
    // unique in the book: the desks of other processes, and later runs of this one, count from 1 too
    static const QString session = QString::number(QDateTime::currentMSecsSinceEpoch(), 36).toUpper()
                                   + QString::number(QCoreApplication::applicationPid(), 36).toUpper();
    // The counter starts at 0 and fetchAndAddOrdered returns the old value, so the first id ends
    // in 00000001, and ids taken on concurrent threads never repeat within a session.
    static QAtomicInt next(0);
    // The number is zero-padded to at least eight digits, so the 42nd id reads
    // CL<session>-00000042.
    return QStringLiteral("CL%1-%2").arg(session).arg(next.fetchAndAddOrdered(1) + 1, 8, 10, QLatin1Char('0'));
}

QStringList CBusinessDataBase::GetAllSymbolByType(int securityType, const QString &exchange, const QString &subType,
                                                  bool, const QStringList &excluded)
{
    QStringList result;
    // One snapshot serves both passes, so securities and instructions come from the same state.
    const host::Store store = host::snapshot();
    for (const tagSecurityInfo &s : store.securities) {
        // A symbol in excluded is dropped in both passes.
        if (s.securityType != securityType || excluded.contains(s.symbol))
            continue;
        // An empty exchange or subType turns off the filter on that field.
        if ((!exchange.isEmpty() && s.exchange != exchange) || (!subType.isEmpty() && s.subType != subType))
            continue;
        result.append(s.symbol);
    }
    // The instruction page's code search asks for funds; this workstation answers the funds
    // and then every other security its instruction book names, so any code the page's
    // rows show can be searched for.
    if (securityType == Pexar_Values::MdcSecurityType::FundType && subType.isEmpty()) {
        // Seeding the set with the first pass keeps a fund from being listed twice. Instruction
        // symbols are filtered only by exchange and exclusion, not by type.
        QSet<QString> seen(result.begin(), result.end());
        for (const tagInstructionInfo &instruction : store.instructions)
            for (const tagInstructionDetail &d : instruction.details) {
                if (d.symbol.isEmpty() || seen.contains(d.symbol) || excluded.contains(d.symbol)
                    || (!exchange.isEmpty() && d.exchange != exchange))
                    continue;
                seen.insert(d.symbol);
                result.append(d.symbol);
            }
    }
    return result;
}

QString CBusinessDataBase::getSymbolBySecurityIDAndExchange(const QString &securityId, const QString &exchange,
                                                            const QString &)
{
    return VelaBusinessDataInterface::GetSymbolBySecurityIDAndExchange(securityId, exchange);
}

QString CBusinessDataBase::getSecurityIDBySymbol(const QString &symbol)
{
    // Reads in place under host::read, and an unknown symbol gives an empty id.
    return host::read([&](const host::Store &s) {
        auto it = s.securityBySymbol.constFind(symbol);
        return it == s.securityBySymbol.constEnd() ? QString() : s.securities.at(it.value()).securityId;
    });
}

QString CBusinessDataBase::GetSecurityChineseName(const QString &symbol)
{
    return VelaBusinessDataInterface::GetSecurityChineseName(symbol);
}

QString CBusinessDataBase::GetSecurityExchangeBySymbol(const QString &symbol)
{
    return VelaBusinessDataInterface::GetASecurityExchangeBySymbol(symbol);
}

tagUserAccountInfo CBusinessDataBase::GetAccountDetailsByTradinngAccount(const QString &tradingAccount)
{
    const auto list = VelaBusinessDataInterface::GetAccountInfoListFromTrade(tradingAccount, true);
    // Only the first account found is returned; when there is none, a default tagUserAccountInfo
    // is returned.
    return list.isEmpty() ? tagUserAccountInfo() : list.first();
}

void CBusinessDataBase::SetCacheData(const QString &name, const QString &key, const QVariant &value)
{
    host::record(QStringLiteral("SetCacheData"), {name, key, value});
    QMutexLocker locker(&cacheMutex);
    // The value is stored under the name, a bar and the key, for example "cols|grid", and a later
    // write to the same pair replaces it.
    cache.insert(name + QLatin1Char('|') + key, value);
}

void CBusinessDataBase::SetCacheData(const QString &name, const QVariant &value)
{
    host::record(QStringLiteral("SetCacheData"), {name, value});
    QMutexLocker locker(&cacheMutex);
    cache.insert(name + QLatin1Char('|'), value); // read back with an empty key
}

QVariant CBusinessDataBase::GetCacheData(const QString &name, const QString &key)
{
    QMutexLocker locker(&cacheMutex);
    // An absent key gives an invalid QVariant.
    return cache.value(name + QLatin1Char('|') + key);
}
