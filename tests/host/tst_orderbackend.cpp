// The host's side of execution: parent orders, the order back end's decisions and
// what they leave in the instruction book, and algorithm instances.
#include "hostapi.h"
#include "hostconstants.h"
#include "instructionbusinessdatainterface.h"
#include "orderbackend.h"
#include "testsupport.h"

#include <QtTest>

namespace {

// Builds one instruction in the form the book loader reads: a single detail line for 1000 shares
// of 600000.SH on account T-SH, placed at the given node. The status code is looked up from the
// status text, so a text outside the three listed gets an empty code.
QJsonObject instruction(const QString &id, int node, const QString &status)
{
    const QJsonObject detail{{"tradingAccount", "T-SH"}, {"exchange", "SH"}, {"securityId", "600000"},
                             {"symbol", "600000.SH"}, {"side", "1"}, {"orderQty", 1000}};
    const QHash<QString, QString> codes{{"待执行", "5"}, {"待分发", "4"}, {"成功", "2"}};
    return QJsonObject{{"instructionId", id}, {"nodeType", node}, {"statusText", status},
                       {"statusCode", codes.value(status)}, {"details", QJsonArray{detail}}};
}

// Loads three instructions: E1 waits at node 3, E2 waits at node 2, and E3 is finished at node 3.
// It also loads one strategy named TWAP and a workstation rejection that refuses 600001.SH with
// the given text. Returns whether testsupport::load accepted the book.
bool loadBook()
{
    return testsupport::load(QJsonObject{
        {"instructions", QJsonArray{instruction("E1", 3, "待执行"), instruction("E2", 2, "待分发"),
                                    instruction("E3", 3, "成功")}},
        {"strategies", QJsonArray{QJsonObject{{"name", "TWAP"}, {"algoType", 1}}}},
        {"workstation", QJsonObject{{"orderRejections", QJsonObject{{"600001.SH", "该证券已停牌"}}}}}});
}

// Builds one child order as a field map. Without an explicit clOrdID, each call draws
// CL-<symbol>-<n> from a counter that persists across every test function in the process. Two
// calls therefore repeat an ID only when the caller passes the same one, as
// repeatedOrderIsPlacedOnce does.
QVariantMap order(const QString &symbol, double qty, const QString &parent, const QString &account = "T-SH",
                  const QString &clOrdID = QString())
{
    static int serial = 0;
    return QVariantMap{{QLatin1String(Pexar_Fields::Security::clOrdID),
                        clOrdID.isEmpty() ? QStringLiteral("CL-%1-%2").arg(symbol).arg(++serial) : clOrdID},
                       {QLatin1String(Pexar_Fields::Security::symbol), symbol},
                       {QLatin1String(Pexar_Fields::Security::orderQty), qty},
                       {QLatin1String(Pexar_Fields::Security::parentOrderID), parent},
                       {QLatin1String(Pexar_Fields::UserAccount::tradingAccount), account}};
}

// sends a packed list the way NewOrderList packs it; the reply's rows as "status/text"
QStringList send(const QString &type, const QList<QVariantMap> &orders)
{
    // The first row carries only the list ID. The reply answers that row first, so a list of n
    // orders yields n+1 strings; one order gives two.
    QVariantList rows{QVariantMap{{QLatin1String(Pexar_Fields::Security::listID), "L1"}}};
    for (const QVariantMap &o : orders)
        rows.append(o);
    const QVariantMap message{{"type", type}, {"msg", QVariantMap{{"rows", rows}}}};
    QVariant reply;
    // A nonzero return means the message itself was not handled. The single "send failed" entry
    // then fails whatever comparison the caller makes.
    if (host::bookOrderBackend(message, reply) != 0)
        return {"send failed"};
    QStringList result;
    // Each reply row becomes "status/text". A row missing either field leaves that side of the
    // slash empty.
    for (const QVariant &row : reply.toMap().value("rows").toList())
        result.append(row.toMap().value(QLatin1String(Pexar_Fields::System::requestExeStatus)).toString() + "/"
                      + row.toMap().value(QLatin1String(Pexar_Fields::System::textDescription)).toString());
    return result;
}

// Takes only the first match at the execution node. When E-id is not in the book, it returns a
// default-constructed record, so callers see empty fields and zero sizes.
tagInstructionInfo book(const QString &id)
{
    const auto infos = InstructionBusinessDataInterface::GetInstructionByInstructionId(KrInstructionNode_Execute, id);
    return infos.isEmpty() ? tagInstructionInfo() : infos.first();
}

} // namespace

class tst_OrderBackend : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function. It drops parent orders from the previous one and reloads
    // the book, so E1 starts unordered each time; the serial counter in order() is not reset.
    void init()
    {
        host::forgetParentOrders();
        QVERIFY(loadBook());
    }
    void parentOrder_data();
    void parentOrder();
    void decisions();
    void quantityLeft_data();
    void quantityLeft();
    void repeatedOrderIsPlacedOnce();
    void refusedOnceCancelled();
    void secondParentOrderSupersedes();
    void unknownMessageIsRefused();
    void algorithmInstance();
};

void tst_OrderBackend::parentOrder_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("answer"); // "PO…" for a parent order
    QTest::newRow("waiting at the execution node") << "E1" << "T-SH" << "POE1";
    QTest::newRow("unknown") << "E9" << "T-SH" << "指令E9不存在";
    QTest::newRow("not at the execution node") << "E2" << "T-SH" << "指令E2不在指令执行节点";
    QTest::newRow("finished") << "E3" << "T-SH" << "指令E3的状态为成功，不能执行";
    QTest::newRow("no account") << "E1" << "" << "指令E1没有可用的交易账户";
}

void tst_OrderBackend::parentOrder()
{
    QFETCH(QString, id);
    QFETCH(QString, account);
    QFETCH(QString, answer);
    int code = -1;
    // Returns either a parent order ID (code 0) or the refusal text. The code is an out parameter,
    // preset to -1 so an untouched value cannot pass as success.
    const QString got = InstructionBusinessDataInterface::ExcuteInstruction(account, id, KrInstructionNode_Execute, code);
    // An expected answer beginning with "PO" marks the success rows. In those rows the ID must be
    // the answer plus "-" (e.g. POE1-…), and it must map back to the instruction it was opened
    // for.
    QCOMPARE(code == 0, answer.startsWith("PO"));
    QVERIFY2(code == 0 ? got.startsWith(answer + "-") : got == answer, qPrintable(got));
    if (code == 0)
        QCOMPARE(host::instructionOfParentOrder(got), id);
}

void tst_OrderBackend::decisions()
{
    int code = -1;
    const QString parent = InstructionBusinessDataInterface::ExcuteInstruction("T-SH", "E1", KrInstructionNode_Execute, code);
    QCOMPARE(code, 0);
    // Five children under E1's parent: 300 shares that should pass, then a symbol on the rejection
    // list, an empty symbol, a zero quantity and an empty account.
    const QStringList reply = send("NewOrderList", {order("600000.SH", 300, parent), order("600001.SH", 100, parent),
                                                    order("", 100, parent), order("600000.SH", 0, parent),
                                                    order("600000.SH", 100, parent, "")});
    // The list's own row comes first. Here it carries the same refused status and text as the
    // 600001.SH order, so the six entries are that row followed by the five orders in sending
    // order.
    QCOMPARE(reply, (QStringList{"8/该证券已停牌", "0/委托成功", "8/该证券已停牌", "8/委托缺少证券代码",
                                 "8/委托数量必须大于0", "8/委托缺少交易账户"}));
    // Refused orders are still written to E1's book, as 废单 rows, which is why there are five. Only
    // the accepted 300 shares count in the detail's ordered quantity qtyC.
    const tagInstructionInfo e1 = book("E1");
    QCOMPARE(e1.statusText, QStringLiteral("执行"));
    QCOMPARE(e1.orders.size(), 5);
    QCOMPARE(e1.orders.first().status, QStringLiteral("已报"));
    QCOMPARE(e1.orders.first().leavesQty, 300.0);
    QCOMPARE(e1.orders.at(1).status, QStringLiteral("废单"));
    QCOMPARE(e1.details.first().qtyC, qint64(300));

    // an order of no known parent belongs to no instruction: it is refused, not told 成功
    QCOMPARE(send("NewOrderList", {order("600000.SH", 100, "PO-unknown")}),
             (QStringList{"8/父订单PO-unknown不存在，委托未发送", "8/父订单PO-unknown不存在，委托未发送"}));
    QCOMPARE(book("E1").orders.size(), 5);
}

void tst_OrderBackend::quantityLeft_data()
{
    // E1 instructs 1000 shares of 600000.SH
    QTest::addColumn<QList<double>>("quantities");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<qint64>("ordered");
    QTest::newRow("all of it") << QList<double>{1000} << QStringList{"0/委托成功"} << qint64(1000);
    QTest::newRow("one share over") << QList<double>{1001}
                                    << QStringList{"8/委托数量1001超过指令剩余可委托数量1000，委托未发送"} << qint64(0);
    // Trace: the first 600 leaves 1000−600=400 orderable. The second 600 exceeds 400 and is
    // refused whole, so ordered stays 600.
    QTest::newRow("the second order overfills")
        << QList<double>{600, 600} << QStringList{"0/委托成功", "8/委托数量600超过指令剩余可委托数量400，委托未发送"}
        << qint64(600);
    QTest::newRow("a billion shares") << QList<double>{1e9}
                                      << QStringList{"8/委托数量1000000000超过指令剩余可委托数量1000，委托未发送"} << qint64(0);
    // A quantity this large gets a range refusal, a different text from exceeding the remaining
    // quantity.
    QTest::newRow("absurd") << QList<double>{1e300} << QStringList{"8/委托数量1e+300超出允许范围"}
                              << qint64(0);
    // NaN fails the greater-than-zero check and gets the same text a zero quantity gets.
    QTest::newRow("not a number") << QList<double>{qQNaN()} << QStringList{"8/委托数量必须大于0"} << qint64(0);
}

void tst_OrderBackend::quantityLeft()
{
    QFETCH(QList<double>, quantities);
    QFETCH(QStringList, answers);
    QFETCH(qint64, ordered);
    int code = -1;
    const QString parent = InstructionBusinessDataInterface::ExcuteInstruction("T-SH", "E1", KrInstructionNode_Execute, code);
    QCOMPARE(code, 0);
    QList<QVariantMap> orders;
    for (double q : quantities)
        orders.append(order("600000.SH", q, parent));
    QStringList reply = send("NewOrderList", orders);
    // Dropping the list row makes reply index i line up with quantities index i.
    reply.removeFirst(); // the list's own row
    for (int i = 0; i < answers.size(); ++i)
        QVERIFY2(reply.value(i).startsWith(answers.at(i).left(40)), qPrintable(reply.value(i)));
    QCOMPARE(book("E1").details.first().qtyC, ordered);
    // The book's ordered quantity and the host's orderable quantity must add up to the
    // instruction's 1000; e.g. 600 ordered leaves 400.
    QCOMPARE(host::orderableQuantity("E1", "600000.SH"), 1000 - ordered);
}

void tst_OrderBackend::repeatedOrderIsPlacedOnce()
{
    int code = -1;
    const QString parent = InstructionBusinessDataInterface::ExcuteInstruction("T-SH", "E1", KrInstructionNode_Execute, code);
    // A fixed clOrdID so the same order can be sent again.
    const QVariantMap once = order("600000.SH", 300, parent, "T-SH", "CL-ONCE");
    QCOMPARE(send("NewOrderList", {once}), (QStringList{"0/成功", "0/委托成功"}));
    // sent again (a retry after a lost answer), alone or twice in one list: the book's answer, no second order
    QCOMPARE(send("NewOrderList", {once, once}),
             (QStringList{"0/成功", "0/委托CL-ONCE已受理，未重复发送", "0/委托CL-ONCE已受理，未重复发送"}));
    QCOMPARE(book("E1").orders.size(), 1);
    QCOMPARE(book("E1").details.first().qtyC, qint64(300));
}

void tst_OrderBackend::refusedOnceCancelled()
{
    int code = -1;
    const QString parent = InstructionBusinessDataInterface::ExcuteInstruction("T-SH", "E1", KrInstructionNode_Execute, code);
    QCOMPARE(code, 0);
    // the parent order was opened before the instruction was cancelled
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator("E1", KrInstructionNode_Execute, KrInstructionAction_Cancel, "")
                 .code,
             0);
    // Orders under a parent of a cancelled instruction are refused and nothing is recorded.
    // Starting an algorithm on it is refused too and leaves instanceId empty.
    QCOMPARE(send("NewOrderList", {order("600000.SH", 100, parent)}),
             (QStringList{"8/指令E1已撤销，委托未发送", "8/指令E1已撤销，委托未发送"}));
    QCOMPARE(book("E1").orders.size(), 0);
    QCOMPARE(book("E1").statusText, QStringLiteral("已撤销"));
    QString instanceId, message;
    QCOMPARE(InstructionBusinessDataInterface::AlgoInstructOrder("TWAP", {}, "E1", parent, instanceId, message),
             QStringLiteral("指令E1的状态为已撤销，不能执行"));
    QVERIFY(instanceId.isEmpty());
}

void tst_OrderBackend::secondParentOrderSupersedes()
{
    // a second press while the first waits for an answer: only one set of orders reaches the book
    int code = -1;
    const QString first = InstructionBusinessDataInterface::ExcuteInstruction("T-SH", "E1", KrInstructionNode_Execute, code);
    // The second call opens a new parent for E1 while the first has no orders yet; only the last
    // code is checked.
    const QString second = InstructionBusinessDataInterface::ExcuteInstruction("T-SH", "E1", KrInstructionNode_Execute, code);
    QCOMPARE(code, 0);
    // value(0) reads only the list row; success there shows the newer parent takes orders.
    QCOMPARE(send("NewOrderList", {order("600000.SH", 100, second)}).value(0), QStringLiteral("0/成功"));
    const QString refused = QStringLiteral("8/父订单%1已被指令E1的新父订单取代，委托未发送").arg(first);
    // The superseded parent's order is refused in both the list row and the order row, and the
    // book keeps only the one order placed under the newer parent.
    QCOMPARE(send("NewOrderList", {order("600000.SH", 100, first)}), (QStringList{refused, refused}));
    QCOMPARE(book("E1").orders.size(), 1);
    // a parent order whose orders came goes on taking them (a ticket sends one order at a time)
    InstructionBusinessDataInterface::ExcuteInstruction("T-SH", "E1", KrInstructionNode_Execute, code);
    QCOMPARE(send("NewOrderList", {order("600000.SH", 100, second)}).value(0), QStringLiteral("0/成功"));
}

void tst_OrderBackend::unknownMessageIsRefused()
{
    // An unknown message type gets a single refusal row, not one per order.
    QCOMPARE(send("999", {order("600000.SH", 100, "")}), QStringList{"8/不支持的消息类型999"});
    QVariant reply;
    // A null message still counts as handled (return 0) and is answered with exactly one row.
    QCOMPARE(host::bookOrderBackend(QVariant(), reply), 0);
    QCOMPARE(reply.toMap().value("rows").toList().size(), 1);
}

void tst_OrderBackend::algorithmInstance()
{
    int code = -1;
    const QString parent = InstructionBusinessDataInterface::ExcuteInstruction("T-SH", "E1", KrInstructionNode_Execute, code);
    QString instanceId, message;
    // An unknown strategy name is refused and leaves instanceId empty; the message out parameter
    // is not checked.
    QCOMPARE(InstructionBusinessDataInterface::AlgoInstructOrder("NOPE", {}, "E1", parent, instanceId, message),
             QStringLiteral("算法策略NOPE不存在"));
    QVERIFY(instanceId.isEmpty());
    // A parent that was not opened for E1 is refused. Neither refusal records an instance on E1.
    QCOMPARE(InstructionBusinessDataInterface::AlgoInstructOrder("TWAP", {}, "E1", "PO-other", instanceId, message),
             QStringLiteral("父订单PO-other不属于指令E1"));
    QCOMPARE(book("E1").algoInstanceIds, QStringList());

    // With E1's own parent and a known strategy the answer is "0". The new instance ID is filled
    // in, recorded on E1, and E1's status becomes 执行.
    QCOMPARE(InstructionBusinessDataInterface::AlgoInstructOrder("TWAP", {}, "E1", parent, instanceId, message),
             QStringLiteral("0"));
    QVERIFY(!instanceId.isEmpty());
    QCOMPARE(book("E1").algoInstanceIds, QStringList{instanceId});
    QCOMPARE(book("E1").statusText, QStringLiteral("执行"));
}

QTEST_MAIN(tst_OrderBackend)
#include "tst_orderbackend.moc"
