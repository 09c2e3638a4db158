/*
 * Static facade over the host store for account and security reference data, workstation settings,
 * order lists and event ids. Lookups by trading or asset account walk the store's prebuilt index
 * under host::read. Lookups by fund or fund property scan the snapshot's account list. Security
 * attributes go through securityField, which yields a per-call default when the symbol is unknown.
 * NewOrderList packs order rows into a heap-allocated message.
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
    // The pointer aims into the store's securities list, so it stays valid only while that store
    // reference is held.
    return it == s.securityBySymbol.constEnd() ? nullptr : &s.securities.at(it.value());
}

// A field of the security of `symbol`, read in place under the store's read lock:
// the row builder asks per detail, so no copy of the model is made.
template <typename Field>
auto securityField(const QString &symbol, Field field, decltype(field(tagSecurityInfo())) absent)
{
    // The field is applied inside the read callback and its value is returned, so the security
    // pointer never leaves the lock. The default's type is the field's result type.
    return host::read([&](const host::Store &s) {
        const tagSecurityInfo *sec = security(s, symbol);
        return sec ? field(*sec) : absent;
    });
}

// Every account is tested, and the matches keep the store's order.
QList<tagUserAccountInfo> accountsWhere(const std::function<bool(const tagUserAccountInfo &)> &match)
{
    QList<tagUserAccountInfo> result;
    for (const tagUserAccountInfo &a : host::snapshot().accounts)
        if (match(a))
            result.append(a);
    return result;
}

// The member pointer chooses the index, for example &Store::accountsByTrading. Each index maps a
// key to positions in s.accounts, and the accounts come back in index order. An unknown key gives
// an empty list.
QList<tagUserAccountInfo> accountsByIndex(const QHash<QString, QList<int>> host::Store::*index, const QString &key)
{
    return host::read([&](const host::Store &s) {
        QList<tagUserAccountInfo> result;
        auto it = (s.*index).constFind(key);
        if (it != (s.*index).constEnd())
            for (int i : it.value())
                result.append(s.accounts.at(i));
        return result;
    });
}
} // namespace

QList<tagUserAccountInfo> VelaBusinessDataInterface::GetAccountInfoListFromTrade(const QString &tradingAccount, bool)
{
    return accountsByIndex(&host::Store::accountsByTrading, tradingAccount);
}

QList<tagUserAccountInfo> VelaBusinessDataInterface::GetAccountInfoListFromFund(const QString &fundAccount, bool)
{
    return accountsWhere([&](const tagUserAccountInfo &a) { return a.fundAccount == fundAccount; });
}

QList<tagUserAccountInfo> VelaBusinessDataInterface::GetAccountInfoListFromAsset(const QString &assetAccount, bool, bool)
{
    return accountsByIndex(&host::Store::accountsByAsset, assetAccount);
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
    // The key joins id and exchange with a bar, for example "600000|SH"; a pair that is not
    // indexed gives an empty symbol.
    const QString key = securityId + QLatin1Char('|') + exchange;
    return host::read([&](const host::Store &s) {
        auto it = s.securityByIdAndExchange.constFind(key);
        return it == s.securityByIdAndExchange.constEnd() ? QString() : s.securities.at(it.value()).symbol;
    });
}

QString VelaBusinessDataInterface::GetSecurityChineseName(const QString &symbol)
{
    return securityField(symbol, [](const tagSecurityInfo &s) { return s.name; }, QString());
}

QString VelaBusinessDataInterface::GetASecurityExchangeBySymbol(const QString &symbol)
{
    return securityField(symbol, [](const tagSecurityInfo &s) { return s.exchange; }, QString());
}

QString VelaBusinessDataInterface::GetSecuritySubTypeBySymbol(const QString &symbol)
{
    return securityField(symbol, [](const tagSecurityInfo &s) { return s.subType; }, QString());
}

double VelaBusinessDataInterface::GetDispFactorBySymbol(const QString &symbol)
{
    // An unknown symbol gives 1.0, not 0.
    return securityField(symbol, [](const tagSecurityInfo &s) { return s.dispFactor; }, 1.0);
}

bool VelaBusinessDataInterface::IsBjOrGz(const QString &symbol)
{
    // An unknown symbol gives false; a known one gives true only when its exchange equals the bj
    // constant.
    return securityField(
        symbol, [](const tagSecurityInfo &s) { return s.exchange == QLatin1String(Vela_Values::Exchange::bj); }, false);
}

QString VelaBusinessDataInterface::GetVelaSymbolSpecialType(const QString &symbol)
{
    return securityField(symbol, [](const tagSecurityInfo &s) { return s.specialType; }, QString());
}

QString VelaBusinessDataInterface::TransferFromExchange2Ch(const QString &exchange)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("SH"), QStringLiteral("上交所")}, {QStringLiteral("SZ"), QStringLiteral("深交所")},
        {QStringLiteral("BJ"), QStringLiteral("北交所")}, {QStringLiteral("HK"), QStringLiteral("港交所")},
        {QStringLiteral("RQT"), QStringLiteral("融券通")}, {QStringLiteral("KR"), QStringLiteral("组合")}};
    // The lookup is exact and case-sensitive: "sh" or any unlisted code gives an empty string.
    return names.value(exchange);
}

QString VelaBusinessDataInterface::GetVelaOrderStation(const QString &businessName)
{
    // A business name missing from orderStations gives an empty string.
    return host::snapshot().workstation.value(QStringLiteral("orderStations")).toMap().value(businessName).toString();
}

QString VelaBusinessDataInterface::GetCurrentSecurityAccountByTradingAndExchange(const QString &tradingAccount,
                                                                                 const QString &exchange)
{
    // Uses the same "account|exchange" key into securityAccounts, e.g. "A1|SH".
    return host::snapshot()
        .workstation.value(QStringLiteral("securityAccounts"))
        .toMap()
        .value(tradingAccount + QLatin1Char('|') + exchange)
        .toString();
}

bool VelaBusinessDataInterface::GetHKStockExchangeRate(double &buyRate, double &sellRate)
{
    // The map is copied out under the read lock. Both outputs are always written, as 0.0 when
    // missing, and a non-empty map without "buy" still returns true.
    const QVariantMap rates = host::read([](const host::Store &s) {
        return s.workstation.value(QStringLiteral("hkRates")).toMap();
    });
    buyRate = rates.value(QStringLiteral("buy")).toDouble();
    sellRate = rates.value(QStringLiteral("sell")).toDouble();
    return !rates.isEmpty();
}

CMessageCommon *VelaBusinessDataInterface::NewOrderList(const QList<QVariantMap> &orders, bool isList, bool isSpecial)
{
    // Each order map becomes one row, and the two flags are added after the rows.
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
