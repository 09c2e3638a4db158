#pragma once
// The user's own settings (column layouts of named tables and the like): kept in one
// file in the user's configuration folder, so they come back after a restart.
#include <QString>
#include <QVariant>

class KrUserSettings {
public:
    static QVariant value(const QString &key, const QVariant &defaultValue = QVariant());
    static void setValue(const QString &key, const QVariant &value);
    static void remove(const QString &key);
    static bool contains(const QString &key);
    // the settings file; by default "usersettings.ini" in the application's configuration
    // folder, or the file named by KRAPP_USER_SETTINGS
    static QString fileName();
    static void setFileName(const QString &path);
};
