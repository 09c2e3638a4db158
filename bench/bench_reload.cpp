// What a user of the page waits for, measured end to end in one process:
//
//  BM_Reload      a bus event -> the presenter thread loads and builds -> the page's table holds
//                 the new rows -> the table is painted, for an unchanged book, 1 % of the
//                 instructions changed, 1 % new, 1 % gone, and a query into an empty table (first
//                 query of a page: nothing kept yet). Counters:
//                   floor_ms     host fetch + reading every field of the same book
//                   x_floor      the reload over that floor
//                   base_ms      the same reload on a careful QStandardItemModel page (a QHash from key
//                                to row, rows rebuilt on every load); base/ours the ratio
//                   gui_max_ms   longest stretch the GUI thread spent without returning to its event
//                                loop (painting included); gui_x_floor over the floor
//                   gui_cpu_ms   the GUI thread's own CPU time in its longest stretch by that time: the
//                                stall with what other processes on the cores add taken out
//                   build_ms     query only: from the query to the presenter emitting the rows (the
//                                row building inside the page, its own thread's fetch included)
//                   copy_ms      query only: copying the same finished maps; build/copy the ratio
//  BM_RowBuilding fresh row building of a book against the floor of copying the same finished
//                 maps (x_copy)
//  BM_Memory      heap per instruction at rest (page with its rows), its peak during a 1 %-changed
//                 reload, the size of one load's own maps, and the growth over 100 reloads
//
//   scripts/bench.sh            (builds Release in build-bench/ and runs this)
#include "hostapi.h"
#include "hostconstants.h"
#include "hoststore.h"
#include "instructionbusinessdatainterface.h"
#include "instructionmanagerpanel.h"
#include "instructionmanagerwidgetnew.h"
#include "krpresenterclass.h"
#include "presenterclass.h"
#include "velatableview.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStandardItemModel>
#include <QTableView>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <time.h>
#include <memory>
#include <thread>
#include <vector>

// ---- heap accounting: every allocation of every thread, current and peak bytes ----------------
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void *__libc_malloc(size_t);
void __libc_free(void *);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
}
namespace {
std::atomic<long long> g_heap{0};
std::atomic<long long> g_peak{0};
inline void account(long long delta)
{
    const long long now = g_heap.fetch_add(delta, std::memory_order_relaxed) + delta;
    long long peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
}
inline void *counted(void *p)
{
    if (p)
        account((long long)malloc_usable_size(p));
    return p;
}
} // namespace
extern "C" {
void *malloc(size_t n) { return counted(__libc_malloc(n)); }
void free(void *p)
{
    if (p)
        account(-(long long)malloc_usable_size(p));
    __libc_free(p);
}
void *calloc(size_t n, size_t s) { return counted(__libc_calloc(n, s)); }
void *realloc(void *p, size_t n)
{
    if (p)
        account(-(long long)malloc_usable_size(p));
    return counted(__libc_realloc(p, n));
}
void *memalign(size_t a, size_t n) { return counted(__libc_memalign(a, n)); }
void *aligned_alloc(size_t a, size_t n) { return counted(__libc_memalign(a, n)); }
int posix_memalign(void **out, size_t a, size_t n)
{
    *out = counted(__libc_memalign(a, n));
    return *out ? 0 : 12;
}
}
#define IM_HEAP_COUNTED 1
#else
namespace {
std::atomic<long long> g_heap{0};
std::atomic<long long> g_peak{0};
} // namespace
#define IM_HEAP_COUNTED 0
#endif

namespace {

using Row = QMap<int, QVariantMap>;
using Rows = QList<Row>;
using DetailMap = QMap<QString, QList<Row>>;
using ContentMap = QMap<QString, QVariantMap>;

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---- the GUI thread: the longest stretch without returning to the event loop, paint times ------

class App : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        // the presenter's thread delivers its events through here too
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (m_depth++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            if (event->type() == QEvent::Paint && receiver == watched)
                paintedAt = clock.nsecsElapsed();
            return r;
        }
        const qint64 start = clock.nsecsElapsed();
        const qint64 cpuStart = threadCpuNs();
        const int type = event->type();
        const char *name = receiver->metaObject()->className();
        const bool r = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 end = clock.nsecsElapsed();
        if (end - start > longest) {
            longest = end - start;
            longestWallWhat = QStringLiteral("%1 event %2 at %3").arg(QLatin1String(name)).arg(type).arg(double(start) / 1e6, 0, 'f', 1);
        }
        const qint64 cpu = threadCpuNs() - cpuStart;
        if (cpu > longestCpu) {
            longestCpu = cpu;
            longestWhat = QStringLiteral("%1 event %2").arg(QLatin1String(name)).arg(type);
        }
        if (event->type() == QEvent::Paint && receiver == watched)
            paintedAt = end;
        return r;
    }
    // the GUI thread's own CPU time: what another process on the same cores does not lengthen
    static qint64 threadCpuNs()
    {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    QElapsedTimer clock;
    qint64 longest = 0;
    qint64 longestCpu = 0;
    QString longestWhat;
    QString longestWallWhat; // the event of the longest stretch on the clock, and when it began
    qint64 paintedAt = -1;
    QObject *watched = nullptr;
    int depth() const { return m_depth; }

private:
    int m_depth = 0;
};

App *app()
{
    return static_cast<App *>(QCoreApplication::instance());
}

// ---- the book ---------------------------------------------------------------------------------

const char *const kTypes[] = {"ggzl", "ggfh", "xyzl", "dgfh", "instructionTypeHKZL", "zqzl"};
const char *const kExchanges[] = {"SH", "SZ", "HK"};

QString statusForMode(int mode)
{
    switch (mode) {
    case InstExam:
        return QStringLiteral("待审批");
    case InstDist:
        return QStringLiteral("待分发");
    default:
        return QStringLiteral("待执行");
    }
}

QJsonObject instruction(int i, int mode)
{
    const int account = i % 20;
    QJsonArray details;
    const int count = 1 + i % 5; // 1 to 5 details
    for (int d = 0; d < count; ++d) {
        const char *e = kExchanges[(i + d) % 3];
        const qint64 qty = 1000 * (1 + (i + d) % 9);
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
                              {"rateingQty", QString::number(count)},
                              {"strategyName", "TWAP_PLUS"}};
    const QString id = QStringLiteral("ZL%1").arg(i, 8, 10, QLatin1Char('0'));
    return QJsonObject{{"instructionId", id},
                       {"instructionKey", id},
                       {"statusText", statusForMode(mode)},
                       {"nodeType", int(PresenterClass::nodeForMode(mode))},
                       {"content", content},
                       {"remark", i % 4 ? "" : "备注"},
                       {"details", details},
                       {"assetAccount", QStringLiteral("ZC%1").arg(account)},
                       {"ownerChain", QStringLiteral("user%1/ wangqiang chenjing").arg(i % 50)},
                       {"currentUser", "zhangwei"},
                       {"issueUser", "zhangwei"},
                       {"approveUser", "wangqiang"},
                       {"distributeUser", "chenjing"},
                       {"executeUser", "sunli"}};
}

// A workstation of 60 accounts and 600 securities with `count` instructions of 1 to 5 details, all
// at the node a page of `mode` loads.
QJsonObject fixture(int count, int mode)
{
    QJsonArray accounts;
    for (int a = 0; a < 20; ++a)
        for (const char *e : kExchanges)
            accounts.append(QJsonObject{{"fundAccount", QStringLiteral("F%1").arg(a)},
                                        {"fundAccountName", QStringLiteral("基金%1号").arg(a)},
                                        {"tradingAccount", QStringLiteral("T-%1-%2").arg(QLatin1String(e)).arg(a)},
                                        {"assetAccount", QStringLiteral("ZC%1").arg(a)},
                                        {"assetAccountName", QStringLiteral("资产%1").arg(a)}});
    QJsonArray securities;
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
    for (int i = 0; i < count; ++i)
        instructions.append(instruction(i, mode));
    return QJsonObject{{"accounts", accounts},
                       {"securities", securities},
                       {"config", config},
                       {"instructions", instructions},
                       {"workstation", QJsonObject{{"showType", 0}, {"hkRates", QJsonObject{{"buy", 0.92}, {"sell", 0.88}}}}}};
}

void loadBook(int count, int mode)
{
    static int loadedCount = -1, loadedMode = -1;
    if (loadedCount == count && loadedMode == mode)
        return;
    QString error;
    if (!host::loadFixture(fixture(count, mode), &error))
        qFatal("%s", qPrintable(error));
    loadedCount = count;
    loadedMode = mode;
}

// The floor of a reload: the host fetch of the node and a read of every field the rows come from.
double floorMs(int mode)
{
    std::vector<double> runs;
    for (int r = 0; r < 5; ++r) {
        QElapsedTimer t;
        t.start();
        const QList<tagInstructionInfo> infos = InstructionBusinessDataInterface::GetInstructionByNodeType(
            PresenterClass::nodeForMode(mode), mode == InstExam || mode == InstDist ? 1 : 0);
        qint64 sum = 0;
        for (const tagInstructionInfo &i : infos) {
            sum += i.instructionId.size() + i.instructionKey.size() + i.statusText.size() + i.statusCode.size()
                   + i.nodeType + i.content.size() + i.remark.size() + i.algoInstanceIds.size() + i.assetAccount.size()
                   + i.ownerChain.size() + i.currentUser.size() + i.issueUser.size() + i.approveUser.size()
                   + i.distributeUser.size() + i.executeUser.size() + i.transferInfo.size();
            for (const tagInstructionDetail &d : i.details)
                sum += d.tradingAccount.size() + d.exchange.size() + d.securityId.size() + d.symbol.size()
                       + d.side.size() + d.entrustProp.size() + d.orderType.size() + d.priceType.size()
                       + d.planText.size() + d.orderQty + d.qtyA + d.qtyB + d.qtyC + qint64(d.qtyD)
                       + qint64(d.amountA + d.amountB + d.avgPrice + d.price + d.limitPrice) + d.noPartyIDs.size()
                       + d.contraFirm.size() + d.engagedId.size() + d.contraSeat.size() + d.contraTrader.size()
                       + d.contactInfo.size() + d.settleType.size();
        }
        benchmark::DoNotOptimize(sum);
        runs.push_back(ms(t.nsecsElapsed()));
    }
    return median(runs);
}

// ---- changes to the book ----------------------------------------------------------------------

enum Kind { Same, Changed, Added, Gone, Query };
const char *const kKindNames[] = {"same", "changed_1pc", "new_1pc", "gone_1pc", "query_empty"};

// 1 % of the instructions get a fill and the next call takes it back, so an even number of
// calls leaves the book as it was. Each pair picks the next 1 % of a tenth of the book: the
// reloads rebuild different instructions, and after the first 20 every one of them has been
// rebuilt before (the first rebuild of an instruction holds some 60 bytes more than its first
// build did, once; BM_Memory reads growth once that is paid).
int g_changes = 0;
void changeOnePercent()
{
    const int slice = g_changes / 2 % 10;
    const qint64 delta = g_changes++ % 2 ? -100 : 100;
    host::modify([slice, delta](host::Store &s) {
        for (int i = slice; i < s.instructions.size(); i += 100)
            s.instructions[i].details[0].qtyA += delta;
    });
}

void restoreChanges()
{
    if (g_changes % 2)
        changeOnePercent();
}

QList<tagInstructionInfo> g_removed;
int g_mode = 0; // the mode of the book (new instructions are made for its node)

void addOnePercent(int count, int mode)
{
    host::modify([&](host::Store &s) {
        for (int i = 0; i < count / 100; ++i)
            s.instructions.append(tagInstructionInfo::fromJson(instruction(count + i, mode)));
        s.reindex();
    });
}

void dropAdded(int count)
{
    host::modify([&](host::Store &s) {
        s.instructions.erase(s.instructions.begin() + count, s.instructions.end());
        s.reindex();
    });
}

void removeOnePercent()
{
    host::modify([](host::Store &s) {
        g_removed.clear();
        QList<tagInstructionInfo> kept;
        kept.reserve(s.instructions.size());
        for (int i = 0; i < s.instructions.size(); ++i)
            (i % 100 == 7 ? g_removed : kept).append(s.instructions.at(i));
        s.instructions = kept;
        s.reindex();
    });
}

void restoreRemoved()
{
    host::modify([](host::Store &s) {
        s.instructions.append(g_removed);
        g_removed.clear();
        s.reindex();
    });
}

void announce()
{
    host::publishEvent(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update));
}

// ---- the two pages ----------------------------------------------------------------------------

// A page under test: how to start a query, which presenter feeds it, which view it paints.
struct Page {
    virtual ~Page() = default;
    virtual PresenterClass *presenter() const = 0;
    virtual QAbstractItemModel *model() const = 0;
    virtual QWidget *viewport() const = 0;
    virtual void query() = 0;
    virtual int rows() const { return model()->rowCount(); }
};

struct OurPage : Page {
    explicit OurPage(int mode)
    {
        page.reset(new InstructionManagerWidgetNew(nullptr));
        page->setPluginLayoutPropertiesByWidgetName(QStringLiteral("管理模式"), mode);
        page->initPluginWidget();
        page->resize(1600, 900);
        page->show();
    }
    PresenterClass *presenter() const override { return page->presenter(); }
    QAbstractItemModel *model() const override { return table()->model(); }
    QWidget *viewport() const override { return table()->viewport(); }
    VelaTableView *table() const { return page->panel()->findChild<VelaTableView *>(QStringLiteral("tableView")); }
    void query() override { page->panel()->slotQuery(); }
    std::unique_ptr<InstructionManagerWidgetNew> page;
};

// What a careful Qt developer writes without this design: a QStandardItemModel whose rows are
// found through a QHash from key to row; every load replaces every row's data, drops the rows the
// load no longer has, inserts the new ones, sorts by the sort column and keeps the detail and
// content maps of the load, as the page does. Its rows come from the same presenter, with nothing
// kept between loads.
class BaselinePage : public QTableView, public Page {
public:
    explicit BaselinePage(int mode)
    {
        setModel(&m_model);
        m_presenter = new PresenterClass(QStringLiteral("baseline"), nullptr);
        m_presenter->setMode(mode);
        m_presenter->setRowCache(false);
        m_status = mode == InstExam || mode == InstDist ? QStringLiteral("1") : QStringLiteral("0");
        m_node = PresenterClass::nodeForMode(mode);
        QObject::connect(m_presenter, &PresenterClass::signalGetInstructionByNodeTypet, this, &BaselinePage::merge);
        QMetaObject::invokeMethod(m_presenter, "slotInitData", Qt::QueuedConnection);
        resize(1600, 900);
        show();
    }
    ~BaselinePage() override { m_presenter->deleteLater(); }
    PresenterClass *presenter() const override { return m_presenter; }
    QAbstractItemModel *model() const override { return const_cast<QStandardItemModel *>(&m_model); }
    QWidget *viewport() const override { return QTableView::viewport(); }
    void query() override
    {
        m_model.removeRows(0, m_model.rowCount());
        m_row.clear();
        QMetaObject::invokeMethod(m_presenter, "slotGetInstructionByNodeTypet", Qt::QueuedConnection,
                                  Q_ARG(KrInstructionNodeType, m_node), Q_ARG(QString, m_status));
    }

private:
    static constexpr int kColumns = 41;
    static QString keyOf(const Row &r) { return r.value(34).value(QStringLiteral("0")).toString(); }
    void setRow(int row, const Row &r)
    {
        for (auto it = r.cbegin(); it != r.cend(); ++it) {
            if (it.key() < 0 || it.key() >= kColumns)
                continue;
            QMap<int, QVariant> roles;
            for (auto jt = it.value().cbegin(); jt != it.value().cend(); ++jt)
                roles.insert(jt.key().toInt(), jt.value());
            m_model.setItemData(m_model.index(row, it.key()), roles);
        }
    }
    void merge(const Rows &rows, const DetailMap &details, const ContentMap &contents)
    {
        if (m_model.columnCount() < kColumns)
            m_model.setColumnCount(kColumns);
        QSet<QString> keys;
        keys.reserve(rows.size());
        for (const Row &r : rows)
            keys.insert(keyOf(r));
        QList<int> gone;
        for (auto it = m_row.cbegin(); it != m_row.cend(); ++it)
            if (!keys.contains(it.key()))
                gone.append(it.value());
        std::sort(gone.begin(), gone.end(), std::greater<int>());
        for (int row : gone)
            m_model.removeRow(row);
        if (!gone.isEmpty())
            reindex();
        // new rows go in with one insert at the end; every row gets its data
        QList<const Row *> added;
        for (const Row &r : rows) {
            auto it = m_row.constFind(keyOf(r));
            if (it == m_row.constEnd())
                added.append(&r);
            else
                setRow(it.value(), r);
        }
        if (!added.isEmpty()) {
            const int first = m_model.rowCount();
            m_model.insertRows(first, added.size());
            for (int i = 0; i < added.size(); ++i)
                setRow(first + i, *added.at(i));
        }
        m_model.sort(20, Qt::DescendingOrder);
        reindex();
        m_details = details;
        m_contents = contents;
    }
    void reindex()
    {
        m_row.clear();
        m_row.reserve(m_model.rowCount());
        for (int r = 0; r < m_model.rowCount(); ++r)
            m_row.insert(m_model.item(r, 34) ? m_model.item(r, 34)->text() : QString(), r);
    }

    QStandardItemModel m_model;
    QHash<QString, int> m_row;
    DetailMap m_details;
    ContentMap m_contents;
    PresenterClass *m_presenter;
    QString m_status;
    KrInstructionNodeType m_node;
};

// ---- one reload, timed ------------------------------------------------------------------------

struct Timing {
    double totalMs = 0;
    double guiMaxMs = 0;
    double guiCpuMs = 0; // the GUI thread's CPU time in its longest stretch by CPU time
    double buildMs = 0; // the trigger to the presenter emitting the rows
};

// Runs `trigger` and the event loop until the page has the load and, when the load changed the
// table, until its viewport has been painted.
Timing timeReload(Page &page, const std::function<void()> &trigger)
{
    bool arrived = false;
    qint64 arrivedAt = 0;
    bool changed = false;
    QObject context;
    std::atomic<qint64> builtAt{0};
    // in the presenter's thread, as it emits
    QObject::connect(page.presenter(), &PresenterClass::signalGetInstructionByNodeTypet, &context,
                     [&] { builtAt = app()->clock.nsecsElapsed(); }, Qt::DirectConnection);
    // queued after the page's own connection: runs once the page has handled the load
    QObject::connect(page.presenter(), &PresenterClass::signalGetInstructionByNodeTypet, &context,
                     [&] {
                         arrived = true;
                         arrivedAt = app()->clock.nsecsElapsed();
                     },
                     Qt::QueuedConnection);
    QAbstractItemModel *m = page.model();
    auto dirty = [&] { changed = true; };
    QObject::connect(m, &QAbstractItemModel::dataChanged, &context, dirty);
    QObject::connect(m, &QAbstractItemModel::rowsInserted, &context, dirty);
    QObject::connect(m, &QAbstractItemModel::rowsRemoved, &context, dirty);
    QObject::connect(m, &QAbstractItemModel::layoutChanged, &context, dirty);
    QObject::connect(m, &QAbstractItemModel::modelReset, &context, dirty);
    app()->watched = page.viewport();
    app()->paintedAt = -1;
    app()->longest = 0;
    app()->longestCpu = 0;
    if (app()->depth() != 0)
        qFatal("reload timed inside an event handler");
    const qint64 start = app()->clock.nsecsElapsed();
    trigger();
    qint64 end = 0;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (;;) {
        if (!arrived) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            continue;
        }
        if (!changed) {
            end = arrivedAt;
            break;
        }
        if (app()->paintedAt > arrivedAt) {
            end = app()->paintedAt;
            break;
        }
        // rows changed outside the viewport paint nothing: the reload is over once the GUI
        // thread has nothing left to do
        if (!dispatcher->processEvents(QEventLoop::AllEvents)) {
            end = app()->paintedAt > arrivedAt ? app()->paintedAt : app()->clock.nsecsElapsed();
            break;
        }
    }
    // IM_TRACE=1 prints each reload's timeline (milliseconds from the trigger)
    if (qEnvironmentVariableIsSet("IM_TRACE"))
        fprintf(stderr, "T arrived %.1f painted %.1f end %.1f longest %.1f (%s, trigger at %.1f) cpu %.1f (%s)\n",
                ms(arrivedAt - start), ms(app()->paintedAt - start), ms(end - start), ms(app()->longest),
                qPrintable(app()->longestWallWhat), ms(start), ms(app()->longestCpu), qPrintable(app()->longestWhat));
    Timing t;
    t.totalMs = ms(end - start);
    t.guiMaxMs = ms(app()->longest);
    t.guiCpuMs = ms(app()->longestCpu);
    t.buildMs = ms(builtAt - start);
    app()->watched = nullptr;
    return t;
}

// a freshly opened page: its first load in, nothing left in flight
void settle(Page &page)
{
    timeReload(page, [&] { page.query(); });
    // (a page queries once of its own as it opens: at 50,000 its answer may still be on the way)
    QMetaObject::invokeMethod(page.presenter(), [] {}, Qt::BlockingQueuedConnection);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

struct Measured {
    std::vector<double> total, gui, guiCpu, build;
};

// One reload of `kind`, untimed preparation included.
void reloadOnce(Page &page, Kind kind, int count, Measured &m)
{
    Timing t;
    switch (kind) {
    case Same:
        t = timeReload(page, announce);
        break;
    case Changed:
        changeOnePercent();
        t = timeReload(page, announce);
        break;
    case Added:
        addOnePercent(count, g_mode);
        t = timeReload(page, announce);
        dropAdded(count);
        timeReload(page, announce);
        break;
    case Gone:
        removeOnePercent();
        t = timeReload(page, announce);
        restoreRemoved();
        timeReload(page, announce);
        break;
    case Query:
        // the first query of a page: nothing is kept from an earlier load, and nothing of it
        // is left for the allocator to tidy up (glibc consolidates the chunks a large free
        // leaves behind at the next large allocation, which would land in the build)
        QMetaObject::invokeMethod(page.presenter(), [&page] { page.presenter()->clearRowCache(); },
                                  Qt::BlockingQueuedConnection);
        QThreadPool::globalInstance()->waitForDone();
        malloc_trim(0);
        t = timeReload(page, [&] { page.query(); });
        break;
    }
    m.total.push_back(t.totalMs);
    m.gui.push_back(t.guiMaxMs);
    m.guiCpu.push_back(t.guiCpuMs);
    m.build.push_back(t.buildMs);
}

// IM_BENCH_BASELINE=0 leaves the baseline page out (for profiling our page alone)
bool baselineWanted()
{
    return qEnvironmentVariable("IM_BENCH_BASELINE") != QLatin1String("0");
}

double copyFloorMs(int mode); // copying one load's finished maps (below)

void BM_Reload(benchmark::State &state)
{
    const int mode = int(state.range(0));
    const int count = int(state.range(1));
    const auto kind = Kind(state.range(2));
    state.SetLabel(kKindNames[kind]);
    loadBook(count, mode);
    g_mode = mode;
    const double floor = floorMs(mode);
    const int rounds = count >= 10000 ? 1 : 3; // of the baseline: its reloads take seconds from 10,000 on

    Measured ours;
    {
        OurPage page(mode);
        settle(page);
        for (auto _ : state) {
            reloadOnce(page, kind, count, ours);
            state.SetIterationTime(ours.total.back() / 1e3);
        }
        state.counters["rows"] = page.rows();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    Measured base;
    // at 50,000 the baseline page alone takes minutes per kind: it is measured up to 10,000
    if (baselineWanted() && count <= 10000) {
        BaselinePage page(mode);
        QThread::msleep(20); // the presenter's subscription is queued to its thread
        settle(page);
        for (int round = 0; round < rounds; ++round)
            reloadOnce(page, kind, count, base);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    restoreChanges();

    const double total = median(ours.total), gui = median(ours.gui);
    state.counters["floor_ms"] = floor;
    state.counters["x_floor"] = total / floor;
    if (!base.total.empty()) {
        state.counters["base_ms"] = median(base.total);
        state.counters["base/ours"] = median(base.total) / total;
        state.counters["base_gui_ms"] = median(base.gui);
    }
    state.counters["gui_max_ms"] = gui;
    state.counters["gui_cpu_ms"] = median(ours.guiCpu);
    state.counters["gui_x_floor"] = gui / floor;
    if (kind == Query) {
        const double copy = copyFloorMs(mode);
        state.counters["build_ms"] = median(ours.build);
        state.counters["copy_ms"] = copy;
        state.counters["build/copy"] = median(ours.build) / copy;
    }
}

void reloadArgs(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"mode", "n", "kind"});
    for (int mode : {0, 1, 2, 3})
        for (int n : {1000, 10000, 50000}) {
            // 50,000 in mode 0 only: the other modes run the same code over other filters
            for (int kind : {Same, Changed, Added, Gone, Query}) {
                if (n == 50000 && mode != 0)
                    continue;
                b->Args({mode, n, kind});
            }
        }
}

// ---- row building against copying the same finished maps ------------------------------------

Row copyRow(const Row &r)
{
    Row out;
    for (auto it = r.cbegin(); it != r.cend(); ++it) {
        QVariantMap roles;
        for (auto jt = it.value().cbegin(); jt != it.value().cend(); ++jt)
            roles.insert(jt.key(), jt.value());
        out.insert(it.key(), roles);
    }
    return out;
}

struct Load {
    Rows rows;
    DetailMap details;
    ContentMap contents;
};

Load copyLoad(const Load &l)
{
    Load out;
    out.rows.reserve(l.rows.size());
    for (const Row &r : l.rows)
        out.rows.append(copyRow(r));
    for (auto it = l.details.cbegin(); it != l.details.cend(); ++it) {
        QList<Row> list;
        list.reserve(it.value().size());
        for (const Row &r : it.value())
            list.append(copyRow(r));
        out.details.insert(it.key(), list);
    }
    for (auto it = l.contents.cbegin(); it != l.contents.cend(); ++it) {
        QVariantMap m;
        for (auto jt = it.value().cbegin(); jt != it.value().cend(); ++jt)
            m.insert(jt.key(), jt.value());
        out.contents.insert(it.key(), m);
    }
    return out;
}

// builds a load in the calling thread; `cache` keeps rows between calls
struct Builder {
    explicit Builder(int mode, bool cache)
        : presenter(new PresenterClass(QStringLiteral("bench"), nullptr), [](PresenterClass *p) { p->deleteLater(); })
    {
        presenter->setMode(mode);
        presenter->setRowCache(cache);
        QObject::connect(presenter.get(), &PresenterClass::signalGetInstructionByNodeTypet, presenter.get(),
                         [this](const Rows &r, const DetailMap &d, const ContentMap &c) { load = {r, d, c}; },
                         Qt::DirectConnection);
        node = PresenterClass::nodeForMode(mode);
        status = mode == InstExam || mode == InstDist ? QStringLiteral("1") : QStringLiteral("0");
    }
    void build() { presenter->receivedmsg(node, status, 0); }
    std::unique_ptr<PresenterClass, void (*)(PresenterClass *)> presenter;
    Load load;
    KrInstructionNodeType node;
    QString status;
};

// The copies are made where the page builds its rows, in a thread of their own, and each
// starts from a tidied heap, as the page's first query does (see reloadOnce): both meet the
// allocator in the same state (a thread's own arena, memory handed back to the system
// touched anew).
double copyFloorMs(int mode)
{
    Builder builder(mode, false);
    builder.build();
    std::vector<double> runs;
    for (int r = 0; r < 3; ++r) {
        std::thread copier([&] {
            malloc_trim(0);
            QElapsedTimer t;
            t.start();
            Load copied = copyLoad(builder.load);
            runs.push_back(ms(t.nsecsElapsed()));
            benchmark::DoNotOptimize(copied.rows.size());
        });
        copier.join();
    }
    return median(runs);
}

void BM_RowBuilding(benchmark::State &state)
{
    const int count = int(state.range(0));
    loadBook(count, InstOrder);
    Builder builder(InstOrder, false);
    std::vector<double> build, copy;
    for (auto _ : state) {
        Load previous = std::move(builder.load); // freed after the timing, as the page frees it elsewhere
        builder.load = Load();
        QElapsedTimer t;
        t.start();
        builder.build();
        build.push_back(ms(t.nsecsElapsed()));
        state.SetIterationTime(build.back() / 1e3);
        state.PauseTiming();
        t.restart();
        Load copied = copyLoad(builder.load);
        copy.push_back(ms(t.nsecsElapsed()));
        benchmark::DoNotOptimize(copied.rows.size());
        state.ResumeTiming();
    }
    state.counters["copy_ms"] = median(copy);
    state.counters["x_copy"] = median(build) / median(copy);
    state.counters["per_instr_us"] = median(build) * 1e3 / count;
}

// ---- memory -----------------------------------------------------------------------------------

double perInstruction(long long bytes, int count)
{
    return double(bytes) / count;
}

// the heap in use once the page's helpers are done: replaced loads are freed on the thread pool,
// presenters are deleted in their own thread, and a presenter copies its maps ahead 100 ms after
// a load; the heap must stand still for 300 ms
long long settledHeap()
{
    QElapsedTimer t;
    t.start();
    long long last = -1;
    while (t.elapsed() < 5000) {
        QThreadPool::globalInstance()->waitForDone();
        QElapsedTimer still;
        still.start();
        while (still.elapsed() < 300) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        const long long now = g_heap.load();
        if (now == last)
            break;
        last = now;
    }
    return g_heap.load();
}

// What a page holds beyond an empty page of the same mode: the widgets, the presenter and the
// caches Qt fills on a first paint are left out, so the figure is the rows' own cost.
struct PageHeap {
    long long resting = 0; // a settled page with its rows
    long long peak = 0;    // the highest point of one 1 %-changed reload
    long long afterOne = 0, afterHalf = 0, afterMany = 0;
};

long long emptyPageHeap(int mode)
{
    loadBook(0, mode);
    {
        OurPage warmUp(mode); // fills Qt's caches and starts the presenter thread
        settle(warmUp);
    }
    const long long before = settledHeap();
    long long held = 0;
    {
        OurPage page(mode);
        settle(page);
        held = settledHeap() - before;
    }
    settledHeap();
    return held;
}

void BM_Memory(benchmark::State &state)
{
    const int count = int(state.range(0));
    const int mode = InstOrder;
    g_mode = mode;
    for (auto _ : state) {
        const long long emptyPage = emptyPageHeap(mode);
        loadBook(count, mode);

        // the size of one load's own maps: what a receiver of the load holds once the builder is gone
        long long own = 0;
        {
            const long long before = settledHeap();
            Load load;
            {
                Builder builder(mode, false);
                builder.build();
                load = builder.load;
            }
            own = settledHeap() - before;
        }

        const long long before = settledHeap();
        PageHeap h;
        {
            OurPage page(mode);
            settle(page);
            h.resting = settledHeap() - before - emptyPage;
            g_peak.store(g_heap.load());
            Measured m;
            reloadOnce(page, Changed, count, m);
            h.peak = g_peak.load() - before - emptyPage;
            h.afterOne = settledHeap();
            for (int round = 1; round <= 100; ++round) {
                reloadOnce(page, Changed, count, m);
                if (round == 50)
                    h.afterHalf = settledHeap();
            }
            h.afterMany = settledHeap();
        }
        restoreChanges();
        settledHeap();

        state.counters["load_B/instr"] = perInstruction(own, count);
        state.counters["rest_B/instr"] = perInstruction(h.resting, count);
        state.counters["rest/load"] = double(h.resting) / double(own);
        state.counters["peak/rest"] = double(h.peak) / double(h.resting);
        state.counters["growth_B/instr"] = perInstruction(h.afterMany - h.afterOne, count);
        // a cache that fills grows in the first half only; a leak grows in both
        state.counters["growth2_B/instr"] = perInstruction(h.afterMany - h.afterHalf, count);
        state.SetIterationTime(1e-3);
    }
    if (!IM_HEAP_COUNTED)
        state.SkipWithError("heap accounting needs a build without sanitizers");
}

} // namespace

BENCHMARK(BM_Reload)->Apply(reloadArgs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RowBuilding)->Arg(1000)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Memory)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    App application(argc, argv);
    application.clock.start();
    // as in the workstation: tracing is off
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    qRegisterMetaType<KrInstructionNodeType>("KrInstructionNodeType");
    qRegisterMetaType<Rows>("QList<QMap<int, QVariantMap>>");
    qRegisterMetaType<DetailMap>("QMap<QString,QList<QMap<int,QVariantMap>>>");
    qRegisterMetaType<ContentMap>("QMap<QString,QVariantMap>");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
