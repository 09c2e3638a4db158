/*
 * Records quote subscriptions and page switches in the host journal; a subscription is always
 * answered with "0". A page switch then calls whatever callback `setPageSwitcher` installed last.
 * A mutex shared by the two guards the callback, which may be empty.
 */
#include "businessdatainterface.h"
#include "hostapi.h"

#include <QMutex>
#include <functional>

namespace {
QMutex switcherMutex;
std::function<void(const QString &)> &switcher()
{
    static std::function<void(const QString &)> s;
    return s;
}
} // namespace

QString BusinessDataInterface::SubscribeSecurityQuotation(QObject *, const QVariant &symbols, int kind, int depth)
{
    host::record(QStringLiteral("SubscribeSecurityQuotation"), {symbols, kind, depth}, QStringLiteral("0"));
    return QStringLiteral("0");
}

void BaseBusinessDataInterface::SwitchPluginByPluginInstanceID(const QString &instanceId)
{
    host::record(QStringLiteral("SwitchPluginByPluginInstanceID"), {instanceId});
    // The callback is copied under the lock and called after the lock is released. A callback that
    // calls `setPageSwitcher` would otherwise block on the same mutex.
    std::function<void(const QString &)> s;
    {
        QMutexLocker locker(&switcherMutex);
        s = switcher();
    }
    if (s)
        s(instanceId);
}

void host::setPageSwitcher(std::function<void(const QString &)> s)
{
    QMutexLocker locker(&switcherMutex);
    switcher() = std::move(s);
}
