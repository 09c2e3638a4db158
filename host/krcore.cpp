/*
 * Reads core settings from the store and ignores style requests.
 */
#include "krcore.h"
#include "hoststore.h"

#include <QWidget>

KrCore *KrCore::instance()
{
    static KrCore core;
    return &core;
}

QVariant KrCore::settings(const QString &key, const QString &group, const QVariant &defaultValue, QSettings::Scope)
{
    const QVariantMap settings = host::snapshot().settings;
    // A group holding a map is searched; otherwise the top-level key is used, then the default.
    if (!group.isEmpty() && settings.value(group).type() == QVariant::Map)
        return settings.value(group).toMap().value(key, defaultValue);
    return settings.value(key, defaultValue);
}

void KrCore::addStyle2View(const QString &, QWidget *) {}
void KrCore::addStyle2View(const QString &, const QString &) {}
