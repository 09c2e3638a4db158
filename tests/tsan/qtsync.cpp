// Linked into the test programs of a ThreadSanitizer build (scripts/tsan.sh) only.
//
// Qt is not built with ThreadSanitizer, so the locks it takes inside its own library, the
// futex waits behind QMutex and QWaitCondition, and the event queue that carries a queued
// call from one thread to another are invisible to it: every hand-over between our
// threads would look like a race. This file defines the Qt entry points our code (and the
// other Qt libraries) call, in the test program itself, so that those calls reach these
// first; each calls Qt's own through dlsym(RTLD_NEXT) and tells ThreadSanitizer the
// synchronisation it stands for: a lock acquires the lock's address, an unlock releases
// it; a wait on a condition releases and re-acquires its mutex and acquires the
// condition; a wake releases the condition.
//
// Events: posting (a signal, invokeMethod, postEvent, a job for the thread pool) releases
// one process-wide event token and every delivery acquires it first, through Qt's
// event-notify callback; the end of every QObject::event releases it, and a blocking call
// (a signal or invokeMethod that waits for its receiver, QThread::wait,
// QThreadPool::waitForDone) acquires it when it returns. That is stronger than Qt's own
// per-thread queues, so it can hide a race between two threads that only meet through
// events to a third; it never hides one between accesses that no event orders.
#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QReadWriteLock>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <dlfcn.h>

extern "C" {
void __tsan_acquire(void *addr);
void __tsan_release(void *addr);
}

namespace {

char eventToken;

template <typename F>
F real(const char *symbol)
{
    void *fn = dlsym(RTLD_NEXT, symbol);
    if (!fn)
        qFatal("ThreadSanitizer shim: Qt has no %s", symbol);
    return reinterpret_cast<F>(fn);
}

bool beforeDelivery(void **)
{
    __tsan_acquire(&eventToken);
    return false; // let Qt deliver the event
}

const bool registered = QInternal::registerCallback(QInternal::EventNotifyCallback, beforeDelivery);

} // namespace

// ---- mutexes ----

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto fn = real<void (*)(QMutex *)>("_ZN6QMutex4lockEv");
    fn(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto fn = real<bool (*)(QMutex *, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = fn(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto fn = real<void (*)(QMutex *)>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    fn(this);
}

// the slow paths of QBasicMutex's inline lock() and unlock()
void QBasicMutex::lockInternal() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto fn = real<void (*)(QBasicMutex *)>("_ZN11QBasicMutex12lockInternalEv");
    fn(this);
    __tsan_acquire(this);
}

bool QBasicMutex::lockInternal(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto fn = real<bool (*)(QBasicMutex *, int)>("_ZN11QBasicMutex12lockInternalEi");
    const bool locked = fn(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QBasicMutex::unlockInternal() noexcept
{
    static const auto fn = real<void (*)(QBasicMutex *)>("_ZN11QBasicMutex14unlockInternalEv");
    __tsan_release(this);
    fn(this);
}

// ---- read-write locks ----

void QReadWriteLock::lockForRead()
{
    static const auto fn = real<void (*)(QReadWriteLock *)>("_ZN14QReadWriteLock11lockForReadEv");
    fn(this);
    __tsan_acquire(this);
}

bool QReadWriteLock::tryLockForRead()
{
    static const auto fn = real<bool (*)(QReadWriteLock *)>("_ZN14QReadWriteLock14tryLockForReadEv");
    const bool locked = fn(this);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

bool QReadWriteLock::tryLockForRead(int timeout)
{
    static const auto fn = real<bool (*)(QReadWriteLock *, int)>("_ZN14QReadWriteLock14tryLockForReadEi");
    const bool locked = fn(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QReadWriteLock::lockForWrite()
{
    static const auto fn = real<void (*)(QReadWriteLock *)>("_ZN14QReadWriteLock12lockForWriteEv");
    fn(this);
    __tsan_acquire(this);
}

bool QReadWriteLock::tryLockForWrite()
{
    static const auto fn = real<bool (*)(QReadWriteLock *)>("_ZN14QReadWriteLock15tryLockForWriteEv");
    const bool locked = fn(this);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

bool QReadWriteLock::tryLockForWrite(int timeout)
{
    static const auto fn = real<bool (*)(QReadWriteLock *, int)>("_ZN14QReadWriteLock15tryLockForWriteEi");
    const bool locked = fn(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QReadWriteLock::unlock()
{
    static const auto fn = real<void (*)(QReadWriteLock *)>("_ZN14QReadWriteLock6unlockEv");
    __tsan_release(this);
    fn(this);
}

// ---- semaphores and wait conditions ----

void QSemaphore::acquire(int n)
{
    static const auto fn = real<void (*)(QSemaphore *, int)>("_ZN10QSemaphore7acquireEi");
    fn(this, n);
    __tsan_acquire(this);
}

void QSemaphore::release(int n)
{
    static const auto fn = real<void (*)(QSemaphore *, int)>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    fn(this, n);
}

bool QWaitCondition::wait(QMutex *lockedMutex, QDeadlineTimer deadline)
{
    static const auto fn = real<bool (*)(QWaitCondition *, QMutex *, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    __tsan_release(lockedMutex);
    const bool woken = fn(this, lockedMutex, deadline);
    __tsan_acquire(lockedMutex);
    __tsan_acquire(this);
    return woken;
}

bool QWaitCondition::wait(QMutex *lockedMutex, unsigned long time)
{
    static const auto fn = real<bool (*)(QWaitCondition *, QMutex *, unsigned long)>(
        "_ZN14QWaitCondition4waitEP6QMutexm");
    __tsan_release(lockedMutex);
    const bool woken = fn(this, lockedMutex, time);
    __tsan_acquire(lockedMutex);
    __tsan_acquire(this);
    return woken;
}

void QWaitCondition::wakeOne()
{
    static const auto fn = real<void (*)(QWaitCondition *)>("_ZN14QWaitCondition7wakeOneEv");
    __tsan_release(this);
    fn(this);
}

void QWaitCondition::wakeAll()
{
    static const auto fn = real<void (*)(QWaitCondition *)>("_ZN14QWaitCondition7wakeAllEv");
    __tsan_release(this);
    fn(this);
}

// ---- calls queued to another thread ----

void QMetaObject::activate(QObject *sender, const QMetaObject *m, int localSignalIndex, void **argv)
{
    static const auto fn = real<void (*)(QObject *, const QMetaObject *, int, void **)>(
        "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    __tsan_release(&eventToken);
    fn(sender, m, localSignalIndex, argv);
    __tsan_acquire(&eventToken); // a blocking connection returns after its slot ran
}

bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type,
                                   void *ret)
{
    static const auto fn = real<bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *)>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    __tsan_release(&eventToken);
    const bool invoked = fn(object, slot, type, ret);
    __tsan_acquire(&eventToken); // Qt::BlockingQueuedConnection returns after the call ran
    return invoked;
}

bool QMetaObject::invokeMethod(QObject *obj, const char *member, Qt::ConnectionType type, QGenericReturnArgument ret,
                               QGenericArgument a0, QGenericArgument a1, QGenericArgument a2, QGenericArgument a3,
                               QGenericArgument a4, QGenericArgument a5, QGenericArgument a6, QGenericArgument a7,
                               QGenericArgument a8, QGenericArgument a9)
{
    using Fn = bool (*)(QObject *, const char *, Qt::ConnectionType, QGenericReturnArgument, QGenericArgument,
                        QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                        QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument);
    static const auto fn = real<Fn>("_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22"
                                    "QGenericReturnArgument16QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_");
    __tsan_release(&eventToken);
    const bool invoked = fn(obj, member, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    __tsan_acquire(&eventToken);
    return invoked;
}

void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int priority)
{
    static const auto fn = real<void (*)(QObject *, QEvent *, int)>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    __tsan_release(&eventToken);
    fn(receiver, event, priority);
    __tsan_release(&eventToken);
}

void QObject::deleteLater()
{
    static const auto fn = real<void (*)(QObject *)>("_ZN7QObject11deleteLaterEv");
    __tsan_release(&eventToken);
    fn(this);
}

bool QObject::event(QEvent *e)
{
    static const auto fn = real<bool (*)(QObject *, QEvent *)>("_ZN7QObject5eventEP6QEvent");
    const bool handled = fn(this, e);
    __tsan_release(&eventToken); // what the event did, for whoever waits for it
    return handled;
}

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    static const auto fn = real<void (*)(QThreadPool *, std::function<void()>, int)>(
        "_ZN11QThreadPool5startESt8functionIFvvEEi");
    std::function<void()> job = [run = std::move(functionToRun)] {
        __tsan_acquire(&eventToken);
        run();
        __tsan_release(&eventToken);
    };
    __tsan_release(&eventToken);
    fn(this, std::move(job), priority);
}

bool QThreadPool::waitForDone(int msecs)
{
    static const auto fn = real<bool (*)(QThreadPool *, int)>("_ZN11QThreadPool11waitForDoneEi");
    const bool done = fn(this, msecs);
    __tsan_acquire(&eventToken);
    return done;
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto fn = real<bool (*)(QThread *, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool finished = fn(this, deadline);
    __tsan_acquire(&eventToken);
    return finished;
}

bool QThread::wait(unsigned long time)
{
    static const auto fn = real<bool (*)(QThread *, unsigned long)>("_ZN7QThread4waitEm");
    const bool finished = fn(this, time);
    __tsan_acquire(&eventToken);
    return finished;
}
