#include "cdatabase.h"
#include "hoststore.h"

CDataBase *CDataBase::GetInstance()
{
    static CDataBase instance;
    return &instance;
}

QString CDataBase::GetStaticCfgValue(const QString &section, const QString &key)
{
    // asked per row and per detail: read in place, without copying the store
    return host::read([&](const host::Store &s) {
        auto it = s.config.constFind(section);
        return it == s.config.constEnd() ? QString() : it->value(key);
    });
}

QList<QVariantMap> CDataBase::getPluginHeadDataInfo(const QString &tableName)
{
    return host::snapshot().headers.value(tableName);
}
