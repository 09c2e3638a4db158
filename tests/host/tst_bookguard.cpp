// What the book store refuses to open or to believe: another program's database, an unknown
// address, a folder that is not there, tables without their keys, records filed under the
// wrong id, counters out of step with the log.
#include "bookrecord.h"
#include "bookstore.h"
#include "instructionbook.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs `statements` on the SQLite file `path` as another program would.
bool runRaw(const QString &path, const QStringList &statements, QString *error = nullptr)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        ok = db.open();
        for (const QString &s : statements) {
            QSqlQuery q(db);
            if (ok && !q.exec(s)) {
                ok = false;
                if (error)
                    *error = s + ": " + q.lastError().text();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return ok;
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

tagInstructionInfo instruction(const QString &id)
{
    tagInstructionInfo i;
    i.instructionId = i.instructionKey = id;
    i.statusText = QStringLiteral("待审批");
    return i;
}

// A book with instructions A and B, made by the store itself.
bool makeBook(const QString &path)
{
    host::BookStore store;
    QString error;
    bool seeded = false;
    return store.open(path, &error) && store.seed({instruction("A"), instruction("B")}, true, &seeded, &error);
}

const QString kBookTables = QStringLiteral(
    "CREATE TABLE book_changes (seq BIGINT PRIMARY KEY, kind TEXT NOT NULL, item_id TEXT NOT NULL, version BIGINT NOT NULL);"
    "CREATE TABLE book_counters (name TEXT PRIMARY KEY, value BIGINT NOT NULL);"
    "CREATE TABLE book_orders (cl_ord_id TEXT PRIMARY KEY, instruction_id TEXT NOT NULL);"
    "CREATE TABLE book_fills (exec_id TEXT PRIMARY KEY, instruction_id TEXT NOT NULL)");

} // namespace

class tst_BookGuard : public QObject {
    Q_OBJECT
private slots:
    void refusedUntouched_data();
    void refusedUntouched();
    void addressesThatAreNoBook_data();
    void addressesThatAreNoBook();
    void recordsUnderTheWrongId();
    void counterBehindTheLogIsRepaired();
    void versionAtTheEndOfItsRange();
};

void tst_BookGuard::refusedUntouched_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("another program's database")
        << QStringList{"CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT)", "INSERT INTO customers VALUES (1, 'x')"}
        << "holds tables but no instruction book";
    QTest::newRow("a book without its key")
        << (QStringList{"CREATE TABLE book_instructions (id TEXT, seq BIGINT, version BIGINT, record TEXT)"}
            + kBookTables.split(';'))
        << "the table book_instructions does not have its key id";
    QTest::newRow("a counter at the end of its range")
        << (QStringList{"CREATE TABLE book_instructions (id TEXT PRIMARY KEY, seq BIGINT, version BIGINT, record TEXT)"}
            + kBookTables.split(';')
            + QStringList{"INSERT INTO book_counters VALUES ('change', 9223372036854775807), ('instruction', 0)"})
        << "out of range";
}

void tst_BookGuard::refusedUntouched()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString path = dir.filePath("other.db");
    QString error;
    QVERIFY2(runRaw(path, statements, &error), qPrintable(error));
    const QByteArray before = digest(path);
    host::BookStore store;
    QVERIFY(!store.open(path, &error));
    QVERIFY2(error.contains(refusal), qPrintable(error));
    store.close();
    // not a byte changed, and no journal of ours beside it
    QCOMPARE(digest(path), before);
    QVERIFY(!QFile::exists(path + "-wal"));
}

void tst_BookGuard::addressesThatAreNoBook_data()
{
    QTest::addColumn<QString>("location"); // {dir} is a temporary folder
    QTest::addColumn<QString>("refusal");
    QTest::newRow("mistyped scheme") << "postgresq://desk@127.0.0.1/book" << "unknown address scheme \"postgresq\"";
    QTest::newRow("other scheme") << "mysql://desk@127.0.0.1/book" << "unknown address scheme \"mysql\"";
    QTest::newRow("folder that is not there") << "{dir}/missing/book.sqlite" << "does not exist";
    QTest::newRow("not a database") << "{dir}/text.sqlite" << "file is not a database";
    QTest::newRow("password stays out of the message")
        << "postgresql://desk:s3cret@127.0.0.1:1/book" << "postgresql://desk@127.0.0.1:1/book";
}

void tst_BookGuard::addressesThatAreNoBook()
{
    QFETCH(QString, location);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    location.replace("{dir}", dir.path());
    {
        QFile text(dir.filePath("text.sqlite"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(4096, 'x'));
    }
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    host::BookStore store;
    QString error;
    QVERIFY(!store.open(location, &error));
    QVERIFY2(error.contains(refusal), qPrintable(error));
    QVERIFY2(!error.contains("s3cret"), qPrintable(error));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

void tst_BookGuard::recordsUnderTheWrongId()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("book.sqlite");
    QVERIFY(makeBook(path));
    // a copy of A filed under another id: a change of either would overwrite the other
    QVERIFY(runRaw(path, {"INSERT INTO book_instructions (id, seq, version, record) "
                          "SELECT 'A2', 9, 1, record FROM book_instructions WHERE id = 'A'"}));
    host::BookStore store;
    QString error;
    QVERIFY2(store.open(path, &error), qPrintable(error));
    bool ok = true;
    store.loadAll(&ok, &error);
    QVERIFY(!ok);
    QVERIFY2(error.contains("the record filed as \"A2\" names itself \"A\""), qPrintable(error));
    store.close();
    // the desk does not start on such a book
    QVERIFY(!host::openBook(path, false, &error));
    QVERIFY2(error.contains("A2"), qPrintable(error));
}

void tst_BookGuard::counterBehindTheLogIsRepaired()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("book.sqlite");
    QVERIFY(makeBook(path));
    QVERIFY(runRaw(path, {"INSERT INTO book_changes VALUES (2, 'instruction', 'A', 2), (3, 'instruction', 'B', 2)",
                          "UPDATE book_counters SET value = 1 WHERE name = 'change'"}));
    QTest::ignoreMessage(QtWarningMsg, "[InstructionBook] the change counter 1 was behind the log (3); set to the log's end");
    host::BookStore store;
    QString error;
    QVERIFY2(store.open(path, &error), qPrintable(error));
    store.loadAll();
    const KrNormalRsp rsp = store.apply({"A"}, [](QMap<QString, tagInstructionInfo> &records) {
        records["A"].remark = QStringLiteral("written");
        return KrNormalRsp{0, QString()};
    });
    QVERIFY2(rsp.code == 0, qPrintable(rsp.text));
}

void tst_BookGuard::versionAtTheEndOfItsRange()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("book.sqlite");
    QVERIFY(makeBook(path));
    QVERIFY(runRaw(path, {"UPDATE book_instructions SET version = 9223372036854775807 WHERE id = 'A'"}));
    host::BookStore store;
    QString error;
    QVERIFY2(store.open(path, &error), qPrintable(error));
    const KrNormalRsp rsp = store.apply({"A"}, [](QMap<QString, tagInstructionInfo> &records) {
        records["A"].remark = QStringLiteral("one more");
        return KrNormalRsp{0, QString()};
    });
    QCOMPARE(rsp.code, -1);
    QVERIFY2(rsp.text.contains("out of range"), qPrintable(rsp.text));
}

QTEST_MAIN(tst_BookGuard)
#include "tst_bookguard.moc"
