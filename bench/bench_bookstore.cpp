// What one change of the instruction book costs a process that listens to it, in a book
// of 1,000 and 10,000 instructions of 3 details each: reading the change log, reading
// the changed row, decoding it and putting it into the in-memory book. The baseline in
// the same run is the full reload that a process without the change log would need for
// every change (BM_FullReload); BM_ListenerOneChange reports its ratio as "x_reload".
// The writer commits in between, outside the timing. BM_Write: one write through the
// process's book at 1,000 and 50,000 instructions.
//
//   build/bin/bench_bookstore                          SQLite (a temporary file)
//   IM_BENCH_POSTGRES=1 build/bin/bench_bookstore      also PostgreSQL, on a throwaway server
#include "bookstore.h"
#include "hoststore.h"
#include "instructionbook.h"
#include "postgresserver.h"
#include "testsupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>

namespace {

struct Book {
    QString location;
    int size = 0;
    std::unique_ptr<host::BookStore> writer;
    std::unique_ptr<host::BookStore> listener;
    int next = 0;

    bool ready(const QString &wanted, int count)
    {
        if (location == wanted && size == count)
            return true;
        listener.reset();
        writer.reset();
        QList<tagInstructionInfo> records;
        for (int i = 0; i < count; ++i)
            records.append(testsupport::bookInstruction(i));
        host::Store store;
        store.instructions = records;
        store.reindex();
        host::replace(store);
        writer = std::make_unique<host::BookStore>();
        listener = std::make_unique<host::BookStore>();
        QString error;
        bool seeded = false;
        if (!writer->open(wanted, &error) || !writer->seed(records, true, &seeded, &error) || !listener->open(wanted, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        listener->loadAll();
        location = wanted;
        size = count;
        return true;
    }

    // another desk fills part of one instruction
    void commitOneChange()
    {
        const QString id = testsupport::bookInstruction(next++ % size).instructionId;
        writer->apply({id}, [&](QMap<QString, tagInstructionInfo> &records) {
            records[id].details[0].qtyA += 100;
            records[id].details[0].qtyC += 100;
            return KrNormalRsp{0, QString()};
        });
    }
};

Book &book()
{
    static Book b;
    return b;
}

QString sqliteLocation()
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("bench.sqlite"));
}

QString postgresLocation()
{
    static testsupport::PostgresServer server;
    static QString url;
    if (url.isEmpty()) {
        QString error;
        if (!server.start(&error))
            qFatal("%s", qPrintable(error));
        url = server.url();
    }
    return url;
}

// the listener's side of one change: what each desk pays, however many pages it shows
void applyChanges(host::BookStore &listener)
{
    QList<tagInstructionInfo> changed;
    auto connection = QObject::connect(&listener, &host::BookStore::changed,
                                       [&](const QList<tagInstructionInfo> &records) { changed = records; });
    listener.pull();
    QObject::disconnect(connection);
    host::modify([&](host::Store &s) {
        for (const tagInstructionInfo &r : changed)
            s.instructions[s.instructionById.value(r.instructionId)] = r;
    });
    benchmark::DoNotOptimize(changed);
}

double fullReloadSeconds(host::BookStore &listener)
{
    QElapsedTimer timer;
    timer.start();
    const QList<tagInstructionInfo> all = listener.loadAll();
    host::modify([&](host::Store &s) {
        s.instructions = all;
        s.reindex();
    });
    return timer.nsecsElapsed() / 1e9;
}

void run(benchmark::State &state, const QString &location, bool reload)
{
    if (!book().ready(location, int(state.range(0)))) {
        state.SkipWithError("cannot open the book");
        return;
    }
    if (reload) {
        for (auto _ : state) {
            state.PauseTiming();
            book().commitOneChange();
            state.ResumeTiming();
            fullReloadSeconds(*book().listener);
        }
        return;
    }
    double reloadSeconds = 0;
    for (int i = 0; i < 3; ++i)
        reloadSeconds += fullReloadSeconds(*book().listener) / 3;
    QElapsedTimer timer;
    qint64 spent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        book().commitOneChange();
        state.ResumeTiming();
        timer.start();
        applyChanges(*book().listener);
        spent += timer.nsecsElapsed();
    }
    const double perChange = spent / 1e9 / double(state.iterations());
    state.counters["x_reload"] = reloadSeconds / perChange;
    state.counters["us_per_change"] = perChange * 1e6;
}

void BM_ListenerOneChange_SQLite(benchmark::State &state) { run(state, sqliteLocation(), false); }
void BM_FullReload_SQLite(benchmark::State &state) { run(state, sqliteLocation(), true); }
void BM_ListenerOneChange_PostgreSQL(benchmark::State &state) { run(state, postgresLocation(), false); }
void BM_FullReload_PostgreSQL(benchmark::State &state) { run(state, postgresLocation(), true); }

// One write through the process's book (the operation's transaction and the in-memory book
// taking its result), in books of 1,000 and 50,000 instructions: the same cost at any size.
void BM_Write_SQLite(benchmark::State &state)
{
    const int count = int(state.range(0));
    book().listener.reset();
    book().writer.reset();
    book().location.clear();
    host::Store store;
    for (int i = 0; i < count; ++i)
        store.instructions.append(testsupport::bookInstruction(i));
    store.reindex();
    host::replace(store);
    static QTemporaryDir dir;
    QString error;
    if (!host::openBook(dir.filePath(QStringLiteral("write%1.sqlite").arg(count)), true, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    int next = 0;
    auto write = [&] {
        const QString id = testsupport::bookInstruction(next++ % count).instructionId;
        return host::changeBook({id}, [&](QMap<QString, tagInstructionInfo> &records, const host::Store &) {
            records[id].details[0].qtyA += 100;
            return KrNormalRsp{0, QString()};
        });
    };
    // the seed's log is checkpointed into the file by the first writes
    for (int i = 0; i < 20; ++i)
        write();
    for (auto _ : state) {
        const KrNormalRsp rsp = write();
        if (rsp.code != 0)
            state.SkipWithError(qPrintable(rsp.text));
    }
    host::closeBook();
}

} // namespace

BENCHMARK(BM_Write_SQLite)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ListenerOneChange_SQLite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullReload_SQLite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("IM_BENCH_POSTGRES")) {
        benchmark::RegisterBenchmark("BM_ListenerOneChange_PostgreSQL", BM_ListenerOneChange_PostgreSQL)
            ->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_FullReload_PostgreSQL", BM_FullReload_PostgreSQL)
            ->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    book().listener.reset();
    book().writer.reset();
    return 0;
}
