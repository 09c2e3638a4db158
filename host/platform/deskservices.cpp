/*
 * Holds the installed Desk under a mutex and hands out copies of it. desk() fills each missing
 * function with a refusal, so callers can call every member without checking it first.
 */
#include "deskservices.h"
#include "hostconstants.h"
#include "krpresenterclass.h"

#include <QMutex>
#include <QMutexLocker>

namespace host {
namespace {

struct Installed {
    QMutex mutex;
    Desk desk;
};
Installed &installed()
{
    static Installed i;
    return i;
}

const QString &noDesk()
{
    static const QString text = QStringLiteral("工作站未接入指令簿");
    return text;
}

} // namespace

void installDesk(const Desk &desk)
{
    QMutexLocker locker(&installed().mutex);
    installed().desk = desk;
}

Desk desk()
{
    Desk d;
    {
        QMutexLocker locker(&installed().mutex);
        // Copied under the lock and filled outside it, so the fallbacks never enter the installed
        // desk, and a later installDesk replaces every member.
        d = installed().desk;
    }
    if (!d.changeBook)
        d.changeBook = [](const QStringList &, const BookChange &) { return KrNormalRsp{-1, noDesk()}; };
    if (!d.openParentOrder)
        d.openParentOrder = [](const QString &, const QString &, int, int &code, QString &why) {
            code = -1;
            why = noDesk();
            return QString();
        };
    if (!d.startAlgoInstance)
        d.startAlgoInstance = [](const QString &, const QString &, const QString &, QString &) { return noDesk(); };
    if (!d.audit)
        d.audit = [](const QString &, const QString &, int, const QString &) {};
    if (!d.orderBackend)
        d.orderBackend = [](const QVariant &, QVariant &) { return -1; };
    return d;
}

void announceBookChange()
{
    publishEvent(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update));
}

} // namespace host
