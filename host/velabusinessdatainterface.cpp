/*
 * Static facade over the host store for account and security reference data, workstation settings,
 * order lists and event ids. Each lookup takes its own host::snapshot(). Account lookups filter
 * the full account list with a predicate, keeping store order. Security lookups resolve the symbol
 * through the securityBySymbol index on a local snapshot and fall back to a default for unknown
 * symbols.
 */
#include "velabusinessdatainterface.h"
#include "hostconstants.h"
#include "hoststore.h"
#include "krpresenterclass.h"
#include "messagecommon.h"

namespace {
const tagSecurityInfo *security(const host::Store &s, const QString &symbol)
{
    auto it = s.securityBySymbol.constFind(symbol);
    // The pointer aims into s.securities, so the caller must keep s alive while using it.
    return it == s.securityBySymbol.constEnd() ? nullptr : &s.securities.at(it.value());
}

QList<tagUserAccountInfo> accountsWhere(const std::function<bool(const tagUserAccountInfo &)> &match)
{
    QList<tagUserAccountInfo> result;
    // Every account is tested, and the matches keep the store's order.
    for (const tagUserAccountInfo &a : host::snapshot().accounts)
        if (match(a))
            result.append(a);
    return result;
}
} // namespace

QList<tagUserAccountInfo> VelaBusinessDataInterface::GetAccountInfoListFromTrade(const QString &tradingAccount, bool)
{
    // The match is exact, so an empty tradingAccount returns the accounts whose trading account is
    // empty.
    return accountsWhere([&](const tagUserAccountInfo &a) { return a.tradingAccount == tradingAccount; });
}

QList<tagUserAccountInfo> VelaBusinessDataInterface::GetAccountInfoListFromFund(const QString &fundAccount, bool)
{
    return accountsWhere([&](const tagUserAccountInfo &a) { return a.fundAccount == fundAccount; });
}

QList<tagUserAccountInfo> VelaBusinessDataInterface::GetAccountInfoListFromAsset(const QString &assetAccount, bool, bool)
{
    return accountsWhere([&](const tagUserAccountInfo &a) { return a.assetAccount == assetAccount; });
}

QList<tagUserAccountInfo> VelaBusinessDataInterface::GetFundAccountListByFundProp(int fundProp, int, bool,
                                                                                  const QStringList &excluded,
                                                                                  bool distinct)
{
    QList<tagUserAccountInfo> result;
    QStringList seen;
    for (const tagUserAccountInfo &a : host::snapshot().accounts) {
        // Accounts with another fund property, or a fund account in excluded, are dropped.
        if (a.fundProp != fundProp || excluded.contains(a.fundAccount))
            continue;
        // With distinct set, only the first account of each fund account is kept: F1/T1, F1/T2 and
        // F2/T3 give F1/T1 and F2/T3.
        if (distinct && seen.contains(a.fundAccount))
            continue;
        seen.append(a.fundAccount);
        result.append(a);
    }
    return result;
}

QString VelaBusinessDataInterface::GetSymbolBySecurityIDAndExchange(const QString &securityId, const QString &exchange)
{
    // Keeping the snapshot in a named local lets the index iterator and securities.at refer to one
    // live store.
    const host::Store s = host::snapshot();
    // The key joins id and exchange with a bar, e.g. "600000|SH"; an unindexed pair gives an empty
    // symbol.
    auto it = s.securityByIdAndExchange.constFind(securityId + QLatin1Char('|') + exchange);
    return it == s.securityByIdAndExchange.constEnd() ? QString() : s.securities.at(it.value()).symbol;
}

QString VelaBusinessDataInterface::GetSecurityChineseName(const QString &symbol)
{
    // The named local keeps the pointer returned by security valid until the return; passing a
    // temporary would leave it pointing into a destroyed store.
    const host::Store s = host::snapshot();
    const tagSecurityInfo *sec = security(s, symbol);
    return sec ? sec->name : QString();
}

QString VelaBusinessDataInterface::GetASecurityExchangeBySymbol(const QString &symbol)
{
    const host::Store s = host::snapshot();
    const tagSecurityInfo *sec = security(s, symbol);
    return sec ? sec->exchange : QString();
}

QString VelaBusinessDataInterface::GetSecuritySubTypeBySymbol(const QString &symbol)
{
    const host::Store s = host::snapshot();
    const tagSecurityInfo *sec = security(s, symbol);
    return sec ? sec->subType : QString();
}

double VelaBusinessDataInterface::GetDispFactorBySymbol(const QString &symbol)
{
    const host::Store s = host::snapshot();
    const tagSecurityInfo *sec = security(s, symbol);
    // An unknown symbol gives 1.0, not 0.
    return sec ? sec->dispFactor : 1.0;
}

bool VelaBusinessDataInterface::IsBjOrGz(const QString &symbol)
{
    const host::Store s = host::snapshot();
    const tagSecurityInfo *sec = security(s, symbol);
    // An unknown symbol short-circuits to false before its exchange is read.
    return sec && sec->exchange == QLatin1String(Vela_Values::Exchange::bj);
}

QString VelaBusinessDataInterface::GetVelaSymbolSpecialType(const QString &symbol)
{
    const host::Store s = host::snapshot();
    const tagSecurityInfo *sec = security(s, symbol);
    return sec ? sec->specialType : QString();
}

QString VelaBusinessDataInterface::TransferFromExchange2Ch(const QString &exchange)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("SH"), QStringLiteral("上交所")}, {QStringLiteral("SZ"), QStringLiteral("深交所")},
        {QStringLiteral("BJ"), QStringLiteral("北交所")}, {QStringLiteral("HK"), QStringLiteral("港交所")},
        {QStringLiteral("RQT"), QStringLiteral("融券通")}, {QStringLiteral("KR"), QStringLiteral("组合")}};
    // The lookup is exact and case-sensitive; an unlisted code gives an empty string.
    return names.value(exchange);
}

QString VelaBusinessDataInterface::GetVelaOrderStation(const QString &businessName)
{
    return host::snapshot().workstation.value(QStringLiteral("orderStations")).toMap().value(businessName).toString();
}

QString VelaBusinessDataInterface::GetCurrentSecurityAccountByTradingAndExchange(const QString &tradingAccount,
                                                                                 const QString &exchange)
{
    return host::snapshot()
        .workstation.value(QStringLiteral("securityAccounts"))
        .toMap()
        .value(tradingAccount + QLatin1Char('|') + exchange)
        .toString();
}

bool VelaBusinessDataInterface::GetHKStockExchangeRate(double &buyRate, double &sellRate)
{
    // Missing rates leave both outputs at 0.0 and return false; a map without "buy" still returns
    // true.
    const QVariantMap rates = host::snapshot().workstation.value(QStringLiteral("hkRates")).toMap();
    buyRate = rates.value(QStringLiteral("buy")).toDouble();
    sellRate = rates.value(QStringLiteral("sell")).toDouble();
    return !rates.isEmpty();
}

CMessageCommon *VelaBusinessDataInterface::NewOrderList(const QList<QVariantMap> &orders, bool isList, bool isSpecial)
{
    CPackMessageCommon pack;
    for (const QVariantMap &o : orders)
        pack.AddRowVaule(o);
    pack.AddVaule(QStringLiteral("isList"), isList);
    pack.AddVaule(QStringLiteral("isSpecial"), isSpecial);
    // Allocated with new and returned to the caller; nothing here deletes it.
    auto *message = new CMessageCommon;
    message->SetType(QStringLiteral("NewOrderList"));
    message->SetMsg(pack.GetPackedMsg(true));
    return message;
}

int VelaBusinessDataInterface::GetNimboEventMsgIdByStr(const QString &name)
{
    // Delegates the name-to-id lookup to host::eventId.
    return host::eventId(name);
}
