#pragma once
// A small simulated market in front of the book's order back end. Orders the back end
// accepts fill over a few seconds, in lots, at the fixture's quote when that is at or
// better than the order's limit; instructions waiting for their orders to be withdrawn
// (待撤销) have them cancelled; algorithm instances started in this process go from
// 未启动 to 运行中 and, once their instruction is filled, to 已完成, each with a status push.
// Every fill or cancellation is one operation of the book, announced like any other change.
#include "hosttypes.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

class QTimer;

namespace host {

class SimulatedMarket : public QObject {
    Q_OBJECT
public:
    struct Order {
        QString clOrdID;
        QString instructionId;
        QString symbol;
        bool buy = true;
        double limit = 0;   // 0: at the market
        double quantity = 0; // in the order's units
        double leaves = 0;
    };

    static SimulatedMarket *instance();
    // Puts the market in front of the order back end and fills every `tickMs` in a thread of its own.
    static void start(int tickMs = 700);
    static void stop();
    static bool isRunning();
    // Orders go to a venue (FixRoute): the market leaves orders and withdrawals to it and
    // only runs the algorithm instances. Set before start().
    static void setOrdersRouted(bool routed);

    // The order back end with the market behind it: the book's back end decides and records,
    // then the accepted orders start working.
    static int backend(const QVariant &message, QVariant &reply);

    // Records a fill of an order under its execution id, as one operation of the book, decided
    // against the order as the book holds it: code 0 recorded, 4 the book has that fill already
    // (nothing changes), 3 the order cannot fill now, 1 it is gone or done, -1 the book failed.
    static KrNormalRsp recordFill(const QString &instructionId, const QString &clOrdID, const QString &execId,
                                  double quantity, double price);

    // One round of fills, cancellations and algorithm progress; what start() runs on its timer.
    void tick();
    // Orders still working here.
    int workingOrders() const;
    // Forgets every order and instance (a new fixture), then takes up the orders the book holds
    // as working, as start() does: they go on filling after a restart of the desk.
    void reset();

    // how much of an order one round fills: a quarter, in whole lots
    static double lotOf(double quantity);

private:
    SimulatedMarket() = default;
    void track(const Order &order);
    void fill(Order &order);
    void progressAlgorithms();
    void withdrawCancelled();
    // instances already in the book are someone else's: the market runs only those started later
    void takeExistingInstances();
    void takeWorkingOrders();

    mutable QMutex m_mutex;
    QHash<QString, Order> m_orders;          // clOrdID -> working order
    QSet<QString> m_knownInstances;          // instances that were there before the market opened
    QHash<QString, QString> m_algoStatus;    // instance id -> status the market last pushed
};

} // namespace host
