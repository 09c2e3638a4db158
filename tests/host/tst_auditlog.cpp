// The audit trail: a row per operation in the operation's own transaction (none when it is
// rolled back), refused attempts too, rows the database will not let anyone change, and on
// PostgreSQL a desk signed in as whom its role stands for. Runs on SQLite, and on a
// throwaway PostgreSQL server when one can be started.
#include "auditlog.h"
#include "bookstore.h"
#include "hostconstants.h"
#include "instructionbook.h"
#include "instructionbusinessdatainterface.h"
#include "postgresserver.h"
#include "testsupport.h"
#include "userrights.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QJsonObject fixture()
{
    auto instruction = [](const QString &id, int node, const QString &status, const QString &code) {
        return QJsonObject{{"instructionId", id}, {"nodeType", node},    {"statusText", status},
                           {"statusCode", code},  {"workflowKey", "r"},  {"issueUser", "issuer"}};
    };
    return QJsonObject{
        {"workstation", QJsonObject{{"loginAccount", "issuer"}}},
        {"users", QJsonObject{{"forward", QJsonObject{{"r", QJsonObject{{"1", QJsonArray{"dist"}}}}}},
                              {"people", QJsonObject{{"issuer", QJsonObject{{"rights", QJsonArray{"issue", "cancel"}}}},
                                                     {"appr", QJsonObject{{"rights", QJsonArray{"approve"}}, {"dbRoles", QJsonArray{"postgres"}}}}}}}},
        {"instructions", QJsonArray{instruction("A1", 1, "待审批", "1"), instruction("A2", 1, "待审批", "1")}}};
}

QList<host::AuditEntry> rowsOf(const QString &id)
{
    host::AuditFilter f;
    f.instructionId = id;
    bool ok = false;
    QString error;
    const QList<host::AuditEntry> rows = host::auditEntries(f, &ok, &error);
    if (!ok)
        qWarning("audit read failed: %s", qPrintable(error));
    return rows;
}

KrNormalRsp approve(const QString &id)
{
    return InstructionBusinessDataInterface::InstructionOperator(id, KrInstructionNode_Approval, KrInstructionAction_Pass, "dist");
}

} // namespace

class tst_AuditLog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void rowPerOperation_data();
    void rowPerOperation();
    void rowsCannotBeChanged_data();
    void rowsCannotBeChanged();
    void inMemory();
    void roleDecidesTheUser();

private:
    QString location(const QString &kind);
    testsupport::PostgresServer m_server;
    bool m_postgres = false;
    QTemporaryDir m_dir;
    int m_serial = 0;
};

void tst_AuditLog::initTestCase()
{
    QString error;
    m_postgres = m_server.start(&error);
    if (!m_postgres)
        qWarning("PostgreSQL cases skipped: %s", qPrintable(error));
}

void tst_AuditLog::cleanupTestCase()
{
    host::closeBook();
    m_server.stop();
}

void tst_AuditLog::init()
{
    host::setSignedInUser(QString());
    host::audit::clearMemory();
    QVERIFY(testsupport::load(fixture()));
}

void tst_AuditLog::cleanup()
{
    host::closeBook();
    host::setSignedInUser(QString());
}

QString tst_AuditLog::location(const QString &kind)
{
    if (kind == "PostgreSQL")
        return m_server.url();
    return m_dir.filePath(QStringLiteral("book-%1.sqlite").arg(++m_serial));
}

void tst_AuditLog::rowPerOperation_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("SQLite") << "SQLite";
    QTest::newRow("PostgreSQL") << "PostgreSQL";
}

void tst_AuditLog::rowPerOperation()
{
    QFETCH(QString, kind);
    if (kind == "PostgreSQL" && !m_postgres)
        QSKIP("no PostgreSQL server");
    host::setSignedInUser(kind == "PostgreSQL" ? QString() : QStringLiteral("appr"));
    QString error;
    QVERIFY2(host::openBook(location(kind), true, &error), qPrintable(error));
    QCOMPARE(host::signedInUser(), QStringLiteral("appr")); // on PostgreSQL: the role's user

    QCOMPARE(approve("A1").code, 0);
    QList<host::AuditEntry> rows = rowsOf("A1");
    QCOMPARE(rows.size(), 1);
    const host::AuditEntry &row = rows.first();
    QCOMPARE(row.user, QStringLiteral("appr"));
    QCOMPARE(row.action, QStringLiteral("approve"));
    QCOMPARE(row.statusBefore, QStringLiteral("待审批"));
    QCOMPARE(row.statusAfter, QStringLiteral("待分发"));
    QCOMPARE(row.versionBefore, 1);
    QCOMPARE(row.versionAfter, 2);
    QCOMPARE(row.code, 0);
    QVERIFY(row.process.endsWith(QStringLiteral(":%1").arg(QCoreApplication::applicationPid())));
    QVERIFY(QDateTime::fromString(row.time, Qt::ISODateWithMs).isValid());
    QCOMPARE(row.sessionUser, kind == "PostgreSQL" ? QStringLiteral("postgres") : QString());

    // a refused attempt leaves its row and nothing else
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator("A2", KrInstructionNode_Approval, KrInstructionAction_Cancel, "").code, 6);
    rows = rowsOf("A2");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().action, QStringLiteral("cancel"));
    QCOMPARE(rows.first().code, 6);
    QVERIFY(rows.first().text.startsWith(QStringLiteral("无权限：")));
    QCOMPARE(rows.first().statusAfter, QStringLiteral("待审批"));
    QCOMPARE(rows.first().versionAfter, rows.first().versionBefore);

    // an operation rolled back before its commit leaves no row: the row was in its transaction
    QVERIFY(host::withBookStore([](host::BookStore *s) { s->setBeforeCommit([] { return false; }); }));
    QCOMPARE(approve("A2").code, -1);
    QVERIFY(host::withBookStore([](host::BookStore *s) { s->setBeforeCommit(nullptr); }));
    QCOMPARE(rowsOf("A2").size(), 1);
    QCOMPARE(InstructionBusinessDataInterface::GetInstructionByInstructionId(KrInstructionNode_Approval, "A2").first().statusText,
             QStringLiteral("待审批"));

    // filters: by user and action
    host::AuditFilter byAction;
    byAction.action = "approve";
    QCOMPARE(host::auditEntries(byAction).size(), 1);
    host::AuditFilter byUser;
    byUser.user = "nobody";
    QCOMPARE(host::auditEntries(byUser).size(), 0);
}

void tst_AuditLog::rowsCannotBeChanged_data()
{
    rowPerOperation_data();
}

void tst_AuditLog::rowsCannotBeChanged()
{
    QFETCH(QString, kind);
    if (kind == "PostgreSQL" && !m_postgres)
        QSKIP("no PostgreSQL server");
    const QString where = location(kind);
    host::setSignedInUser(kind == "PostgreSQL" ? QString() : QStringLiteral("appr"));
    QString error;
    QVERIFY2(host::openBook(where, true, &error), qPrintable(error));
    QCOMPARE(approve("A1").code, 0);
    const int before = rowsOf("A1").size();
    QVERIFY(before >= 1);

    // a second connection, as a desk (or anyone with the file) would open it
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kind == "PostgreSQL" ? "QPSQL" : "QSQLITE", "tamper");
        if (kind == "PostgreSQL") {
            const QUrl url(where);
            db.setHostName(url.host());
            db.setPort(url.port());
            db.setUserName(url.userName());
            db.setDatabaseName(url.path().mid(1));
        } else {
            db.setDatabaseName(where);
        }
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        QVERIFY(!q.exec("UPDATE book_audit SET user_name = 'someone' WHERE instruction_id = 'A1'"));
        QVERIFY2(q.lastError().text().contains("append-only"), qPrintable(q.lastError().text()));
        QVERIFY(!q.exec("DELETE FROM book_audit"));
        QVERIFY2(q.lastError().text().contains("append-only"), qPrintable(q.lastError().text()));
        if (kind == "PostgreSQL")
            QVERIFY(!q.exec("TRUNCATE book_audit"));
        // appending stays open
        QVERIFY2(q.exec("INSERT INTO book_audit (at, user_name, action, instruction_id, code) VALUES ('x', 'u', 'probe', 'A9', 0)"),
                 qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase("tamper");
    const QList<host::AuditEntry> rows = rowsOf("A1");
    QCOMPARE(rows.size(), before);
    QCOMPARE(rows.first().user, QStringLiteral("appr"));
}

void tst_AuditLog::inMemory()
{
    // no database: the rows stay in the process, named the same
    host::setSignedInUser("issuer");
    QCOMPARE(approve("A1").code, 6);
    host::setSignedInUser("appr");
    QCOMPARE(approve("A1").code, 0);
    const QList<host::AuditEntry> rows = rowsOf("A1");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).user, QStringLiteral("appr")); // newest first
    QCOMPARE(rows.at(0).statusAfter, QStringLiteral("待分发"));
    QCOMPARE(rows.at(1).user, QStringLiteral("issuer"));
    QCOMPARE(rows.at(1).code, 6);
}

void tst_AuditLog::roleDecidesTheUser()
{
    if (!m_postgres)
        QSKIP("no PostgreSQL server");
    // the role postgres stands for appr: the desk cannot claim issuer
    host::setSignedInUser("issuer");
    QString error;
    QVERIFY(!host::openBook(m_server.url(), true, &error));
    QCOMPARE(error, QStringLiteral("无权限：数据库角色postgres对应用户appr，不能以issuer登录"));
    // the refused sign-in is on record
    host::setSignedInUser(QString());
    QVERIFY2(host::openBook(m_server.url(), false, &error), qPrintable(error));
    host::AuditFilter f;
    f.action = "sign-in";
    const QList<host::AuditEntry> rows = host::auditEntries(f);
    QVERIFY(!rows.isEmpty());
    QCOMPARE(rows.first().user, QStringLiteral("issuer"));
    QCOMPARE(rows.first().sessionUser, QStringLiteral("postgres"));
    QCOMPARE(rows.first().code, int(host::NoRightCode));
}

QTEST_GUILESS_MAIN(tst_AuditLog)
#include "tst_auditlog.moc"
