/*
 * Routes the desk's exchange orders to a venue over a FIX session and writes the venue's execution
 * reports into the instruction book. FixRoute::start builds the single Route, reloads reports a
 * previous run left unwritten, starts the session and a worker thread, and installs
 * FixRoute::backend as the order backend; stop undoes this in reverse. New-order lists go through
 * the book's own backend first, and only the rows it accepted are sent to the venue; every other
 * message is answered by the book alone. Incoming reports pass through deliver, which writes them
 * with writeReport or queues them in a file-backed list that the worker retries oldest first; the
 * worker also sends cancels for withdrawing instructions and merges batched quotes into the store.
 */
#include "fixroute.h"
#include "hostapi.h"
#include "hostconstants.h"
#include "hoststore.h"
#include "instructionbook.h"
#include "orderbackend.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSet>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace host {

// Answered for every row of an order list while the session is not logged on, and carried by the
// rejection made locally when a send fails.
const QString FixRoute::kVenueDown = QStringLiteral("交易所连接未建立，委托未发送");

namespace {

// Status texts compared with and written to an instruction's statusText; an instruction in
// kCancelling has its working orders cancelled by the worker.
const QString kCancelling = QStringLiteral("待撤销");
const QString kCancelled = QStringLiteral("已撤销");
const QString kDone = QStringLiteral("成功");
// the execution ids applied to an instruction, kept in its record
const QString kExecIdsKey = QStringLiteral("fixExecIds");
// the reports the book could not take yet, in the session's state folder
const QString kPendingFile = QStringLiteral("pending-reports.json");
// pauses between tries of a report the book refused for the moment
constexpr int kFirstRetryMs = 200;
// The pause doubles from kFirstRetryMs on each refusal: 200, 400, 800, 1600, 3200, then stays at
// 5000.
constexpr int kLastRetryMs = 5000;

// What became of a report written to the book.
enum class Outcome {
    Applied,  // it changed the book
    Ignored,  // nothing to change: applied before, unknown order, or nothing in it for the book
    // Only Held keeps a report queued; retryPending takes Applied and Ignored reports off the
    // queue alike.
    Held,     // the book could not write now (busy, offline): to be tried again
};

// Declared here because Route::deliver and retryPending call it; it is defined at the end of the
// file.
Outcome writeReport(const fixlink::ExecReport &report, QString *why);

// Serialises a report for the pending file: one-character fields become one-letter strings, and
// quantities become doubles because that is how JSON holds numbers.
QJsonObject reportToJson(const fixlink::ExecReport &r)
{
    auto text = [](const std::string &s) { return QString::fromStdString(s); };
    auto letter = [](char c) { return QString(QLatin1Char(c)); };
    return QJsonObject{{QStringLiteral("orderId"), text(r.orderId)},
                       {QStringLiteral("clOrdId"), text(r.clOrdId)},
                       {QStringLiteral("origClOrdId"), text(r.origClOrdId)},
                       {QStringLiteral("execId"), text(r.execId)},
                       {QStringLiteral("symbol"), text(r.symbol)},
                       {QStringLiteral("account"), text(r.account)},
                       {QStringLiteral("text"), text(r.text)},
                       {QStringLiteral("execType"), letter(r.execType)},
                       {QStringLiteral("ordStatus"), letter(r.ordStatus)},
                       {QStringLiteral("side"), letter(r.side)},
                       {QStringLiteral("ordRejReason"), r.ordRejReason},
                       {QStringLiteral("orderQty"), double(r.orderQty)},
                       {QStringLiteral("lastQty"), double(r.lastQty)},
                       {QStringLiteral("cumQty"), double(r.cumQty)},
                       {QStringLiteral("leavesQty"), double(r.leavesQty)},
                       {QStringLiteral("price"), r.price},
                       {QStringLiteral("lastPx"), r.lastPx},
                       {QStringLiteral("avgPx"), r.avgPx},
                       {QStringLiteral("possDup"), r.possDup}};
}

// Missing fields become empty strings or zero, ordRejReason becomes -1, and a letter field that is
// not exactly one character keeps ExecReport's default.
fixlink::ExecReport reportFromJson(const QJsonObject &o)
{
    auto text = [&o](const char *key) { return o.value(QLatin1String(key)).toString().toStdString(); };
    auto letter = [&o](const char *key, char fallback) {
        const QString s = o.value(QLatin1String(key)).toString();
        return s.size() == 1 ? s.at(0).toLatin1() : fallback;
    };
    // Rounds to the nearest integer, so a stored 99.9999 comes back as 100.
    auto number = [&o](const char *key) { return static_cast<long long>(std::llround(o.value(QLatin1String(key)).toDouble())); };
    fixlink::ExecReport r;
    r.orderId = text("orderId");
    r.clOrdId = text("clOrdId");
    r.origClOrdId = text("origClOrdId");
    r.execId = text("execId");
    r.symbol = text("symbol");
    r.account = text("account");
    r.text = text("text");
    r.execType = letter("execType", r.execType);
    r.ordStatus = letter("ordStatus", r.ordStatus);
    r.side = letter("side", r.side);
    r.ordRejReason = o.value(QLatin1String("ordRejReason")).toInt(-1);
    r.orderQty = number("orderQty");
    r.lastQty = number("lastQty");
    r.cumQty = number("cumQty");
    r.leavesQty = number("leavesQty");
    r.price = o.value(QLatin1String("price")).toDouble();
    r.lastPx = o.value(QLatin1String("lastPx")).toDouble();
    r.avgPx = o.value(QLatin1String("avgPx")).toDouble();
    r.possDup = o.value(QLatin1String("possDup")).toBool();
    return r;
}

// An instruction with no orders counts as not working.
bool anyWorking(const tagInstructionInfo &i)
{
    for (const tagInstructionOrder &o : i.orders)
        if (o.leavesQty > 0)
            return true;
    return false;
}

// A side of "2", or one whose text begins with 卖, is a sell; anything else, an empty side
// included, is sent as a buy.
bool isBuy(const QVariant &side)
{
    const QString s = side.toString().trimmed();
    return !(s == QLatin1String("2") || s.startsWith(QStringLiteral("卖")));
}

// The requestExeStatus of such a row is "8"; the clOrdID is left out when empty, as for the first
// row of a refused list.
QVariantMap replyRow(const QString &clOrdID, const QString &text)
{
    QVariantMap row;
    if (!clOrdID.isEmpty())
        row.insert(QLatin1String(Pexar_Fields::Security::clOrdID), clOrdID);
    row.insert(QLatin1String(Pexar_Fields::System::requestExeStatus), QStringLiteral("8"));
    row.insert(QLatin1String(Pexar_Fields::System::textDescription), text);
    return row;
}

// Process-wide listener installed by setReportListener; an empty function is skipped.
FixRoute::ReportListener &reportListener()
{
    static FixRoute::ReportListener listener;
    return listener;
}

// One exists per running route, owned through route(); DeskEnd calls its handler methods and the
// worker thread runs run().
class Route : public fixlink::DeskEnd::Handler {
public:
    RouteConfig config;
    std::unique_ptr<fixlink::DeskEnd> end;
    std::thread worker;
    std::mutex wakeMutex;
    std::condition_variable wake;
    // Read and written under wakeMutex; set by stop to end run's loop.
    bool stopping = false;

    QMutex mutex;                              // guards what follows
    // Filled by backend as orders are sent; it starts empty after a restart, so instructionOf
    // falls back to scanning the book.
    QHash<QString, QString> instructionByOrder; // clOrdID -> instruction, for the reports
    // A mark is added before a cancel is sent and removed only when the send fails, so each order
    // gets at most one cancel while the route runs.
    QSet<QString> cancelSent;                   // orders whose cancel is on its way
    // A later quote for a symbol replaces the earlier one until applyQuotes takes the batch.
    QHash<QString, QVariantMap> pendingQuotes;  // symbol -> quote not yet in the model

    // Reports the book refused for the moment, in the order they came: kept in the session's
    // folder before the session counts them as received (it would never deliver them again),
    // and written to the book by the worker, oldest first. Once one is held every later one
    // queues behind it, so that an order's reports reach the book in the venue's order (a
    // cancel written before a fill would leave the fill nothing to fill).
    QMutex pendingMutex;                        // guards what follows
    // The state folder's pending-reports.json, set in start before loadPending reads it.
    QString pendingPath;
    QList<fixlink::ExecReport> pending;
    // Zero when nothing waits, so the first refusal gives max(200, 0 * 2) = 200.
    int retryPauseMs = 0;
    // retryPending does nothing before this moment; loadPending sets it to now so reloaded reports
    // are tried at the worker's first round.
    std::chrono::steady_clock::time_point nextRetry;
    // The warning in retryPending is printed only when the reason changes, not on every retry.
    QString lastHeldReason;

    void onLogon() override { qInfo("order route: logged on to the venue"); }
    void onLogout() override { qInfo("order route: venue session closed"); }
    // The listener hears queued reports too, with applied false.
    void onExecutionReport(const fixlink::ExecReport &r) override
    {
        const bool applied = deliver(r);
        if (reportListener())
            reportListener()(r, applied);
    }

    // Writes `r` into the book, or keeps it for later when the book cannot write now (or
    // reports before it wait already). True when it changed the book now.
    bool deliver(const fixlink::ExecReport &r)
    {
        {
            // The check and the append happen under one lock, so a report that arrives while
            // others wait never overtakes them.
            QMutexLocker locker(&pendingMutex);
            if (!pending.isEmpty()) {
                pending.append(r);
                savePending();
                return false;
            }
        }
        QString why;
        // The book is written without pendingMutex held, so queue operations elsewhere do not wait
        // on the database.
        const Outcome outcome = writeReport(r, &why);
        if (outcome != Outcome::Held)
            return outcome == Outcome::Applied;
        QMutexLocker locker(&pendingMutex);
        qWarning("order route: the book could not take report %s (%s); it is kept and tried again",
                 r.execId.c_str(), qPrintable(why));
        lastHeldReason = why;
        // Only the first held report starts the pause; later ones join its schedule.
        if (pending.isEmpty()) {
            retryPauseMs = kFirstRetryMs;
            nextRetry = std::chrono::steady_clock::now() + std::chrono::milliseconds(retryPauseMs);
        }
        pending.append(r);
        savePending();
        return false;
    }

    // Only with pendingMutex held. The file is replaced whole or not at all; none when
    // nothing waits.
    void savePending()
    {
        // An empty queue deletes the file, so the next start reloads nothing.
        if (pending.isEmpty()) {
            if (QFile::exists(pendingPath) && !QFile::remove(pendingPath))
                qWarning("order route: %s could not be removed", qPrintable(pendingPath));
            return;
        }
        QJsonArray reports;
        for (const fixlink::ExecReport &r : qAsConst(pending))
            reports.append(reportToJson(r));
        // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves
        // the previous file in place.
        QSaveFile file(pendingPath);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(QJsonDocument(QJsonObject{{QStringLiteral("reports"), reports}}).toJson(QJsonDocument::Compact)) < 0
            || !file.commit()) {
            // still held here and tried again while the desk runs; only a restart loses them
            qCritical("order route: %d execution reports the book has not taken could not be kept in %s: %s",
                      pending.size(), qPrintable(pendingPath), qPrintable(file.errorString()));
        }
    }

    // The reports a desk stopped before the book took them, to be written first.
    void loadPending()
    {
        QFile file(pendingPath);
        if (!file.exists())
            return;
        QJsonParseError error{};
        // A file that cannot be opened yields a null document and is treated like unreadable JSON.
        const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error) : QJsonDocument();
        file.close();
        // Anything but a JSON object, such as truncated or corrupt content, is set aside instead
        // of loaded.
        if (!doc.isObject()) {
            // kept aside for whoever looks into it, rather than overwritten by the next save
            const QString aside = pendingPath + QStringLiteral(".unreadable");
            // The older aside file is removed first because QFile::rename does not overwrite an
            // existing file.
            QFile::remove(aside);
            QFile::rename(pendingPath, aside);
            qCritical("order route: the pending execution reports in %s cannot be read (%s); moved to %s",
                      qPrintable(pendingPath), qPrintable(error.errorString()), qPrintable(aside));
            return;
        }
        QMutexLocker locker(&pendingMutex);
        // An element that is not an object turns into a report with empty ids, which writeReport
        // ignores and retryPending then drops.
        for (const QJsonValue &v : doc.object().value(QStringLiteral("reports")).toArray())
            pending.append(reportFromJson(v.toObject()));
        // Pause reset so the first refusal after a restart starts again at 200 ms.
        retryPauseMs = 0;
        nextRetry = std::chrono::steady_clock::now();
        if (!pending.isEmpty())
            qInfo("order route: %d execution reports the book had not taken are written again", pending.size());
    }

    // Writes the waiting reports, oldest first, until the book refuses one for the moment;
    // then waits longer each time. A report with nothing for the book leaves the queue.
    void retryPending()
    {
        // Loops until the queue is empty, the next try is not yet due, or the book holds a report
        // again.
        for (;;) {
            fixlink::ExecReport head;
            {
                QMutexLocker locker(&pendingMutex);
                if (pending.isEmpty() || std::chrono::steady_clock::now() < nextRetry)
                    return;
                // A copy is written outside the lock; reports appended meanwhile stay behind it.
                head = pending.first();
            }
            QString why;
            const Outcome outcome = writeReport(head, &why);
            QMutexLocker locker(&pendingMutex);
            if (outcome == Outcome::Held) {
                // For example 400 becomes 800, and 3200 becomes 5000 rather than 6400.
                retryPauseMs = std::min(kLastRetryMs, std::max(kFirstRetryMs, retryPauseMs * 2));
                nextRetry = std::chrono::steady_clock::now() + std::chrono::milliseconds(retryPauseMs);
                if (why != lastHeldReason)
                    qWarning("order route: %d execution reports wait for the book: %s", pending.size(), qPrintable(why));
                lastHeldReason = why;
                return;
            }
            // only this thread takes reports off the queue: the head is still `head`
            pending.removeFirst();
            // The file is rewritten after every removal, so a restart replays only what is left; a
            // replayed report already applied is recognised by its execution id and changes
            // nothing.
            savePending();
            if (outcome == Outcome::Ignored)
                qInfo("order route: report %s kept for the book changed nothing there", head.execId.c_str());
            if (pending.isEmpty()) {
                retryPauseMs = 0;
                lastHeldReason.clear();
                qInfo("order route: the book took every waiting execution report");
            }
        }
    }
    void onCancelReject(const fixlink::CancelReject &r) override
    {
        qInfo("order route: cancel of %s refused: %s", r.origClOrdId.c_str(), r.text.c_str());
        // an order the venue never had (one of the book's from before the route) is
        // withdrawn here; any other refusal stands, and the cancel is not sent again
        if (r.text.rfind("unknown order", 0) == 0) {
            fixlink::ExecReport cancelled;
            // The execution id comes from the cancel request's id, so a repeated refusal of the
            // same cancel is recognised as already applied.
            cancelled.execId = "LOCAL-" + r.clOrdId;
            cancelled.clOrdId = r.clOrdId;
            cancelled.origClOrdId = r.origClOrdId;
            // With execType '4', writeReport takes origClOrdId as the order's id.
            cancelled.execType = '4';
            cancelled.ordStatus = '4';
            // Goes through deliver so it queues behind any held reports instead of overtaking
            // them.
            deliver(cancelled);
        }
    }
    void onRefused(const std::string &text) override
    {
        qWarning("order route: %s", text.c_str());
    }
    void onQuote(const fixlink::Quote &q) override
    {
        QVariantMap quote;
        quote.insert(QStringLiteral("lastPrice"), q.last);
        quote.insert(QStringLiteral("bid1"), q.bid);
        quote.insert(QStringLiteral("ask1"), q.ask);
        // High and low are set only when positive; applyQuotes merges field by field, so an absent
        // field keeps the stored value.
        if (q.high > 0)
            quote.insert(QStringLiteral("high"), q.high);
        if (q.low > 0)
            quote.insert(QStringLiteral("low"), q.low);
        QMutexLocker locker(&mutex);
        pendingQuotes.insert(QString::fromStdString(q.symbol), quote);
    }

    void applyQuotes()
    {
        QHash<QString, QVariantMap> quotes;
        {
            QMutexLocker locker(&mutex);
            // The swap empties pendingQuotes under the lock; the store is then modified without
            // the route's mutex.
            quotes.swap(pendingQuotes);
        }
        if (quotes.isEmpty())
            return;
        // Each symbol's fields are merged into the quote the store already holds, so fields this
        // batch lacks survive.
        modify([&quotes](Store &s) {
            for (auto it = quotes.constBegin(); it != quotes.constEnd(); ++it) {
                QVariantMap quote = s.quotes.value(it.key()).toMap();
                for (auto f = it.value().constBegin(); f != it.value().constEnd(); ++f)
                    quote.insert(f.key(), f.value());
                s.quotes.insert(it.key(), quote);
            }
        });
    }

    void sendCancels()
    {
        // Without a logged-on session nothing is marked sent, so the cancels go out on a later
        // round.
        if (!end || !end->loggedOn())
            return;
        struct Working {
            QString clOrdID, symbol, side;
            double qty;
        };
        QStringList finished;
        // Instructions in kCancelling with nothing left working are collected as finished instead
        // of producing cancels.
        const QList<Working> working = read([&finished](const Store &s) {
            QList<Working> out;
            for (const tagInstructionInfo &i : s.instructions) {
                if (i.statusText != kCancelling)
                    continue;
                if (!anyWorking(i))
                    finished.append(i.instructionId);
                for (const tagInstructionOrder &o : i.orders)
                    if (o.leavesQty > 0)
                        out.append({o.clOrdID, o.symbol, o.side, o.orderQty});
            }
            return out;
        });
        for (const Working &w : working) {
            {
                QMutexLocker locker(&mutex);
                if (cancelSent.contains(w.clOrdID))
                    continue;
                cancelSent.insert(w.clOrdID);
            }
            fixlink::CancelRequest c;
            // The cancel's id is the order's id plus "-C"; the venue's cancel report carries the
            // order's id as origClOrdId, which writeReport uses to find the order.
            c.clOrdId = (w.clOrdID + QStringLiteral("-C")).toStdString();
            c.origClOrdId = w.clOrdID.toStdString();
            c.symbol = w.symbol.toStdString();
            c.side = isBuy(w.side) ? '1' : '2';
            // The quantity is truncated toward zero.
            c.qty = static_cast<long long>(w.qty);
            std::string error;
            // A failed send removes the mark so the next round tries again.
            if (!end->send(c, &error)) {
                QMutexLocker locker(&mutex);
                cancelSent.remove(w.clOrdID);
            }
        }
        // nothing left working: the withdrawal is complete
        for (const QString &id : finished) {
            // Checked again inside the transaction because a report may have changed the
            // instruction since the read; code 3 leaves the book as it was.
            const KrNormalRsp rsp = changeBook({id}, [&id](QMap<QString, tagInstructionInfo> &records, const Store &) {
                auto it = records.find(id);
                if (it == records.end() || it.value().statusText != kCancelling || anyWorking(it.value()))
                    return KrNormalRsp{3, QString()};
                setInstructionStatus(it.value(), kCancelled, QStringLiteral("3"));
                return KrNormalRsp{0, QString()};
            });
            // Only a committed change is announced.
            if (rsp.code == 0)
                announceBookChange();
        }
    }

    void run()
    {
        // For example cancelScanMs 1000 and quoteApplyMs 300 give a 300 ms period; it never goes
        // below 50 ms.
        const int period = std::max(50, std::min(config.cancelScanMs, config.quoteApplyMs));
        auto lastQuotes = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(wakeMutex);
        while (!stopping) {
            // stop's notify ends the wait early; a spurious wake only runs a round sooner.
            wake.wait_for(lock, std::chrono::milliseconds(period));
            if (stopping)
                break;
            // The lock is released during a round so stop can set stopping without waiting; its
            // join then waits for the round to finish.
            lock.unlock();
            retryPending();
            sendCancels();
            // Quotes are merged at most once per quoteApplyMs; with a 50 ms period and
            // quoteApplyMs 300 that is about every sixth round.
            if (std::chrono::steady_clock::now() - lastQuotes >= std::chrono::milliseconds(config.quoteApplyMs)) {
                applyQuotes();
                lastQuotes = std::chrono::steady_clock::now();
            }
            lock.lock();
        }
    }
};

std::unique_ptr<Route> &route()
{
    static std::unique_ptr<Route> r;
    return r;
}

// The map answers orders sent in this run; otherwise the store is scanned, and an empty id means
// neither knows the order.
QString instructionOf(const QString &clOrdID)
{
    if (Route *r = route().get()) {
        QMutexLocker locker(&r->mutex);
        const QString id = r->instructionByOrder.value(clOrdID);
        if (!id.isEmpty())
            return id;
    }
    // after a restart: the book knows
    return read([&clOrdID](const Store &s) {
        for (const tagInstructionInfo &i : s.instructions)
            for (const tagInstructionOrder &o : i.orders)
                if (o.clOrdID == clOrdID)
                    return i.instructionId;
        return QString();
    });
}

} // namespace

bool FixRoute::start(const RouteConfig &config, QString *error)
{
    // Starting again replaces a running route.
    if (route())
        stop();
    if (config.port <= 0 || config.port > 65535 || config.deskId.isEmpty() || config.stateDir.isEmpty()) {
        *error = QStringLiteral("order route: a venue address, a desk id and a state folder are needed");
        return false;
    }
    std::unique_ptr<Route> r(new Route);
    r->config = config;
    if (!QDir().mkpath(config.stateDir)) {
        *error = QStringLiteral("order route: the state folder %1 cannot be made").arg(config.stateDir);
        return false;
    }
    r->pendingPath = QDir(config.stateDir).absoluteFilePath(kPendingFile);
    // before the session: what the venue delivers now queues behind them
    r->loadPending();
    fixlink::InitiatorConfig c;
    c.deskCompId = config.deskId.toStdString();
    c.host = config.host.toStdString();
    c.port = config.port;
    c.stateDir = QDir(config.stateDir).absolutePath().toStdString();
    c.reconnectSeconds = 1;
    r->end.reset(new fixlink::DeskEnd(*r, c));
    std::string why;
    // On failure the unique_ptr destroys the Route here, with no worker started and route() left
    // empty.
    if (!r->end->start(&why)) {
        *error = QStringLiteral("order route: %1").arg(QString::fromStdString(why));
        return false;
    }
    // every security of the venue
    r->end->subscribe("QUOTES", {}, nullptr);
    // The raw pointer stays valid for the thread because the Route lives in route() until stop
    // joins the thread and then resets it.
    Route *raw = r.get();
    route() = std::move(r);
    raw->worker = std::thread([raw] { raw->run(); });
    // From here on order messages reach FixRoute::backend; stop removes it before anything else.
    setOrderBackend(&FixRoute::backend);
    stopAtExit(&FixRoute::stop);
    return true;
}

void FixRoute::stop()
{
    std::unique_ptr<Route> &r = route();
    if (!r)
        return;
    // Removed first, so the backend is no longer FixRoute::backend while the route is taken apart.
    setOrderBackend({});
    {
        std::lock_guard<std::mutex> lock(r->wakeMutex);
        r->stopping = true;
    }
    r->wake.notify_all();
    if (r->worker.joinable())
        r->worker.join();
    // The session stops only after the worker has joined, then the Route is destroyed.
    r->end->stop();
    r.reset();
}

void FixRoute::setReportListener(ReportListener listener)
{
    reportListener() = std::move(listener);
}

bool FixRoute::isRunning()
{
    return route() != nullptr;
}

bool FixRoute::isConnected()
{
    Route *r = route().get();
    return r && r->end && r->end->loggedOn();
}

int FixRoute::backend(const QVariant &message, QVariant &reply)
{
    const QVariantMap m = message.toMap();
    // lending orders are not exchange orders: the book answers them
    if (m.value(QStringLiteral("type")).toString() != QLatin1String("NewOrderList"))
        return bookOrderBackend(message, reply);
    const QVariantList rows = m.value(QStringLiteral("msg")).toMap().value(QStringLiteral("rows")).toList();
    Route *r = route().get();
    // Nothing reaches the book: the reply has one id-less row followed by one refused row per
    // input row, and 0 is returned.
    if (!r || !r->end->loggedOn()) {
        QVariantList replyRows{replyRow(QString(), kVenueDown)};
        for (const QVariant &row : rows)
            replyRows.append(replyRow(row.toMap().value(QLatin1String(Pexar_Fields::Security::clOrdID)).toString(), kVenueDown));
        reply = QVariantMap{{QStringLiteral("rows"), replyRows}};
        return 0;
    }
    // The book records the list first; rows it answered with status "0" are the ones sent to the
    // venue.
    const int result = bookOrderBackend(message, reply);
    QSet<QString> accepted, unsent;
    for (const QVariant &a : reply.toMap().value(QStringLiteral("rows")).toList()) {
        const QVariantMap row = a.toMap();
        const QString id = row.value(QLatin1String(Pexar_Fields::Security::clOrdID)).toString();
        if (!id.isEmpty() && row.value(QLatin1String(Pexar_Fields::System::requestExeStatus)).toString() == QLatin1String("0"))
            accepted.insert(id);
    }
    for (const QVariant &v : rows) {
        const QVariantMap row = v.toMap();
        const QString clOrdID = row.value(QLatin1String(Pexar_Fields::Security::clOrdID)).toString();
        if (!accepted.contains(clOrdID))
            continue;
        // Stored so that this order's reports find their instruction without scanning the book.
        const QString instruction = instructionOfParentOrder(row.value(QLatin1String(Pexar_Fields::Security::parentOrderID)).toString());
        {
            QMutexLocker locker(&r->mutex);
            r->instructionByOrder.insert(clOrdID, instruction);
        }
        fixlink::NewOrder o;
        o.clOrdId = clOrdID.toStdString();
        o.symbol = row.value(QLatin1String(Pexar_Fields::Security::symbol)).toString().toStdString();
        o.account = row.value(QLatin1String(Pexar_Fields::UserAccount::tradingAccount)).toString().toStdString();
        o.side = isBuy(row.value(QLatin1String(Pexar_Fields::Security::side))) ? '1' : '2';
        const double price = row.value(QLatin1String(Pexar_Fields::Security::price)).toDouble();
        // A finite positive price makes a limit order ('2') at that price; otherwise a market
        // order ('1') with price 0.
        o.ordType = std::isfinite(price) && price > 0 ? '2' : '1';
        o.price = o.ordType == '2' ? price : 0;
        const double qty = row.value(QLatin1String(Pexar_Fields::Security::orderQty)).toDouble();
        // A quantity that is not finite or lies outside (0, 1e15) is sent as 0.
        o.qty = std::isfinite(qty) && qty > 0 && qty < 1e15 ? static_cast<long long>(std::llround(qty)) : 0;
        std::string error;
        if (!r->end->send(o, &error)) {
            // recorded but not sent: the book must not show it working
            fixlink::ExecReport rejected;
            rejected.execId = "LOCAL-" + o.clOrdId;
            rejected.clOrdId = o.clOrdId;
            rejected.execType = '8';
            rejected.ordStatus = '8';
            rejected.text = kVenueDown.toStdString();
            // Through deliver, so the rejection queues behind held reports like any other.
            r->deliver(rejected);
            unsent.insert(clOrdID);
        }
    }
    if (!unsent.isEmpty()) {
        // the reply says what the book now holds: those orders were refused, not placed
        QVariantList replyRows = reply.toMap().value(QStringLiteral("rows")).toList();
        // Row 0 is replaced whenever any send failed, as in the venue-down reply; the loop's r is
        // the row index, not the route.
        for (int r = 0; r < replyRows.size(); ++r) {
            const QString id = replyRows.at(r).toMap().value(QLatin1String(Pexar_Fields::Security::clOrdID)).toString();
            if (r == 0 || unsent.contains(id))
                replyRows[r] = replyRow(r == 0 ? QString() : id, kVenueDown);
        }
        QVariantMap packed = reply.toMap();
        packed.insert(QStringLiteral("rows"), replyRows);
        reply = packed;
    }
    // The book backend's result stands even when rows were replaced.
    return result;
}

// Bypasses the queue: a report the book holds counts as false and is not kept.
bool FixRoute::applyReport(const fixlink::ExecReport &report)
{
    QString why;
    return writeReport(report, &why) == Outcome::Applied;
}

int FixRoute::pendingReports()
{
    Route *r = route().get();
    if (!r)
        return 0;
    QMutexLocker locker(&r->pendingMutex);
    return r->pending.size();
}

namespace {

Outcome writeReport(const fixlink::ExecReport &report, QString *why)
{
    // a cancel's report names the cancel request; the order is its original id
    const QString clOrdID = QString::fromStdString(report.execType == '4' && !report.origClOrdId.empty()
                                                       ? report.origClOrdId
                                                       : report.clOrdId);
    const QString execId = QString::fromStdString(report.execId);
    // a duplicate id refused by the venue says nothing about the order that holds it
    if (clOrdID.isEmpty() || execId.isEmpty() || (report.execType == '8' && report.ordRejReason == 6))
        return Outcome::Ignored;
    // An empty id means neither this run nor the book knows the order.
    const QString instructionId = instructionOf(clOrdID);
    if (instructionId.isEmpty()) {
        qWarning("order route: report %s for unknown order %s", report.execId.c_str(), qPrintable(clOrdID));
        return Outcome::Ignored;
    }
    const KrNormalRsp rsp = changeBook({instructionId}, [&](QMap<QString, tagInstructionInfo> &records, const Store &s) {
        auto it = records.find(instructionId);
        if (it == records.end())
            return KrNormalRsp{1, QString()};
        tagInstructionInfo &i = it.value();
        // Applied execution ids live in the record, so a resent or replayed report returns 3 and
        // changes nothing.
        QStringList applied = i.extra.value(kExecIdsKey).toStringList();
        if (applied.contains(execId))
            return KrNormalRsp{3, QString()};
        tagInstructionOrder *placed = nullptr;
        for (tagInstructionOrder &o : i.orders)
            if (o.clOrdID == clOrdID)
                placed = &o;
        if (!placed)
            return KrNormalRsp{1, QString()};
        const double factor = displayFactor(s, placed->symbol);
        tagInstructionDetail *detail = fillDetailOf(i, placed->symbol);
        switch (report.execType) {
        case 'F': {
            // Capped at what is left: leaves 300 and lastQty 500 give 300; a zero fill skips the
            // update but its execution id is still recorded.
            const double quantity = std::min(double(report.lastQty), placed->leavesQty);
            if (!(quantity > 0))
                break;
            const double price = report.lastPx;
            // Weighted average: avgPx 10 on 100 filled plus 100 at 12 gives (1000 + 1200) / 200 =
            // 11.
            placed->avgPx = (placed->avgPx * placed->cumQty + price * quantity) / (placed->cumQty + quantity);
            placed->cumQty += quantity;
            placed->leavesQty -= quantity;
            placed->status = placed->leavesQty > 0 ? QStringLiteral("部成") : QStringLiteral("已成");
            if (detail) {
                // displayFactor scales the order's quantity into the detail's shares before it is
                // added to qtyA and amountA.
                const double shares = quantity * factor;
                detail->qtyA += qint64(std::llround(shares));
                detail->amountA += shares * price;
                const double filled = double(detail->qtyA) + detail->qtyD;
                // The average covers qtyA plus qtyD over amountA plus amountB, and is 0 when
                // nothing is filled.
                detail->avgPrice = filled > 0 ? (detail->amountA + detail->amountB) / filled : 0;
            }
            if (filledUp(i))
                setInstructionStatus(i, kDone, QStringLiteral("2"));
            break;
        }
        case '4':
            // What is still open moves to cancelQty; an order with nothing left only has its
            // status changed.
            if (placed->leavesQty > 0) {
                if (detail)
                    detail->qtyB += qint64(std::llround(placed->leavesQty * factor));
                placed->cancelQty += placed->leavesQty;
                placed->leavesQty = 0;
            }
            placed->status = QStringLiteral("已撤");
            // The last working order of a withdrawing instruction completes the withdrawal, as in
            // sendCancels' finished path.
            if (i.statusText == kCancelling && !anyWorking(i))
                setInstructionStatus(i, kCancelled, QStringLiteral("3"));
            break;
        case '8':
            if (placed->leavesQty > 0 && detail)
                detail->qtyC -= qint64(std::llround(placed->leavesQty * factor));
            placed->leavesQty = 0;
            placed->status = QStringLiteral("废单");
            placed->remark = QString::fromStdString(report.text);
            break;
        default: // new, replaced, status: the order stands as recorded
            break;
        }
        // The id is recorded for every execType, including the default case and zero-quantity
        // fills.
        applied.append(execId);
        i.extra.insert(kExecIdsKey, applied);
        return KrNormalRsp{0, QString()};
    });
    // a database that cannot write now (another connection's lock, a lost connection)
    // answers -1; anything else is the book's answer about this report
    if (rsp.code < 0) {
        *why = rsp.text;
        return Outcome::Held;
    }
    // Other nonzero codes, such as an unknown instruction or a repeated execution id, drop the
    // report.
    if (rsp.code != 0)
        return Outcome::Ignored;
    announceBookChange();
    return Outcome::Applied;
}

} // namespace

} // namespace host
