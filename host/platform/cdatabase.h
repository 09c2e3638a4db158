#pragma once
#include <QList>
#include <QString>
#include <QVariantMap>

// The workstation's configuration store.
class CDataBase {
public:
    static CDataBase *GetInstance();
    // the configured text, empty when absent
    QString GetStaticCfgValue(const QString &section, const QString &key);
    // the stored column configuration (head list) of a named table
    QList<QVariantMap> getPluginHeadDataInfo(const QString &tableName);
};
