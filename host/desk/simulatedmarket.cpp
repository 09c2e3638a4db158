/*
 * Runs a simulated market on its own thread that fills the orders and algorithm instances the
 * instruction book holds. Orders enter through backend, which lets bookOrderBackend decide and
 * record a NewOrderList and then tracks the accepted rows; takeWorkingOrders picks up working
 * orders already in the book. Each timer tick withdraws instructions waiting for cancellation,
 * fills tracked orders at the quotes and advances algorithm instances, each change made inside its
 * own changeBook call and then announced. Fills are keyed by execution id through claimBookKey, so
 * two markets deciding on the same state record one fill. m_mutex guards m_orders,
 * m_knownInstances and m_algoStatus, which the market thread and callers on other threads share.
 */
#include "simulatedmarket.h"
#include "algotradelogicnew.h"
#include "hostapi.h"
#include "hostconstants.h"
#include "hoststore.h"
#include "instancemgr.h"
#include "instructionbook.h"
#include "orderbackend.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cmath>

namespace host {
namespace {

// Instruction status texts, compared with statusText as the book stores it.
const QString kExecuting = QStringLiteral("执行");
const QString kCancelling = QStringLiteral("待撤销");
const QString kCancelled = QStringLiteral("已撤销");
const QString kDone = QStringLiteral("成功");
// instance statuses as the pages read them
const QString kNotStarted = QStringLiteral("3");
const QString kRunning = QStringLiteral("0");
const QString kStopped = QStringLiteral("2");
const QString kFinished = QStringLiteral("5");

// The market's thread and timer; a non-null thread is what isRunning takes as started.
struct Running {
    QThread *thread = nullptr;
    QTimer *timer = nullptr;
};
Running &running()
{
    static Running r;
    return r;
}
// When set, start and stop leave the order backend as it is and tick only advances algorithms,
// withdrawing and filling nothing.
std::atomic<bool> g_ordersRouted{false};

// The price a buyer or seller meets now: the best opposite quote, else the last price; 0 when unknown.
double marketPrice(const Store &s, const QString &symbol, bool buy)
{
    // A buyer meets ask1 and a seller bid1; a zero, missing or non-finite quote falls back to
    // lastPrice, and then to 0.
    const QVariantMap quote = s.quotes.value(symbol).toMap();
    const double best = quote.value(buy ? QStringLiteral("ask1") : QStringLiteral("bid1")).toDouble();
    if (std::isfinite(best) && best > 0)
        return best;
    const double last = quote.value(QStringLiteral("lastPrice")).toDouble();
    return std::isfinite(last) && last > 0 ? last : 0;
}

// The fill price of an order with `limit` (0 at the market): 0 when the market is worse than the limit.
double fillPrice(const Store &s, const QString &symbol, bool buy, double limit)
{
    // With no market price the limit itself is the fill price, so a market order (limit 0) with no
    // quote gets 0 and does not fill.
    const double market = marketPrice(s, symbol, buy);
    if (market <= 0)
        return limit > 0 ? limit : 0;
    // E.g. a buy with limit 10: ask 10.5 gives 0 (no fill), ask 9.8 fills at 9.8.
    if (limit > 0 && (buy ? market > limit : market < limit))
        return 0;
    return market;
}

// Adds a fill to the detail; false (and nothing changed) when the numbers would leave their range.
bool addFill(tagInstructionDetail &d, double shares, double price, bool outside)
{
    // The amount is checked too, since a finite share count times a huge price can overflow to
    // infinity.
    const double amount = shares * price;
    if (!std::isfinite(shares) || shares <= 0 || shares > 1e15 || !std::isfinite(amount))
        return false;
    // Works on a copy and writes back only at the end, so every false return leaves `d` as it was.
    tagInstructionDetail after = d;
    // Fills outside the orders go to the double qtyD and amountB; order fills go to the integer
    // qtyA, rounded, with an overflow check.
    if (outside) {
        after.qtyD += shares;
        after.amountB += amount;
    } else if (__builtin_add_overflow(d.qtyA, qint64(std::llround(shares)), &after.qtyA)) {
        return false;
    } else {
        after.amountA += amount;
    }
    // The average covers both kinds of fill: qtyA 200 with amountA 2000 and qtyD 100 with amountB
    // 1100 gives 3100 / 300 = 10.33.
    const double filled = double(after.qtyA) + after.qtyD;
    after.avgPrice = filled > 0 ? (after.amountA + after.amountB) / filled : 0;
    if (!std::isfinite(after.qtyD) || !std::isfinite(after.amountA) || !std::isfinite(after.amountB)
        || !std::isfinite(after.avgPrice))
        return false;
    d = after;
    return true;
}

// Declared ahead because fillOrder calls it.
void finishWhenFilled(tagInstructionInfo &i);

// Records a fill of `quantity` at `price` on the order `clOrdID` of instruction `i`, under the
// execution id `execId`: 0 done, 3 nothing to fill now (the instruction is being withdrawn, or
// the numbers do not fit), 4 the fill is in the book already, 1 the order is gone or done.
int fillOrder(tagInstructionInfo &i, const Store &s, const QString &clOrdID, const QString &execId, double quantity,
              double price)
{
    // With a repeated clOrdID the last matching order is the one filled.
    tagInstructionOrder *placed = nullptr;
    for (tagInstructionOrder &o : i.orders)
        if (o.clOrdID == clOrdID)
            placed = &o;
    if (!placed || !(placed->leavesQty > 0) || placed->status == QStringLiteral("废单")
        || placed->status == QStringLiteral("已撤"))
        return 1;
    // Checked after the order's own state, so an order already gone answers 1 even on a withdrawn
    // instruction.
    if (i.statusText == kCancelling || i.statusText == kCancelled)
        return 3; // withdrawn by withdrawCancelled()
    // `quantity` is in order units and may not exceed what the order still has working.
    if (!std::isfinite(quantity) || !(quantity > 0) || quantity > placed->leavesQty || !std::isfinite(price) || price <= 0)
        return 3;
    // Without a matching detail the order itself is still filled; only the instruction's totals
    // stay unchanged.
    tagInstructionDetail *d = fillDetailOf(i, placed->symbol);
    tagInstructionDetail updated = d ? *d : tagInstructionDetail();
    // The fill enters the detail in instruction units: 100 at a factor of 10 adds 1000 to qtyA.
    if (d && !addFill(updated, quantity * displayFactor(s, placed->symbol), price, false)) {
        qWarning("[Market] a fill of %s does not fit the instruction's numbers; not recorded", qPrintable(clOrdID));
        return 3;
    }
    // the same fill twice (a repeat, or two markets deciding on the same state) is applied once
    if (!claimBookKey(BookKey::Fill, execId, i.instructionId, s))
        return 4;
    // The detail is written only after the key is claimed, so a repeated fill changes nothing.
    if (d)
        *d = updated;
    placed->leavesQty -= quantity;
    // Averaged before cumQty grows: 100 filled at 10, then 100 at 11, gives 10.5.
    placed->avgPx = (placed->avgPx * placed->cumQty + price * quantity) / (placed->cumQty + quantity);
    placed->cumQty += quantity;
    placed->status = placed->leavesQty > 0 ? QStringLiteral("部成") : QStringLiteral("已成");
    finishWhenFilled(i);
    return 0;
}

// Only moves an instruction to 成功 (code 2); it never moves one back.
void finishWhenFilled(tagInstructionInfo &i)
{
    if (filledUp(i))
        setInstructionStatus(i, kDone, QStringLiteral("2"));
}

// "1" or a text beginning 买 is a buy, "2" or 卖 a sell, anything else (empty included) takes
// `fallback`.
bool isBuy(const QVariant &side, bool fallback)
{
    const QString s = side.toString().trimmed();
    if (s == QLatin1String("1") || s.startsWith(QStringLiteral("买")))
        return true;
    if (s == QLatin1String("2") || s.startsWith(QStringLiteral("卖")))
        return false;
    return fallback;
}

// Queued to the algorithm service's object, so the status lands later on that object's thread, not
// within this call.
void pushInstanceStatus(const QString &instanceId, const QString &status)
{
    AlgoTradeLogicNew *algo = AlgoTradeLogicNew::GetInstance();
    QMetaObject::invokeMethod(algo, [algo, instanceId, status] { algo->pushStatus(instanceId, status); },
                              Qt::QueuedConnection);
}

} // namespace

// Created on first use and never deleted.
SimulatedMarket *SimulatedMarket::instance()
{
    static SimulatedMarket *market = new SimulatedMarket; // lives as long as the process
    return market;
}

// Up to 100 fills at once; above that a quarter, rounded up to a hundred and capped at the
// quantity: 1000 fills 300, 300, 300, then 100 as leaves cap the last lot; 250 fills 100 at a
// time.
double SimulatedMarket::lotOf(double quantity)
{
    if (!(quantity > 0))
        return 0;
    if (quantity <= 100)
        return quantity;
    return qMin(quantity, std::ceil(quantity / 4 / 100) * 100);
}

// Instances and working orders already in the book are taken before the thread starts, so existing
// instances are never advanced here and restarted orders go on filling. The timer has no parent:
// it is moved to the thread, started when the thread starts and deleted when it finishes, and tick
// runs on the market thread because the market moved there too. UniqueConnection keeps repeated
// starts from connecting stop to aboutToQuit twice.
void SimulatedMarket::start(int tickMs)
{
    if (isRunning())
        return;
    SimulatedMarket *market = instance();
    market->takeExistingInstances();
    market->takeWorkingOrders();
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("market"));
    market->moveToThread(thread);
    auto *timer = new QTimer;
    timer->setInterval(tickMs);
    timer->moveToThread(thread);
    QObject::connect(timer, &QTimer::timeout, market, &SimulatedMarket::tick);
    QObject::connect(thread, &QThread::started, timer, qOverload<>(&QTimer::start));
    QObject::connect(thread, &QThread::finished, timer, &QObject::deleteLater);
    running().thread = thread;
    running().timer = timer;
    if (!g_ordersRouted)
        setOrderBackend(&SimulatedMarket::backend);
    thread->start();
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, &SimulatedMarket::stop, Qt::UniqueConnection);
    stopAtExit(&SimulatedMarket::stop);
}

// The pointers are cleared first so isRunning is false at once; wait blocks until a running tick
// returns, before the thread is deleted.
void SimulatedMarket::stop()
{
    QThread *thread = running().thread;
    if (!thread)
        return;
    running().thread = nullptr;
    running().timer = nullptr;
    if (!g_ordersRouted)
        setOrderBackend({});
    thread->quit();
    thread->wait();
    delete thread;
    // the market object stays for the process; it belongs to whoever stops it
    if (QCoreApplication::instance())
        instance()->moveToThread(QCoreApplication::instance()->thread());
}

void SimulatedMarket::setOrdersRouted(bool routed)
{
    g_ordersRouted = routed;
}

bool SimulatedMarket::isRunning()
{
    return running().thread != nullptr;
}

// Only NewOrderList replies are tracked; the lending order is decided and recorded but never
// filled here.
int SimulatedMarket::backend(const QVariant &message, QVariant &reply)
{
    const int result = bookOrderBackend(message, reply);
    if (message.toMap().value(QStringLiteral("type")).toString() != QLatin1String("NewOrderList"))
        return result;
    // Accepted means a reply row with a clOrdID and status "0"; the list's status row has no
    // clOrdID and is skipped.
    QSet<QString> accepted;
    const QVariantList answers = reply.toMap().value(QStringLiteral("rows")).toList();
    for (const QVariant &a : answers) {
        const QVariantMap row = a.toMap();
        const QString id = row.value(QLatin1String(Pexar_Fields::Security::clOrdID)).toString();
        if (!id.isEmpty() && row.value(QLatin1String(Pexar_Fields::System::requestExeStatus)).toString() == QLatin1String("0"))
            accepted.insert(id);
    }
    const QVariantList rows = message.toMap().value(QStringLiteral("msg")).toMap().value(QStringLiteral("rows")).toList();
    for (const QVariant &r : rows) {
        const QVariantMap row = r.toMap();
        Order order;
        order.clOrdID = row.value(QLatin1String(Pexar_Fields::Security::clOrdID)).toString();
        if (!accepted.contains(order.clOrdID))
            continue;
        // The parent order is read again after recording; a row whose parent order maps to no
        // instruction, or with no positive quantity, is not tracked.
        order.instructionId = instructionOfParentOrder(row.value(QLatin1String(Pexar_Fields::Security::parentOrderID)).toString());
        order.symbol = row.value(QLatin1String(Pexar_Fields::Security::symbol)).toString();
        order.buy = isBuy(row.value(QLatin1String(Pexar_Fields::Security::side)), true);
        const double limit = row.value(QLatin1String(Pexar_Fields::Security::price)).toDouble();
        order.limit = std::isfinite(limit) && limit > 0 ? limit : 0;
        order.quantity = order.leaves = row.value(QLatin1String(Pexar_Fields::Security::orderQty)).toDouble();
        if (!order.instructionId.isEmpty() && std::isfinite(order.quantity) && order.quantity > 0)
            instance()->track(order);
    }
    return result;
}

// A second order with the same clOrdID replaces the first.
void SimulatedMarket::track(const Order &order)
{
    QMutexLocker locker(&m_mutex);
    m_orders.insert(order.clOrdID, order);
}

int SimulatedMarket::workingOrders() const
{
    QMutexLocker locker(&m_mutex);
    return m_orders.size();
}

// The tracked state is cleared under the lock before the book is read again, so the takes below
// refill from the book only.
void SimulatedMarket::reset()
{
    {
        QMutexLocker locker(&m_mutex);
        m_orders.clear();
        m_algoStatus.clear();
    }
    forgetMemoryKeys();
    forgetParentOrders();
    takeExistingInstances();
    takeWorkingOrders();
}

// Replaces the set rather than adding to it; progressAlgorithms skips every instance named here.
void SimulatedMarket::takeExistingInstances()
{
    const QSet<QString> existing = read([](const Store &s) {
        QSet<QString> ids;
        for (const tagInstructionInfo &i : s.instructions)
            for (const QString &instance : i.algoInstanceIds)
                ids.insert(instance);
        return ids;
    });
    QMutexLocker locker(&m_mutex);
    m_knownInstances = existing;
}

// Withdrawal runs first so orders of a withdrawn instruction are dropped before fill reaches them.
void SimulatedMarket::tick()
{
    if (g_ordersRouted) {
        progressAlgorithms();
        return;
    }
    withdrawCancelled();
    QList<Order> orders;
    {
        QMutexLocker locker(&m_mutex);
        // A copy, because fill takes m_mutex itself to drop finished orders.
        orders = m_orders.values();
    }
    for (Order &order : orders)
        fill(order);
    progressAlgorithms();
}

// One changeBook per order, so each fill is decided against the book as it is then, not the
// tracked copy.
void SimulatedMarket::fill(Order &order)
{
    // 1: the order is gone or done, 3: nothing to fill now, 4: another market filled it just now
    const KrNormalRsp rsp = changeBook({order.instructionId}, [&](QMap<QString, tagInstructionInfo> &records, const Store &s) {
        auto it = records.find(order.instructionId);
        if (it == records.end())
            return KrNormalRsp{1, QString()};
        tagInstructionInfo &i = it.value();
        const tagInstructionOrder *placed = nullptr;
        for (const tagInstructionOrder &o : i.orders)
            if (o.clOrdID == order.clOrdID)
                placed = &o;
        if (!placed)
            return KrNormalRsp{1, QString()};
        const double price = fillPrice(s, order.symbol, order.buy, order.limit);
        if (price <= 0)
            return KrNormalRsp{3, QString()};
        // The lot is taken from the full order quantity, then capped by what is left: 1000 ordered
        // with 100 left fills 100.
        const double quantity = qMin(lotOf(placed->orderQty), placed->leavesQty);
        // the fill's id follows from the order's state: deciding twice on one state is one fill
        const QString execId = QStringLiteral("%1-F%2").arg(order.clOrdID, QString::number(placed->cumQty, 'f', 0));
        // order.leaves is refreshed from the book whatever the code, so removal below sees the
        // book's number.
        const int code = fillOrder(i, s, order.clOrdID, execId, quantity, price);
        for (const tagInstructionOrder &o : i.orders)
            if (o.clOrdID == order.clOrdID)
                order.leaves = o.leavesQty;
        return KrNormalRsp{code, QString()};
    });
    if (rsp.code == 0)
        announceBookChange();
    // Codes 3 and 4 keep the order tracked for the next tick; after a 4 the next tick reads the
    // new cumQty and so a new execution id.
    if (rsp.code == 1 || (rsp.code == 0 && !(order.leaves > 0))) {
        QMutexLocker locker(&m_mutex);
        m_orders.remove(order.clOrdID);
    }
}

// The lambda's code is kept apart from rsp so a negative code from changeBook is returned as it
// is, while the lambda's own codes get their texts.
KrNormalRsp SimulatedMarket::recordFill(const QString &instructionId, const QString &clOrdID, const QString &execId,
                                        double quantity, double price)
{
    int code = 1;
    const KrNormalRsp rsp = changeBook({instructionId}, [&](QMap<QString, tagInstructionInfo> &records, const Store &s) {
        auto it = records.find(instructionId);
        code = it == records.end() ? 1 : fillOrder(it.value(), s, clOrdID, execId, quantity, price);
        return KrNormalRsp{code, QString()};
    });
    if (rsp.code == 0)
        announceBookChange();
    if (rsp.code < 0)
        return rsp;
    switch (code) {
    case 0:
        return {0, QStringLiteral("成交%1已记录").arg(execId)};
    case 4:
        return {4, QStringLiteral("成交%1已在指令簿中，未重复记录").arg(execId)};
    case 3:
        return {3, QStringLiteral("委托%1现在不能成交").arg(clOrdID)};
    default:
        return {1, QStringLiteral("委托%1不存在或已完成").arg(clOrdID)};
    }
}

// Takes 已报 and 部成 orders with finite positive leaves, skipping instructions being withdrawn or
// withdrawn. The side falls back to the detail's: a sell only when that detail's side is "2", a
// buy when no detail matches. Orders already tracked are not overwritten, so their tracked leaves
// stay.
void SimulatedMarket::takeWorkingOrders()
{
    // orders the book holds as working go on filling after a restart
    const QList<Order> working = read([](const Store &s) {
        QList<Order> orders;
        for (const tagInstructionInfo &i : s.instructions) {
            if (i.statusText == kCancelling || i.statusText == kCancelled)
                continue;
            for (const tagInstructionOrder &o : i.orders) {
                if (!(o.leavesQty > 0) || !std::isfinite(o.leavesQty)
                    || (o.status != QStringLiteral("已报") && o.status != QStringLiteral("部成")))
                    continue;
                Order order;
                order.clOrdID = o.clOrdID;
                order.instructionId = i.instructionId;
                order.symbol = o.symbol;
                const tagInstructionDetail *d = nullptr;
                for (const tagInstructionDetail &detail : i.details)
                    if (detail.symbol == o.symbol)
                        d = &detail;
                order.buy = isBuy(o.side, !d || d->side != QLatin1String("2"));
                order.limit = std::isfinite(o.price) && o.price > 0 ? o.price : 0;
                order.quantity = o.orderQty;
                order.leaves = o.leavesQty;
                orders.append(order);
            }
        }
        return orders;
    });
    QMutexLocker locker(&m_mutex);
    for (const Order &order : working)
        if (!m_orders.contains(order.clOrdID))
            m_orders.insert(order.clOrdID, order);
}

// Reads the waiting ids first, then rechecks each inside its own changeBook, since the status may
// change between the two. Each order's leaves move to cancelQty and, in instruction units, to the
// detail's qtyB, so the cancelled part no longer counts as working. Code 3 means another market
// withdrew it first; nothing is then announced or dropped here.
void SimulatedMarket::withdrawCancelled()
{
    const QStringList waiting = read([](const Store &s) {
        QStringList ids;
        for (const tagInstructionInfo &i : s.instructions)
            if (i.statusText == kCancelling)
                ids.append(i.instructionId);
        return ids;
    });
    for (const QString &id : waiting) {
        // every desk's market may do this; the second finds nothing left to withdraw
        const KrNormalRsp rsp = changeBook({id}, [&](QMap<QString, tagInstructionInfo> &records, const Store &s) {
            auto it = records.find(id);
            if (it == records.end() || it.value().statusText != kCancelling)
                return KrNormalRsp{3, QString()};
            tagInstructionInfo &i = it.value();
            for (tagInstructionOrder &o : i.orders) {
                if (!(o.leavesQty > 0))
                    continue;
                if (tagInstructionDetail *d = fillDetailOf(i, o.symbol))
                    d->qtyB += qint64(std::llround(o.leavesQty * displayFactor(s, o.symbol)));
                o.cancelQty += o.leavesQty;
                o.leavesQty = 0;
                o.status = QStringLiteral("已撤");
            }
            setInstructionStatus(i, kCancelled, QStringLiteral("3"));
            return KrNormalRsp{0, QString()};
        });
        if (rsp.code != 0)
            continue;
        announceBookChange();
        QMutexLocker locker(&m_mutex);
        // Drops every tracked order of the withdrawn instruction.
        for (auto o = m_orders.begin(); o != m_orders.end();)
            o = o.value().instructionId == id ? m_orders.erase(o) : std::next(o);
    }
}

// Instance status goes 3 to 0 on the first tick, stays 0 while fills at the quotes go on, and ends
// at 2 when the instruction stops taking fills or 5 when it is done. The status is read from
// InstanceMgr unless this market pushed a newer one. Fills here are outside the orders, so they
// land in qtyD and amountB.
void SimulatedMarket::progressAlgorithms()
{
    // instance id -> its instruction, for the instances the book names
    const QHash<QString, QString> instances = read([](const Store &s) {
        QHash<QString, QString> byInstance;
        for (const tagInstructionInfo &i : s.instructions)
            for (const QString &instance : i.algoInstanceIds)
                byInstance.insert(instance, i.instructionId);
        return byInstance;
    });
    for (auto it = instances.constBegin(); it != instances.constEnd(); ++it) {
        const QString &instanceId = it.key();
        const QString &instructionId = it.value();
        QString status;
        {
            QMutexLocker locker(&m_mutex);
            if (m_knownInstances.contains(instanceId))
                continue;
        }
        {
            InstanceMgr *mgr = InstanceMgr::instance();
            QReadLocker mapLocker(&mgr->lock());
            QReadLocker infoLocker(mgr->getLocker());
            if (const InstanceInfoBase *info = mgr->findInstance(instanceId))
                status = info->status();
        }
        {
            // a push is queued to the GUI thread: until it lands, what was pushed is the status
            QMutexLocker locker(&m_mutex);
            // The pushed status wins until replaced, so a later tick does not read a stale manager
            // value and push 0 again.
            status = m_algoStatus.value(instanceId, status);
        }
        auto push = [&](const QString &next) {
            {
                QMutexLocker locker(&m_mutex);
                m_algoStatus.insert(instanceId, next);
            }
            // the record carries the status to the other desks
            const KrNormalRsp recorded = changeBook({instructionId}, [&](QMap<QString, tagInstructionInfo> &records, const Store &) {
                auto found = records.find(instructionId);
                if (found == records.end())
                    return KrNormalRsp{1, QString()};
                setInstanceRecord(found.value(), instanceId, QString(), next);
                return KrNormalRsp{0, QString()};
            });
            if (recorded.code == 0)
                announceBookChange();
            pushInstanceStatus(instanceId, next);
        };
        // Checked after the push lambda is defined; an unknown, finished or stopped instance is
        // left alone.
        if (status.isEmpty() || status == kFinished || status == kStopped)
            continue;
        if (status == kNotStarted) {
            push(kRunning);
            continue;
        }
        if (status != kRunning)
            continue;
        // 1: the instruction stopped, 2: filled up, 3: no fill at the quotes now
        const KrNormalRsp rsp = changeBook({instructionId}, [&](QMap<QString, tagInstructionInfo> &records, const Store &s) {
            auto found = records.find(instructionId);
            if (found == records.end())
                return KrNormalRsp{1, QString()};
            tagInstructionInfo &i = found.value();
            if (i.statusText == kDone || filledUp(i))
                return KrNormalRsp{2, QString()};
            if (i.statusText != kExecuting && i.statusText != QStringLiteral("待执行") && i.statusText != QStringLiteral("待复核"))
                return KrNormalRsp{1, QString()};
            bool filled = false;
            for (tagInstructionDetail &d : i.details) {
                // Remaining in instruction units; the lot is a quarter of the instructed quantity,
                // capped at what remains.
                const double remaining = double(d.orderQty) - double(d.qtyA) - d.qtyD;
                if (!(remaining > 0))
                    continue;
                const bool buy = d.side != QLatin1String("2");
                // The detail's limit price, else its price; 0 leaves the fill at the market price
                // when there is one.
                const double limit = d.limitPrice > 0 ? d.limitPrice : d.price;
                const double price = fillPrice(s, d.symbol, buy, limit);
                if (price <= 0)
                    continue;
                if (addFill(d, qMin(lotOf(double(d.orderQty)), remaining), price, true))
                    filled = true;
            }
            if (!filled)
                return KrNormalRsp{3, QString()};
            // Set to executing before the filled check, so a last fill can still move the
            // instruction straight to 成功.
            if (i.statusText != kExecuting)
                setInstructionStatus(i, kExecuting, QStringLiteral("7"));
            finishWhenFilled(i);
            return KrNormalRsp{0, QString()};
        });
        if (rsp.code == 0)
            announceBookChange();
        // Code 3 pushes nothing, so the instance stays running for the next tick; a 0 finishes it
        // only when the book now shows 成功.
        if (rsp.code == 1)
            push(kStopped);
        else if (rsp.code == 2 || (rsp.code == 0 && read([&](const Store &s) {
                                       auto at = s.instructionById.constFind(instructionId);
                                       return at != s.instructionById.constEnd() && s.instructions.at(at.value()).statusText == kDone;
                                   })))
            push(kFinished);
    }
}

} // namespace host
