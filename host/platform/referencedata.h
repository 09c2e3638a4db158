#pragma once
// Reference-data loaders of the workstation (futures, bonds, securities lending).
#include <QList>
#include <QString>
#include <QVariantMap>

class FuturesLogicInterface {
public:
    static bool InitData();
};

class BondInfoLogic {
public:
    static BondInfoLogic *GetInstance();
    bool init();
};

class SecurityProvideLoanTradeLogic {
public:
    static SecurityProvideLoanTradeLogic *GetInstance();
    bool init();
    QString GetSecurityAccountByAccountAndExchange(const QString &tradingAccount, const QString &exchange);
    // the component securities of a lending portfolio, one map per security
    QList<QVariantMap> getAllSymbolInfoListByPortfolioSymbol(const QString &portfolioSymbol);
};
