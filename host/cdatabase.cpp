/*
 * Reads static config values and plugin header rows from a fresh host snapshot; an unknown
 * section, key or table gives an empty result.
 */
#include "cdatabase.h"
#include "hoststore.h"

CDataBase *CDataBase::GetInstance()
{
    static CDataBase instance;
    return &instance;
}

QString CDataBase::GetStaticCfgValue(const QString &section, const QString &key)
{
    return host::snapshot().config.value(section).value(key);
}

QList<QVariantMap> CDataBase::getPluginHeadDataInfo(const QString &tableName)
{
    return host::snapshot().headers.value(tableName);
}
