/*
 * Builds the repo symbol list by scanning the host store's securities through host::read and
 * keeping each one whose special type is the bond-repo value.
 */
#include "krcommondatamgr.h"
#include "hostconstants.h"
#include "hoststore.h"

KrCommonDataMgr &KrCommonDataMgr::instance()
{
    static KrCommonDataMgr manager;
    return manager;
}

QStringList KrCommonDataMgr::getBondRepurchaseSymbolList() const
{
    return host::read([](const host::Store &s) {
        QStringList symbols;
        // The order follows the store's securities, and duplicate symbols are not removed.
        for (const tagSecurityInfo &security : s.securities)
            if (security.specialType == QLatin1String(Nimbo_Values::Nimbo_Values_SymbolType::bond_repo))
                symbols.append(security.symbol);
        return symbols;
    });
}
