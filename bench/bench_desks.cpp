// How fast a change reaches other desks, and what following the book costs them: N desk
// processes (headless: the book's connection and an in-memory copy of its instructions) on one
// book, one writer changing one instruction at a time at a steady rate. For every change and
// desk, the time from the writer's commit starting to the desk holding the changed record
// (both read from the same monotonic clock); the CPU time each desk spent while the changes
// came in, per change; on PostgreSQL also the server's (the postmaster and its children).
//
//   build-bench/bin/bench_desks                       SQLite (a temporary file), 1, 3, 10 and 50 desks
//   IM_BENCH_POSTGRES=1 build-bench/bin/bench_desks   also PostgreSQL, on a throwaway server
//   IM_BENCH_DESKS=1,10  IM_BENCH_CHANGES=100  IM_BENCH_RATE=20 (changes a second)  IM_BENCH_BOOK=1000
//
// Not a Google Benchmark: the figures come from many processes. scripts/bench.sh runs it after
// the reload benchmark.
#include "bookstore.h"
#include "hoststore.h"
#include "postgresserver.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

qint64 monotonicNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

qint64 processCpuNs()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (qint64(u.ru_utime.tv_sec) + u.ru_stime.tv_sec) * 1000000000
           + (qint64(u.ru_utime.tv_usec) + u.ru_stime.tv_usec) * 1000;
}

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

// ---- a desk: follows the book until its standard input closes or says "q" ---------------------
//   out: "R" once listening; "A <change> <ns>" per change held; "C <cpu ns since R>" at the end
int runDesk(const QString &location)
{
    int argc = 1;
    char name[] = "desk";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    host::BookStore store;
    QString error;
    if (!store.open(location, &error)) {
        fprintf(stderr, "desk: %s\n", qPrintable(error));
        return 1;
    }
    QHash<QString, tagInstructionInfo> book;
    for (const tagInstructionInfo &r : store.loadAll())
        book.insert(r.instructionId, r);
    QObject::connect(&store, &host::BookStore::changed, [&](const QList<tagInstructionInfo> &records) {
        for (const tagInstructionInfo &r : records) {
            book.insert(r.instructionId, r);
            if (r.remark.startsWith(QLatin1Char('c')))
                printf("A %s %lld\n", qPrintable(r.remark.mid(1)), monotonicNs());
        }
        fflush(stdout);
    });
    store.listen();
    const qint64 cpuAtReady = processCpuNs();
    printf("R\n");
    fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char c = 0;
        if (::read(STDIN_FILENO, &c, 1) <= 0 || c == 'q') {
            printf("C %lld\n", processCpuNs() - cpuAtReady);
            fflush(stdout);
            app.quit();
        }
    });
    return app.exec();
}

// ---- the server's CPU time: the postmaster listening on `port` and its children ----------------

qint64 ticksOf(const QByteArray &stat)
{
    // fields after the command's closing parenthesis: state is field 3, utime 14, stime 15
    const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return f.size() > 12 ? f.at(11).toLongLong() + f.at(12).toLongLong() : 0;
}

qint64 serverCpuNs(const QString &url)
{
    const QString port = url.section(QLatin1Char(':'), -1).section(QLatin1Char('/'), 0, 0);
    qint64 postmaster = -1;
    QHash<qint64, QByteArray> stats;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        if (!s.contains("(postgres)"))
            continue;
        stats.insert(pid, s);
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmd.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> args = cmd.readAll().split('\0');
            for (int i = 0; i + 1 < args.size(); ++i)
                if (args.at(i) == "-p" && args.at(i + 1) == port.toLatin1())
                    postmaster = pid;
        }
    }
    qint64 ticks = 0;
    for (auto it = stats.cbegin(); it != stats.cend(); ++it) {
        const QByteArray &s = it.value();
        const qint64 parent = s.mid(s.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
        if (it.key() == postmaster || parent == postmaster)
            ticks += ticksOf(s);
    }
    return ticks * (1000000000 / sysconf(_SC_CLK_TCK));
}

// ---- one run: N desks, the writer, the figures -----------------------------------------------

struct Desk {
    std::unique_ptr<QProcess> process;
    QByteArray pending;
    bool ready = false;
    qint64 cpuNs = -1;
    QHash<int, qint64> applied; // change -> ns
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

bool runOnce(const char *kind, const QString &location, int desks, int bookSize, int changes, int rate, bool postgres)
{
    host::BookStore writer;
    QString error;
    bool seeded = false;
    QList<tagInstructionInfo> records;
    for (int i = 0; i < bookSize; ++i)
        records.append(testsupport::bookInstruction(i));
    if (!writer.open(location, &error) || !writer.seed(records, true, &seeded, &error)) {
        fprintf(stderr, "writer: %s\n", qPrintable(error));
        return false;
    }
    writer.loadAll();

    std::vector<Desk> all(desks);
    for (Desk &d : all) {
        d.process = std::make_unique<QProcess>();
        d.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Desk *desk = &d;
        QObject::connect(d.process.get(), &QProcess::readyReadStandardOutput, [desk] {
            desk->pending += desk->process->readAllStandardOutput();
            int nl;
            while ((nl = desk->pending.indexOf('\n')) >= 0) {
                const QList<QByteArray> f = desk->pending.left(nl).split(' ');
                desk->pending.remove(0, nl + 1);
                if (f.at(0) == "R")
                    desk->ready = true;
                else if (f.at(0) == "A" && f.size() == 3)
                    desk->applied.insert(f.at(1).toInt(), f.at(2).toLongLong());
                else if (f.at(0) == "C" && f.size() == 2)
                    desk->cpuNs = f.at(1).toLongLong();
            }
        });
        d.process->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--desk"), location});
    }
    // sleeps in the event loop until `done` or `ms` have passed, looking at `done` at least every
    // `wakeMs` (processEvents with a time limit never sleeps: it would spin a core away from the desks)
    auto waitFor = [](const std::function<bool()> &done, int ms, int wakeMs = 50) {
        QElapsedTimer t;
        t.start();
        QTimer wake;
        wake.setTimerType(Qt::PreciseTimer);
        wake.start(std::max(1, std::min(wakeMs, ms)));
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return done();
    };
    if (!waitFor([&] { return std::all_of(all.begin(), all.end(), [](const Desk &d) { return d.ready; }); }, 120000)) {
        fprintf(stderr, "%s, %d desks: not every desk started\n", kind, desks);
        return false;
    }

    const qint64 serverBefore = postgres ? serverCpuNs(location) : 0;
    const qint64 writerBefore = processCpuNs();
    QHash<int, qint64> committed;
    const int interval = 1000 / rate;
    QElapsedTimer clock;
    clock.start();
    for (int c = 0; c < changes; ++c) {
        // a steady rate: the next change at its time, the desks' reports read meanwhile
        const qint64 due = qint64(c) * interval;
        waitFor([&] { return clock.elapsed() >= due; }, interval + 1000, int(std::max<qint64>(1, due - clock.elapsed())));
        const QString id = records.at((c * 37) % bookSize).instructionId;
        // the clock starts as the transaction commits: a listener may hold the change before
        // the writer's call returns
        writer.setBeforeCommit([&] {
            committed.insert(c, monotonicNs());
            return true;
        });
        const KrNormalRsp rsp = writer.apply({id}, [&](QMap<QString, tagInstructionInfo> &r) {
            r[id].remark = QStringLiteral("c%1").arg(c);
            r[id].details[0].qtyA += 100;
            return KrNormalRsp{0, QString()};
        });
        if (rsp.code != 0)
            fprintf(stderr, "write %d: %s\n", c, qPrintable(rsp.text));
    }
    const qint64 writerCpu = processCpuNs() - writerBefore;
    writer.setBeforeCommit({});
    waitFor([&] { return std::all_of(all.begin(), all.end(), [&](const Desk &d) { return d.applied.size() >= changes; }); },
            30000);
    const qint64 serverCpu = postgres ? serverCpuNs(location) - serverBefore : 0;
    for (Desk &d : all)
        d.process->write("q");
    waitFor([&] { return std::all_of(all.begin(), all.end(), [](const Desk &d) { return d.cpuNs >= 0; }); }, 30000);
    for (Desk &d : all) {
        d.process->closeWriteChannel();
        if (!d.process->waitForFinished(5000))
            d.process->kill();
    }

    std::vector<double> pooled, p50s, p99s, cpu;
    int missing = 0;
    for (const Desk &d : all) {
        std::vector<double> lat;
        for (auto it = committed.cbegin(); it != committed.cend(); ++it) {
            const auto a = d.applied.constFind(it.key());
            if (a == d.applied.constEnd()) {
                ++missing;
                continue;
            }
            lat.push_back(double(a.value() - it.value()) / 1e6);
        }
        pooled.insert(pooled.end(), lat.begin(), lat.end());
        p50s.push_back(percentile(lat, 0.5));
        p99s.push_back(percentile(lat, 0.99));
        cpu.push_back(double(d.cpuNs) / 1e6 / changes);
    }
    printf("%-10s %5d %7d %6d/s %9.1f %9.1f %12.1f %14.3f %14.3f %12.3f %8d\n", kind, desks, changes, rate,
           percentile(pooled, 0.5), percentile(pooled, 0.99), *std::max_element(p99s.begin(), p99s.end()),
           percentile(cpu, 0.5), double(writerCpu) / 1e6 / changes, postgres ? double(serverCpu) / 1e6 / changes : 0.0,
           missing);
    fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--desk") == 0)
        return runDesk(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    QList<int> deskCounts;
    for (const QString &n : qEnvironmentVariable("IM_BENCH_DESKS", QStringLiteral("1,3,10,50")).split(QLatin1Char(',')))
        if (n.toInt() > 0)
            deskCounts.append(n.toInt());
    const int changes = envInt("IM_BENCH_CHANGES", 100);
    const int rate = envInt("IM_BENCH_RATE", 20);
    const int bookSize = envInt("IM_BENCH_BOOK", 1000);
    printf("%-10s %5s %7s %8s %9s %9s %12s %14s %14s %12s %8s\n", "book", "desks", "changes", "rate", "p50_ms",
           "p99_ms", "worst_p99_ms", "desk_cpu_ms/ch", "writer_cpu/ch", "server_cpu/ch", "missing");
    QTemporaryDir dir;
    for (int desks : deskCounts)
        runOnce("sqlite", dir.filePath(QStringLiteral("desks%1.sqlite").arg(desks)), desks, bookSize, changes, rate, false);
    if (qEnvironmentVariable("IM_BENCH_POSTGRES") == QLatin1String("1")) {
        testsupport::PostgresServer server;
        QString error;
        if (!server.start(&error)) {
            fprintf(stderr, "postgresql: %s\n", qPrintable(error));
            return 1;
        }
        for (int desks : deskCounts)
            runOnce("postgresql", server.url(), desks, bookSize, changes, rate, true);
    }
    return 0;
}
