/*
 * Declares the singleton business-data facade: login account, client order ids, security listings
 * and lookups, account details and a cache addressed by name and key.
 */
#pragma once
#include "hosttypes.h"
#include <QStringList>
#include <QVariant>

class CBusinessDataBase {
public:
    static CBusinessDataBase *GetInstance();
    QString GetLoginAccount();
    // a new client order id, unique for the process
    QString getClientOrderID();
    // securityType must match exactly, an empty exchange or subType filters nothing, and symbols
    // in excluded are left out.
    QStringList GetAllSymbolByType(int securityType, const QString &exchange, const QString &subType, bool withSuspended,
                                   const QStringList &excluded);
    QString getSymbolBySecurityIDAndExchange(const QString &securityId, const QString &exchange, const QString &idSource);
    QString getSecurityIDBySymbol(const QString &symbol);
    QString GetSecurityChineseName(const QString &symbol);
    QString GetSecurityExchangeBySymbol(const QString &symbol);
    tagUserAccountInfo GetAccountDetailsByTradinngAccount(const QString &tradingAccount);
    void SetCacheData(const QString &name, const QString &key, const QVariant &value);
    // the one value kept under `name`
    void SetCacheData(const QString &name, const QVariant &value);
    // Pass an empty key to read a value stored by the two-argument SetCacheData.
    QVariant GetCacheData(const QString &name, const QString &key);
};
