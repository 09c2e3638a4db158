/*
 * Answers settings lookups from the host store's settings snapshot, and falls back to the per-user
 * settings file; the skin hooks do nothing.
 */
#include "krcore.h"
#include "hoststore.h"
#include "krusersettings.h"

#include <QWidget>

KrCore *KrCore::instance()
{
    static KrCore core;
    return &core;
}

QVariant KrCore::settings(const QString &key, const QString &group, const QVariant &defaultValue, QSettings::Scope scope)
{
    const QVariantMap settings = host::snapshot().settings;
    // A group stored as a map is searched inside that map: group "Grid" with key "cols" reads
    // settings["Grid"]["cols"].
    if (!group.isEmpty() && settings.value(group).type() == QVariant::Map)
        return settings.value(group).toMap().value(key, defaultValue);
    // A top-level key, or any scope other than the user scope, never reaches the user file.
    if (settings.contains(key) || scope != QSettings::UserScope)
        return settings.value(key, defaultValue);
    // what the user changed on this machine (table columns and the like)
    return KrUserSettings::value(group.isEmpty() ? key : group + QLatin1Char('/') + key, defaultValue);
}

void KrCore::addStyle2View(const QString &, QWidget *) {}
void KrCore::addStyle2View(const QString &, const QString &) {}
