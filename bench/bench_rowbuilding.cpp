// Row building for 1,000 and 10,000 instructions of 3 details each,
// reported per instruction. The baseline in the same run is the fetch alone
// (GetInstructionByNodeType, which every load pays): BM_RowBuilding reports it as the
// ratio "x_fetch", and BM_FetchOnly on its own.
//
//   build/bin/bench_rowbuilding --benchmark_counters_tabular=true
#include "hostapi.h"
#include "instructionbusinessdatainterface.h"
#include "presenterclass.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <memory>

namespace {

// Each generated instruction gets this many detail objects, and its content carries the same count
// as the string "rateingQty".
constexpr int kDetails = 3;
// Instruction i takes kTypes[i % 6], and the config gives every entry here a name and a mode, so
// every instruction's type has a config entry.
const char *const kTypes[] = {"ggzl", "ggfh", "xyzl", "dgfh", "instructionTypeHKZL", "zqzl"};
// Accounts and securities are generated once per exchange here: 20 × 3 = 60 accounts and 200 × 3 =
// 600 securities.
const char *const kExchanges[] = {"SH", "SZ", "HK"};

// A workstation of 60 accounts and 600 securities with `count` instructions of 3 details.
QJsonObject fixture(int count)
{
    QJsonArray accounts;
    // The tradingAccount form "T-<exchange>-<index>" is the one the details build below, so each
    // detail's account exists in this list.
    for (int a = 0; a < 20; ++a)
        for (const char *e : kExchanges)
            accounts.append(QJsonObject{{"fundAccount", QStringLiteral("F%1").arg(a)},
                                        {"fundAccountName", QStringLiteral("基金%1号").arg(a)},
                                        {"tradingAccount", QStringLiteral("T-%1-%2").arg(QLatin1String(e)).arg(a)},
                                        {"assetAccount", QStringLiteral("ZC%1").arg(a)},
                                        {"assetAccountName", QStringLiteral("资产%1").arg(a)}});
    QJsonArray securities;
    // Ids run from 600000 to 600199 on each exchange; every tenth one (s % 10 == 0) gets
    // specialType "fund" and securityType 3, the rest type 1.
    for (int s = 0; s < 200; ++s)
        for (const char *e : kExchanges)
            securities.append(QJsonObject{{"securityId", QStringLiteral("%1").arg(600000 + s)},
                                          {"exchange", e},
                                          {"name", QStringLiteral("证券%1").arg(s)},
                                          {"specialType", s % 10 == 0 ? "fund" : ""},
                                          {"securityType", s % 10 == 0 ? 3 : 1},
                                          {"pricePrecision", 2}});
    QJsonObject typeNames, modes;
    for (const char *t : kTypes) {
        typeNames.insert(QLatin1String(t), QStringLiteral("类型") + QLatin1String(t));
        modes.insert(QLatin1String(t), QStringLiteral("active"));
    }
    const QJsonObject config{{"InstructionType", typeNames},
                             {"InstructionMode", modes},
                             {"PriceType", QJsonObject{{"0", "限价"}, {"1", "市价"}}},
                             {"TransExchangeToMarketName", QJsonObject{{"SH", "上海A股"}, {"SZ", "深圳A股"}, {"HK", "港股通"}}}};

    QJsonArray instructions;
    for (int i = 0; i < count; ++i) {
        // Instructions cycle through the 20 account indices: instruction 25 uses account 5 and
        // asset account "ZC5".
        const int account = i % 20;
        QJsonArray details;
        for (int d = 0; d < kDetails; ++d) {
            // The exchange rotates with i + d: for i = 4 the three details take kExchanges[1], [2]
            // and [0].
            const char *e = kExchanges[(i + d) % 3];
            // Quantities run from 1000 to 9000: i = 4, d = 0 gives 1000 × (1 + 4) = 5000, so qtyA
            // = 1666 by integer division and qtyC = 2500.
            const qint64 qty = 1000 * (1 + (i + d) % 9);
            // The security id is 600000 + (i * 7 + d) % 200, so it is always one of the generated
            // ids: i = 4, d = 1 gives "600029". Side alternates with the parity of i + d.
            details.append(QJsonObject{{"tradingAccount", QStringLiteral("T-%1-%2").arg(QLatin1String(e)).arg(account)},
                                       {"exchange", e},
                                       {"securityId", QStringLiteral("%1").arg(600000 + (i * 7 + d) % 200)},
                                       {"side", (i + d) % 2 ? "1" : "2"},
                                       {"entrustProp", "0"},
                                       {"orderType", "2"},
                                       {"priceType", "0"},
                                       {"orderQty", qty},
                                       {"qtyA", qty / 3},
                                       {"qtyC", qty / 2},
                                       {"qtyD", 0},
                                       {"amountA", qty / 3 * 10.5},
                                       {"avgPrice", 10.5},
                                       {"price", 10.5},
                                       {"limitPrice", 10.6},
                                       {"contraSeat", "077011"},
                                       {"noPartyIDs", QJsonArray{QJsonObject{{"PartyRole", 17}, {"PartyID", "PB01"}}}}});
        }
        const QJsonObject content{{"clinstructiontype", kTypes[i % 6]},
                                  {"委托属性", "0"},
                                  {"MarginInstructionSideType", ""},
                                  {"rateingQty", QString::number(kDetails)},
                                  {"strategyName", "TWAP_PLUS"}};
        // The id is zero-padded to 8 digits (i = 42 gives "ZL00000042"). Every instruction has
        // nodeType 3, and only every fourth one (i % 4 == 0) has a non-empty remark.
        instructions.append(QJsonObject{{"instructionId", QStringLiteral("ZL%1").arg(i, 8, 10, QLatin1Char('0'))},
                                        {"statusText", "待执行"},
                                        {"statusCode", "5"},
                                        {"nodeType", 3},
                                        {"content", content},
                                        {"remark", i % 4 ? "" : "备注"},
                                        {"details", details},
                                        {"assetAccount", QStringLiteral("ZC%1").arg(account)},
                                        {"ownerChain", "zhangwei/ wangqiang chenjing"},
                                        {"currentUser", "zhangwei"},
                                        {"issueUser", "zhangwei"},
                                        {"executeUser", "sunli"}});
    }
    return QJsonObject{{"accounts", accounts},
                       {"securities", securities},
                       {"config", config},
                       {"instructions", instructions},
                       {"workstation", QJsonObject{{"showType", 0}, {"hkRates", QJsonObject{{"buy", 0.92}, {"sell", 0.88}}}}}};
}

// Loads the fixture into the host only when `count` differs from the last load. Repeated runs of
// one Arg, and the second benchmark with the same Arg, reuse the loaded data. Switching between
// 1000 and 10000 reloads.
void load(benchmark::State &state, int count)
{
    static int loaded = -1;
    if (loaded == count)
        return;
    QString error;
    // If loading fails, the benchmark is skipped with the host's error text.
    if (!host::loadFixture(fixture(count), &error))
        state.SkipWithError(qPrintable(error));
    loaded = count;
}

// Items processed are iterations × count. The counter multiplies count by iterations, divides by
// elapsed time and inverts the result, which gives seconds per instruction. For example, 10 ms per
// iteration at 1000 instructions reports 10 µs.
void perInstruction(benchmark::State &state, int count)
{
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["per_instruction"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The whole load of a node: fetch, rows, detail rows, content maps and the emit.
void BM_RowBuilding(benchmark::State &state)
{
    const int count = int(state.range(0));
    load(state, count);
    // the presenter lives in the host's presenter thread; it is released there
    std::unique_ptr<PresenterClass, void (*)(PresenterClass *)> owner(
        new PresenterClass(QStringLiteral("bench"), nullptr), [](PresenterClass *p) { p->deleteLater(); });
    PresenterClass &presenter = *owner;
    // The mode is set before any load, so every receivedmsg below builds the same kind of rows.
    presenter.setMode(InstOrder);
    // Holds the size of the row list from the most recent emit. It is checked against count after
    // the loop.
    int rows = 0;
    // A direct connection runs the lambda inside the emit, so rows is set before receivedmsg
    // returns. A queued one would need the event loop, and main never runs it.
    QObject::connect(&presenter, &PresenterClass::signalGetInstructionByNodeTypet, &presenter,
                     [&rows](const QList<QMap<int, QVariantMap>> &dataList, const QMap<QString, QList<QMap<int, QVariantMap>>> &,
                             const QMap<QString, QVariantMap> &) { rows = dataList.size(); },
                     Qt::DirectConnection);
    // the baseline of the same run: the fetch alone, timed before the loads
    benchmark::DoNotOptimize(InstructionBusinessDataInterface::GetInstructionByNodeType(KrInstructionNode_Issue, 0).size());
    // The warm-up fetch above stays out of the timing. The average is taken over 20 more: 20
    // fetches in 40 ms give fetchNs = 2,000,000.
    QElapsedTimer timer;
    timer.start();
    const int fetches = 20;
    for (int i = 0; i < fetches; ++i)
        benchmark::DoNotOptimize(InstructionBusinessDataInterface::GetInstructionByNodeType(KrInstructionNode_Issue, 0).size());
    const double fetchNs = double(timer.nsecsElapsed()) / fetches;

    // The timer covers the whole benchmark loop, so loadNs is the mean wall time of one
    // receivedmsg.
    timer.restart();
    for (auto _ : state) {
        // Each iteration is a full load of the issue node, ending in the signal that sets rows.
        presenter.receivedmsg(KrInstructionNode_Issue, QStringLiteral("0"), 0);
        benchmark::DoNotOptimize(rows);
    }
    // qMax keeps the division defined if the loop ran no iterations.
    const double loadNs = double(timer.nsecsElapsed()) / double(qMax<qint64>(1, state.iterations()));
    // A load that emitted fewer or more rows than instructions measured something else, so the
    // result is discarded.
    if (rows != count)
        state.SkipWithError("not every instruction became a row");
    perInstruction(state, count);
    // With loadNs at 6 ms and fetchNs at 2 ms, x_fetch is 3.0. qMax keeps a zero fetch time from
    // dividing by zero.
    state.counters["x_fetch"] = loadNs / qMax(1.0, fetchNs); // a load over the fetch it starts with
}
// Runs once with 1000 and once with 10000 instructions, reported in milliseconds.
BENCHMARK(BM_RowBuilding)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Baseline: the fetch of the same instructions, without rows.
void BM_FetchOnly(benchmark::State &state)
{
    const int count = int(state.range(0));
    load(state, count);
    for (auto _ : state) {
        // The list is held in a local so the full result of each fetch is built and kept until the
        // end of the iteration.
        const QList<tagInstructionInfo> infos = InstructionBusinessDataInterface::GetInstructionByNodeType(KrInstructionNode_Issue, 0);
        benchmark::DoNotOptimize(infos.size());
    }
    perInstruction(state, count);
}
BENCHMARK(BM_FetchOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The QCoreApplication exists before any benchmark creates the presenter and other QObjects.
    QCoreApplication app(argc, argv);
    // as in the workstation: tracing is off, so the per-instruction debug lines cost nothing
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nim.presenter.info=false"));
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv, so anything left over is an error and exits
    // with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
