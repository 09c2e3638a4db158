#include "businessdatainterface.h"
#include "hostapi.h"

#include <QMutex>
#include <functional>

namespace {
// The switcher and the object it lives with. The object's destroyed() clears both under
// the mutex, and a switch posts to the object under it, so nothing is posted to an
// object that is gone; a call posted just before is discarded with the object.
struct Switcher {
    QMutex mutex;
    QObject *context = nullptr;
    QMetaObject::Connection watch;
    std::function<void(const QString &)> call;
};
Switcher &switcher()
{
    static Switcher s;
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
    Switcher &s = switcher();
    QMutexLocker locker(&s.mutex);
    if (!s.context || !s.call)
        return;
    const std::function<void(const QString &)> call = s.call;
    QMetaObject::invokeMethod(s.context, [call, instanceId] { call(instanceId); }, Qt::QueuedConnection);
}

void host::setPageSwitcher(QObject *context, std::function<void(const QString &)> call)
{
    Switcher &s = switcher();
    QMutexLocker locker(&s.mutex);
    QObject::disconnect(s.watch);
    s.context = call ? context : nullptr;
    s.call = s.context ? std::move(call) : std::function<void(const QString &)>();
    if (!s.context)
        return;
    s.watch = QObject::connect(context, &QObject::destroyed, [context] {
        Switcher &s = switcher();
        QMutexLocker locker(&s.mutex);
        if (s.context == context) {
            s.context = nullptr;
            s.call = {};
        }
    });
}
