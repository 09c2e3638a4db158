/*
 * Reads and writes the user's settings file through a QSettings opened for each call, and
 * serialises all access with one process-wide mutex. The path comes from an override, then
 * KRAPP_USER_SETTINGS, then the configuration folder.
 */
#include "krusersettings.h"

#include <QDir>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

namespace {
QMutex &settingsLock()
{
    static QMutex lock;
    return lock;
}

QString &overridePath()
{
    static QString path;
    return path;
}

// the file is opened per call: several tables and processes may write it
template <typename F>
auto withSettings(F f)
{
    // Resolved before taking the lock, because fileName locks the same non-recursive mutex and
    // would deadlock inside it.
    const QString file = KrUserSettings::fileName();
    QMutexLocker locker(&settingsLock());
    QSettings settings(file, QSettings::IniFormat);
    return f(settings);
}
} // namespace

QString KrUserSettings::fileName()
{
    {
        QMutexLocker locker(&settingsLock());
        // An empty override counts as none, so setFileName with an empty path restores the default
        // lookup.
        if (!overridePath().isEmpty())
            return overridePath();
    }
    const QString fromEnvironment = qEnvironmentVariable("KRAPP_USER_SETTINGS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // Used when Qt reports no writable location: ~/.config/KRApp/usersettings.ini.
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config/KRApp");
    return QDir(folder).filePath(QStringLiteral("usersettings.ini"));
}

void KrUserSettings::setFileName(const QString &path)
{
    QMutexLocker locker(&settingsLock());
    overridePath() = path;
}

QVariant KrUserSettings::value(const QString &key, const QVariant &defaultValue)
{
    return withSettings([&](QSettings &s) { return s.value(key, defaultValue); });
}

void KrUserSettings::setValue(const QString &key, const QVariant &value)
{
    withSettings([&](QSettings &s) {
        s.setValue(key, value);
        // Written to disk before the lock drops, so whoever opens the file next sees the change.
        s.sync();
        return 0;
    });
}

void KrUserSettings::remove(const QString &key)
{
    withSettings([&](QSettings &s) {
        s.remove(key);
        s.sync();
        return 0;
    });
}

bool KrUserSettings::contains(const QString &key)
{
    return withSettings([&](QSettings &s) { return s.contains(key); });
}
