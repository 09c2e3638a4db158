#pragma once
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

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
// The workstation's page switcher (the demo brings its tab to the front). It runs in
// the thread of `context` and only while `context` lives: the host forgets it when
// `context` is destroyed. A null context or an empty function removes it.
void setPageSwitcher(QObject *context, std::function<void(const QString &)> switcher);
}
