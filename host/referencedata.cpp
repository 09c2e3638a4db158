/*
 * Reference-data loaders for futures, bonds and securities lending, answered from a snapshot of
 * the host store. The init calls only log their name through host::record and report success. The
 * two lending and bond classes hand out one function-local static instance each. Lending portfolio
 * components come back exactly as the raw fixture stored them, one map per array element.
 */
#include "referencedata.h"
#include "hostapi.h"
#include "hoststore.h"

#include <QJsonArray>

bool FuturesLogicInterface::InitData()
{
    host::record(QStringLiteral("FuturesLogicInterface::InitData"), {});
    return true;
}

BondInfoLogic *BondInfoLogic::GetInstance()
{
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
    // The key is "account|exchange", e.g. "A1|SH"; a missing entry gives an empty string.
    return host::snapshot()
        .workstation.value(QStringLiteral("securityAccounts"))
        .toMap()
        .value(tradingAccount + QLatin1Char('|') + exchange)
        .toString();
}

QList<QVariantMap> SecurityProvideLoanTradeLogic::getAllSymbolInfoListByPortfolioSymbol(const QString &portfolioSymbol)
{
    QList<QVariantMap> result;
    // An unlisted portfolio gives an empty array and so an empty list.
    const QJsonArray list = host::snapshot().raw.value(QLatin1String("lendingPortfolios")).toObject()
                                .value(portfolioSymbol).toArray();
    for (const QJsonValue &v : list)
        result.append(v.toObject().toVariantMap());
    return result;
}
