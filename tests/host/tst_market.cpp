// The simulated market behind the order back end: fills at or better than the limit from
// the fixture's quotes, rejections where the fixture asks, cancellations, algorithm instances.
#include "algotradelogicnew.h"
#include "hostconstants.h"
#include "hoststore.h"
#include "instancemgr.h"
#include "instructionbusinessdatainterface.h"
#include "messagecommon.h"
#include "simulatedmarket.h"
#include "testsupport.h"
#include "velabusinessdatainterface.h"

#include <QtTest>

namespace {

// Drives the simulated market through the instruction book. init loads fixture() and resets the
// market. place opens an instruction's parent order and sends one order through
// SimulatedMarket::backend. Each tick() then lets the market fill working orders lot by lot
// against the fixture's quotes. Results are read back from the book with book(), so the tests see
// order and detail quantities, average prices and status texts as the desk would. reset rebuilds
// the market from what the book holds, and the restart case relies on this.
QJsonObject fixture()
{
    // Each instruction has one detail of 1,000 on account T-SH-1, with its price and limit price
    // set to the same value.
    auto instruction = [](const QString &id, const QString &symbol, const QString &side, double limit) {
        return QJsonObject{{"instructionId", id}, {"nodeType", 3}, {"statusText", "待执行"}, {"statusCode", "5"},
                           {"content", QJsonObject{{"clinstructiontype", "ggzl"}}},
                           {"details", QJsonArray{QJsonObject{{"tradingAccount", "T-SH-1"}, {"symbol", symbol}, {"side", side},
                                                              {"orderQty", 1000}, {"price", limit}, {"limitPrice", limit}}}}};
    };
    // Only 600000.SH has a quote, and 600001.SH has none. 600002.SH is listed under
    // orderRejections with the remark its rejected order should carry.
    return QJsonObject{
        {"securities", QJsonArray{QJsonObject{{"securityId", "600000"}, {"exchange", "SH"}},
                                  QJsonObject{{"securityId", "600001"}, {"exchange", "SH"}},
                                  QJsonObject{{"securityId", "600002"}, {"exchange", "SH"}}}},
        {"quotes", QJsonObject{{"600000.SH", QJsonObject{{"lastPrice", 10.0}, {"bid1", 9.99}, {"ask1", 10.01}}}}},
        {"workstation", QJsonObject{{"orderRejections", QJsonObject{{"600002.SH", "价格超出涨跌幅限制"}}}}},
        {"strategies", QJsonArray{QJsonObject{{"name", "TWAP"}, {"alias", "时间加权"}, {"algoType", 1}}}},
        {"instructions", QJsonArray{instruction("E1", "600000.SH", "1", 10.05), instruction("E2", "600001.SH", "2", 20.0),
                                    instruction("E3", "600002.SH", "1", 5.0)}}};
}

tagInstructionInfo book(const QString &id)
{
    // Reads the execute-node copy of an instruction. An unknown id gives a default-constructed
    // info instead of stopping here.
    const auto found = InstructionBusinessDataInterface::GetInstructionByInstructionId(KrInstructionNode_Execute, id);
    return found.isEmpty() ? tagInstructionInfo() : found.first();
}

// Opens the instruction's parent order and sends one order through the market's back end;
// the reply's status of that order.
QString place(const QString &id, const QString &symbol, const QString &side, double price, double quantity)
{
    // code is set by ExcuteInstruction. When it is not 0, the returned text is passed on, so a
    // failed comparison shows why no order went out.
    int code = -1;
    const QString parent = InstructionBusinessDataInterface::ExcuteInstruction("T-SH-1", id, KrInstructionNode_Execute, code);
    if (code != 0)
        return QStringLiteral("no parent order: ") + parent;
    // The client order id is "CL-" followed by the instruction id. The order is tied to the parent
    // order and to the same account.
    QVariantMap order{{Pexar_Fields::Security::clOrdID, "CL-" + id},   {Pexar_Fields::Security::parentOrderID, parent},
                      {Pexar_Fields::Security::symbol, symbol},         {Pexar_Fields::Security::side, side},
                      {Pexar_Fields::Security::price, price},           {Pexar_Fields::Security::orderQty, quantity},
                      {Pexar_Fields::UserAccount::tradingAccount, "T-SH-1"}};
    CMessageCommon *message = VelaBusinessDataInterface::NewOrderList({order}, false, false);
    QVariant reply;
    host::SimulatedMarket::backend(message->toVariant(), reply);
    // place deletes the message from NewOrderList itself once the back end has answered.
    delete message;
    // Row 1 of the reply carries the order's requestExeStatus. A reply without that row or field
    // gives an empty string, which then fails the caller's comparison.
    return reply.toMap().value("rows").toList().value(1).toMap().value(Pexar_Fields::System::requestExeStatus).toString();
}

} // namespace

class tst_Market : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Every test starts from a reloaded fixture and a reset market, so orders left by one test
        // do not keep ticking in the next.
        QVERIFY(testsupport::load(fixture()));
        host::SimulatedMarket::instance()->reset();
    }
    void fills_data();
    void fills();
    void partialFillThenCancel();
    void workingOrdersSurviveARestart();
    void rejection();
    void algorithmInstanceRuns();
    void lots_data();
    void lots();
};

void tst_Market::fills_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("side");
    QTest::addColumn<double>("limit");
    QTest::addColumn<double>("filled");
    QTest::addColumn<double>("price");
    // A buy limit of 10.05 crosses the 10.01 ask, so the order fills at 10.01, the better price.
    QTest::newRow("buy above the ask fills at the ask") << "E1" << "600000.SH" << "1" << 10.05 << 1000.0 << 10.01;
    // A buy limit of 10.00 is below the 10.01 ask, so nothing fills and the order stays working.
    QTest::newRow("buy below the ask waits") << "E1" << "600000.SH" << "1" << 10.00 << 0.0 << 0.0;
    // A sell limit of 9.95 is under the 9.99 bid, so the order fills at 9.99.
    QTest::newRow("sell below the bid fills at the bid") << "E1" << "600000.SH" << "2" << 9.95 << 1000.0 << 9.99;
    QTest::newRow("sell above the bid waits") << "E1" << "600000.SH" << "2" << 10.5 << 0.0 << 0.0;
    // 600001.SH has no quote, so the order fills at its own limit of 20.
    QTest::newRow("no quote fills at the limit") << "E2" << "600001.SH" << "2" << 20.0 << 1000.0 << 20.0;
}

void tst_Market::fills()
{
    QFETCH(QString, id);
    QFETCH(QString, symbol);
    QFETCH(QString, side);
    QFETCH(double, limit);
    QFETCH(double, filled);
    QFETCH(double, price);
    // A reply status of 0 marks the order as accepted, and the instruction's status text changes
    // at once.
    QCOMPARE(place(id, symbol, side, limit, 1000), QStringLiteral("0"));
    QCOMPARE(book(id).statusText, QStringLiteral("执行"));
    // a quarter in whole lots each round: four rounds fill 1,000
    for (int round = 0; round < 6; ++round)
        host::SimulatedMarket::instance()->tick();
    // Six rounds are more than the four that 1,000 needs (300, 300, 300, then 100). A crossing
    // order is therefore complete by now, and a waiting one has had every chance to fill.
    const tagInstructionInfo after = book(id);
    const tagInstructionOrder order = after.orders.last();
    const tagInstructionDetail detail = after.details.first();
    QCOMPARE(order.cumQty, filled);
    // leavesQty is what remains of the 1,000. qtyA follows the filled amount, while qtyC stays at
    // the full 1,000 ordered.
    QCOMPARE(order.leavesQty, 1000 - filled);
    QCOMPARE(double(detail.qtyA), filled);
    QCOMPARE(detail.qtyC, 1000);
    if (filled > 0) {
        QCOMPARE(order.status, QStringLiteral("已成"));
        QCOMPARE(order.avgPx, price);
        QCOMPARE(detail.avgPrice, price);
        // amountA is the filled quantity times the fill price, for example 1000 × 10.01 = 10010.
        QCOMPARE(detail.amountA, filled * price);
        QCOMPARE(after.statusText, QStringLiteral("成功"));
        // A completed order no longer counts as working, while a waiting one still does.
        QCOMPARE(host::SimulatedMarket::instance()->workingOrders(), 0);
    } else {
        QCOMPARE(order.status, QStringLiteral("已报"));
        QCOMPARE(after.statusText, QStringLiteral("执行"));
        QCOMPARE(host::SimulatedMarket::instance()->workingOrders(), 1);
    }
}

void tst_Market::workingOrdersSurviveARestart()
{
    QCOMPARE(place("E1", "600000.SH", "1", 10.05, 1000), QStringLiteral("0"));
    host::SimulatedMarket::instance()->tick();
    // One tick fills a lot of 300 and leaves 700.
    QCOMPARE(book("E1").orders.last().leavesQty, 700.0);
    // the desk restarts: its market knows nothing but what the book holds
    host::SimulatedMarket::instance()->reset();
    // reset rebuilds the working orders from the book, so the half-filled order is found again.
    QCOMPARE(host::SimulatedMarket::instance()->workingOrders(), 1);
    for (int round = 0; round < 4; ++round)
        host::SimulatedMarket::instance()->tick();
    const tagInstructionInfo after = book("E1");
    // The restarted market continues the same order and places no new one: there is still one
    // order, now filled to 1,000.
    QCOMPARE(after.orders.size(), 1);
    QCOMPARE(after.orders.last().status, QStringLiteral("已成"));
    QCOMPARE(after.orders.last().cumQty, 1000.0);
    QCOMPARE(after.details.first().qtyA, 1000);
    QCOMPARE(after.statusText, QStringLiteral("成功"));
    QCOMPARE(host::SimulatedMarket::instance()->workingOrders(), 0);
}

void tst_Market::partialFillThenCancel()
{
    QCOMPARE(place("E1", "600000.SH", "1", 10.05, 1000), QStringLiteral("0"));
    host::SimulatedMarket::instance()->tick();
    tagInstructionInfo after = book("E1");
    QCOMPARE(after.orders.last().status, QStringLiteral("部成"));
    QCOMPARE(after.orders.last().leavesQty, 700.0);
    QCOMPARE(after.details.first().qtyA, 300);
    QCOMPARE(after.statusText, QStringLiteral("执行"));

    // the cancellation waits for the market to withdraw what is still working
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator("E1", KrInstructionNode_Execute, KrInstructionAction_Cancel,
                                                                   QString()).code, 0);
    // Straight after the cancel request the instruction shows only its pending status. The
    // withdrawal waits for the ticks below.
    QCOMPARE(book("E1").statusText, QStringLiteral("待撤销"));
    // The ticks let the market withdraw the 700 still working. Two rounds are given.
    host::SimulatedMarket::instance()->tick();
    host::SimulatedMarket::instance()->tick();
    after = book("E1");
    QCOMPARE(after.statusText, QStringLiteral("已撤销"));
    QCOMPARE(after.statusCode, QStringLiteral("3"));
    QCOMPARE(after.orders.last().status, QStringLiteral("已撤"));
    QCOMPARE(after.orders.last().leavesQty, 0.0);
    // cancelQty takes the 700 that was working. The detail keeps the 300 filled in qtyA and
    // records the 700 cancelled in qtyB.
    QCOMPARE(after.orders.last().cancelQty, 700.0);
    QCOMPARE(after.details.first().qtyA, 300);
    QCOMPARE(after.details.first().qtyB, 700);
    QCOMPARE(host::SimulatedMarket::instance()->workingOrders(), 0);
}

void tst_Market::rejection()
{
    // Status 8 is the reply for a rejected order. The order's remark is the fixture's text for
    // 600002.SH.
    QCOMPARE(place("E3", "600002.SH", "1", 5.0, 1000), QStringLiteral("8"));
    QCOMPARE(host::SimulatedMarket::instance()->workingOrders(), 0);
    const tagInstructionInfo after = book("E3");
    QCOMPARE(after.orders.last().status, QStringLiteral("废单"));
    QCOMPARE(after.orders.last().remark, QStringLiteral("价格超出涨跌幅限制"));
    // A rejected order leaves qtyC at 0, whereas for an accepted order qtyC is the 1,000 ordered.
    QCOMPARE(after.details.first().qtyC, 0);
}

void tst_Market::algorithmInstanceRuns()
{
    // The spy is attached before the instance starts, so no status push is missed.
    QSignalSpy pushes(AlgoTradeLogicNew::GetInstance(), &AlgoTradeLogicNew::signalStatusUpdated);
    int code = -1;
    const QString parent = InstructionBusinessDataInterface::ExcuteInstruction("T-SH-1", "E1", KrInstructionNode_Execute, code);
    QString instance, message;
    // A reply of 0 means the algorithm instance was created, and its id comes back in instance.
    QCOMPARE(InstructionBusinessDataInterface::AlgoInstructOrder("TWAP", {}, "E1", parent, instance, message), QStringLiteral("0"));
    QVERIFY(!instance.isEmpty());
    for (int round = 0; round < 8; ++round) {
        host::SimulatedMarket::instance()->tick();
        QCoreApplication::processEvents(); // the pushes land in this thread
    }
    // There must be exactly three pushes, each naming this instance, with statuses 3, 0 and 5 in
    // that order.
    QTRY_COMPARE(pushes.size(), 3);
    QStringList statuses;
    for (const QList<QVariant> &push : pushes) {
        QCOMPARE(push.at(0).toString(), instance);
        statuses.append(push.at(1).toString());
    }
    // 未启动, 运行中, 已完成
    QCOMPARE(statuses, (QStringList{"3", "0", "5"}));
    const tagInstructionInfo after = book("E1");
    QCOMPARE(after.statusText, QStringLiteral("成功"));
    QCOMPARE(after.details.first().qtyD, 1000.0);
    // amountB is the whole 1,000 at the ask: 1000 × 10.01.
    QCOMPARE(after.details.first().amountB, 1000 * 10.01);
    // The book's extra map records the instance's final status under its id.
    QCOMPARE(after.extra.value("algoInstances").toMap().value(instance).toMap().value("status").toString(), QStringLiteral("5"));
    // findInstance is called under InstanceMgr's read lock, which is held until the test returns.
    QReadLocker locker(&InstanceMgr::instance()->lock());
    QCOMPARE(InstanceMgr::instance()->findInstance(instance)->status(), QStringLiteral("5"));
}

void tst_Market::lots_data()
{
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("lot");
    // The expected lots fit a quarter of the quantity raised to whole hundreds and capped at the
    // quantity: 1000 → 250 → 300, 150 → 37.5 → 100, and 80 → 20 → 100, capped to 80.
    QTest::newRow("a quarter in whole hundreds") << 1000.0 << 300.0;
    QTest::newRow("small orders at once") << 80.0 << 80.0;
    QTest::newRow("just over one lot") << 150.0 << 100.0;
    QTest::newRow("nothing") << 0.0 << 0.0;
    // NaN yields a lot of 0, the same as zero does.
    QTest::newRow("not a number") << double(NAN) << 0.0;
}

void tst_Market::lots()
{
    QFETCH(double, quantity);
    QFETCH(double, lot);
    // lotOf is called as a static function, so these checks need no market state.
    QCOMPARE(host::SimulatedMarket::lotOf(quantity), lot);
}

QTEST_MAIN(tst_Market)
#include "tst_market.moc"
