#include "krrelease.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVector>

namespace kr {
namespace {
// how long after a release is asked for the pool is handed the whole batch: a reload's merge and
// paint are done by then
constexpr int kQuietMs = 150;
QVector<std::function<void()>> g_pending; // (GUI thread only)
bool g_scheduled = false;

void startPending()
{
    g_scheduled = false;
    QVector<std::function<void()>> batch;
    batch.swap(g_pending);
    QThreadPool::globalInstance()->start([batch = std::move(batch)]() mutable {
        for (std::function<void()> &release : batch)
            release();
        batch.clear();
    });
}
} // namespace

void releaseSoon(std::function<void()> release)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        QThreadPool::globalInstance()->start(std::move(release));
        return;
    }
    g_pending.append(std::move(release));
    if (!g_scheduled) {
        g_scheduled = true;
        QTimer::singleShot(kQuietMs, app, &startPending);
    }
}
} // namespace kr
