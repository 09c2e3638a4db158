// The order route to the venue, as a desk's user waits for it, on loopback against the
// `venue` program (a child process, quote step every 10 ms, state files on disk):
//
//   BM_RoundTrip/book:B       one order at a time, placed through the route's order back end
//                             (the book decides and records it, then it goes out over FIX):
//                             new_p50/p99_ms until the venue's New is in the book, fill_p50/p99_ms
//                             until its first fill is; place_ms the back end's own call (what the
//                             ticket waits for). The fill waits for the venue's next quote step,
//                             up to 10 ms more than the New.
//   BM_Throughput/book:B      bursts of 100 orders from one session without waiting, each recorded
//                             in the book and sent: orders_per_s counts orders whose New is in the
//                             book. They rest (a buy at the lower bound), so the venue's fills, which
//                             its quote's size paces, are left out.
//   BM_ApplyReport/book:B/n:N one execution report (a fill) written into a book of N instructions
//                             by the route, as the FIX session's thread does it.
//
// book:0 is the book in memory, book:1 an SQLite book file (the workstation's default).
// Orders go to a book of 1,000 generated instructions, round robin, so no record grows long.
#include "fixroute.h"
#include "hostapi.h"
#include "hostconstants.h"
#include "hoststore.h"
#include "instructionbook.h"
#include "orderbackend.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QString kSymbol = QStringLiteral("600036.SH");
const QString kAccount = QStringLiteral("T-SH-1001");

// What the route's session thread saw: when each order's New and first fill were applied.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Clock::time_point> newAt, fillAt;

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        newAt.clear();
        fillAt.clear();
    }
    void report(const fixlink::ExecReport &r, bool applied)
    {
        if (!applied)
            return;
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex);
        if (r.execType == '0')
            newAt.emplace(r.clOrdId, now);
        else if (r.execType == 'F')
            fillAt.emplace(r.clOrdId, now);
        changed.notify_all();
    }
    // waits until `count` orders have their New (and fill, when `fills`); false after 60 s
    bool waitFor(size_t count, bool fills)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] {
            return newAt.size() >= count && (!fills || fillAt.size() >= count);
        });
    }
};
Seen &seen()
{
    static Seen s;
    return s;
}

tagInstructionInfo instruction(int i)
{
    tagInstructionInfo r;
    r.instructionId = r.instructionKey = QStringLiteral("BX%1").arg(i, 8, 10, QLatin1Char('0'));
    r.statusText = QStringLiteral("执行");
    r.statusCode = QStringLiteral("7");
    r.progressText = r.statusText;
    r.nodeType = KrInstructionNode_Execute;
    r.content = QStringLiteral(R"({"clinstructiontype":"ggzl","委托属性":"0","rateingQty":"1"})");
    r.issueUser = QStringLiteral("zhangwei");
    r.executeUser = QStringLiteral("sunli");
    tagInstructionDetail d;
    d.tradingAccount = kAccount;
    d.exchange = QStringLiteral("SH");
    d.securityId = QStringLiteral("600036");
    d.symbol = kSymbol;
    d.side = QStringLiteral("1");
    d.orderQty = 1000000000;
    d.price = 33.2;
    r.details.append(d);
    return r;
}

// the venue's quote step; IM_BENCH_TICK_MS sets another
int tickMs()
{
    const int ms = qEnvironmentVariableIntValue("IM_BENCH_TICK_MS");
    return ms > 0 ? ms : 10;
}

// The venue, the route and a book of the wanted kind and size.
struct Desk {
    QTemporaryDir dir;
    std::unique_ptr<QProcess> venue;
    int port = 0;
    int bookKind = -1;
    int size = 0;
    double upLimit = 0, downLimit = 0;
    int nextOrder = 0;
    int nextInstruction = 0;
    bool broken = false;

    bool start()
    {
        QString error;
        if (!host::loadFixture(QStringLiteral(IM_SOURCE_DIR "/data/demo.json"), &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        const QVariantMap quote = host::read([](const host::Store &s) { return s.quotes.value(kSymbol).toMap(); });
        upLimit = quote.value(QStringLiteral("upLimit")).toDouble();
        downLimit = quote.value(QStringLiteral("downLimit")).toDouble();
        venue.reset(new QProcess);
        venue->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        venue->start(QCoreApplication::applicationDirPath() + QStringLiteral("/venue"),
                     {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"), dir.filePath(QStringLiteral("venue")),
                      QStringLiteral("--desks"), QStringLiteral("BENCH"), QStringLiteral("--tick-ms"), QString::number(tickMs()),
                      QStringLiteral("--data"), QStringLiteral(IM_SOURCE_DIR "/data/demo.json")});
        QByteArray out;
        const QRegularExpression listening(QStringLiteral("venue listening on 127\\.0\\.0\\.1:(\\d+)"));
        while (!port && venue->waitForReadyRead(10000)) {
            out += venue->readAllStandardOutput();
            const auto m = listening.match(QString::fromLatin1(out));
            if (m.hasMatch())
                port = m.captured(1).toInt();
        }
        if (!port) {
            qWarning("the venue did not start: %s", out.constData());
            return false;
        }
        venue->closeReadChannel(QProcess::StandardOutput);
        host::FixRoute::setReportListener([](const fixlink::ExecReport &r, bool applied) { seen().report(r, applied); });
        host::RouteConfig config;
        config.port = port;
        config.deskId = QStringLiteral("BENCH");
        config.stateDir = dir.filePath(QStringLiteral("desk"));
        if (!host::FixRoute::start(config, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (!host::FixRoute::isConnected() && clock.elapsed() < 20000)
            QThread::msleep(10);
        return host::FixRoute::isConnected();
    }

    // a book of `count` generated instructions, in memory (kind 0) or in an SQLite file (1)
    bool ready(int kind, int count)
    {
        if (broken)
            return false;
        if (!port && !start()) {
            broken = true;
            return false;
        }
        if (kind == bookKind && count == size)
            return true;
        host::closeBook();
        host::modify([count](host::Store &s) {
            s.instructions.clear();
            for (int i = 0; i < count; ++i)
                s.instructions.append(instruction(i));
            s.reindex();
        });
        if (kind == 1) {
            QString error;
            const QString file = dir.filePath(QStringLiteral("book-%1.sqlite").arg(count));
            QFile::remove(file);
            if (!host::openBook(file, true, &error)) {
                qWarning("%s", qPrintable(error));
                broken = true;
                return false;
            }
        }
        bookKind = kind;
        size = count;
        nextInstruction = 0;
        return true;
    }

    // places one order through the route's back end; its clOrdID, or empty when refused
    std::string place(double price, long long qty)
    {
        const QString instructionId = instruction(nextInstruction++ % std::min(size, 1000)).instructionId;
        int code = 0;
        QString why;
        const QString parent = host::openParentOrder(kAccount, instructionId, KrInstructionNode_Execute, code, why);
        const QString clOrdID = QStringLiteral("B%1").arg(++nextOrder);
        const QVariantMap row{{QLatin1String(Pexar_Fields::Security::clOrdID), clOrdID},
                              {QLatin1String(Pexar_Fields::Security::parentOrderID), parent},
                              {QLatin1String(Pexar_Fields::Security::symbol), kSymbol},
                              {QLatin1String(Pexar_Fields::Security::side), QStringLiteral("1")},
                              {QLatin1String(Pexar_Fields::Security::price), price},
                              {QLatin1String(Pexar_Fields::Security::orderQty), double(qty)},
                              {QLatin1String(Pexar_Fields::UserAccount::tradingAccount), kAccount}};
        QVariant reply;
        host::FixRoute::backend(QVariantMap{{QStringLiteral("type"), QStringLiteral("NewOrderList")},
                                            {QStringLiteral("msg"), QVariantMap{{QStringLiteral("rows"), QVariantList{row}}}}},
                                reply);
        const QVariantMap answer = reply.toMap().value(QStringLiteral("rows")).toList().value(1).toMap();
        if (answer.value(QLatin1String(Pexar_Fields::System::requestExeStatus)).toString() != QLatin1String("0")) {
            qWarning("order refused: %s", qPrintable(answer.value(QLatin1String(Pexar_Fields::System::textDescription)).toString()));
            return std::string();
        }
        return clOrdID.toStdString();
    }

    void stop()
    {
        host::FixRoute::stop();
        host::FixRoute::setReportListener({});
        host::closeBook();
        if (venue) {
            venue->terminate();
            venue->waitForFinished(5000);
        }
    }
};
Desk &desk()
{
    static Desk d;
    return d;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

void BM_RoundTrip(benchmark::State &state)
{
    Desk &d = desk();
    if (!d.ready(int(state.range(0)), 1000)) {
        state.SkipWithError("no venue or no book");
        return;
    }
    std::vector<double> place, toNew, toFill;
    for (auto _ : state) {
        seen().clear();
        const Clock::time_point t0 = Clock::now();
        const std::string id = d.place(d.upLimit, 100);
        const Clock::time_point placed = Clock::now();
        if (id.empty() || !seen().waitFor(1, true)) {
            state.SkipWithError("order not acknowledged and filled within 60 s");
            return;
        }
        std::lock_guard<std::mutex> lock(seen().mutex);
        place.push_back(ms(placed - t0));
        toNew.push_back(ms(seen().newAt.at(id) - t0));
        toFill.push_back(ms(seen().fillAt.at(id) - t0));
        state.SetIterationTime(toNew.back() / 1000.0);
    }
    state.counters["place_ms"] = percentile(place, 0.5);
    state.counters["new_p50_ms"] = percentile(toNew, 0.5);
    state.counters["new_p99_ms"] = percentile(toNew, 0.99);
    state.counters["fill_p50_ms"] = percentile(toFill, 0.5);
    state.counters["fill_p99_ms"] = percentile(toFill, 0.99);
}

void BM_Throughput(benchmark::State &state)
{
    Desk &d = desk();
    if (!d.ready(int(state.range(0)), 1000)) {
        state.SkipWithError("no venue or no book");
        return;
    }
    const int burst = 100;
    double orders = 0, seconds = 0;
    for (auto _ : state) {
        seen().clear();
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < burst; ++i)
            if (d.place(d.downLimit, 100).empty()) {
                state.SkipWithError("order refused");
                return;
            }
        if (!seen().waitFor(burst, false)) {
            state.SkipWithError("burst not acknowledged within 60 s");
            return;
        }
        Clock::time_point last = t0;
        {
            std::lock_guard<std::mutex> lock(seen().mutex);
            for (const auto &n : seen().newAt)
                last = std::max(last, n.second);
        }
        const double s = ms(last - t0) / 1000.0;
        state.SetIterationTime(s);
        orders += burst;
        seconds += s;
    }
    state.counters["orders_per_s"] = seconds > 0 ? orders / seconds : 0;
}

void BM_ApplyReport(benchmark::State &state)
{
    Desk &d = desk();
    if (!d.ready(int(state.range(0)), int(state.range(1)))) {
        state.SkipWithError("no venue or no book");
        return;
    }
    // working orders the venue rests (a buy at the lower bound), New in the book; the fills
    // below are written as the session would write the venue's
    std::vector<std::string> orders;
    seen().clear();
    for (int i = 0; i < 50; ++i)
        orders.push_back(d.place(d.downLimit, 1000000));
    if (std::count(orders.begin(), orders.end(), std::string()) || !seen().waitFor(orders.size(), false)) {
        state.SkipWithError("orders not acknowledged");
        return;
    }
    long long n = 0;
    for (auto _ : state) {
        fixlink::ExecReport fill;
        fill.execId = "BENCH-" + std::to_string(state.range(0)) + "-" + std::to_string(state.range(1)) + "-" + std::to_string(++n);
        fill.clOrdId = orders[size_t(n) % orders.size()];
        fill.execType = 'F';
        fill.ordStatus = '1';
        fill.symbol = kSymbol.toStdString();
        fill.lastQty = 100;
        fill.lastPx = d.downLimit;
        if (!host::FixRoute::applyReport(fill)) {
            state.SkipWithError("report not applied");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_RoundTrip)->ArgName("book")->Arg(0)->Arg(1)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Throughput)->ArgName("book")->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyReport)
    ->ArgNames({"book", "n"})
    ->Args({0, 1000})
    ->Args({0, 10000})
    ->Args({1, 1000})
    ->Args({1, 10000})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    desk().stop();
    return 0;
}
