#include "booktests.h"
#include "bookrecord.h"
#include "bookstore.h"
#include "hostconstants.h"
#include "instructionbook.h"
#include "instructionbusinessdatainterface.h"
#include "krpresenterclass.h"
#include "testsupport.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>
#include <QtTest>

namespace testsupport {
namespace {

// r-dist: issue -> approval -> distribution; r-exec: approval forwards straight to execution.
QJsonObject bookFixture()
{
    auto instruction = [](const QString &id, int node, const QString &status, const QString &code, const QString &route,
                          const QString &designated) {
        return QJsonObject{{"instructionId", id},     {"nodeType", node},       {"statusText", status},
                           {"statusCode", code},      {"workflowKey", route},   {"designatedTrader", designated},
                           {"issueUser", "zhangwei"}, {"content", QJsonObject{{"clinstructiontype", "ggzl"}}},
                           {"details", QJsonArray{QJsonObject{{"symbol", "600000.SH"}, {"side", "1"}, {"orderQty", 5000},
                                                              {"price", 10.5}, {"qtyD", 0.5}}}}};
    };
    return QJsonObject{
        {"users",
         QJsonObject{{"forward", QJsonObject{{"r-dist", QJsonObject{{"0", QJsonArray{"wangqiang"}}, {"1", QJsonArray{"chenjing"}}}},
                                             {"r-exec", QJsonObject{{"1", QJsonArray{"sunli", "zhoujie"}}}}}},
                     {"execute", QJsonObject{{"r-dist", QJsonArray{"sunli", "zhoujie"}}}},
                     {"nextNode", QJsonObject{{"r-exec", QJsonObject{{"1", 3}}}}}}},
        {"instructions", QJsonArray{instruction("A", 1, "待审批", "1", "r-dist", ""), instruction("B", 1, "待审批", "1", "r-exec", "zhoujie"),
                                    instruction("C", 3, "执行", "7", "r-dist", ""), instruction("D", 0, "待流转", "9", "r-dist", "")}}};
}

tagInstructionInfo inMemory(const QString &id)
{
    const auto found = InstructionBusinessDataInterface::GetInstructionByInstructionId(KrInstructionNode_Issue, id);
    return found.isEmpty() ? tagInstructionInfo() : found.first();
}

QHash<QString, tagInstructionInfo> byId(const QList<tagInstructionInfo> &records)
{
    QHash<QString, tagInstructionInfo> result;
    for (const tagInstructionInfo &r : records)
        result.insert(r.instructionId, r);
    return result;
}

class UpdateCounter : public KrPresenterClass {
public:
    UpdateCounter() : KrPresenterClass(QStringLiteral("book-test"), nullptr)
    {
        SubEvent(pluginPid(), host::eventId(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update)), 1);
    }
    void ProcEventMsg(QString, QVariant eventMsg, QVariant) override
    {
        if (eventMsg.toInt() == host::eventId(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update)))
            updates.ref();
    }
    QAtomicInt updates;
};

const char kOtherDeskLocation[] = "IM_OTHER_DESK_BOOK";
const char kOtherDeskFixture[] = "IM_OTHER_DESK_FIXTURE";

} // namespace

BookTests::BookTests(const QString &location, QObject *parent) : QObject(parent), m_location(location) {}

int BookTests::runAsOtherDesk(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet(kOtherDeskLocation))
        return -1;
    QCoreApplication app(argc, argv);
    QString error;
    if (!host::loadFixture(qEnvironmentVariable(kOtherDeskFixture), &error)
        || !host::openBook(qEnvironmentVariable(kOtherDeskLocation), false, &error)) {
        qWarning("other desk: %s", qPrintable(error));
        return 2;
    }
    // the book came from the database: A already waits for approval there
    const KrNormalRsp rsp = InstructionBusinessDataInterface::InstructionOperator(
        QStringLiteral("A"), KrInstructionNode_Approval, KrInstructionAction_Pass, QStringLiteral("chenjing"));
    host::closeBook();
    if (rsp.code != 0)
        qWarning("other desk: %d %s", rsp.code, qPrintable(rsp.text));
    return rsp.code == 0 ? 0 : 3;
}

void BookTests::init()
{
    host::closeBook();
    QVERIFY(load(bookFixture()));
    QString error;
    QVERIFY2(host::openBook(m_location, true, &error), qPrintable(error));
}

void BookTests::cleanup()
{
    host::closeBook();
}

void BookTests::recordsKeepEveryField()
{
    // every field the demo's instructions use survives the stored form
    QFile demo(demoFixturePath());
    QVERIFY(demo.open(QIODevice::ReadOnly));
    const QJsonArray instructions = QJsonDocument::fromJson(demo.readAll()).object().value("instructions").toArray();
    QVERIFY(!instructions.isEmpty());
    for (const QJsonValue &v : instructions) {
        const tagInstructionInfo read = tagInstructionInfo::fromJson(v.toObject());
        const QJsonObject stored = host::instructionToJson(read);
        for (const QString &key : v.toObject().keys())
            QVERIFY2(stored.contains(key), qPrintable(read.instructionId + ": " + key));
        tagInstructionInfo back;
        QVERIFY(host::instructionFromText(host::instructionToText(read), &back));
        QCOMPARE(host::instructionToText(back), host::instructionToText(read));
    }
    tagInstructionInfo unused;
    QVERIFY(!host::instructionFromText("[1]", &unused));
    QVERIFY(!host::instructionFromText("{", &unused));
}

void BookTests::transitions_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("node");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("toNode");
    QTest::addColumn<QString>("toStatus");
    QTest::addColumn<QString>("executeUser");
    const int pass = 1, cancel = 2, refuse = 4;
    QTest::newRow("issue forwarded to an approver") << "D" << 0 << pass << "wangqiang" << 0 << 1 << "待审批" << "";
    QTest::newRow("approval to a distributor") << "A" << 1 << pass << "chenjing" << 0 << 2 << "待分发" << "";
    QTest::newRow("approval handing over to the designated trader") << "B" << 1 << pass << "" << 0 << 3 << "待执行" << "zhoujie";
    QTest::newRow("approval past the designated trader") << "B" << 1 << pass << "sunli" << 4 << 1 << "待审批" << "";
    QTest::newRow("approval refused") << "A" << 1 << refuse << "" << 0 << 1 << "已拒绝" << "";
    QTest::newRow("cancel of running orders waits") << "C" << 3 << cancel << "" << 0 << 3 << "待撤销" << "";
    QTest::newRow("approval sent for the wrong node") << "A" << 2 << pass << "" << 2 << 1 << "待审批" << "";
    QTest::newRow("unknown instruction") << "ZZ9" << 1 << pass << "" << 1 << 0 << "" << "";
}

void BookTests::transitions()
{
    QFETCH(QString, id);
    QFETCH(int, node);
    QFETCH(int, action);
    QFETCH(QString, user);
    QFETCH(int, code);
    QFETCH(int, toNode);
    QFETCH(QString, toStatus);
    QFETCH(QString, executeUser);

    const KrNormalRsp rsp = InstructionBusinessDataInterface::InstructionOperator(
        id, KrInstructionNodeType(node), KrInstructionActionType(action), user);
    QVERIFY2(rsp.code == code, qPrintable(rsp.text));
    const tagInstructionInfo memory = inMemory(id);
    QCOMPARE(memory.nodeType, toNode);
    QCOMPARE(memory.statusText, toStatus);
    QCOMPARE(memory.executeUser, executeUser);

    // what another connection reads is what this process holds
    host::BookStore other;
    QString error;
    QVERIFY2(other.open(m_location, &error), qPrintable(error));
    bool ok = false;
    const QHash<QString, tagInstructionInfo> stored = byId(other.loadAll(&ok, &error));
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(stored.size(), 4);
    for (const tagInstructionInfo &r : stored)
        QCOMPARE(host::instructionToText(r), host::instructionToText(inMemory(r.instructionId)));
}

void BookTests::restartKeepsTheBook()
{
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator("A", KrInstructionNode_Approval, KrInstructionAction_Pass,
                                                                   "chenjing").code, 0);
    host::closeBook();
    // a restart loads the fixture again, but the book comes from the database
    QVERIFY(load(bookFixture()));
    QCOMPARE(inMemory("A").statusText, QStringLiteral("待审批"));
    QString error;
    QVERIFY2(host::openBook(m_location, false, &error), qPrintable(error));
    QCOMPARE(inMemory("A").statusText, QStringLiteral("待分发"));
    QCOMPARE(inMemory("A").distributeUser, QStringLiteral("chenjing"));
    QCOMPARE(InstructionBusinessDataInterface::GetInstructionByNodeType(KrInstructionNode_Issue, 0).size(), 4);
    // a reset seeds it from the fixture again
    host::closeBook();
    QVERIFY(load(bookFixture()));
    QVERIFY2(host::openBook(m_location, true, &error), qPrintable(error));
    QCOMPARE(inMemory("A").statusText, QStringLiteral("待审批"));
}

void BookTests::twoConnectionsSeeEachOther()
{
    host::closeBook();
    host::BookStore first, second;
    QString error;
    QVERIFY2(first.open(m_location, &error), qPrintable(error));
    QVERIFY2(second.open(m_location, &error), qPrintable(error));
    bool ok = false;
    QCOMPARE(second.loadAll(&ok, &error).size(), 4);
    QVERIFY2(ok, qPrintable(error));
    QSignalSpy secondSaw(&second, &host::BookStore::changed);
    QSignalSpy firstSaw(&first, &host::BookStore::changed);
    QSignalSpy reloaded(&second, &host::BookStore::reloaded);
    first.loadAll();
    first.listen(20);
    second.listen(20);

    // a change of one instruction reaches the other connection, as that one record
    KrNormalRsp rsp = first.apply({"C"}, [](QMap<QString, tagInstructionInfo> &records) {
        records["C"].details[0].qtyA = 1200;
        records["C"].details[0].qtyC = 2000;
        return KrNormalRsp{0, QString()};
    });
    QVERIFY2(rsp.code == 0, qPrintable(rsp.text));
    QVERIFY(secondSaw.wait(5000));
    auto records = secondSaw.takeFirst().at(0).value<QList<tagInstructionInfo>>();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().instructionId, QStringLiteral("C"));
    QCOMPARE(records.first().details.first().qtyA, 1200);

    // the other way round, with a new instruction
    rsp = second.apply({"N1"}, [](QMap<QString, tagInstructionInfo> &records) {
        tagInstructionInfo n;
        n.instructionId = n.instructionKey = QStringLiteral("N1");
        n.statusText = QStringLiteral("待流转");
        records.insert(n.instructionId, n);
        return KrNormalRsp{0, QString()};
    });
    QVERIFY2(rsp.code == 0, qPrintable(rsp.text));
    QVERIFY(firstSaw.wait(5000));
    records = firstSaw.takeFirst().at(0).value<QList<tagInstructionInfo>>();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().instructionId, QStringLiteral("N1"));
    // a connection does not hear its own changes back
    QCOMPARE(secondSaw.count(), 0);
    const QList<tagInstructionInfo> order = first.loadAll();
    QCOMPARE(order.last().instructionId, QStringLiteral("N1"));

    // a seed from one connection makes the others reload the whole book
    bool seeded = false;
    QVERIFY2(first.seed(order.mid(0, 2), true, &seeded, &error), qPrintable(error));
    QVERIFY(seeded);
    QVERIFY(reloaded.wait(5000));
    QCOMPARE(reloaded.takeFirst().at(0).value<QList<tagInstructionInfo>>().size(), 2);
}

void BookTests::interruptedOperationLeavesTheBook()
{
    host::closeBook();
    host::BookStore writer, reader;
    QString error;
    QVERIFY2(writer.open(m_location, &error), qPrintable(error));
    QVERIFY2(reader.open(m_location, &error), qPrintable(error));
    const QList<tagInstructionInfo> before = reader.loadAll();
    QSignalSpy readerSaw(&reader, &host::BookStore::changed);
    reader.listen(20);

    // the operation changes two instructions and dies before it commits
    writer.setBeforeCommit([] { return false; });
    const KrNormalRsp rsp = writer.apply({"A", "B"}, [](QMap<QString, tagInstructionInfo> &records) {
        records["A"].statusText = QStringLiteral("已拒绝");
        records["B"].statusText = QStringLiteral("已拒绝");
        return KrNormalRsp{0, QString()};
    });
    QCOMPARE(rsp.code, -1);
    QVERIFY2(!rsp.text.isEmpty(), "a failed commit says why");
    writer.setBeforeCommit({});
    QList<tagInstructionInfo> after = writer.loadAll();
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(host::instructionToText(after.at(i)), host::instructionToText(before.at(i)));

    // changes arrive in order: the next one that commits is the first the reader hears of
    QCOMPARE(writer.apply({"D"}, [](QMap<QString, tagInstructionInfo> &records) {
                 records["D"].remark = QStringLiteral("checked");
                 return KrNormalRsp{0, QString()};
             }).code, 0);
    QVERIFY(readerSaw.wait(5000));
    const auto records = readerSaw.takeFirst().at(0).value<QList<tagInstructionInfo>>();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().instructionId, QStringLiteral("D"));

    // an operation that refuses writes nothing either
    QCOMPARE(writer.apply({"A"}, [](QMap<QString, tagInstructionInfo> &records) {
                 records["A"].statusText = QStringLiteral("已拒绝");
                 return KrNormalRsp{3, QStringLiteral("no")};
             }).code, 3);
    QCOMPARE(byId(reader.loadAll()).value("A").statusText, QStringLiteral("待审批"));
}

void BookTests::otherProcessChangeReachesThePages()
{
    auto *counter = new UpdateCounter;
    QTemporaryFile fixture;
    QVERIFY(fixture.open());
    fixture.write(QJsonDocument(bookFixture()).toJson());
    fixture.close();

    QProcess desk;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kOtherDeskLocation), m_location);
    env.insert(QLatin1String(kOtherDeskFixture), fixture.fileName());
    desk.setProcessEnvironment(env);
    desk.setProcessChannelMode(QProcess::ForwardedChannels);
    desk.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(desk.waitForFinished(60000));
    QCOMPARE(desk.exitCode(), 0);

    // this desk approves A as well, from what it loaded before: the book's transaction finds
    // the other desk was first and says so, with where the instruction is now
    const KrNormalRsp lost = InstructionBusinessDataInterface::InstructionOperator(
        QStringLiteral("A"), KrInstructionNode_Approval, KrInstructionAction_Pass, QStringLiteral("chenjing"));
    QCOMPARE(lost.code, 2);
    QCOMPARE(lost.text, QStringLiteral("指令A已被其他用户处理：当前在指令分发节点，状态为待分发"));

    QTRY_COMPARE_WITH_TIMEOUT(inMemory("A").statusText, QStringLiteral("待分发"), 10000);
    QCOMPARE(inMemory("A").distributeUser, QStringLiteral("chenjing"));
    QTRY_VERIFY(counter->updates.loadAcquire() >= 1);
    counter->deleteLater();
}

} // namespace testsupport
