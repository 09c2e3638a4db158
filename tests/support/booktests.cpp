/*
 * Exercises the instruction book's shared storage in SQLite or PostgreSQL, using an in-process
 * desk, extra BookStore connections, raw SQL connections and a second copy of this executable.
 * Before each test, init loads the fixture and reopens the book in reset mode, so every test
 * starts from the five instructions A to E, and cleanup closes it again. The helpers outside the
 * class do the common steps: raw connections for reading or writing rows behind the book's back,
 * placing orders through the order back end, and looking records up in memory. Tests that use
 * several threads or processes share only the database, plus atomic flags for stopping and
 * counting.
 */
#include "booktests.h"
#include "bookrecord.h"
#include "bookstore.h"
#include "hostconstants.h"
#include "instructionbook.h"
#include "instructionbusinessdatainterface.h"
#include "krpresenterclass.h"
#include "orderbackend.h"
#include "simulatedmarket.h"
#include "testsupport.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>
#include <QtTest>
#include <limits>

namespace testsupport {
namespace {

// r-dist: issue -> approval -> distribution; r-exec: approval forwards straight to execution.
QJsonObject bookFixture()
{
    // Builds one instruction record with the given id, node, status, status code, route and
    // designated trader. Each record carries one detail line of 5000 shares of 600000.SH at 10.5,
    // so order and fill tests have quantity to work against.
    auto instruction = [](const QString &id, int node, const QString &status, const QString &code, const QString &route,
                          const QString &designated) {
        return QJsonObject{{"instructionId", id},     {"nodeType", node},       {"statusText", status},
                           {"statusCode", code},      {"workflowKey", route},   {"designatedTrader", designated},
                           {"issueUser", "zhangwei"}, {"content", QJsonObject{{"clinstructiontype", "ggzl"}}},
                           {"details", QJsonArray{QJsonObject{{"symbol", "600000.SH"}, {"side", "1"}, {"orderQty", 5000},
                                                              {"price", 10.5}, {"qtyD", 0.5}}}}};
    };
    // The "forward" users are keyed by route and then by node number written as a string,
    // "execute" lists the traders per route, and "nextNode" sends r-exec approvals from node 1 to
    // node 3. That is why B's approval lands at node 3 in the transitions test. The five
    // instructions sit at nodes 1, 1, 3, 0 and 3.
    return QJsonObject{
        {"users",
         QJsonObject{{"forward", QJsonObject{{"r-dist", QJsonObject{{"0", QJsonArray{"wangqiang"}}, {"1", QJsonArray{"chenjing"}}}},
                                             {"r-exec", QJsonObject{{"1", QJsonArray{"sunli", "zhoujie"}}}}}},
                     {"execute", QJsonObject{{"r-dist", QJsonArray{"sunli", "zhoujie"}}}},
                     {"nextNode", QJsonObject{{"r-exec", QJsonObject{{"1", 3}}}}}}},
        {"instructions", QJsonArray{instruction("A", 1, "待审批", "1", "r-dist", ""), instruction("B", 1, "待审批", "1", "r-exec", "zhoujie"),
                                    instruction("C", 3, "执行", "7", "r-dist", ""), instruction("D", 0, "待流转", "9", "r-dist", ""),
                                    instruction("E", 3, "待执行", "5", "r-dist", "")}}};
}

// A connection of its own to the book's database, as another program would open it.
QSqlDatabase rawConnection(const QString &location, const QString &name)
{
    QSqlDatabase db;
    // A postgres location is read as a URL. The database name is the URL path without its leading
    // slash, and a URL without a port gives -1, which QSqlDatabase treats as the driver's default
    // port.
    if (location.startsWith(QLatin1String("postgres"))) {
        const QUrl url(location);
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(url.host());
        db.setPort(url.port());
        db.setUserName(url.userName());
        db.setDatabaseName(url.path().mid(1));
    } else {
        // Any other location is taken as the path of an SQLite file.
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(location);
    }
    db.open();
    return db;
}

// One order of `quantity` shares of 600000.SH under `parent`, through the desk's order back end:
// the order's answer as "status/text".
QString placeOrder(const QString &parent, const QString &clOrdID, double quantity)
{
    // The order's fields are fixed except the client order id, the parent and the quantity, so
    // answers differ only by what the book says about the parent instruction.
    QVariantMap order{{QLatin1String(Pexar_Fields::Security::clOrdID), clOrdID},
                      {QLatin1String(Pexar_Fields::Security::parentOrderID), parent},
                      {QLatin1String(Pexar_Fields::Security::symbol), QStringLiteral("600000.SH")},
                      {QLatin1String(Pexar_Fields::Security::side), QStringLiteral("1")},
                      {QLatin1String(Pexar_Fields::Security::price), 10.5},
                      {QLatin1String(Pexar_Fields::Security::orderQty), quantity},
                      {QLatin1String(Pexar_Fields::UserAccount::tradingAccount), QStringLiteral("T-SH")}};
    // The message carries a list header row and then the order row, so the order's answer is the
    // second row of the reply.
    const QVariantList rows{QVariantMap{{QLatin1String(Pexar_Fields::Security::listID), QStringLiteral("L1")}}, order};
    QVariant reply;
    host::bookOrderBackend(QVariantMap{{"type", "NewOrderList"}, {"msg", QVariantMap{{"rows", rows}}}}, reply);
    // If the reply has no second row, value(1) gives an empty map and the function returns just
    // "/", which matches none of the answers the tests expect.
    const QVariantMap row = reply.toMap().value("rows").toList().value(1).toMap();
    return row.value(QLatin1String(Pexar_Fields::System::requestExeStatus)).toString() + "/"
           + row.value(QLatin1String(Pexar_Fields::System::textDescription)).toString();
}

QString openParent(const QString &id)
{
    // The code starts at -1, so only an explicit 0 from the call counts as success. Any other code
    // returns an empty parent id, which the callers check with QVERIFY.
    int code = -1;
    const QString parent = InstructionBusinessDataInterface::ExcuteInstruction("T-SH", id, KrInstructionNode_Execute, code);
    return code == 0 ? parent : QString();
}

tagInstructionInfo inMemory(const QString &id)
{
    // An unknown id yields a default-constructed record. For "ZZ9" in transitions, that is what
    // gives node 0, an empty status and an empty execute user.
    const auto found = InstructionBusinessDataInterface::GetInstructionByInstructionId(KrInstructionNode_Issue, id);
    return found.isEmpty() ? tagInstructionInfo() : found.first();
}

QHash<QString, tagInstructionInfo> byId(const QList<tagInstructionInfo> &records)
{
    // If two records share an id, the later one overwrites the earlier one in the hash.
    QHash<QString, tagInstructionInfo> result;
    for (const tagInstructionInfo &r : records)
        result.insert(r.instructionId, r);
    return result;
}

// A presenter that counts the instruction-update events the host delivers. The counter shows
// whether a change made in another process reached this process's pages.
class UpdateCounter : public KrPresenterClass {
public:
    UpdateCounter() : KrPresenterClass(QStringLiteral("book-test"), nullptr)
    {
        // The subscription is made in the constructor, so only updates after construction are
        // counted.
        SubEvent(pluginPid(), host::eventId(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update)), 1);
    }
    void ProcEventMsg(QString, QVariant eventMsg, QVariant) override
    {
        // Only the instruction-update event increments the count; every other event id is ignored.
        if (eventMsg.toInt() == host::eventId(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update)))
            updates.ref();
    }
    // Atomic, so the test can read the count with loadAcquire while the events are still being
    // delivered.
    QAtomicInt updates;
};

// The stored text of `id`'s record, as another program reads it.
QByteArray storedText(const QString &location, const QString &id)
{
    QByteArray text;
    {
        QSqlDatabase raw = rawConnection(location, "reader");
        QSqlQuery query(raw);
        query.prepare("SELECT record FROM book_instructions WHERE id = ?");
        query.addBindValue(id);
        // A failed query or a missing row leaves the result empty. The bytes are UTF-8, so they
        // compare directly with instructionToText output.
        if (query.exec() && query.next())
            text = query.value(0).toString().toUtf8();
    }
    // The handle was destroyed when the inner block closed. Qt warns about removing a connection
    // that is still in use, which is why the block comes before this call.
    QSqlDatabase::removeDatabase("reader");
    return text;
}

// Another desk's write, spelled out: `id`'s remark set in one transaction with its log entry and
// the notification `notice` makes of the entry (none when it gives nothing).
QString writeAsAnotherDesk(const QString &location, const QString &id, const QString &remark,
                           const std::function<QByteArray(const host::NoticeEntry &)> &notice)
{
    // Stays empty when the whole write commits; otherwise it holds the first error text met.
    QString error;
    {
        QSqlDatabase raw = rawConnection(location, "another-desk");
        QSqlQuery query(raw);
        // Prepares the statement, binds the values positionally in the order given, and runs it.
        // On failure it keeps the query's error text, and the && chain below stops at the first
        // false.
        auto step = [&](const char *statement, const QVariantList &values) {
            query.prepare(QLatin1String(statement));
            for (const QVariant &v : values)
                query.addBindValue(v);
            if (query.exec())
                return true;
            error = query.lastError().text();
            return false;
        };
        host::NoticeEntry entry;
        tagInstructionInfo record;
        entry.id = id;
        // The change counter is bumped first, inside the transaction, and RETURNING yields the new
        // sequence number. For example, a counter at 41 gives the entry seq 42, which the log row
        // and the notice both carry.
        if (raw.transaction() && step("UPDATE book_counters SET value = value + 1 WHERE name = 'change' RETURNING value", {})
            && query.next()) {
            entry.seq = query.value(0).toLongLong();
            if (step("SELECT version, record FROM book_instructions WHERE id = ?", {id}) && query.next()
                && host::instructionFromText(query.value(1).toString().toUtf8(), &record)) {
                // The new version is the stored one plus one, for example 3 becomes 4. The notice
                // callback runs only after id, seq, version and text are all set, so it can build
                // or spoil a complete entry.
                entry.version = query.value(0).toLongLong() + 1;
                record.remark = remark;
                entry.text = host::instructionToText(record);
                const QByteArray text = notice(entry);
                // The record update, the log row and pg_notify all share the transaction.
                // PostgreSQL delivers a NOTIFY only on commit, and an empty notice skips it, which
                // simulates a notification that a listener never hears.
                if (step("UPDATE book_instructions SET version = ?, record = ? WHERE id = ?",
                         {entry.version, QString::fromUtf8(entry.text), id})
                    && step("INSERT INTO book_changes (seq, kind, item_id, version) VALUES (?, 'instruction', ?, ?)",
                            {entry.seq, id, entry.version})
                    && (text.isEmpty() || step("SELECT pg_notify('instruction_book', ?)", {QString::fromUtf8(text)}))
                    && !raw.commit())
                    error = raw.lastError().text();
            } else if (error.isEmpty()) {
                // Reached when the row is missing or its stored text does not parse, and no SQL
                // error was recorded.
                error = "no record " + id;
            }
        } else if (error.isEmpty()) {
            // Reached when the transaction could not start or the counter row was not returned.
            // The connection's own last error then explains it.
            error = raw.lastError().text();
        }
        // Any recorded error rolls everything back, so the book never holds a record without its
        // log entry.
        if (!error.isEmpty())
            raw.rollback();
    }
    QSqlDatabase::removeDatabase("another-desk");
    return error;
}

// Environment variable names. When the location variable is set, this executable runs as the other
// desk; the fixture variable names the file it loads.
const char kOtherDeskLocation[] = "IM_OTHER_DESK_BOOK";
const char kOtherDeskFixture[] = "IM_OTHER_DESK_FIXTURE";

} // namespace

BookTests::BookTests(const QString &location, std::function<bool()> restartServer, QObject *parent)
    : QObject(parent), m_location(location), m_restartServer(std::move(restartServer))
{
}

// Runs one approval of A as a separate desk process. It is driven by
// otherProcessChangeReachesThePages, which starts this same executable with the two variables set.
int BookTests::runAsOtherDesk(int argc, char **argv)
{
    // Without the variable, it returns -1 before creating an application or touching the book.
    if (!qEnvironmentVariableIsSet(kOtherDeskLocation))
        return -1;
    QCoreApplication app(argc, argv);
    QString error;
    // openBook is called with false, so the book is read from the database rather than seeded from
    // the fixture. Exit code 2 covers a failed fixture load or a failed open.
    if (!host::loadFixture(qEnvironmentVariable(kOtherDeskFixture), &error)
        || !host::openBook(qEnvironmentVariable(kOtherDeskLocation), false, &error)) {
        qWarning("other desk: %s", qPrintable(error));
        return 2;
    }
    // the book came from the database: A already waits for approval there
    const KrNormalRsp rsp = InstructionBusinessDataInterface::InstructionOperator(
        QStringLiteral("A"), KrInstructionNode_Approval, KrInstructionAction_Pass, QStringLiteral("chenjing"));
    // The book is closed before the result is checked, so a refused operation still releases the
    // connection.
    host::closeBook();
    if (rsp.code != 0)
        qWarning("other desk: %d %s", rsp.code, qPrintable(rsp.text));
    // Exit code 0 means the approval went through; 3 means the operation refused it.
    return rsp.code == 0 ? 0 : 3;
}

void BookTests::init()
{
    // Closing first and forgetting the parent orders means no state from the previous test
    // survives in memory.
    host::closeBook();
    host::forgetParentOrders();
    QVERIFY(load(bookFixture()));
    QString error;
    // Opening with reset true reseeds the database from the loaded fixture, so stored records also
    // start from A to E.
    QVERIFY2(host::openBook(m_location, true, &error), qPrintable(error));
}

void BookTests::cleanup()
{
    host::closeBook();
}

// Checks that the stored form keeps every key the demo fixture's instructions use, and that text
// written by instructionToText parses back to identical text.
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
        // Each key of the demo object must appear in the stored JSON. The failure message names
        // the instruction and the missing key.
        for (const QString &key : v.toObject().keys())
            QVERIFY2(stored.contains(key), qPrintable(read.instructionId + ": " + key));
        tagInstructionInfo back;
        QVERIFY(host::instructionFromText(host::instructionToText(read), &back));
        QCOMPARE(host::instructionToText(back), host::instructionToText(read));
    }
    tagInstructionInfo unused;
    // A JSON array and truncated text must both be rejected. The stored form has to be a JSON
    // object.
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
    // Action numbers as KrInstructionActionType values; the node and action columns are cast to
    // the enum types in transitions.
    const int pass = 1, cancel = 2, refuse = 4;
    // D sits at node 0 on route r-dist, and the user listed for node 0 forwards it on to approval
    // at node 1.
    QTest::newRow("issue forwarded to an approver") << "D" << 0 << pass << "wangqiang" << 0 << 1 << "待审批" << "";
    QTest::newRow("approval to a distributor") << "A" << 1 << pass << "chenjing" << 0 << 2 << "待分发" << "";
    // B's route maps node 1 to node 3, and with no user given it goes to its designated trader,
    // who becomes the execute user.
    QTest::newRow("approval handing over to the designated trader") << "B" << 1 << pass << "" << 0 << 3 << "待执行" << "zhoujie";
    // A user other than B's designated trader gets code 4, and B stays at node 1 waiting for
    // approval.
    QTest::newRow("approval past the designated trader") << "B" << 1 << pass << "sunli" << 4 << 1 << "待审批" << "";
    QTest::newRow("approval refused") << "A" << 1 << refuse << "" << 0 << 1 << "已拒绝" << "";
    // C is executing, so a cancel leaves it at node 3 and moves it to the waiting-for-cancel
    // status instead of cancelling at once.
    QTest::newRow("cancel of running orders waits") << "C" << 3 << cancel << "" << 0 << 3 << "待撤销" << "";
    // A waits at node 1, so an operation sent for node 2 returns code 2 and changes nothing.
    QTest::newRow("approval sent for the wrong node") << "A" << 2 << pass << "" << 2 << 1 << "待审批" << "";
    // An unknown id returns code 1. Its columns describe the default record that inMemory returns.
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
    // The check compares codes only, and the response text serves as the failure message.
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
    // Exactly the five fixture instructions: no transition, including the unknown-id row, may add
    // or lose one.
    QCOMPARE(stored.size(), 5);
    for (const tagInstructionInfo &r : stored)
        QCOMPARE(host::instructionToText(r), host::instructionToText(inMemory(r.instructionId)));
}

void BookTests::restartKeepsTheBook()
{
    // Approving A moves it to waiting for distribution, both in the database and in memory.
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator("A", KrInstructionNode_Approval, KrInstructionAction_Pass,
                                                                   "chenjing").code, 0);
    host::closeBook();
    // a restart loads the fixture again, but the book comes from the database
    QVERIFY(load(bookFixture()));
    QCOMPARE(inMemory("A").statusText, QStringLiteral("待审批"));
    QString error;
    // Opening without reset replaces memory with the database's records, so A's approval and its
    // distribute user come back.
    QVERIFY2(host::openBook(m_location, false, &error), qPrintable(error));
    QCOMPARE(inMemory("A").statusText, QStringLiteral("待分发"));
    QCOMPARE(inMemory("A").distributeUser, QStringLiteral("chenjing"));
    QCOMPARE(InstructionBusinessDataInterface::GetInstructionByNodeType(KrInstructionNode_Issue, 0).size(), 5);
    // a reset seeds it from the fixture again
    host::closeBook();
    QVERIFY(load(bookFixture()));
    // Opening with reset true writes the fixture into the database again, undoing A's approval.
    QVERIFY2(host::openBook(m_location, true, &error), qPrintable(error));
    QCOMPARE(inMemory("A").statusText, QStringLiteral("待审批"));
}

void BookTests::twoConnectionsSeeEachOther()
{
    // The process's own book is closed so that only the two stores below touch the database.
    host::closeBook();
    host::BookStore first, second;
    QString error;
    QVERIFY2(first.open(m_location, &error), qPrintable(error));
    QVERIFY2(second.open(m_location, &error), qPrintable(error));
    bool ok = false;
    QCOMPARE(second.loadAll(&ok, &error).size(), 5);
    QVERIFY2(ok, qPrintable(error));
    // The spies are attached before listening starts, so no signal can be missed.
    QSignalSpy secondSaw(&second, &host::BookStore::changed);
    QSignalSpy firstSaw(&first, &host::BookStore::changed);
    QSignalSpy reloaded(&second, &host::BookStore::reloaded);
    // first loads everything so that it starts at the change log's current end; second already did
    // so above.
    first.loadAll();
    // The argument is the poll timer's interval in milliseconds (aCommitWakesTheOtherConnection
    // uses 60000 for a minute), so here polling alone would pick up changes quickly.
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
    // The changed signal carries exactly the records that changed, here only C, with its new
    // quantities.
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
    // A new instruction is stored after the existing ones, so it loads last.
    QCOMPARE(order.last().instructionId, QStringLiteral("N1"));

    // a seed from one connection makes the others reload the whole book
    bool seeded = false;
    // Seeding with the first two records replaces the whole book. The other connection then gets
    // reloaded with exactly those two, not changed.
    QVERIFY2(first.seed(order.mid(0, 2), true, &seeded, &error), qPrintable(error));
    QVERIFY(seeded);
    QVERIFY(reloaded.wait(5000));
    QCOMPARE(reloaded.takeFirst().at(0).value<QList<tagInstructionInfo>>().size(), 2);
}

// The other connection hears of a commit from the commit itself (SQLite: its log file changes;
// PostgreSQL: a notification), not from its timer, which here would wait a minute
void BookTests::aCommitWakesTheOtherConnection()
{
    host::closeBook();
    host::BookStore writer, reader;
    QString error;
    QVERIFY2(writer.open(m_location, &error), qPrintable(error));
    QVERIFY2(reader.open(m_location, &error), qPrintable(error));
    reader.loadAll();
    QSignalSpy readerSaw(&reader, &host::BookStore::changed);
    // A 60 s timer against a 20 s wait: the test passes only if the commit itself wakes the
    // reader.
    reader.listen(60000);
    // Two rounds, so a wake-up that works only for the first commit fails on the second.
    for (const QString remark : {"first", "second"}) {
        QCOMPARE(writer.apply({"D"}, [&](QMap<QString, tagInstructionInfo> &records) {
                     records["D"].remark = remark;
                     return KrNormalRsp{0, QString()};
                 }).code, 0);
        QVERIFY(readerSaw.wait(20000));
        const auto records = readerSaw.takeFirst().at(0).value<QList<tagInstructionInfo>>();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().remark, remark);
    }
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
    // The aborted operation returns -1 with a reason, and neither A nor B changes in storage.
    QCOMPARE(rsp.code, -1);
    QVERIFY2(!rsp.text.isEmpty(), "a failed commit says why");
    // The hook is cleared so that the writes below commit normally.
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
    // The first change the reader hears of is D's, so the aborted A and B change produced no log
    // entry.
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
    // Created before the other desk runs, so the approval it makes can be counted.
    auto *counter = new UpdateCounter;
    QTemporaryFile fixture;
    QVERIFY(fixture.open());
    // The child process loads the same fixture from this temporary file.
    fixture.write(QJsonDocument(bookFixture()).toJson());
    fixture.close();

    QProcess desk;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kOtherDeskLocation), m_location);
    env.insert(QLatin1String(kOtherDeskFixture), fixture.fileName());
    desk.setProcessEnvironment(env);
    // The child's output appears in this test's output.
    desk.setProcessChannelMode(QProcess::ForwardedChannels);
    // Starts this same executable; the environment makes runAsOtherDesk approve A there. The test
    // allows up to 60 s and requires exit code 0.
    desk.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(desk.waitForFinished(60000));
    QCOMPARE(desk.exitCode(), 0);

    // this desk approves A as well, from what it loaded before: the book's transaction finds
    // the other desk was first and says so, with where the instruction is now
    const KrNormalRsp lost = InstructionBusinessDataInterface::InstructionOperator(
        QStringLiteral("A"), KrInstructionNode_Approval, KrInstructionAction_Pass, QStringLiteral("chenjing"));
    // Code 2 means someone else got there first. The text names A's current node and status as the
    // other desk left them.
    QCOMPARE(lost.code, 2);
    QCOMPARE(lost.text, QStringLiteral("指令A已被其他用户处理：当前在指令分发节点，状态为待分发"));

    // The in-memory book catches up on its own within 10 s, with the distribute user the other
    // desk set.
    QTRY_COMPARE_WITH_TIMEOUT(inMemory("A").statusText, QStringLiteral("待分发"), 10000);
    QCOMPARE(inMemory("A").distributeUser, QStringLiteral("chenjing"));
    // At least one update event reached the pages. The counter is deleted through the event loop
    // afterwards.
    QTRY_VERIFY(counter->updates.loadAcquire() >= 1);
    counter->deleteLater();
}

void BookTests::orderAfterAnotherDesksDecision_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("status"); // what the other desk committed
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("answer");
    // Columns: the status and status code another desk commits, and the "status/text" answer
    // expected for a late order, each with code 8.
    QTest::newRow("cancelled while executing") << "C" << "待撤销" << "13" << "8/指令C已撤销，委托未发送";
    QTest::newRow("refused while waiting") << "E" << "失败" << "8" << "8/指令E已被拒绝，委托未发送";
    QTest::newRow("finished elsewhere") << "C" << "成功" << "2" << "8/指令C已执行完成，委托未发送";
}

void BookTests::orderAfterAnotherDesksDecision()
{
    QFETCH(QString, id);
    QFETCH(QString, status);
    QFETCH(QString, code);
    QFETCH(QString, answer);
    // this desk opened the parent order while the instruction could still take orders
    const QString parent = openParent(id);
    QVERIFY(!parent.isEmpty());
    // another desk decides first; this desk's memory has not heard of it yet
    host::BookStore other;
    QString error;
    QVERIFY2(other.open(m_location, &error), qPrintable(error));
    // A separate store commits the decision. This process does not listen, so its memory still
    // allows ordering.
    QCOMPARE(other.apply({id}, [&](QMap<QString, tagInstructionInfo> &records) {
                 records[id].statusText = status;
                 records[id].statusCode = code;
                 return KrNormalRsp{0, QString()};
             }).code, 0);
    // The order is checked against the stored decision and refused with the answer from the data
    // row.
    QCOMPARE(placeOrder(parent, "CL-LATE-" + id, 100), answer);
    const tagInstructionInfo stored = byId(other.loadAll()).value(id);
    QCOMPARE(stored.statusText, status);
    // A refused order leaves no order and no committed quantity in the stored record.
    QCOMPARE(stored.orders.size(), 0);
    QCOMPARE(stored.details.first().qtyC, qint64(0));
}

void BookTests::cancelRacingOrders()
{
    // another connection cancels C (as the workflow does: only while it may) while this desk
    // keeps ordering: the cancel is never undone, an order is in the book exactly when it was
    // answered 委托成功, and every later one is refused with the reason
    const QString parent = openParent("C");
    QVERIFY(!parent.isEmpty());
    QAtomicInt cancelled(0);
    // The canceller uses its own store on another thread. It cancels C only once C is executing
    // and holds at least 3 orders; otherwise the callback returns 3, which writes nothing, and it
    // yields and retries for up to 30 s.
    QThread *canceller = QThread::create([&] {
        host::BookStore other;
        QString error;
        if (!other.open(m_location, &error))
            return;
        QElapsedTimer time;
        time.start();
        while (!cancelled.loadAcquire() && !time.hasExpired(30000)) {
            const KrNormalRsp rsp = other.apply({"C"}, [](QMap<QString, tagInstructionInfo> &records) {
                tagInstructionInfo &c = records["C"];
                if (c.statusText != QStringLiteral("执行") || c.orders.size() < 3)
                    return KrNormalRsp{3, QStringLiteral("not yet")};
                c.statusText = QStringLiteral("待撤销");
                c.statusCode = QStringLiteral("13");
                return KrNormalRsp{0, QString()};
            });
            if (rsp.code == 0)
                cancelled.storeRelease(1);
            else
                QThread::yieldCurrentThread();
        }
    });
    canceller->start();
    QStringList accepted, refused;
    // C instructs 5000 shares: 10 at a time leaves room for every order
    for (int n = 0; n < 450 && refused.size() < 3; ++n) {
        const QString id = QStringLiteral("CL-RACE-%1").arg(n);
        const QString answer = placeOrder(parent, id, 10);
        // Only three answers are allowed: accepted, refused because of the cancel, or the
        // book-busy answer. Anything else fails the test immediately.
        if (answer == QStringLiteral("0/委托成功"))
            accepted.append(id);
        else if (answer == QStringLiteral("8/指令C已撤销，委托未发送"))
            refused.append(id);
        else if (answer != QStringLiteral("8/") + host::bookBusyText())
            QFAIL(qPrintable(answer));
    }
    QVERIFY(canceller->wait(60000));
    delete canceller;
    // The cancel must have committed, and at least one order must have been refused after it.
    QVERIFY(cancelled.loadAcquire());
    QVERIFY(!refused.isEmpty());
    host::BookStore reader;
    QString error;
    QVERIFY2(reader.open(m_location, &error), qPrintable(error));
    const tagInstructionInfo c = byId(reader.loadAll()).value("C");
    QCOMPARE(c.statusText, QStringLiteral("待撤销"));
    QStringList inBook;
    for (const tagInstructionOrder &o : c.orders)
        inBook.append(o.clOrdID);
    // The stored orders are exactly the accepted ones, in the order they were accepted.
    QCOMPARE(inBook, accepted);
    // The committed quantity is 10 per accepted order; for example, 7 accepted orders give 70.
    QCOMPARE(c.details.first().qtyC, qint64(10) * accepted.size());
    // this desk's memory comes to the same truth
    QTRY_COMPARE(inMemory("C").statusText, QStringLiteral("待撤销"));
}

void BookTests::repeatedFillIsAppliedOnce()
{
    const QString parent = openParent("C");
    QCOMPARE(placeOrder(parent, "CL-FILL", 1000), QStringLiteral("0/委托成功"));
    // Fill EX-1 of 400 at 10.4 against the 1000-share order is applied with code 0.
    QCOMPARE(host::SimulatedMarket::recordFill("C", "CL-FILL", "EX-1", 400, 10.4).code, 0);
    // the same execution reported again, by this desk or by another connection: applied once
    QCOMPARE(host::SimulatedMarket::recordFill("C", "CL-FILL", "EX-1", 400, 10.4).code, 4);
    host::BookStore other;
    QString error;
    QVERIFY2(other.open(m_location, &error), qPrintable(error));
    QCOMPARE(other.apply({"C"}, [&](QMap<QString, tagInstructionInfo> &) {
                 // Another connection claiming the fill key EX-1 for C inside its own transaction
                 // is refused with code 4 as well.
                 return other.claimKey(host::BookStore::FillKey, "EX-1", "C") ? KrNormalRsp{0, QString()}
                                                                              : KrNormalRsp{4, QStringLiteral("known")};
             }).code, 4);
    // 600 shares are left after 400, so a fill of 700 is refused with code 3.
    QCOMPARE(host::SimulatedMarket::recordFill("C", "CL-FILL", "EX-2", 700, 10.4).code, 3); // more than is left
    QCOMPARE(host::SimulatedMarket::recordFill("C", "CL-FILL", "EX-2", 600, 10.4).code, 0);
    const tagInstructionInfo c = byId(other.loadAll()).value("C");
    // The result is one order filled 1000 of 1000, nothing left, and 1000 in the detail's qtyA.
    QCOMPARE(c.orders.size(), 1);
    QCOMPARE(c.orders.first().cumQty, 1000.0);
    QCOMPARE(c.orders.first().leavesQty, 0.0);
    QCOMPARE(c.details.first().qtyA, qint64(1000));
}

void BookTests::unreadableRecordIsPassedOver()
{
    host::closeBook();
    host::BookStore writer, reader;
    QString error;
    QVERIFY2(writer.open(m_location, &error), qPrintable(error));
    QVERIFY2(reader.open(m_location, &error), qPrintable(error));
    // The reader does not listen; the explicit pull() calls below decide when it reads the log.
    reader.loadAll();
    QSignalSpy readerSaw(&reader, &host::BookStore::changed);
    auto remark = [&](const QStringList &ids, const QString &text) {
        return writer.apply(ids, [&](QMap<QString, tagInstructionInfo> &records) {
            for (const QString &id : ids)
                records[id].remark = text;
            return KrNormalRsp{0, QString()};
        });
    };
    // A and D are changed in one logged operation that the reader has not pulled yet.
    QCOMPARE(remark({"A", "D"}, "one").code, 0);
    {
        // another program spoils A's stored record
        QSqlDatabase raw = rawConnection(m_location, "spoiler");
        QSqlQuery spoil(raw);
        // The raw update adds no log entry. The reader's next pull, for the change above, reads
        // A's record in this spoiled state.
        QVERIFY2(spoil.exec("UPDATE book_instructions SET record = '{not json' WHERE id = 'A'"),
                 qPrintable(spoil.lastError().text()));
    }
    QSqlDatabase::removeDatabase("spoiler");
    // The pull is expected to log exactly this warning about A.
    QTest::ignoreMessage(QtWarningMsg, "[InstructionBook] the stored record of A is unreadable; skipped");
    reader.pull();
    // A single emission holds only D, with the remark from that operation; A is skipped.
    QCOMPARE(readerSaw.count(), 1);
    const auto first = readerSaw.takeFirst().at(0).value<QList<tagInstructionInfo>>();
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.first().remark, QStringLiteral("one"));
    // the reader moved past it: the next change arrives, and A is not asked for again
    QCOMPARE(remark({"D"}, "two").code, 0);
    // The next change of D arrives normally, showing the reader moved past the log entry that held
    // A.
    reader.pull();
    QCOMPARE(readerSaw.count(), 1);
    QCOMPARE(readerSaw.takeFirst().at(0).value<QList<tagInstructionInfo>>().first().remark, QStringLiteral("two"));
    // a change of the spoiled record itself fails with the reason, and changes nothing
    const KrNormalRsp rsp = remark({"A"}, "three");
    // Writing to the spoiled record fails with -1, and the text says the stored record is not a
    // JSON object.
    QCOMPARE(rsp.code, -1);
    QVERIFY2(rsp.text.contains("not a JSON object"), qPrintable(rsp.text));
}

void BookTests::pullsNeverShowHalfAnOperation()
{
    host::closeBook();
    host::BookStore reader;
    QString error;
    QVERIFY2(reader.open(m_location, &error), qPrintable(error));
    reader.loadAll();
    // another connection changes A and D together, again and again
    QAtomicInt done(0);
    // The writer thread uses its own store and runs 150 operations, each setting A and D to the
    // same number. It sets done even when open fails.
    QThread *writer = QThread::create([&] {
        host::BookStore store;
        QString why;
        if (store.open(m_location, &why)) {
            for (int n = 1; n <= 150; ++n)
                store.apply({"A", "D"}, [n](QMap<QString, tagInstructionInfo> &records) {
                    records["A"].remark = records["D"].remark = QString::number(n);
                    return KrNormalRsp{0, QString()};
                });
        }
        done.storeRelease(1);
    });
    QSignalSpy saw(&reader, &host::BookStore::changed);
    writer->start();
    // The reader pulls without pause while the writer runs, to catch as many partial states as
    // possible.
    while (!done.loadAcquire())
        reader.pull();
    QVERIFY(writer->wait(60000));
    delete writer;
    // A last pull after the writer finished picks up the remaining changes.
    reader.pull();
    QVERIFY(!saw.isEmpty());
    // Every emission must hold both A and D with equal remarks, or it would show half of one
    // operation.
    for (const QList<QVariant> &emitted : qAsConst(saw)) {
        const QHash<QString, tagInstructionInfo> records = byId(emitted.at(0).value<QList<tagInstructionInfo>>());
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.value("A").remark, records.value("D").remark);
    }
    // The last emission carries the 150th operation.
    QCOMPARE(byId(saw.last().at(0).value<QList<tagInstructionInfo>>()).value("A").remark, QStringLiteral("150"));
}

void BookTests::lockWaitsAreBounded()
{
    const QString parent = openParent("C");
    QVERIFY(!parent.isEmpty());
    // another program holds the writers' lock and does not let go
    QSqlDatabase raw = rawConnection(m_location, "holder");
    {
        QSqlQuery hold(raw);
        // On SQLite, BEGIN IMMEDIATE takes the write lock at once. On PostgreSQL, the no-op update
        // below locks the change counter row, which every book write updates, as
        // writeAsAnotherDesk shows.
        QVERIFY(hold.exec(m_location.startsWith("postgres") ? "BEGIN" : "BEGIN IMMEDIATE"));
        QVERIFY2(hold.exec("UPDATE book_counters SET value = value WHERE name = 'change'"), qPrintable(hold.lastError().text()));
    }
    const KrNormalRsp rsp = InstructionBusinessDataInterface::InstructionOperator("A", KrInstructionNode_Approval,
                                                                                 KrInstructionAction_Refuse, QString());
    // The operation gives up with -1 and the busy text instead of waiting indefinitely, and A
    // stays unchanged in memory.
    QCOMPARE(rsp.code, -1);
    QCOMPARE(rsp.text, host::bookBusyText());
    QCOMPARE(inMemory("A").statusText, QStringLiteral("待审批"));
    // an order that cannot be recorded is not told 委托成功
    QCOMPARE(placeOrder(parent, "CL-BLOCKED", 100), QStringLiteral("8/") + host::bookBusyText());
    // Order of release: roll back the lock, close, drop the last handle, then remove the
    // connection name.
    QSqlQuery(raw).exec("ROLLBACK");
    raw.close();
    raw = QSqlDatabase();
    QSqlDatabase::removeDatabase("holder");
    // once it lets go the same operation goes through, and the order was never placed
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator("A", KrInstructionNode_Approval, KrInstructionAction_Refuse,
                                                                   QString()).code, 0);
    // The blocked order left nothing in C, so the same client order id is accepted once the lock
    // is gone.
    QCOMPARE(inMemory("C").orders.size(), 0);
    QCOMPARE(placeOrder(parent, "CL-BLOCKED", 100), QStringLiteral("0/委托成功"));
}

void BookTests::opensBesideAWriter()
{
    host::closeBook();
    // one desk writes without pause while others open the book: opening takes no lock the
    // writer holds in another order, so neither side fails
    QAtomicInt stop(0);
    // Only the writer thread appends here, and the list is read after wait() returns.
    QStringList writeFailures;
    QAtomicInt writes(0);
    QThread *writer = QThread::create([&] {
        host::BookStore store;
        QString error;
        if (!store.open(m_location, &error)) {
            writeFailures.append(error);
            return;
        }
        while (!stop.loadAcquire()) {
            const KrNormalRsp rsp = store.apply({"D"}, [&](QMap<QString, tagInstructionInfo> &records) {
                records["D"].remark = QString::number(writes.loadAcquire());
                return KrNormalRsp{0, QString()};
            });
            // Counted even when a write fails, so failed writes still let the opening loop start.
            writes.ref();
            if (rsp.code != 0)
                writeFailures.append(rsp.text);
        }
    });
    writer->start();
    // Opening starts only after at least one write, so the 15 opens overlap the writer.
    QTRY_VERIFY(writes.loadAcquire() > 0);
    QStringList openFailures;
    for (int n = 0; n < 15; ++n) {
        host::BookStore desk;
        QString error;
        if (!desk.open(m_location, &error))
            openFailures.append(error);
    }
    stop.storeRelease(1);
    QVERIFY(writer->wait(30000));
    delete writer;
    QVERIFY2(openFailures.isEmpty(), qPrintable(openFailures.join('\n')));
    QVERIFY2(writeFailures.isEmpty(), qPrintable(writeFailures.join('\n')));
}

void BookTests::deskComesBackAfterTheServer()
{
    // Skipped when no restart function was given for this database kind.
    if (!m_restartServer)
        QSKIP("the database of this kind cannot be cut off");
    // The status spy is attached before the restart so that the offline signal is caught.
    QSignalSpy status(host::bookStatus(), &host::BookStatus::changed);
    QVERIFY(m_restartServer());
    // the desk notices, says so, and refuses meanwhile rather than failing obscurely
    QTRY_VERIFY_WITH_TIMEOUT(status.count() >= 1, 10000);
    // The first status change says offline, with the book's offline text.
    QCOMPARE(status.first().at(0).toBool(), false);
    QCOMPARE(status.first().at(1).toString(), host::bookOfflineText());
    // The book must come back online within 20 s, and the last status change says online.
    QTRY_VERIFY_WITH_TIMEOUT(host::bookOnline(), 20000);
    QCOMPARE(status.last().at(0).toBool(), true);
    // writes succeed again
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator("A", KrInstructionNode_Approval, KrInstructionAction_Pass,
                                                                   "chenjing").code, 0);
    // and another desk's change arrives again
    host::BookStore other;
    QString error;
    QVERIFY2(other.open(m_location, &error), qPrintable(error));
    QCOMPARE(other.apply({"D"}, [](QMap<QString, tagInstructionInfo> &records) {
                 records["D"].remark = QStringLiteral("after the restart");
                 return KrNormalRsp{0, QString()};
             }).code, 0);
    // A change made by another connection after the restart reaches this desk's memory within 10
    // s.
    QTRY_COMPARE_WITH_TIMEOUT(inMemory("D").remark, QStringLiteral("after the restart"), 10000);
}

void BookTests::connectionOptionsAndSecrets()
{
    if (!m_location.startsWith("postgres"))
        QSKIP("PostgreSQL addresses only");
    host::closeBook();
    QUrl url(m_location);
    // a password never shows in a message
    url.setPassword("s3cret-word");
    QUrl closed = url;
    // Port 1 makes the open fail, so an error message is produced.
    closed.setPort(1);
    host::BookStore store;
    QString error;
    QVERIFY(!store.open(closed.toString(), &error));
    // The error must name the host it tried but must not contain the password.
    QVERIFY2(!error.contains("s3cret-word") && error.contains("127.0.0.1"), qPrintable(error));
    // options of the address reach the driver: this server speaks no SSL, so requiring it fails
    url.setPassword(QString());
    // Requiring SSL against a server without SSL must fail with an error that mentions SSL.
    url.setQuery("sslmode=require");
    QVERIFY(!store.open(url.toString(), &error));
    QVERIFY2(error.contains("SSL", Qt::CaseInsensitive), qPrintable(error));
    // Two options, one holding an encoded space, must reach the driver and open.
    url.setQuery("sslmode=disable&application_name=desk%20two");
    QVERIFY2(store.open(url.toString(), &error), qPrintable(error));
    // an option that would smuggle in another one is refused
    url.setQuery("application_name=x%3Bsslmode%3Ddisable");
    QVERIFY(!store.open(url.toString(), &error));
    QVERIFY2(error.contains("not a connection option"), qPrintable(error));
}

// On PostgreSQL a desk that holds every earlier change takes the next one from its notification,
// without reading the book, and holds exactly what the book stores
void BookTests::notificationCarriesTheChange()
{
    if (!m_location.startsWith("postgres"))
        QSKIP("notifications are PostgreSQL's");
    host::closeBook();
    host::BookStore writer, listener;
    QString error;
    QVERIFY2(writer.open(m_location, &error), qPrintable(error));
    QVERIFY2(listener.open(m_location, &error), qPrintable(error));
    listener.loadAll();
    // the timer's look at the log would pull; here it waits minutes
    listener.listen(60000);
    // The pull count is recorded so the test can show no pull happened.
    const int pulls = listener.pullCount();
    QSignalSpy saw(&listener, &host::BookStore::changed);
    // Operations on one existing record, two records, a new record, and an existing plus a new
    // record.
    const QList<QStringList> operations{{"A"}, {"A", "D"}, {"N1"}, {"E", "N1"}};
    for (const QStringList &ids : operations) {
        const KrNormalRsp rsp = writer.apply(ids, [&](QMap<QString, tagInstructionInfo> &records) {
            for (const QString &id : ids) {
                tagInstructionInfo &r = records[id];
                // Setting both ids makes N1 a complete record when it is first created by
                // records[id].
                r.instructionId = r.instructionKey = id;
                r.remark = "由 " + ids.join('+') + " 改";
                r.details.append(tagInstructionDetail());
                // qtyA is 1200 plus the detail count after the append. For example, A's first
                // change here makes 2 details and qtyA 1202.
                r.details.last().qtyA = 1200 + r.details.size();
            }
            return KrNormalRsp{0, QString()};
        });
        QVERIFY2(rsp.code == 0, qPrintable(rsp.text));
        QVERIFY(saw.wait(5000));
        const QList<tagInstructionInfo> records = saw.takeFirst().at(0).value<QList<tagInstructionInfo>>();
        QCOMPARE(records.size(), ids.size());
        for (const tagInstructionInfo &r : records)
            QCOMPARE(host::instructionToText(r), storedText(m_location, r.instructionId));
    }
    // an instruction with many orders is too long for a notification as it is, not compressed
    QCOMPARE(writer.apply({"C"}, [](QMap<QString, tagInstructionInfo> &records) {
                 for (int n = 0; n < 60; ++n) {
                     tagInstructionOrder o;
                     // Ids CL-000000 to CL-000059, with quantities 100 to 159 and prices from 10.5
                     // upward.
                     o.clOrdID = QStringLiteral("CL-%1").arg(n, 6, 10, QLatin1Char('0'));
                     o.symbol = QStringLiteral("600000.SH");
                     o.orderQty = o.cumQty = 100 + n;
                     o.price = o.avgPx = 10.5 + n / 100.0;
                     o.status = QStringLiteral("2");
                     records["C"].orders.append(o);
                 }
                 return KrNormalRsp{0, QString()};
             }).code, 0);
    // Over 8000 bytes, which exceeds PostgreSQL's default limit for a NOTIFY payload.
    QVERIFY(storedText(m_location, "C").size() > 8000);
    QVERIFY(saw.wait(5000));
    // The long record still arrives and matches what is stored, even though it is too big for an
    // uncompressed notification.
    QCOMPARE(host::instructionToText(saw.takeFirst().at(0).value<QList<tagInstructionInfo>>().first()),
             storedText(m_location, "C"));
    // after a write of its own it still holds every change: the next one comes from its notification
    auto remark = [](host::BookStore &store, const QString &text) {
        return store.apply({"N1"}, [&](QMap<QString, tagInstructionInfo> &records) {
            records["N1"].remark = text;
            return KrNormalRsp{0, QString()};
        }).code;
    };
    // The listener writes N1 itself, then the writer changes it again.
    QCOMPARE(remark(listener, "the listener's own"), 0);
    QCOMPARE(remark(writer, "the writer's again"), 0);
    QVERIFY(saw.wait(5000));
    // The listener receives the writer's change, not its own.
    QCOMPARE(saw.takeFirst().at(0).value<QList<tagInstructionInfo>>().first().remark, QStringLiteral("the writer's again"));
    // The count is unchanged, so even after its own write the listener took the next change from
    // the notification.
    QCOMPARE(listener.pullCount(), pulls);
}

void BookTests::notificationFallsBackToAPull_data()
{
    QTest::addColumn<QString>("spoil");
    // Columns: the kind of spoiled notification, and whether the listener is expected to log the
    // unreadable-notice warning.
    QTest::addColumn<bool>("warns");
    // "gap" writes D without any notification first, then sends a faithful notice for A.
    QTest::newRow("a change the desk missed") << "gap" << false;
    QTest::newRow("the log's end alone, as an older desk sends") << "end" << false;
    QTest::newRow("a record too large to carry") << "large" << false;
    QTest::newRow("not JSON") << "json" << true;
    QTest::newRow("a record filed under another id") << "id" << true;
    QTest::newRow("a version past the range") << "range" << true;
    // "skip" sends a version one past the next one and is expected to fall back without a warning.
    QTest::newRow("a version that skips one") << "skip" << false;
    // "seq" adds a second entry for E whose sequence number skips one.
    QTest::newRow("a sequence that skips one") << "seq" << true;
    // "unpack" sends a four-byte length header like qCompress's followed by data that is not zlib.
    QTest::newRow("packed, but not compressed") << "unpack" << true;
    // "bomb" replaces qCompress's length header with the largest value four bytes can hold.
    QTest::newRow("packed, claiming gigabytes") << "bomb" << true;
}

// A notification the desk cannot take as the next change makes it read the log, and it ends
// with the records the book stores, never with what the notification claimed
void BookTests::notificationFallsBackToAPull()
{
    if (!m_location.startsWith("postgres"))
        QSKIP("notifications are PostgreSQL's");
    QFETCH(QString, spoil);
    QFETCH(bool, warns);
    host::closeBook();
    host::BookStore writer, listener;
    QString error;
    QVERIFY2(writer.open(m_location, &error), qPrintable(error));
    QVERIFY2(listener.open(m_location, &error), qPrintable(error));
    listener.loadAll();
    listener.listen(60000);
    const int pulls = listener.pullCount();
    QHash<QString, tagInstructionInfo> held;
    // held keeps the latest record per id from every changed signal.
    connect(&listener, &host::BookStore::changed, this, [&](const QList<tagInstructionInfo> &records) {
        for (const tagInstructionInfo &r : records)
            held.insert(r.instructionId, r);
    });
    // Only malformed notices are expected to log the warning; the rest fall back silently.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, "[InstructionBook] an unreadable change notice; reading the change log instead");

    // what the notification claims differs from what is stored
    auto claimed = [](host::NoticeEntry entry) {
        tagInstructionInfo r;
        host::instructionFromText(entry.text, &r);
        r.remark = QStringLiteral("claimed");
        entry.text = host::instructionToText(r);
        return entry;
    };
    QStringList written{"A"};
    if (spoil == "large") {
        // a peer of this build: the record does not fit a notification even compressed, and the
        // notification names the log's end
        QCOMPARE(writer.apply({"A"}, [](QMap<QString, tagInstructionInfo> &records) {
                     // The fixed seed makes the noise repeatable. 30000 characters from the block
                     // starting at U+4E00, at 3 UTF-8 bytes each, make about 90000 bytes that
                     // compression cannot bring under the limit.
                     QRandomGenerator random(25);
                     QString noise;
                     for (int n = 0; n < 30000; ++n)
                         noise += QChar(0x4e00 + random.bounded(4096));
                     records["A"].remark = noise;
                     return KrNormalRsp{0, QString()};
                 }).code, 0);
    } else {
        if (spoil == "gap") {
            // a change whose notification this desk never heard
            QCOMPARE(writeAsAnotherDesk(m_location, "D", "missed", [](const host::NoticeEntry &) { return QByteArray(); }),
                     QString());
            written.append("D");
        }
        const QString failed = writeAsAnotherDesk(m_location, "A", "stored", [&](const host::NoticeEntry &entry) {
            host::NoticeEntry e = claimed(entry);
            if (spoil == "gap")
                e = entry; // a faithful notice, after the one missed
            else if (spoil == "end")
                return QByteArray::number(entry.seq);
            else if (spoil == "json")
                return host::changeNotice({e}).left(40);
            else if (spoil == "id")
                e.id = "D";
            else if (spoil == "range")
                e.version = std::numeric_limits<qint64>::max();
            else if (spoil == "skip")
                e.version += 1;
            else if (spoil == "seq")
                return host::changeNotice({e, host::NoticeEntry{e.seq + 2, 1, "E", storedText(m_location, "E")}});
            else if (spoil == "unpack")
                return "{\"packed\":\"" + (QByteArray("\0\0\x10\0", 4) + host::changeNotice({e})).toBase64() + "\"}";
            else if (spoil == "bomb")
                return "{\"packed\":\"" + (QByteArray("\xff\xff\xff\xff") + qCompress(host::changeNotice({e})).mid(4)).toBase64()
                       + "\"}";
            // Every spoil case that does not return early sends a well-formed notice built from
            // the modified entry.
            return host::changeNotice({e});
        });
        QCOMPARE(failed, QString());
    }
    // The listener ends up holding exactly the written records.
    QTRY_COMPARE(held.size(), written.size());
    // It did exactly one pull.
    QCOMPARE(listener.pullCount(), pulls + 1);
    for (const QString &id : written) {
        QVERIFY(held.value(id).remark != "claimed");
        // Each held record matches the stored text and never carries the claimed remark.
        QCOMPARE(host::instructionToText(held.value(id)), storedText(m_location, id));
    }
    // and it follows the next change from its notification again
    QCOMPARE(writer.apply({"E"}, [](QMap<QString, tagInstructionInfo> &records) {
                 records["E"].remark = QStringLiteral("next");
                 return KrNormalRsp{0, QString()};
             }).code, 0);
    // The next change arrives through its notification; the pull count below stays where it was.
    QTRY_COMPARE(held.value("E").remark, QStringLiteral("next"));
    QCOMPARE(listener.pullCount(), pulls + 1);
}

// NOTIFY is sent with the commit: a write rolled back tells no one anything
void BookTests::rolledBackWriteNotifiesNothing()
{
    if (!m_location.startsWith("postgres"))
        QSKIP("notifications are PostgreSQL's");
    host::closeBook();
    QStringList heard;
    {
        QSqlDatabase raw = rawConnection(m_location, "hearer");
        // A raw connection subscribes to the book's channel directly and records each payload it
        // hears.
        QVERIFY(raw.driver()->subscribeToNotification("instruction_book"));
        connect(raw.driver(), qOverload<const QString &, QSqlDriver::NotificationSource, const QVariant &>(&QSqlDriver::notification),
                this, [&](const QString &, QSqlDriver::NotificationSource, const QVariant &payload) { heard.append(payload.toString()); });
        host::BookStore writer;
        QString error;
        QVERIFY2(writer.open(m_location, &error), qPrintable(error));
        auto remark = [&](const QString &text) {
            return writer.apply({"A"}, [&](QMap<QString, tagInstructionInfo> &records) {
                records["A"].remark = text;
                return KrNormalRsp{0, QString()};
            });
        };
        // The hook makes this write roll back; the next write commits.
        writer.setBeforeCommit([] { return false; });
        QCOMPARE(remark("rolled back").code, -1);
        writer.setBeforeCommit({});
        QCOMPARE(remark("committed").code, 0);
        // notifications arrive in the order of commits: one from the rollback would come first
        QTRY_COMPARE(heard.size(), 1);
        QList<host::NoticedChange> changes;
        // The payload must decode, and must hold one change with the committed remark.
        QVERIFY(host::readChangeNotice(heard.first().toUtf8(), &changes));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().record.remark, QStringLiteral("committed"));
        // Unsubscribes before the handle goes out of scope and the connection is removed.
        raw.driver()->unsubscribeFromNotification("instruction_book");
    }
    QSqlDatabase::removeDatabase("hearer");
}

} // namespace testsupport
