// When the host's threads stop: see stopAtExit in hostapi.h.
#include "hostapi.h"
#include "krpresenterclass.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QVector>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace host {
namespace {

struct Registry {
    QMutex mutex;
    QVector<void (*)()> stops;
    QPointer<QCoreApplication> hookedApp;
    bool postRoutine = false;
};
// Never destroyed: the stops are looked up from post routines and exit handlers, whatever
// has been destroyed by then.
Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

// The thread whose exit() ends the process: the one main() runs in.
bool onMainThread()
{
#ifdef Q_OS_LINUX
    return ::syscall(SYS_gettid) == ::getpid();
#else
    // elsewhere: the application's thread once there is one, else the thread loading the library
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
#endif
}

// The thread-local objects of the thread that calls exit() are destroyed before any object
// with static storage duration, of whatever library ([basic.start.term]); glibc runs them
// first of all its exit handlers. This one stops the host's threads there.
struct ExitGuard {
    ~ExitGuard() { stopHostThreads(); }
};

void armExitGuard()
{
    if (!onMainThread())
        return;
    // constructed (and its destructor registered) the first time the main thread passes here
    static thread_local ExitGuard guard;
    Q_UNUSED(guard)
}

// Armed when the library is loaded (by the main thread, for a library the program links),
// so that threads started from other threads stop at exit too.
const bool armedAtLoad = (armExitGuard(), true);

} // namespace

void stopAtExit(void (*stop)())
{
    armExitGuard();
    QCoreApplication *app = QCoreApplication::instance();
    bool addPostRoutine = false;
    {
        QMutexLocker locker(&registry().mutex);
        if (stop && !registry().stops.contains(stop))
            registry().stops.append(stop);
        if (app && registry().hookedApp != app) {
            registry().hookedApp = app;
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, &stopHostThreads);
        }
        addPostRoutine = !registry().postRoutine;
        registry().postRoutine = true;
    }
    if (addPostRoutine)
        qAddPostRoutine(&stopHostThreads);
}

void stopHostThreads()
{
    Q_UNUSED(armedAtLoad)
    QVector<void (*)()> stops;
    {
        QMutexLocker locker(&registry().mutex);
        stops = registry().stops;
    }
    // pages' presenters first: they wait on the desk's threads, never the other way round
    if (stops.removeOne(&stopPresenterThreads))
        stopPresenterThreads();
    for (auto it = stops.crbegin(); it != stops.crend(); ++it)
        (*it)();
}

void yieldToTheGui(int niceness)
{
#ifdef Q_OS_LINUX
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), qBound(0, niceness, 19));
#else
    Q_UNUSED(niceness)
#endif
}

} // namespace host
