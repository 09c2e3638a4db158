/*
 * Reference-data loaders for futures, bonds and securities lending, answered from the host store.
 * The init calls do no loading: each one logs its own name through host::record and reports
 * success. BondInfoLogic and SecurityProvideLoanTradeLogic each hand out one function-local static
 * instance. The lending logic looks up a security account in the workstation's securityAccounts
 * map under an "account|exchange" key. It also reads lending-portfolio components from the raw
 * lendingPortfolios section and copies each one under the host's field keys.
 */
#include "referencedata.h"
#include "hostapi.h"
#include "hostconstants.h"
#include "hoststore.h"

#include <QJsonArray>

bool FuturesLogicInterface::InitData()
{
    // The record has no arguments, so a caller can see that the call happened; the result is
    // always true.
    host::record(QStringLiteral("FuturesLogicInterface::InitData"), {});
    return true;
}

BondInfoLogic *BondInfoLogic::GetInstance()
{
    // A function-local static is built on the first call and shared by every later caller; C++11
    // makes that first construction thread-safe.
    static BondInfoLogic instance;
    return &instance;
}

bool BondInfoLogic::init()
{
    host::record(QStringLiteral("BondInfoLogic::init"), {});
    return true;
}

SecurityProvideLoanTradeLogic *SecurityProvideLoanTradeLogic::GetInstance()
{
    static SecurityProvideLoanTradeLogic instance;
    return &instance;
}

bool SecurityProvideLoanTradeLogic::init()
{
    host::record(QStringLiteral("SecurityProvideLoanTradeLogic::init"), {});
    return true;
}

QString SecurityProvideLoanTradeLogic::GetSecurityAccountByAccountAndExchange(const QString &tradingAccount,
                                                                             const QString &exchange)
{
    // The key joins the two arguments with a bar: trading account "A1" on exchange "SH" looks up
    // "A1|SH". A missing section or key yields an empty string.
    return host::snapshot()
        .workstation.value(QStringLiteral("securityAccounts"))
        .toMap()
        .value(tradingAccount + QLatin1Char('|') + exchange)
        .toString();
}

// The fixture lists components readably ("symbol" or "securityId" with "exchange", "qty",
// "weight" as a fraction, "marketValue"); the host hands them out under its field keys.
QList<QVariantMap> SecurityProvideLoanTradeLogic::getAllSymbolInfoListByPortfolioSymbol(const QString &portfolioSymbol)
{
    QList<QVariantMap> result;
    // A portfolio that is not listed, or a missing lendingPortfolios section, gives an empty array
    // and so an empty result.
    const QJsonArray list = host::snapshot().raw.value(QLatin1String("lendingPortfolios")).toObject()
                                .value(portfolioSymbol).toArray();
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        const QString symbol = o.value(QLatin1String("symbol")).toString();
        QString id = o.value(QLatin1String("securityId")).toString();
        QString exchange = o.value(QLatin1String("exchange")).toString();
        // The symbol is split at its first dot: "600000.SH" gives id "600000" and exchange "SH",
        // and "a.b.c" gives exchange "b.c". A symbol with no dot becomes the whole id and leaves
        // the exchange empty.
        if (id.isEmpty())
            id = symbol.section(QLatin1Char('.'), 0, 0);
        if (exchange.isEmpty())
            exchange = symbol.section(QLatin1Char('.'), 1);
        // Starting from every fixture key keeps the readable names next to the host keys that are
        // added below.
        QVariantMap component = o.toVariantMap();
        component.insert(QLatin1String(Pexar_Fields::Security::securityID), id);
        component.insert(QLatin1String(Pexar_Fields::UserAccount::securityExchange), exchange);
        // qty is read as a double and truncated, so 10.7 becomes 10; a missing qty becomes 0.
        component.insert(QLatin1String(Pexar_Fields::Security::orderQty), qint64(o.value(QLatin1String("qty")).toDouble()));
        // weight and market value are added only when the fixture has them, so a caller can tell
        // an absent value from a zero.
        if (o.contains(QLatin1String("weight")))
            component.insert(QLatin1String(Vela_Fields::QuantMsgField::weight), o.value(QLatin1String("weight")).toDouble());
        if (o.contains(QLatin1String("marketValue")))
            component.insert(QLatin1String(Vela_Fields::SecurityProvideLoan::MarketValue),
                             o.value(QLatin1String("marketValue")).toDouble());
        result.append(component);
    }
    return result;
}
