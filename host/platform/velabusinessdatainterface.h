#pragma once
// Account and security reference data, order lists and event ids of the workstation.
#include "hosttypes.h"
#include <QList>
#include <QStringList>
#include <QVariantMap>

class CMessageCommon;

class VelaBusinessDataInterface {
public:
    static QList<tagUserAccountInfo> GetAccountInfoListFromTrade(const QString &tradingAccount, bool withDisabled);
    static QList<tagUserAccountInfo> GetAccountInfoListFromFund(const QString &fundAccount, bool withDisabled);
    static QList<tagUserAccountInfo> GetAccountInfoListFromAsset(const QString &assetAccount, bool withDisabled,
                                                                 bool onlyDefault);
    static QList<tagUserAccountInfo> GetFundAccountListByFundProp(int fundProp, int right, bool withDisabled,
                                                                  const QStringList &excluded, bool distinct);
    static QString GetSymbolBySecurityIDAndExchange(const QString &securityId, const QString &exchange);
    static QString GetSecurityChineseName(const QString &symbol);
    static QString GetASecurityExchangeBySymbol(const QString &symbol);
    static QString GetSecuritySubTypeBySymbol(const QString &symbol);
    static double GetDispFactorBySymbol(const QString &symbol);
    static bool IsBjOrGz(const QString &symbol);
    static QString GetVelaSymbolSpecialType(const QString &symbol);
    static QString TransferFromExchange2Ch(const QString &exchange);
    static QString GetVelaOrderStation(const QString &businessName);
    static QString GetCurrentSecurityAccountByTradingAndExchange(const QString &tradingAccount, const QString &exchange);
    // the Hong Kong connect exchange rates; false when the workstation has none
    static bool GetHKStockExchangeRate(double &buyRate, double &sellRate);
    // a message holding the order list; the caller hands it to sendRequest_Sync
    static CMessageCommon *NewOrderList(const QList<QVariantMap> &orders, bool isList, bool isSpecial);
    static int GetNimboEventMsgIdByStr(const QString &name);
};
