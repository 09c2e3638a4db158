/*
 * Answers the business-data singleton's queries. Account and security questions are read from the
 * host store's snapshot or passed on to VelaBusinessDataInterface. Client order ids come from a
 * process-wide atomic counter, and a mutex-guarded cache keeps values under a composite name and
 * key.
 */
#include "cbusinessdatabase.h"
#include "hostapi.h"
#include "hoststore.h"
#include "velabusinessdatainterface.h"

#include <QAtomicInt>
#include <QMutex>

namespace {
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
    return host::read([](const host::Store &s) { return s.workstation.value(QStringLiteral("loginAccount")).toString(); });
}

QString CBusinessDataBase::getClientOrderID()
{
    // fetchAndAddOrdered returns the old value, so the first id is "CL00000001". Numbers are
    // zero-padded to 8 digits.
    static QAtomicInt next(0);
    return QStringLiteral("CL%1").arg(next.fetchAndAddOrdered(1) + 1, 8, 10, QLatin1Char('0'));
}

QStringList CBusinessDataBase::GetAllSymbolByType(int securityType, const QString &exchange, const QString &subType,
                                                  bool, const QStringList &excluded)
{
    // A security must match the type and must not be excluded. An empty exchange or subType
    // matches any. The bool argument is ignored.
    QStringList result;
    for (const tagSecurityInfo &s : host::snapshot().securities) {
        if (s.securityType != securityType || excluded.contains(s.symbol))
            continue;
        if ((!exchange.isEmpty() && s.exchange != exchange) || (!subType.isEmpty() && s.subType != subType))
            continue;
        result.append(s.symbol);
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
    // securityBySymbol maps a symbol to an index into securities. An unknown symbol gives an empty
    // string.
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
    // Takes the first account found, or a default-constructed one when none is found.
    return list.isEmpty() ? tagUserAccountInfo() : list.first();
}

void CBusinessDataBase::SetCacheData(const QString &name, const QString &key, const QVariant &value)
{
    host::record(QStringLiteral("SetCacheData"), {name, key, value});
    // The call is journaled before the lock is taken. The key joins name and key with '|', so name
    // "q" and key "k" are stored under "q|k".
    QMutexLocker locker(&cacheMutex);
    cache.insert(name + QLatin1Char('|') + key, value);
}

QVariant CBusinessDataBase::GetCacheData(const QString &name, const QString &key)
{
    QMutexLocker locker(&cacheMutex);
    // A name and key never stored give an invalid QVariant.
    return cache.value(name + QLatin1Char('|') + key);
}
