/*
 * Runs an in-process event bus for presenters. Event names map to numeric ids, presenters
 * subscribe by id, and a published event is queued to each live subscriber's ProcEventMsg. Every
 * presenter moves to one shared thread when built. That thread is created on first use and stopped
 * when the application quits or shuts down. Synchronous requests go to host::sendOrder and are
 * logged with their reply.
 */
#include "krpresenterclass.h"
#include "hostapi.h"
#include "messagecommon.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace host {
namespace {

struct Bus {
    QMutex mutex;
    QHash<QString, int> ids;
    QHash<int, QString> names;
    // Weak pointers let a destroyed presenter drop out without unsubscribing; its entry stays in
    // the list and is skipped.
    QHash<int, QList<QPointer<KrPresenterClass>>> subscribers;
    QThread *thread = nullptr;
};
Bus &bus()
{
    static Bus b;
    return b;
}

// The thread is taken and cleared under the lock, so a second call, from aboutToQuit and then the
// post routine, finds nothing and returns.
void stopPresenterThread()
{
    QThread *t = nullptr;
    {
        QMutexLocker locker(&bus().mutex);
        t = bus().thread;
        bus().thread = nullptr;
    }
    if (!t)
        return;
    // presenters queued for deletion are released when the thread finishes
    t->quit();
    t->wait();
    delete t;
}

void deliver(int id, const QVariant &message, const QString &srcid)
{
    QList<QPointer<KrPresenterClass>> targets;
    {
        QMutexLocker locker(&bus().mutex);
        // The list is copied so that presenters are invoked without holding the mutex.
        targets = bus().subscribers.value(id);
    }
    for (const QPointer<KrPresenterClass> &p : targets) {
        if (!p)
            continue;
        KrPresenterClass *presenter = p.data();
        // Because the call is queued, it runs later on the presenter's own thread, and a presenter
        // deleted before then does not receive it.
        QMetaObject::invokeMethod(
            presenter, [presenter, id, message, srcid] { presenter->ProcEventMsg(srcid, QVariant(id), message); },
            Qt::QueuedConnection);
    }
}

} // namespace

QThread *presenterThread()
{
    QMutexLocker locker(&bus().mutex);
    if (!bus().thread) {
        bus().thread = new QThread;
        bus().thread->setObjectName(QStringLiteral("presenter"));
        bus().thread->start();
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, &stopPresenterThread, Qt::UniqueConnection);
        qAddPostRoutine(&stopPresenterThread);
    }
    return bus().thread;
}

int eventId(const QString &name)
{
    QMutexLocker locker(&bus().mutex);
    auto it = bus().ids.constFind(name);
    if (it != bus().ids.constEnd())
        return it.value();
    // Ids are handed out in order of first use from 20001, so the first name gets 20001 and the
    // third gets 20003.
    const int id = 20001 + bus().ids.size();
    bus().ids.insert(name, id);
    bus().names.insert(id, name);
    return id;
}

QString eventName(int id)
{
    QMutexLocker locker(&bus().mutex);
    return bus().names.value(id);
}

void publishEvent(const QString &name, const QVariant &message, const QString &srcid)
{
    deliver(eventId(name), message, srcid);
}

int subscriberCount(const QString &name)
{
    // This also registers the name if it is new, and it counts only the subscribers still alive.
    const int id = eventId(name);
    QMutexLocker locker(&bus().mutex);
    int n = 0;
    for (const QPointer<KrPresenterClass> &p : bus().subscribers.value(id))
        n += p ? 1 : 0;
    return n;
}

} // namespace host

// The parent is kept only as m_owner and is not the QObject parent, because an object with a
// parent cannot be moved to another thread.
KrPresenterClass::KrPresenterClass(const QString &pluginInstanceId, QObject *parent)
    : QObject(nullptr), m_pid(pluginInstanceId), m_owner(parent)
{
    moveToThread(host::presenterThread());
}

KrPresenterClass::~KrPresenterClass() = default;

void KrPresenterClass::SubEvent(const QString &pid, const QVariant &eventId, int flag)
{
    host::record(QStringLiteral("SubEvent"), {pid, eventId, flag});
    QMutexLocker locker(&host::bus().mutex);
    auto &list = host::bus().subscribers[eventId.toInt()];
    // Subscribing twice to the same id is ignored.
    for (const QPointer<KrPresenterClass> &p : list)
        if (p == this)
            return;
    list.append(this);
}

void KrPresenterClass::PutEvent(const QString &pid, CEventMessageCommon *message)
{
    if (!message)
        return;
    host::record(QStringLiteral("PutEvent"), {pid, message->GetType(), message->GetMsg()});
    const int id = message->GetType().toInt();
    const QVariant msg = message->GetMsg();
    const QString srcid = message->GetSrcid().toString();
    // The message is deleted here once its type, body and source are copied out.
    delete message;
    host::deliver(id, msg, srcid);
}

int KrPresenterClass::sendRequest_Sync(CMessageCommon *message, QVariant &reply)
{
    // A null message is sent as an invalid variant; the message is deleted either way.
    const QVariant sent = message ? message->toVariant() : QVariant();
    delete message;
    const int result = host::sendOrder(sent, reply);
    host::record(QStringLiteral("sendRequest_Sync"), {sent}, QVariantList{result, reply});
    return result;
}

// The base handlers do nothing.
void KrPresenterClass::ProcEventMsg(QString, QVariant, QVariant) {}
void KrPresenterClass::ProcEventMsgAsync(QString, QVariant, QVariant) {}
void KrPresenterClass::ProcMsg(QString, QVariant, QVariant) {}
void KrPresenterClass::ProcAsyncCallBack(QString, QVariant, QVariant) {}
void KrPresenterClass::initPresenter() {}
