#pragma once
// Symbol lists of the workstation's common reference data.
#include <QStringList>

class KrCommonDataMgr {
public:
    static KrCommonDataMgr &instance();
    // the bond repurchase (repo) symbols, "204001.SH", ...
    QStringList getBondRepurchaseSymbolList() const;

private:
    KrCommonDataMgr() = default;
};
