// The list panel's merges of a load, its filters and a status push over 10,000 rows,
// each compared in the same run with the same work on a plain QStandardItemModel
// that finds rows by a linear key search. The counter "baseline/ours" is how many
// times faster the panel is.
#include "algotradelogicnew.h"
#include "hostapi.h"
#include "instructionmanagerpanel.h"
#include "krsearchbox.h"
#include "velatableview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRadioButton>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

namespace {

using Row = QMap<int, QVariantMap>;
using Rows = QList<Row>;
constexpr int kRows = 10000;

// Builds one row as a map from column to a role map whose keys are role numbers in string form
// ("0" display, "256" Qt::UserRole). Column 1 and column 34 hold the key, zero-padded so that i =
// 42 gives "K000042". Column 4 cycles through 500 codes, so "600007" matches the 20 rows with i %
// 500 == 7. Column 35 holds the instruction id, e.g. "I9999" for the last row.
Row makeRow(int i, const QString &status = QStringLiteral("待执行"))
{
    Row r;
    const QString key = QStringLiteral("K%1").arg(i, 6, 10, QLatin1Char('0'));
    // Columns 0 to 27 get filler first; the lines below overwrite some of them and add columns 34
    // and 35.
    for (int c = 0; c < 28; ++c)
        r[c] = {{"0", QStringLiteral("c%1-%2").arg(c).arg(i)}, {"256", i}};
    r[1] = {{"0", key}, {"256", key}, {"258", QString::number(1 + i % 9)}};
    r[2] = {{"0", QStringLiteral("F88000%1").arg(i % 3)}};
    r[4] = {{"0", QStringLiteral("%1").arg(600000 + i % 500)}};
    r[11] = {{"0", status}, {"256", status}};
    r[20] = {{"0", QStringLiteral("owner%1").arg(i % 50)}, {"258", "ggzl"}};
    r[23] = {{"256", i % 4}};
    r[34] = {{"0", key}};
    r[35] = {{"256", QStringLiteral("I%1").arg(i)}};
    return r;
}

Rows fullLoad()
{
    Rows rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        rows.append(makeRow(i));
    return rows;
}

// the previous load with 1 % of its rows changed, 1 % new and 1 % gone
Rows nextLoad()
{
    Rows rows;
    rows.reserve(kRows);
    // Each index i falls into exactly one case: 100 rows are dropped (i % 100 == 1), 100 change
    // status (i % 100 == 0), and 100 new keys are appended below, so the load again has 10,000
    // rows.
    for (int i = 0; i < kRows; ++i) {
        if (i % 100 == 1)
            continue; // gone
        rows.append(makeRow(i, i % 100 == 0 ? QStringLiteral("执行") : QStringLiteral("待执行")));
    }
    for (int i = 0; i < kRows / 100; ++i)
        rows.append(makeRow(kRows + i)); // new
    return rows;
}

// ---- the baseline: the same merge on a QStandardItemModel with a linear key search ----

int linearFind(QStandardItemModel &model, const QString &key)
{
    // Scans column 34 from the top, so each lookup costs up to rowCount() item reads. A merge of
    // 10,000 rows is therefore quadratic, which is the cost this baseline is meant to show.
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.item(r, 34)->text() == key)
            return r;
    return -1;
}

QList<QStandardItem *> items(const Row &row)
{
    QList<QStandardItem *> list;
    // Always makes 36 items; a column the row lacks gets an empty item. Role keys are turned from
    // strings back into ints.
    for (int c = 0; c < 36; ++c) {
        auto *item = new QStandardItem;
        const QVariantMap roles = row.value(c);
        for (auto it = roles.begin(); it != roles.end(); ++it)
            item->setData(it.value(), it.key().toInt());
        list.append(item);
    }
    return list;
}

void baselineMerge(QStandardItemModel &model, const Rows &load, bool removeGone)
{
    if (removeGone) {
        QSet<QString> keys;
        for (const Row &r : load)
            keys.insert(r.value(34).value("0").toString());
        // Walks from the bottom so that removing a row never shifts a row not yet visited.
        for (int r = model.rowCount() - 1; r >= 0; --r)
            if (!keys.contains(model.item(r, 34)->text()))
                model.removeRow(r);
    }
    for (const Row &row : load) {
        const int at = linearFind(model, row.value(34).value("0").toString());
        if (at < 0) {
            // New rows go in at the top; their position does not matter because the sort at the
            // end reorders everything.
            model.insertRow(0, items(row));
            continue;
        }
        // Every existing row gets fresh items, even when nothing in it changed, just as the panel
        // receives every row.
        const QList<QStandardItem *> fresh = items(row);
        for (int c = 0; c < fresh.size(); ++c)
            model.setItem(at, c, fresh.at(c));
    }
    model.sort(20, Qt::DescendingOrder);
}

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

std::unique_ptr<InstructionManagerPanel> makePanel(int mode)
{
    auto panel = std::make_unique<InstructionManagerPanel>(nullptr);
    panel->setInsManType(mode);
    return panel;
}

void load(InstructionManagerPanel *panel, const Rows &rows)
{
    panel->slotGetInstructionByNodeTypet(rows, {}, {});
}

// merge of a load into an empty table (changed = false) or into one holding the previous load
void BM_Merge(benchmark::State &state)
{
    // range(0) is the panel mode and range(1) says whether the previous load is already in the
    // table.
    const int mode = int(state.range(0));
    const bool changed = state.range(1) != 0;
    const Rows first = fullLoad();
    const Rows second = nextLoad();
    double ours = 0;
    int iterations = 0;
    for (auto _ : state) {
        // Building the panel, loading the first set of rows and destroying the panel are all kept
        // out of the framework's timing. The ratio uses only `seconds` around the load itself.
        state.PauseTiming();
        auto panel = makePanel(mode);
        if (changed)
            load(panel.get(), first);
        state.ResumeTiming();
        const double s = seconds([&] { load(panel.get(), changed ? second : first); });
        ours += s;
        ++iterations;
        state.PauseTiming();
        panel.reset();
        state.ResumeTiming();
    }
    // the baseline does not depend on the mode: measured once per kind of load
    static double baseline[2] = {-1, -1};
    // The static array is indexed by `changed` (0 or 1) and starts at -1 for "not yet measured".
    // Because it outlives each run, all five modes share a single baseline run per kind of load.
    if (baseline[changed] < 0) {
        QStandardItemModel model;
        if (changed)
            baselineMerge(model, first, false);
        // the views measured drop what a load no longer has
        baseline[changed] = seconds([&] { baselineMerge(model, changed ? second : first, true); });
    }
    // Example: a baseline of 2.0 s and a mean of 0.02 s per panel load give 100.
    state.counters["baseline/ours"] = baseline[changed] / (ours / iterations);
}

void BM_Filters(benchmark::State &state)
{
    auto panel = makePanel(0);
    load(panel.get(), fullLoad());
    auto *code = panel->findChild<KrSearchBox *>("codeNumber");
    double ours = 0;
    int iterations = 0;
    for (auto _ : state) {
        // Clearing the text after each chosen code returns the panel to the full list, so every
        // iteration starts from the same state.
        ours += seconds([&] {
            code->chooseCode(QStringLiteral("600007"));
            code->setText(QString()); // back to the full list
        });
        ++iterations;
    }
    const Rows all = fullLoad();
    QStandardItemModel model;
    const double base = seconds([&] {
        // The baseline rebuilds the model for each filter value and sorts it each time: first the
        // 20 matching rows, then all 10,000.
        for (const QString &c : {QStringLiteral("600007"), QString()}) {
            model.clear();
            for (const Row &r : all)
                if (c.isEmpty() || r.value(4).value("0").toString() == c)
                    model.appendRow(items(r));
            model.sort(20, Qt::DescendingOrder);
        }
    });
    state.counters["baseline/ours"] = base / (ours / iterations);
}

void BM_StatusPush(benchmark::State &state)
{
    auto panel = makePanel(3);
    load(panel.get(), fullLoad());
    const QString last = QStringLiteral("I%1").arg(kRows - 1);
    double ours = 0;
    int iterations = 0;
    for (auto _ : state) {
        // Times the emit for the id of the last row. The panel's handling counts only as far as it
        // runs inside the emit call.
        ours += seconds([&] { emit AlgoTradeLogicNew::GetInstance()->signalStatusUpdated(last, QStringLiteral("0")); });
        ++iterations;
    }
    QStandardItemModel model;
    for (const Row &r : fullLoad())
        model.appendRow(items(r));
    const double base = seconds([&] {
        // The target is the last row, so the scan reads all 10,000 rows before its single write.
        // This runs once, not averaged.
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.item(r, 35)->data(Qt::UserRole).toString() == last) {
                model.item(r, 24)->setData(QStringLiteral("TWAP运行中"), Qt::UserRole);
                break;
            }
    });
    state.counters["baseline/ours"] = base / (ours / iterations);
}

} // namespace

// Five modes times two load kinds give ten runs of three iterations each.
BENCHMARK(BM_Merge)
    ->ArgNames({"mode", "previous"})
    ->ArgsProduct({{0, 1, 2, 3, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Filters)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StatusPush)->Unit(benchmark::kMicrosecond)->Iterations(50);

int main(int argc, char **argv)
{
    // Both variables must be set before QApplication is constructed; the offscreen platform lets
    // widgets exist without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false");
    QApplication app(argc, argv);
    QJsonObject modes{{"ggzl", "active"}};
    QString error;
    // The fixture marks "ggzl" active, the same type the rows carry in column 20, role 258. A
    // failed load stops the run before any benchmark starts.
    if (!host::loadFixture(QJsonObject{{"config", QJsonObject{{"InstructionMode", modes}}}}, &error))
        qFatal("%s", qPrintable(error));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
