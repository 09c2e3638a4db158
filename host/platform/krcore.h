#pragma once
#include <QSettings>
#include <QString>
#include <QVariant>

class QWidget;

class KrCore {
public:
    static KrCore *instance();
    // A stored user setting; `group` and `defaultValue` as the workstation reads them.
    QVariant settings(const QString &key, const QString &group, const QVariant &defaultValue,
                      QSettings::Scope scope = QSettings::UserScope);
    static void addStyle2View(const QString &skinFile, QWidget *view);
    static void addStyle2View(const QString &skinFile, const QString &name);
};
