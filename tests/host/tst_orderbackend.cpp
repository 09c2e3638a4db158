// The host's side of execution: parent orders, the order back end's decisions and
// what they leave in the instruction book, and algorithm instances.
#include "hostapi.h"
#include "hostconstants.h"
#include "instructionbusinessdatainterface.h"
#include "orderbackend.h"
#include "testsupport.h"

#include <QtTest>

namespace {

QJsonObject instruction(const QString &id, int node, const QString &status)
{
    const QJsonObject detail{{"tradingAccount", "T-SH"}, {"exchange", "SH"}, {"securityId", "600000"},
                             {"symbol", "600000.SH"}, {"side", "1"}, {"orderQty", 1000}};
    return QJsonObject{{"instructionId", id}, {"nodeType", node}, {"statusText", status},
                       {"details", QJsonArray{detail}}};
}

bool loadBook()
{
    return testsupport::load(QJsonObject{
        {"instructions", QJsonArray{instruction("E1", 3, "待执行"), instruction("E2", 2, "待分发"),
                                    instruction("E3", 3, "成功")}},
        {"strategies", QJsonArray{QJsonObject{{"name", "TWAP"}, {"algoType", 1}}}},
        {"workstation", QJsonObject{{"orderRejections", QJsonObject{{"600001.SH", "该证券已停牌"}}}}}});
}

QVariantMap order(const QString &symbol, double qty, const QString &parent, const QString &account = "T-SH")
{
    return QVariantMap{{QLatin1String(Pexar_Fields::Security::clOrdID), "CL-" + symbol},
                       {QLatin1String(Pexar_Fields::Security::symbol), symbol},
                       {QLatin1String(Pexar_Fields::Security::orderQty), qty},
                       {QLatin1String(Pexar_Fields::Security::parentOrderID), parent},
                       {QLatin1String(Pexar_Fields::UserAccount::tradingAccount), account}};
}

// sends a packed list the way NewOrderList packs it; the reply's rows as "status/text"
QStringList send(const QString &type, const QList<QVariantMap> &orders)
{
    QVariantList rows{QVariantMap{{QLatin1String(Pexar_Fields::Security::listID), "L1"}}};
    for (const QVariantMap &o : orders)
        rows.append(o);
    const QVariantMap message{{"type", type}, {"msg", QVariantMap{{"rows", rows}}}};
    QVariant reply;
    if (host::bookOrderBackend(message, reply) != 0)
        return {"send failed"};
    QStringList result;
    for (const QVariant &row : reply.toMap().value("rows").toList())
        result.append(row.toMap().value(QLatin1String(Pexar_Fields::System::requestExeStatus)).toString() + "/"
                      + row.toMap().value(QLatin1String(Pexar_Fields::System::textDescription)).toString());
    return result;
}

tagInstructionInfo book(const QString &id)
{
    const auto infos = InstructionBusinessDataInterface::GetInstructionByInstructionId(KrInstructionNode_Execute, id);
    return infos.isEmpty() ? tagInstructionInfo() : infos.first();
}

} // namespace

class tst_OrderBackend : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(loadBook()); }
    void parentOrder_data();
    void parentOrder();
    void decisions();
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
    const QString got = InstructionBusinessDataInterface::ExcuteInstruction(account, id, KrInstructionNode_Execute, code);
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
    const QStringList reply = send("NewOrderList", {order("600000.SH", 300, parent), order("600001.SH", 100, parent),
                                                    order("", 100, parent), order("600000.SH", 0, parent),
                                                    order("600000.SH", 100, parent, "")});
    QCOMPARE(reply, (QStringList{"8/该证券已停牌", "0/委托成功", "8/该证券已停牌", "8/委托缺少证券代码",
                                 "8/委托数量必须大于0", "8/委托缺少交易账户"}));
    const tagInstructionInfo e1 = book("E1");
    QCOMPARE(e1.statusText, QStringLiteral("执行"));
    QCOMPARE(e1.orders.size(), 5);
    QCOMPARE(e1.orders.first().status, QStringLiteral("已报"));
    QCOMPARE(e1.orders.first().leavesQty, 300.0);
    QCOMPARE(e1.orders.at(1).status, QStringLiteral("废单"));
    QCOMPARE(e1.details.first().qtyC, qint64(300));

    // orders of no known parent are decided but change no instruction
    QCOMPARE(send("NewOrderList", {order("600000.SH", 100, "PO-unknown")}), (QStringList{"0/成功", "0/委托成功"}));
    QCOMPARE(book("E1").orders.size(), 5);
}

void tst_OrderBackend::unknownMessageIsRefused()
{
    QCOMPARE(send("999", {order("600000.SH", 100, "")}), QStringList{"8/不支持的消息类型999"});
    QVariant reply;
    QCOMPARE(host::bookOrderBackend(QVariant(), reply), 0);
    QCOMPARE(reply.toMap().value("rows").toList().size(), 1);
}

void tst_OrderBackend::algorithmInstance()
{
    int code = -1;
    const QString parent = InstructionBusinessDataInterface::ExcuteInstruction("T-SH", "E1", KrInstructionNode_Execute, code);
    QString instanceId, message;
    QCOMPARE(InstructionBusinessDataInterface::AlgoInstructOrder("NOPE", {}, "E1", parent, instanceId, message),
             QStringLiteral("算法策略NOPE不存在"));
    QVERIFY(instanceId.isEmpty());
    QCOMPARE(InstructionBusinessDataInterface::AlgoInstructOrder("TWAP", {}, "E1", "PO-other", instanceId, message),
             QStringLiteral("父订单PO-other不属于指令E1"));
    QCOMPARE(book("E1").algoInstanceIds, QStringList());

    QCOMPARE(InstructionBusinessDataInterface::AlgoInstructOrder("TWAP", {}, "E1", parent, instanceId, message),
             QStringLiteral("0"));
    QVERIFY(!instanceId.isEmpty());
    QCOMPARE(book("E1").algoInstanceIds, QStringList{instanceId});
    QCOMPARE(book("E1").statusText, QStringLiteral("执行"));
}

QTEST_MAIN(tst_OrderBackend)
#include "tst_orderbackend.moc"
