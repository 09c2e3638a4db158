#pragma once
#include <QObject>
#include <QString>
#include <QVariant>

class BusinessDataInterface {
public:
    static QString SubscribeSecurityQuotation(QObject *subscriber, const QVariant &symbols, int kind, int depth);
};

class BaseBusinessDataInterface {
public:
    // brings another page of the workstation to the front
    static void SwitchPluginByPluginInstanceID(const QString &instanceId);
};

namespace host {
// The workstation's page switcher (the demo brings its tab to the front).
void setPageSwitcher(std::function<void(const QString &)> switcher);
}
