#include "krpresenterclass.h"
#include "hostapi.h"
#include "messagecommon.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QVector>

namespace host {
namespace {

// The bus and the presenters' threads. A presenter leaves the bus under its mutex in
// its destructor, and delivery posts under the same mutex, so a presenter found on
// the bus is alive when the call is posted; a call posted to a presenter that goes
// afterwards is discarded with the presenter's other pending events.
struct Bus {
    QMutex mutex;
    QHash<QString, int> ids;
    QHash<int, QString> names;
    QHash<int, QVector<KrPresenterClass *>> subscribers;
    QHash<KrPresenterClass *, QThread *> live; // presenters and their threads
    QList<QThread *> ending;                   // threads whose presenter is gone
};
// Never destroyed: the threads are stopped from post routines and exit handlers.
Bus &bus()
{
    static Bus *b = new Bus;
    return *b;
}

// Deletes the thread objects of presenters that are gone, once their threads have finished.
void reapFinishedThreads(bool waitForAll)
{
    QList<QThread *> done;
    {
        QMutexLocker locker(&bus().mutex);
        for (auto it = bus().ending.begin(); it != bus().ending.end();) {
            if (waitForAll || (*it)->isFinished()) {
                done.append(*it);
                it = bus().ending.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (QThread *t : qAsConst(done)) {
        t->quit();
        t->wait();
        delete t;
    }
}

QThread *startThreadFor(KrPresenterClass *presenter)
{
    reapFinishedThreads(false);
    stopAtExit(&stopPresenterThreads);
    auto *t = new QThread;
    t->setObjectName(QStringLiteral("presenter"));
    // a page's loads are built here for up to seconds; the page's painting goes first
    QObject::connect(t, &QThread::started, [] { yieldToTheGui(5); });
    t->start();
    QMutexLocker locker(&bus().mutex);
    bus().live.insert(presenter, t);
    return t;
}

void deliver(int id, const QVariant &message, const QString &srcid)
{
    QMutexLocker locker(&bus().mutex);
    for (KrPresenterClass *presenter : bus().subscribers.value(id)) {
        QMetaObject::invokeMethod(
            presenter, [presenter, id, message, srcid] { presenter->ProcEventMsg(srcid, QVariant(id), message); },
            Qt::QueuedConnection);
    }
}

} // namespace

void stopPresenterThreads()
{
    QList<QThread *> threads;
    {
        QMutexLocker locker(&bus().mutex);
        threads = bus().live.values();
    }
    // presenters queued for deletion go when their thread finishes
    for (QThread *t : qAsConst(threads))
        t->quit();
    for (QThread *t : qAsConst(threads))
        t->wait();
    // the rest belong to pages still open; their threads have finished, so they can go from here
    QList<KrPresenterClass *> left;
    {
        QMutexLocker locker(&bus().mutex);
        left = bus().live.keys();
    }
    qDeleteAll(left);
    reapFinishedThreads(true);
}

int livePresenterCount()
{
    QMutexLocker locker(&bus().mutex);
    return bus().live.size();
}

int runningPresenterThreadCount()
{
    QMutexLocker locker(&bus().mutex);
    int n = 0;
    for (QThread *t : qAsConst(bus().live))
        n += t->isRunning() ? 1 : 0;
    for (QThread *t : qAsConst(bus().ending))
        n += t->isRunning() ? 1 : 0;
    return n;
}

int eventId(const QString &name)
{
    QMutexLocker locker(&bus().mutex);
    auto it = bus().ids.constFind(name);
    if (it != bus().ids.constEnd())
        return it.value();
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
    const int id = eventId(name);
    QMutexLocker locker(&bus().mutex);
    return bus().subscribers.value(id).size();
}

} // namespace host

KrPresenterClass::KrPresenterClass(const QString &pluginInstanceId, QObject *parent)
    : QObject(nullptr), m_pid(pluginInstanceId), m_owner(parent)
{
    m_thread = host::startThreadFor(this);
    moveToThread(m_thread);
}

KrPresenterClass::~KrPresenterClass()
{
    {
        QMutexLocker locker(&host::bus().mutex);
        for (auto it = host::bus().subscribers.begin(); it != host::bus().subscribers.end(); ++it)
            it.value().removeAll(this);
        host::bus().live.remove(this);
        host::bus().ending.append(m_thread);
    }
    // the thread ends once the event that deletes its presenter has been handled
    m_thread->quit();
}

void KrPresenterClass::SubEvent(const QString &pid, const QVariant &eventId, int flag)
{
    host::record(QStringLiteral("SubEvent"), {pid, eventId, flag});
    QMutexLocker locker(&host::bus().mutex);
    auto &list = host::bus().subscribers[eventId.toInt()];
    if (!list.contains(this))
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
    delete message;
    host::deliver(id, msg, srcid);
}

int KrPresenterClass::sendRequest_Sync(CMessageCommon *message, QVariant &reply)
{
    const QVariant sent = message ? message->toVariant() : QVariant();
    delete message;
    const int result = host::sendOrder(sent, reply);
    host::record(QStringLiteral("sendRequest_Sync"), {sent}, QVariantList{result, reply});
    return result;
}

void KrPresenterClass::ProcEventMsg(QString, QVariant, QVariant) {}
void KrPresenterClass::ProcEventMsgAsync(QString, QVariant, QVariant) {}
void KrPresenterClass::ProcMsg(QString, QVariant, QVariant) {}
void KrPresenterClass::ProcAsyncCallBack(QString, QVariant, QVariant) {}
void KrPresenterClass::initPresenter() {}
