/*
 * Keeps the instruction book in a SQLite file or a PostgreSQL database and keeps this connection's
 * view of it current. open checks the address, connects, then prepareBook verifies or creates the
 * tables, keys and counters. apply runs one operation in a transaction that locks the change
 * counter, reads the named records, lets the caller's Change edit them, writes only what differs
 * with a raised version, logs each write in book_changes, audits, and commits. Other connections
 * learn of it through listen: PostgreSQL notifications go to noticed, and polling or file watching
 * goes to pull; both advance m_lastSeq and m_versions and emit changed or reloaded. goOffline and
 * reconnect handle a lost connection.
 */
#include "bookstore.h"
#include "bookrecord.h"

#include <QDateTime>
#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <iterator>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <limits>

namespace host {
namespace {

// The LISTEN/NOTIFY channel that subscribe listens on and finishChanges sends on.
const char kChannel[] = "instruction_book";
// The book_changes kind for one written record; pull fetches the records logged under it.
const char kInstructionChange[] = "instruction";
// The book_changes kind that seed logs once, with an empty id; pull reloads the whole book when it
// meets one.
const char kReset[] = "reset";
// the change log keeps this many entries; a connection that fell further behind reloads the book
const qint64 kLogKept = 20000;
// how long a statement waits for another connection's lock
const int kLockWaitMs = 1500;
// the longest pause between two attempts to reconnect
const int kLongestPauseMs = 5000;
// counters stop well short of the end of their range
const qint64 kCounterLimit = std::numeric_limits<qint64>::max() / 2;
// names of PostgreSQL's advisory lock that serialises creating the schema
const qint64 kSchemaLock = 0x626f6f6b; // "book"

// Shared by every BookStore in the process, so each gets its own Qt connection name:
// instruction-book-0, instruction-book-1, and so on.
QAtomicInt connectionSerial;

// stands for the audit trail's statements in the list of what is missing
const char kAuditTables[] = "audit";
// checkKeys pairs this array index by index with kBookKeys. prepareBook lists the missing tables
// in this order, and createSchema makes them in that order.
const char *const kBookTables[] = {"book_instructions", "book_changes", "book_counters", "book_orders", "book_fills"};
// the key every book table carries, in the order of kBookTables
const char *const kBookKeys[] = {"id", "seq", "name", "cl_ord_id", "exec_id"};

// The statements are the same for both databases; BIGINT and TEXT mean the same in each.
// Each table's statements, in the order of kBookTables.
QStringList schemaOf(const QString &table)
{
    if (table == QLatin1String("book_instructions"))
        return {QStringLiteral("CREATE TABLE IF NOT EXISTS book_instructions ("
                               " id TEXT PRIMARY KEY,"
                               " seq BIGINT NOT NULL,"      // the book's order
                               " version BIGINT NOT NULL,"  // raised by every committed change of the record
                               " record TEXT NOT NULL)"),   // the instruction as a JSON object
                QStringLiteral("CREATE INDEX IF NOT EXISTS book_instructions_seq ON book_instructions (seq)")};
    if (table == QLatin1String("book_changes"))
        return {QStringLiteral("CREATE TABLE IF NOT EXISTS book_changes ("
                               " seq BIGINT PRIMARY KEY,"   // consecutive, in commit order
                               " kind TEXT NOT NULL,"
                               " item_id TEXT NOT NULL,"
                               " version BIGINT NOT NULL)")};
    // 'change': the last seq of the change log; every writer locks this row first, which
    // makes writers take turns and the log's numbers follow the order of commits
    if (table == QLatin1String("book_counters"))
        return {QStringLiteral("CREATE TABLE IF NOT EXISTS book_counters ("
                               " name TEXT PRIMARY KEY,"
                               " value BIGINT NOT NULL)")};
    // every order and every fill the book ever took, so that a repeat is known as one
    if (table == QLatin1String("book_orders"))
        return {QStringLiteral("CREATE TABLE IF NOT EXISTS book_orders ("
                               " cl_ord_id TEXT PRIMARY KEY,"
                               " instruction_id TEXT NOT NULL)")};
    // Any name not matched above lands here, so only names from kBookTables may be passed in.
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS book_fills ("
                           " exec_id TEXT PRIMARY KEY,"
                           " instruction_id TEXT NOT NULL)")};
}

// Both counters start at 0, and ON CONFLICT leaves rows already there alone. Running it on a
// finished book therefore changes nothing, which lets createSchema and repairCounters both run it.
const char kCounterRows[] = "INSERT INTO book_counters (name, value) VALUES ('change', 0), ('instruction', 0) "
                            "ON CONFLICT (name) DO NOTHING";

bool isPostgresScheme(const QString &scheme)
{
    // Both spellings of the scheme select PostgreSQL; schemeOf has already lowercased the scheme.
    return scheme == QLatin1String("postgresql") || scheme == QLatin1String("postgres");
}

// "scheme://…": an address rather than a file name
QString schemeOf(const QString &location)
{
    static const QRegularExpression address(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    const QRegularExpressionMatch m = address.match(location);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// A value of a libpq connection string, quoted so that spaces and quotes stay inside it.
QString quotedOption(const QString &value)
{
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again. Example: it's becomes 'it\'s'.
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

} // namespace

QString bookError(const QString &what, const QString &detail)
{
    // detail is trimmed, so a driver message ending in a newline sits cleanly inside the sentence.
    return QStringLiteral("指令簿%1失败：%2").arg(what, detail.trimmed());
}

QString bookBusyText()
{
    return QStringLiteral("指令簿忙，请稍后再试");
}

QString bookOfflineText()
{
    return QStringLiteral("指令簿离线，正在重连…");
}

// Only PostgreSQL addresses are rewritten; a file name comes back as it is. The password is
// removed both from the user part and from any password query item. An address QUrl cannot parse
// is replaced by the bare scheme, so none of it reaches a message or a log.
QString BookStore::redacted(const QString &location)
{
    if (!isPostgresScheme(schemeOf(location)))
        return location;
    QUrl url(location);
    if (!url.isValid())
        return QStringLiteral("postgresql://…");
    url.setPassword(QString());
    QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("password"))) {
        query.removeAllQueryItems(QStringLiteral("password"));
        url.setQuery(query);
    }
    return url.toString();
}

BookStore::BookStore(QObject *parent)
    : QObject(parent),
      m_connection(QStringLiteral("instruction-book-%1").arg(connectionSerial.fetchAndAddRelaxed(1)))
{
}

// close unsubscribes from the channel, closes the connection and removes its name, so a destroyed
// store leaves no registered connection behind.
BookStore::~BookStore()
{
    close();
}

QSqlDatabase BookStore::database() const
{
    // false: the connection is looked up but not opened. Once goOffline has removed the name, this
    // returns an invalid handle.
    return QSqlDatabase::database(m_connection, false);
}

QSqlDatabase BookStore::connection() const
{
    return database();
}

bool BookStore::isOpen() const
{
    // Both checks are needed. After goOffline the name is gone altogether; after a socket failure
    // the name remains but the driver has closed the handle.
    return QSqlDatabase::contains(m_connection) && database().isOpen();
}

// Any earlier book is closed first. A scheme other than PostgreSQL's is refused. For SQLite only
// the folder must exist; SQLite creates the file itself. A failed prepareBook closes the new
// connection again. A failed read of the counter leaves m_lastSeq at 0.
bool BookStore::open(const QString &location, QString *error)
{
    close();
    m_location = location;
    const QString scheme = schemeOf(location);
    if (!scheme.isEmpty() && !isPostgresScheme(scheme)) {
        if (error)
            *error = bookError(QStringLiteral("打开"), QStringLiteral("%1: unknown address scheme \"%2\" (expected a file name "
                                                                      "or postgresql://user@host:port/name)")
                                                           .arg(redacted(location), scheme));
        return false;
    }
    m_kind = scheme.isEmpty() ? SQLite : PostgreSQL;
    if (m_kind == SQLite) {
        const QFileInfo file(location);
        if (!file.absoluteDir().exists()) {
            if (error)
                *error = bookError(QStringLiteral("打开"), QStringLiteral("%1: the folder %2 does not exist")
                                                               .arg(location, file.absolutePath()));
            return false;
        }
    }
    if (!connectDatabase(error))
        return false;
    if (!prepareBook(error)) {
        close();
        return false;
    }
    bool ok = false;
    // The position in the change log this connection has seen; pull and noticed take only what
    // comes after it.
    m_lastSeq = currentChangeSeq(&ok);
    m_online = true;
    m_opened = true;
    return true;
}

// Used by open and by each reconnect attempt, so it rebuilds the Qt connection and its session
// settings from m_location every time.
bool BookStore::connectDatabase(QString *error)
{
    const QString driver = m_kind == PostgreSQL ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    const QString shown = redacted(m_location);
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        if (error)
            *error = bookError(QStringLiteral("打开"), QStringLiteral("Qt SQL driver %1 is not installed (%2)")
                                                          .arg(driver, m_kind == PostgreSQL ? QStringLiteral("libqt5sql5-psql")
                                                                                            : QStringLiteral("libqt5sql5-sqlite")));
        return false;
    }
    // A registration left from an earlier attempt is dropped, so addDatabase starts fresh.
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::removeDatabase(m_connection);
    // The handlers below clear their local db handle before calling refuse, because removeDatabase
    // should not run while a handle to the connection is still held.
    auto refuse = [&](const QString &why) {
        if (error)
            *error = bookError(QStringLiteral("打开"), QStringLiteral("%1: %2").arg(shown, why));
        QSqlDatabase::removeDatabase(m_connection);
        return false;
    };
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connection);
        if (m_kind == PostgreSQL) {
            const QUrl url(m_location);
            const QString name = url.path(QUrl::FullyDecoded).mid(1);
            QStringList options;
            QStringList given;
            // Option names may hold only lowercase letters and underscores. sslmode passes, while
            // ssl-mode or SSLMODE refuses the whole address.
            static const QRegularExpression keyword(QStringLiteral("^[a-z_]+$"));
            for (const auto &item : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
                // the driver joins its options with ';': a value holding one would change the others
                if (!keyword.match(item.first).hasMatch() || item.second.contains(QLatin1Char(';'))) {
                    db = QSqlDatabase();
                    return refuse(QStringLiteral("the option \"%1\" is not a connection option").arg(item.first));
                }
                given.append(item.first);
                options.append(item.first + QLatin1Char('=') + quotedOption(item.second));
            }
            if (!url.isValid() || name.isEmpty()) {
                db = QSqlDatabase();
                return refuse(QStringLiteral("expected postgresql://user@host:port/name"));
            }
            // a server that does not answer, or a network that went quiet, holds the desk's
            // thread for seconds rather than for good
            const QList<QPair<const char *, const char *>> defaults{
                {"connect_timeout", "3"}, {"keepalives_idle", "5"}, {"keepalives_interval", "2"}, {"keepalives_count", "3"}};
            // A default is added only when the address does not give that option itself, so
            // ?connect_timeout=10 replaces the 3.
            for (const auto &d : defaults)
                if (!given.contains(QLatin1String(d.first)))
                    options.append(QStringLiteral("%1=%2").arg(QLatin1String(d.first), QLatin1String(d.second)));
            if (!url.host().isEmpty())
                db.setHostName(url.host());
            if (url.port() > 0)
                db.setPort(url.port());
            // without them libpq takes the user and password from the environment or ~/.pgpass
            if (!url.userName().isEmpty())
                db.setUserName(url.userName(QUrl::FullyDecoded));
            if (!url.password().isEmpty())
                db.setPassword(url.password(QUrl::FullyDecoded));
            db.setDatabaseName(name);
            db.setConnectOptions(options.join(QLatin1Char(';')));
        } else {
            // The path is made absolute here, so later changes of the working directory do not
            // move the book.
            db.setDatabaseName(QFileInfo(m_location).absoluteFilePath());
            // a writer waits a little for another process's transaction, then answers busy
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kLockWaitMs));
        }
        if (!db.open()) {
            // The error text is read before db is cleared, because the cleared handle no longer
            // carries it.
            const QString why = db.lastError().text();
            db = QSqlDatabase();
            return refuse(why);
        }
    }
    // These settings belong to the session, so each reconnect, which opens a new session, sets
    // them again.
    if (m_kind == PostgreSQL) {
        QString detail;
        // "already exists, skipping" and the like are no news; a lock is waited for a moment only;
        // a desk stopped inside a transaction does not hold the others' locks for long
        if (!run(QStringLiteral("SET client_min_messages = warning"), {}, &detail)
            || !run(QStringLiteral("SET lock_timeout = %1").arg(kLockWaitMs), {}, &detail)
            || !run(QStringLiteral("SET idle_in_transaction_session_timeout = 10000"), {}, &detail)) {
            database().close();
            return refuse(detail);
        }
        // a notification's text must stay shorter than a page less 192 bytes; a server that
        // does not keep UTF-8 may spell a character in more bytes than the desk does
        QSqlQuery query(database());
        // Example: block_size 8192 with UTF8 gives 8192 - 192 - 64 = 7936 bytes. A LATIN1 server
        // halves that to 3968. A failed query sets 0, which makes apply send only the log's end.
        if (query.exec(QStringLiteral("SELECT current_setting('block_size'), current_setting('server_encoding')"))
            && query.next()) {
            const int page = query.value(0).toInt();
            const QString encoding = query.value(1).toString();
            m_noticeLimit = qMax(0, page - 192 - 64);
            if (encoding != QLatin1String("UTF8") && encoding != QLatin1String("SQL_ASCII"))
                m_noticeLimit /= 2;
        } else {
            m_noticeLimit = 0;
        }
    }
    return true;
}

// Lists tables and views of the current schema (PostgreSQL) or of the file (SQLite). SQLite's own
// sqlite_ tables are left out, with the underscore escaped so LIKE does not read it as a wildcard.
// ok and detail must not be null.
QStringList BookStore::tables(bool *ok, QString *detail)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    const QString statement = m_kind == SQLite
        ? QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")
        : QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema()");
    QStringList names;
    *ok = query.exec(statement);
    if (!*ok) {
        *detail = query.lastError().text();
        return names;
    }
    while (query.next())
        names.append(query.value(0).toString());
    return names;
}

// The order matters. A foreign database is refused first. Existing tables must have the right
// keys, while missing ones are skipped. Counters are repaired before anything is created when both
// counter and log tables exist. Missing parts are created, and then all five keys are checked.
// Finally the counters are repaired when their tables were just made. An empty database passes
// every check and ends up holding the whole schema.
bool BookStore::prepareBook(QString *error)
{
    QString detail;
    bool ok = false;
    const QStringList present = tables(&ok, &detail);
    if (!ok) {
        if (error)
            *error = bookError(QStringLiteral("打开"), QStringLiteral("%1: %2").arg(redacted(m_location), detail));
        return false;
    }
    // another program's database is left as it is
    if (!present.isEmpty() && !present.contains(QLatin1String("book_instructions"))) {
        if (error)
            *error = bookError(QStringLiteral("打开"), QStringLiteral("%1 holds tables but no instruction book; it was left untouched")
                                                           .arg(redacted(m_location)));
        return false;
    }
    QStringList missing;
    for (const char *table : kBookTables)
        if (!present.contains(QLatin1String(table)))
            missing.append(QLatin1String(table));
    // the audit trail's tables, triggers and privileges come as one set
    if (!present.contains(QLatin1String("book_audit")) || !present.contains(QLatin1String("book_people")))
        missing.append(QLatin1String(kAuditTables));
    // a book whose tables lack their keys is left as it is
    if (!checkKeys(missing, error))
        return false;
    // counters out of range refuse the book before anything is added to it
    const bool counted = !missing.contains(QLatin1String("book_counters")) && !missing.contains(QLatin1String("book_changes"));
    if (counted && !repairCounters(error))
        return false;
    // the schema is made only when missing: its statements lock tables that writers use
    if (!missing.isEmpty() && (!createSchema(missing, error) || !checkKeys({}, error)))
        return false;
    // When book_counters or book_changes was just created, the repair runs only now, so it finds
    // the rows kCounterRows inserted.
    if (!counted && !repairCounters(error))
        return false;
    if (m_kind == SQLite) {
        // readers do not block the writer, and a commit is safe against the process dying
        QString ignored;
        run(QStringLiteral("PRAGMA journal_mode=WAL"), {}, &ignored);
        run(QStringLiteral("PRAGMA synchronous=NORMAL"), {}, &ignored);
    }
    return true;
}

// Each attempt is one transaction, and there are at most three (attempt 0, 1, 2). Once done is
// false, && skips every later statement of that attempt. The advisory lock is a transaction lock,
// released at its commit or rollback.
bool BookStore::createSchema(const QStringList &missing, QString *error)
{
    QString detail;
    auto fail = [&] {
        rollback();
        if (error)
            *error = bookError(QStringLiteral("建表"), detail);
        return false;
    };
    for (int attempt = 0;; ++attempt) {
        bool done = begin(&detail);
        // desks opening a new database together take turns
        if (done && m_kind == PostgreSQL)
            done = run(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kSchemaLock), {}, &detail);
        for (const QString &table : missing)
            for (const QString &statement : table == QLatin1String(kAuditTables) ? audit::schema(m_kind == PostgreSQL)
                                                                                  : schemaOf(table))
                done = done && run(statement, {}, &detail);
        done = done && run(QLatin1String(kCounterRows), {}, &detail);
        if (done && commit(&detail))
            return true;
        // After the third failed attempt, fail reports the detail of the last statement that
        // failed.
        rollback();
        // two processes creating the schema at once: the loser finds it made
        if (attempt >= 2)
            return fail();
    }
}

// For each book table not skipped, reads its primary-key columns and requires exactly the one
// named in kBookKeys. No key, a composite key or a different column refuses the book. A table that
// does not exist reads no rows and is refused too, which is why prepareBook passes its missing
// tables as skipped.
bool BookStore::checkKeys(const QStringList &skipped, QString *error)
{
    for (size_t t = 0; t < sizeof kBookTables / sizeof *kBookTables; ++t) {
        if (skipped.contains(QLatin1String(kBookTables[t])))
            continue;
        QSqlQuery query(database());
        query.setForwardOnly(true);
        if (m_kind == SQLite) {
            query.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk > 0"));
        } else {
            query.prepare(QStringLiteral(
                "SELECT k.column_name FROM information_schema.table_constraints c"
                " JOIN information_schema.key_column_usage k ON k.constraint_name = c.constraint_name"
                " AND k.table_schema = c.table_schema AND k.table_name = c.table_name"
                " WHERE c.constraint_type = 'PRIMARY KEY' AND c.table_schema = current_schema() AND c.table_name = ?"));
        }
        query.addBindValue(QLatin1String(kBookTables[t]));
        QString detail;
        if (!exec(query, &detail)) {
            if (error)
                *error = bookError(QStringLiteral("打开"), detail);
            return false;
        }
        QStringList keys;
        while (query.next())
            keys.append(query.value(0).toString());
        if (keys != QStringList{QLatin1String(kBookKeys[t])}) {
            if (error)
                *error = bookError(QStringLiteral("打开"), QStringLiteral("%1: the table %2 does not have its key %3; "
                                                                          "this is not an instruction book this desk can use")
                                                               .arg(redacted(m_location), QLatin1String(kBookTables[t]),
                                                                    QLatin1String(kBookKeys[t])));
            return false;
        }
    }
    return true;
}

// Takes the quick path without a transaction when both counter rows exist and the counter is at or
// past the log's largest seq. Otherwise it adds missing counter rows, locks and reads again, and
// raises the counter to the log's end. Example: counter 40 with log entries up to 45 becomes 45,
// so the next write logs 46 instead of colliding with 41. A missing 'change' row reads as NULL,
// which toLongLong gives as 0.
bool BookStore::repairCounters(QString *error)
{
    QString detail;
    auto fail = [&] {
        rollback();
        if (error)
            *error = bookError(QStringLiteral("打开"), detail);
        return false;
    };
    // read first, without a lock: a desk that opens does not queue behind the writers
    auto read = [&](qint64 *counter, qint64 *logged, int *rows) {
        QSqlQuery query(database());
        if (!query.exec(QStringLiteral("SELECT (SELECT value FROM book_counters WHERE name = 'change'),"
                                       " (SELECT COALESCE(MAX(seq), 0) FROM book_changes),"
                                       " (SELECT COUNT(*) FROM book_counters WHERE name IN ('change', 'instruction'))"))
            || !query.next()) {
            m_lastError = query.lastError();
            detail = m_lastError.text();
            return false;
        }
        *counter = query.value(0).toLongLong();
        *logged = query.value(1).toLongLong();
        *rows = query.value(2).toInt();
        return true;
    };
    qint64 counter = 0;
    qint64 logged = 0;
    int rows = 0;
    if (!read(&counter, &logged, &rows))
        return fail();
    // Values out of range refuse the book rather than being repaired; nothing has been written at
    // this point.
    if (counter < 0 || counter > kCounterLimit || logged < 0 || logged > kCounterLimit) {
        detail = QStringLiteral("%1: the change counter %2 (log at %3) is out of range").arg(redacted(m_location)).arg(counter).arg(logged);
        return fail();
    }
    if (rows == 2 && counter >= logged)
        return true;
    // a counter behind its log would make every write collide with an entry already there
    if (!begin(&detail) || !run(QLatin1String(kCounterRows), {}, &detail) || !lockChanges(&counter, &detail)
        || !read(&counter, &logged, &rows))
        return fail();
    if (counter < logged) {
        qWarning("[InstructionBook] the change counter %lld was behind the log (%lld); set to the log's end",
                 counter, logged);
        if (!run(QStringLiteral("UPDATE book_counters SET value = ? WHERE name = 'change'"), {logged}, &detail))
            return fail();
    }
    // commit already rolls back when it fails; fail only turns the COMMIT's error into the
    // message.
    return commit(&detail) || fail();
}

// Timers are deleted first, so none fires into a closed connection. When the connection name is
// already gone (after goOffline), the function returns before clearing m_versions, m_lastSeq,
// m_dataVersion and m_pulls. Otherwise it unsubscribes, closes, removes the name and resets that
// cached state, so a later open starts from nothing.
void BookStore::close()
{
    delete m_poll;
    m_poll = nullptr;
    delete m_watcher;
    m_watcher = nullptr;
    delete m_reconnect;
    m_reconnect = nullptr;
    delete m_settle;
    m_settle = nullptr;
    m_pollMs = 0;
    m_online = true;
    m_opened = false;
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = database();
        if (db.isOpen() && db.driver()->subscribedToNotifications().contains(QLatin1String(kChannel)))
            db.driver()->unsubscribeFromNotification(QLatin1String(kChannel));
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_versions.clear();
    m_lastSeq = 0;
    m_dataVersion = -1;
    m_pulls = 0;
}

// Keeps the failing query's error in m_lastError, so failure() and lastFailureWasBusy can classify
// it after the statement is gone.
bool BookStore::exec(QSqlQuery &query, QString *error)
{
    if (query.exec())
        return true;
    m_lastError = query.lastError();
    if (error)
        *error = m_lastError.text();
    return false;
}

// Without values the statement runs directly; with values it is prepared and each value is bound
// by position in list order. Every failure path keeps its error in m_lastError.
bool BookStore::run(const QString &statement, const QVariantList &values, QString *error)
{
    QSqlQuery query(database());
    if (values.isEmpty()) {
        if (query.exec(statement))
            return true;
        m_lastError = query.lastError();
        if (error)
            *error = m_lastError.text();
        return false;
    }
    if (!query.prepare(statement)) {
        m_lastError = query.lastError();
        if (error)
            *error = m_lastError.text();
        return false;
    }
    for (const QVariant &v : values)
        query.addBindValue(v);
    return exec(query, error);
}

bool BookStore::begin(QString *error)
{
    // SQLite takes its write lock at once, so a transaction never fails half-way for a lock
    return run(m_kind == SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), {}, error);
}

bool BookStore::beginRead(QString *error)
{
    // one snapshot for the log and the records it names
    return run(m_kind == SQLite ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"),
               {}, error);
}

// Keeps m_lastError across the ROLLBACK. Otherwise the ROLLBACK's own result would replace the
// error that caused it, and lastFailureWasBusy would judge the wrong one.
void BookStore::rollback()
{
    const QSqlError kept = m_lastError;
    QString ignored;
    run(QStringLiteral("ROLLBACK"), {}, &ignored);
    m_lastError = kept;
}

// After a failed COMMIT the transaction is rolled back, and m_lastError keeps the COMMIT's error.
bool BookStore::commit(QString *error)
{
    if (run(QStringLiteral("COMMIT"), {}, error))
        return true;
    rollback();
    return false;
}

// Judges only the error kept in m_lastError. SQLite's 5 and 6 are its busy and locked result
// codes. failure() answers busy only when this holds.
bool BookStore::lastFailureWasBusy() const
{
    const QString code = m_lastError.nativeErrorCode();
    const QString text = m_lastError.text();
    if (m_kind == SQLite)
        return code == QLatin1String("5") || code == QLatin1String("6") || text.contains(QLatin1String("database is locked"))
               || text.contains(QLatin1String("is busy"));
    // lock_not_available, deadlock_detected, serialization_failure, query_canceled
    return code == QLatin1String("55P03") || code == QLatin1String("40P01") || code == QLatin1String("40001")
           || code == QLatin1String("57014") || text.contains(QLatin1String("lock timeout"));
}

bool BookStore::connectionAlive()
{
    if (!isOpen())
        return false;
    QSqlQuery probe(database());
    // A probe that runs and returns a row counts as a live connection; any error counts as dead.
    return probe.exec(QStringLiteral("SELECT 1")) && probe.next();
}

// The order matters. The transaction is rolled back, then a lock or busy error gives the busy
// reply with the connection kept, a dead connection goes offline, and anything else becomes an
// error naming the step. Example: a PostgreSQL lock timeout (55P03) answers busy.
KrNormalRsp BookStore::failure(const QString &what, const QString &detail)
{
    rollback();
    if (lastFailureWasBusy())
        return KrNormalRsp{-1, bookBusyText()};
    if (!connectionAlive()) {
        goOffline(detail);
        return KrNormalRsp{-1, bookOfflineText()};
    }
    return KrNormalRsp{-1, bookError(what, detail)};
}

// Does nothing while already offline, so repeated failures log and signal once. The poll timer is
// stopped but kept, and listen restarts it after reconnecting. Each loss restarts the pause at
// m_firstPauseMs.
void BookStore::goOffline(const QString &why)
{
    if (!m_online)
        return;
    m_online = false;
    qWarning("[InstructionBook] the connection to %s was lost: %s", qPrintable(redacted(m_location)), qPrintable(why.trimmed()));
    if (m_poll)
        m_poll->stop();
    if (QSqlDatabase::contains(m_connection)) {
        database().close();
        QSqlDatabase::removeDatabase(m_connection);
    }
    if (!m_reconnect) {
        m_reconnect = new QTimer(this);
        m_reconnect->setSingleShot(true);
        connect(m_reconnect, &QTimer::timeout, this, &BookStore::reconnect);
    }
    m_pauseMs = m_firstPauseMs;
    m_reconnect->start(m_pauseMs);
    emit available(false, bookOfflineText());
}

void BookStore::reconnect()
{
    QString why;
    if (!connectDatabase(&why)) {
        // The pause doubles on each failure up to kLongestPauseMs. Example: 1000 ms becomes 2000,
        // 4000, then stays at 5000.
        m_pauseMs = qMin(m_pauseMs * 2, kLongestPauseMs);
        m_reconnect->start(m_pauseMs);
        return;
    }
    m_online = true;
    qInfo("[InstructionBook] connected to %s again", qPrintable(redacted(m_location)));
    // The new session has no subscription of its own, so listen subscribes again and polls at
    // once.
    if (m_pollMs > 0)
        listen(m_pollMs); // reads what was missed
    emit available(true, QStringLiteral("指令簿已恢复连接"));
}

// Must run inside a transaction from begin. The UPDATE that sets value to itself takes the row
// lock on 'change', which is held until commit or rollback, so writers queue here. The value read
// after it is the log's last seq.
bool BookStore::lockChanges(qint64 *lastSeq, QString *error)
{
    if (!run(QStringLiteral("UPDATE book_counters SET value = value WHERE name = ?"), {QStringLiteral("change")}, error))
        return false;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT value FROM book_counters WHERE name = ?"));
    query.addBindValue(QStringLiteral("change"));
    if (!exec(query, error))
        return false;
    if (!query.next()) {
        if (error)
            *error = QStringLiteral("book_counters has no 'change' row");
        return false;
    }
    *lastSeq = query.value(0).toLongLong();
    if (*lastSeq < 0 || *lastSeq > kCounterLimit) {
        if (error)
            *error = QStringLiteral("the change counter %1 is out of range").arg(*lastSeq);
        return false;
    }
    return true;
}

// Adds one log entry; seq is the table's key, so a seq already taken fails the whole operation.
bool BookStore::logChange(qint64 seq, const QString &kind, const QString &id, qint64 version, QString *error)
{
    return run(QStringLiteral("INSERT INTO book_changes (seq, kind, item_id, version) VALUES (?, ?, ?, ?)"),
               {seq, kind, id, version}, error);
}

// A count of 0 writes nothing and sends nothing.
bool BookStore::finishChanges(qint64 lastSeq, int count, const QByteArray &notice, QString *error)
{
    if (count == 0)
        return true;
    // The log is trimmed only when this operation crossed a multiple of 1000. Example: lastSeq
    // 20005 with count 10 gives 20 against 19, so entries up to seq 5 are deleted and the newest
    // 20000 are kept. An empty notice sends just the number of the log's end.
    if (!run(QStringLiteral("UPDATE book_counters SET value = ? WHERE name = ?"), {lastSeq, QStringLiteral("change")}, error))
        return false;
    // trim the log now and then; whoever is further behind reloads the whole book
    if (lastSeq / 1000 != (lastSeq - count) / 1000
        && !run(QStringLiteral("DELETE FROM book_changes WHERE seq <= ?"), {lastSeq - kLogKept}, error))
        return false;
    // sent when the transaction commits, and never when it rolls back
    if (m_kind == PostgreSQL)
        return run(QStringLiteral("SELECT pg_notify(?, ?)"),
                   {QLatin1String(kChannel), notice.isEmpty() ? QString::number(lastSeq) : QString::fromUtf8(notice)}, error);
    return true;
}

bool BookStore::noticeQueueCrowded()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_queueLookedAtMs != 0 && now - m_queueLookedAtMs < 5000)
        return m_queueCrowded;
    m_queueLookedAtMs = now;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // (a function every supported server has; an answer it cannot give leaves the last one)
    if (query.exec(QStringLiteral("SELECT pg_notification_queue_usage()")) && query.next()) {
        const bool crowded = query.value(0).toDouble() > 0.02;
        if (crowded && !m_queueCrowded)
            qWarning("[InstructionBook] the server's notification queue is %.1f%% full: a listener has stopped "
                     "reading; changes are announced by their position only",
                     query.value(0).toDouble() * 100);
        m_queueCrowded = crowded;
    }
    return m_queueCrowded;
}

// Returns true with found false when no row exists. A row whose text does not parse, or whose
// record names another id, fails the call, and in apply that fails the whole operation.
bool BookStore::readRecord(const QString &id, tagInstructionInfo *record, qint64 *version, bool *found, QString *error)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT version, record FROM book_instructions WHERE id = ?"));
    query.addBindValue(id);
    if (!exec(query, error))
        return false;
    *found = query.next();
    if (!*found)
        return true;
    *version = query.value(0).toLongLong();
    if (!instructionFromText(query.value(1).toString().toUtf8(), record)) {
        if (error)
            *error = QStringLiteral("the stored record of %1 is not a JSON object").arg(id);
        return false;
    }
    if (record->instructionId != id) {
        if (error)
            *error = QStringLiteral("the stored record of %1 names itself %2").arg(id, record->instructionId);
        return false;
    }
    return true;
}

// Errors are reported only through ok; on failure it returns 0.
qint64 BookStore::currentChangeSeq(bool *ok)
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT value FROM book_counters WHERE name = ?"));
    query.addBindValue(QStringLiteral("change"));
    const bool read = exec(query, nullptr) && query.next();
    if (ok)
        *ok = read;
    return read ? query.value(0).toLongLong() : 0;
}

// Meant for use inside apply's transaction. Errors go to m_changeError, which apply checks after
// the Change returns, so the operation fails even if a caller ignores the -1. Example: a stored 41
// becomes 42, and 42 is returned. finish() ends the SELECT before the same row is updated.
qint64 BookStore::nextInstructionNumber()
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT value FROM book_counters WHERE name = ?"));
    query.addBindValue(QStringLiteral("instruction"));
    if (!exec(query, &m_changeError) || !query.next()) {
        if (m_changeError.isEmpty())
            m_changeError = QStringLiteral("book_counters has no 'instruction' row");
        return -1;
    }
    const qint64 value = query.value(0).toLongLong();
    query.finish();
    if (value < 0 || value >= kCounterLimit) {
        m_changeError = QStringLiteral("the instruction counter %1 is out of range").arg(value);
        return -1;
    }
    if (!run(QStringLiteral("UPDATE book_counters SET value = ? WHERE name = ?"), {value + 1, QStringLiteral("instruction")},
             &m_changeError))
        return -1;
    return value + 1;
}

// Returns true only when this call inserted the row. A key already present, under any instruction,
// returns false with m_changeError left empty, so a repeat is reported as false rather than as a
// failed statement.
bool BookStore::claimKey(KeyKind kind, const QString &key, const QString &owner)
{
    const QString statement = kind == OrderKey
        ? QStringLiteral("INSERT INTO book_orders (cl_ord_id, instruction_id) VALUES (?, ?) ON CONFLICT (cl_ord_id) DO NOTHING")
        : QStringLiteral("INSERT INTO book_fills (exec_id, instruction_id) VALUES (?, ?) ON CONFLICT (exec_id) DO NOTHING");
    QSqlQuery query(database());
    if (!query.prepare(statement)) {
        m_lastError = query.lastError();
        m_changeError = m_lastError.text();
        return false;
    }
    query.addBindValue(key);
    query.addBindValue(owner);
    if (!exec(query, &m_changeError))
        return false;
    return query.numRowsAffected() == 1;
}

// Runs in one transaction under the change lock. Without reset, a book that holds any instruction
// is left alone: it returns true with seeded false. Otherwise the four tables are emptied, the
// records are inserted in list order with seq 1, 2, … and version 1, and one reset entry is logged
// after the current counter. The instruction counter returns to 0. Two records with the same
// instructionId break the primary key and fail the whole seed.
bool BookStore::seed(const QList<tagInstructionInfo> &records, bool reset, bool *seeded, QString *error)
{
    QString detail;
    *seeded = false;
    qint64 seq = 0;
    auto fail = [&](const QString &what) {
        const KrNormalRsp rsp = failure(what, detail);
        if (error)
            *error = rsp.text;
        return false;
    };
    if (!isOnline()) {
        if (error)
            *error = bookOfflineText();
        return false;
    }
    if (!begin(&detail) || !lockChanges(&seq, &detail))
        return fail(QStringLiteral("写入"));
    if (!reset) {
        QSqlQuery count(database());
        if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM book_instructions")) || !count.next()) {
            m_lastError = count.lastError();
            detail = m_lastError.text();
            count.finish();
            return fail(QStringLiteral("读取"));
        }
        const bool empty = count.value(0).toLongLong() == 0;
        count.finish();
        if (!empty) {
            rollback();
            return true;
        }
    }
    if (!run(QStringLiteral("DELETE FROM book_instructions"), {}, &detail)
        || !run(QStringLiteral("DELETE FROM book_changes"), {}, &detail)
        || !run(QStringLiteral("DELETE FROM book_orders"), {}, &detail)
        || !run(QStringLiteral("DELETE FROM book_fills"), {}, &detail))
        return fail(QStringLiteral("清空"));
    {
        QSqlQuery insert(database());
        insert.prepare(QStringLiteral("INSERT INTO book_instructions (id, seq, version, record) VALUES (?, ?, 1, ?)"));
        qint64 order = 0;
        bool inserted = true;
        for (const tagInstructionInfo &r : records) {
            insert.bindValue(0, r.instructionId);
            insert.bindValue(1, ++order);
            insert.bindValue(2, QString::fromUtf8(instructionToText(r)));
            if (!exec(insert, &detail)) {
                inserted = false;
                break;
            }
        }
        insert.finish();
        if (!inserted) {
            // The statement is released before fail rolls back, so no prepared query is still open
            // on the connection.
            insert = QSqlQuery();
            return fail(QStringLiteral("写入"));
        }
    }
    ++seq;
    // finishChanges gets an empty notice, so the other desks receive only the log's end, find the
    // reset entry and reload.
    if (!logChange(seq, QLatin1String(kReset), QStringLiteral(""), 0, &detail) || !finishChanges(seq, 1, QByteArray(), &detail)
        || !run(QStringLiteral("UPDATE book_counters SET value = 0 WHERE name = ?"), {QStringLiteral("instruction")}, &detail))
        return fail(QStringLiteral("写入"));
    if (!commit(&detail))
        return fail(QStringLiteral("提交"));
    m_versions.clear();
    for (const tagInstructionInfo &r : records)
        m_versions.insert(r.instructionId, 1);
    m_lastSeq = seq;
    *seeded = true;
    return true;
}

// The read transaction is always rolled back, even on success, since nothing in it writes.
QList<tagInstructionInfo> BookStore::loadAll(bool *ok, QString *error)
{
    if (ok)
        *ok = false;
    QString detail;
    if (!isOnline()) {
        if (error)
            *error = bookOfflineText();
        return {};
    }
    // the counter and the rows from one snapshot
    if (!beginRead(&detail)) {
        if (error)
            *error = bookError(QStringLiteral("读取"), detail);
        return {};
    }
    bool read = false;
    QList<tagInstructionInfo> records = loadAllInTransaction(&read, error);
    rollback();
    if (ok)
        *ok = read;
    return records;
}

// Must run inside the read snapshot of beginRead, so the counter and the rows belong together. A
// record that does not parse is skipped with a warning; a record under another id fails the whole
// load. Only a full success replaces m_versions and m_lastSeq, and it replaces them completely.
QList<tagInstructionInfo> BookStore::loadAllInTransaction(bool *ok, QString *error)
{
    QList<tagInstructionInfo> records;
    *ok = false;
    bool counted = false;
    const qint64 seq = currentChangeSeq(&counted);
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!counted || !query.exec(QStringLiteral("SELECT id, version, record FROM book_instructions ORDER BY seq"))) {
        if (error)
            *error = bookError(QStringLiteral("读取"), counted ? query.lastError().text() : m_lastError.text());
        return records;
    }
    QHash<QString, qint64> versions;
    while (query.next()) {
        const QString id = query.value(0).toString();
        tagInstructionInfo r;
        if (!instructionFromText(query.value(2).toString().toUtf8(), &r)) {
            qWarning("[InstructionBook] unreadable record %s skipped", qPrintable(id));
            continue;
        }
        // a record filed under another id would be changed through the wrong row
        if (r.instructionId != id) {
            if (error)
                *error = bookError(QStringLiteral("读取"), QStringLiteral("book_instructions: the record filed as \"%1\" names "
                                                                          "itself \"%2\"")
                                                               .arg(id, r.instructionId));
            return {};
        }
        versions.insert(id, query.value(1).toLongLong());
        records.append(r);
    }
    m_versions = versions;
    m_lastSeq = seq;
    *ok = true;
    return records;
}

// Runs one operation: lock the change counter, read the named records, hand them to change, then
// write, log, notify, audit and commit in that one transaction. A nonzero code from change writes
// nothing. A statement that failed inside change (m_changeError) fails the operation even if
// change answered 0. written receives only the records actually written, in id order.
KrNormalRsp BookStore::apply(const QStringList &ids, const Change &change, QList<tagInstructionInfo> *written)
{
    QString detail;
    qint64 seq = 0;
    auto fail = [&](const QString &what) { return failure(what, detail); };
    // While offline nothing is tried, and no connection is probed.
    if (!m_online)
        return KrNormalRsp{-1, bookOfflineText()};
    // Never opened gives an error; opened but closed by the driver goes offline.
    if (!isOpen()) {
        if (!m_opened)
            return KrNormalRsp{-1, bookError(QStringLiteral("写入"), QStringLiteral("the book store is not open"))};
        goOffline(QStringLiteral("the connection was closed"));
        return KrNormalRsp{-1, bookOfflineText()};
    }
    if (!begin(&detail) || !lockChanges(&seq, &detail))
        return fail(QStringLiteral("写入"));

    QMap<QString, tagInstructionInfo> records;
    QHash<QString, QByteArray> before;
    QHash<QString, qint64> versions;
    // Empty and repeated ids are skipped. Ids with no row are simply absent from the map handed to
    // change, which may add them; those become inserts below.
    for (const QString &id : ids) {
        if (id.isEmpty() || records.contains(id))
            continue;
        tagInstructionInfo r;
        qint64 version = 0;
        bool found = false;
        if (!readRecord(id, &r, &version, &found, &detail))
            return fail(QStringLiteral("读取"));
        if (!found)
            continue;
        records.insert(id, r);
        before.insert(id, instructionToText(r));
        versions.insert(id, version);
    }

    // The copy is taken only when an audit callback is set, since only the audit needs the state
    // before the change.
    const QMap<QString, tagInstructionInfo> original = m_audit ? records : QMap<QString, tagInstructionInfo>();
    m_changeError.clear();
    const KrNormalRsp rsp = change(records);
    if (!m_changeError.isEmpty()) {
        // a statement the change ran failed: whatever it decided rests on nothing
        detail = m_changeError;
        m_changeError.clear();
        return fail(QStringLiteral("写入"));
    }
    // A refusal leaves the book unchanged. Its audit runs in a new transaction of its own, with
    // before and after equal. An audit that fails there is only logged, and the refusal is still
    // returned.
    if (rsp.code != 0) {
        rollback();
        if (m_audit) { // the refused attempt, on its own
            QList<AuditChange> tried;
            for (auto it = original.constBegin(); it != original.constEnd(); ++it)
                tried.append(AuditChange{it.key(), true, it.value(), it.value(), versions.value(it.key()), versions.value(it.key())});
            if (!begin(&detail) || !m_audit(database(), rsp, tried, &detail) || !commit(&detail)) {
                rollback();
                qWarning("[InstructionBook] the audit of a refusal failed: %s", qPrintable(detail));
            }
        }
        return rsp;
    }
    QList<AuditChange> audited;

    QList<tagInstructionInfo> changedRecords;
    QHash<QString, qint64> newVersions;
    int count = 0;
    // what the notification carries, when it fits
    QList<NoticeEntry> notice;
    // (while the server's queue fills, the log's end goes alone: a notice of a few bytes leaves
    // a stalled listener days more before the queue refuses every write)
    const bool noticed = m_kind == PostgreSQL && m_noticeLimit > 0 && !noticeQueueCrowded();
    // QMap iterates in id order, so one operation's log entries follow the ids sorted. Example:
    // ids B, A are logged as A at seq+1 and B at seq+2.
    for (auto it = records.constBegin(); it != records.constEnd(); ++it) {
        if (it.key() != it.value().instructionId) {
            detail = QStringLiteral("record %1 filed under %2").arg(it.value().instructionId, it.key());
            return fail(QStringLiteral("写入"));
        }
        const QByteArray text = instructionToText(it.value());
        const auto was = before.constFind(it.key());
        // A record whose text is byte-for-byte unchanged is neither written nor logged, and its
        // version stays. It still appears in the audit.
        if (was != before.constEnd() && was.value() == text) {
            if (m_audit)
                audited.append(AuditChange{it.key(), true, original.value(it.key()), it.value(), versions.value(it.key()),
                                           versions.value(it.key())});
            continue;
        }
        qint64 version = 1;
        if (was != before.constEnd()) {
            const qint64 old = versions.value(it.key());
            // An out-of-range version fails the whole operation instead of wrapping.
            if (old < 0 || old >= kCounterLimit) {
                detail = QStringLiteral("the version %1 of %2 is out of range").arg(old).arg(it.key());
                return fail(QStringLiteral("写入"));
            }
            version = old + 1;
            if (!run(QStringLiteral("UPDATE book_instructions SET version = ?, record = ? WHERE id = ?"),
                     {version, QString::fromUtf8(text), it.key()}, &detail))
                return fail(QStringLiteral("写入"));
        } else {
            // A new record takes the seq one past the largest, putting it at the end of the book's
            // order, with version 1.
            if (!run(QStringLiteral("INSERT INTO book_instructions (id, seq, version, record) "
                                    "SELECT ?, COALESCE(MAX(seq), 0) + 1, 1, ? FROM book_instructions"),
                     {it.key(), QString::fromUtf8(text)}, &detail))
                return fail(QStringLiteral("写入"));
        }
        // Log entries continue right after the locked counter. Example: counter 100 and three
        // written records give 101, 102, 103, and finishChanges then stores 103.
        if (!logChange(seq + (++count), QLatin1String(kInstructionChange), it.key(), version, &detail))
            return fail(QStringLiteral("写入"));
        if (noticed)
            notice.append(NoticeEntry{seq + count, version, it.key(), text});
        newVersions.insert(it.key(), version);
        changedRecords.append(it.value());
        if (m_audit)
            audited.append(AuditChange{it.key(), was != before.constEnd(), original.value(it.key()), it.value(),
                                       versions.value(it.key()), version});
    }
    QByteArray noticeText;
    if (noticed && count > 0) {
        noticeText = changeNotice(notice);
        // records repeat their keys and much of their text: a notice a few times too long for
        // one notification usually fits compressed; past that the log's end goes alone
        if (noticeText.size() > m_noticeLimit)
            noticeText = noticeText.size() <= 16 * m_noticeLimit ? packedNotice(noticeText) : QByteArray();
        if (noticeText.size() > m_noticeLimit)
            noticeText.clear();
    }
    if (!finishChanges(seq + count, count, noticeText, &detail))
        return fail(QStringLiteral("写入"));
    // The audit rows are written in this same transaction, so they commit only together with the
    // change.
    if (m_audit && !m_audit(database(), rsp, audited, &detail))
        return fail(QStringLiteral("审计"));
    // The hook can stop the operation after everything is written. Returning false rolls it all
    // back and gives an error reply rather than busy or offline.
    if (m_beforeCommit && !m_beforeCommit()) {
        detail = QStringLiteral("interrupted before commit");
        rollback();
        return KrNormalRsp{-1, bookError(QStringLiteral("提交"), detail)};
    }
    if (!commit(&detail))
        return fail(QStringLiteral("提交"));
    for (auto it = newVersions.constBegin(); it != newVersions.constEnd(); ++it)
        m_versions.insert(it.key(), it.value());
    // holding the log up to where this operation began, it holds it up to its end now
    if (seq == m_lastSeq)
        m_lastSeq = seq + count;
    if (written)
        *written = changedRecords;
    return rsp;
}

void BookStore::subscribe()
{
    QSqlDriver *driver = database().driver();
    // Qt::UniqueConnection keeps a repeated listen on the same driver from delivering each
    // notification twice.
    connect(driver, qOverload<const QString &, QSqlDriver::NotificationSource, const QVariant &>(&QSqlDriver::notification),
            this, [this](const QString &, QSqlDriver::NotificationSource source, const QVariant &payload) {
                // our own commits are in memory already
                if (source != QSqlDriver::SelfSource)
                    noticed(payload.toString());
            },
            Qt::UniqueConnection);
    // A failed subscription only warns; the poll timer still finds changes through the counter.
    if (!driver->subscribeToNotification(QLatin1String(kChannel)))
        qWarning("[InstructionBook] cannot listen on %s: %s", kChannel, qPrintable(driver->lastError().text()));
}

// Does nothing without an open connection. On PostgreSQL the timer runs at four times pollMs, but
// at least every second: 250 gives 1000 and 500 gives 2000. On SQLite, with files watched, it runs
// at least every 2 s; otherwise every pollMs. Resetting m_dataVersion to -1 makes the first SQLite
// poll always pull.
void BookStore::listen(int pollMs)
{
    if (!isOpen())
        return;
    m_pollMs = pollMs;
    if (m_kind == PostgreSQL)
        subscribe();
    // SQLite: the change counter; PostgreSQL: a look now and then tells a lost connection and
    // catches what a notification did not bring
    if (!m_poll) {
        m_poll = new QTimer(this);
        connect(m_poll, &QTimer::timeout, this, &BookStore::poll);
    }
    if (m_kind == PostgreSQL) {
        m_poll->start(qMax(pollMs * 4, 1000));
    } else {
        // a commit elsewhere writes the database's log file: the change counter is read as soon
        // as the file changes, and the timer only catches what a watcher may miss
        constexpr int kFallbackPollMs = 2000;
        m_poll->start(watchFiles() ? qMax(pollMs, kFallbackPollMs) : pollMs);
    }
    m_dataVersion = -1;
    // what committed before the subscription took effect
    poll();
}

bool BookStore::watchFiles()
{
    // Nothing is watched for an in-memory or unnamed database, or one whose file is not there yet.
    const QString file = database().databaseName();
    if (file.isEmpty() || file == QLatin1String(":memory:") || !QFileInfo::exists(file))
        return false;
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        // (a log removed when its last connection closed is watched again once made anew)
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &BookStore::filesChanged);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &BookStore::filesChanged);
    }
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    // The database file, its -wal log and the folder are watched. The folder watch notices a -wal
    // file created anew after being removed.
    for (const QString &path : {file, file + QStringLiteral("-wal"), QFileInfo(file).absolutePath()})
        if (!watched.contains(path) && QFileInfo::exists(path))
            m_watcher->addPath(path);
    // True only when at least one file is watched; a watched folder alone leaves listen on the
    // short timer.
    return !m_watcher->files().isEmpty();
}

// Polls at once. If data_version has not moved yet, it tries again 2, 8 and then 30 ms later,
// stopping as soon as a change shows. A new file event restarts the sequence from 2 ms.
void BookStore::filesChanged()
{
    watchFiles();
    const qint64 before = m_dataVersion;
    poll();
    if (m_dataVersion != before || !m_opened || !m_online)
        return;
    if (!m_settle) {
        m_settle = new QTimer(this);
        m_settle->setSingleShot(true);
        m_settle->setTimerType(Qt::PreciseTimer);
        connect(m_settle, &QTimer::timeout, this, [this] {
            static const int kSteps[] = {2, 8, 30};
            const qint64 was = m_dataVersion;
            poll();
            if (m_dataVersion == was && ++m_settleStep < int(std::size(kSteps)))
                m_settle->start(kSteps[m_settleStep]);
        });
    }
    m_settleStep = 0;
    m_settle->start(2);
}

void BookStore::poll()
{
    if (!m_opened || !m_online)
        return;
    // Only this store removes its connection, and it is never offline without one: a connection
    // that is gone all the same went with Qt's list of connections as the process ends.
    if (!QSqlDatabase::contains(m_connection))
        return;
    // the driver closes a connection whose socket failed
    if (!isOpen())
        return goOffline(QStringLiteral("the connection was closed"));
    // On PostgreSQL, reading the counter doubles as a probe of the connection: a failed read with
    // a dead connection goes offline, while a busy or other error waits for the next tick.
    if (m_kind == PostgreSQL) {
        bool ok = false;
        const qint64 seq = currentChangeSeq(&ok);
        if (!ok) {
            if (!connectionAlive())
                goOffline(m_lastError.text());
            return;
        }
        if (seq != m_lastSeq)
            pull();
        return;
    }
    // the counter moves when another connection commits; reading it costs next to nothing
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next()) {
        m_lastError = query.lastError();
        query = QSqlQuery();
        if (!connectionAlive())
            goOffline(m_lastError.text());
        return;
    }
    const qint64 dataVersion = query.value(0).toLongLong();
    query.finish();
    // An unchanged data_version means no other connection committed since the last look, so no
    // query on the book runs.
    if (dataVersion == m_dataVersion)
        return;
    m_dataVersion = dataVersion;
    pull();
}

// Example: with m_lastSeq 10, a notice of seq 11–13 whose versions follow the cached ones is
// applied without any query. A notice starting at 12 falls back to pull, and one ending at or
// before 10 is ignored.
void BookStore::noticed(const QString &payload)
{
    if (!isOnline())
        return;
    // the log's end alone: from a seed, a change too large to carry, or an older desk
    bool number = false;
    const qint64 end = payload.toLongLong(&number);
    if (number) {
        if (end < 0 || end > m_lastSeq)
            pull();
        return;
    }
    QElapsedTimer timer;
    timer.start();
    QList<NoticedChange> changes;
    if (!readChangeNotice(payload.toUtf8(), &changes)) {
        qWarning("[InstructionBook] an unreadable change notice; reading the change log instead");
        return pull();
    }
    // readChangeNotice accepts only notices with at least one change, so first() and last() are
    // safe here.
    if (changes.last().seq <= m_lastSeq)
        return; // read already
    // a change this connection missed comes from the log, with everything after it
    if (changes.first().seq != m_lastSeq + 1)
        return pull();
    // holding every earlier change, this connection knows each record's version before this one
    QList<tagInstructionInfo> records;
    for (const NoticedChange &c : qAsConst(changes)) {
        // Example: a record cached at version 4 must arrive as 5; a 6 means an earlier change was
        // missed, and the log decides instead.
        if (c.version != m_versions.value(c.record.instructionId, 0) + 1)
            return pull();
        records.append(c.record);
    }
    // Versions are stored only after every entry passed, so a notice rejected half-way leaves the
    // cache untouched.
    for (const NoticedChange &c : qAsConst(changes))
        m_versions.insert(c.record.instructionId, c.version);
    m_lastSeq = changes.last().seq;
    m_lastPullNs = timer.nsecsElapsed();
    emit changed(records);
}

// m_pulls counts every pull that gets past the offline check, whether or not it finds anything.
void BookStore::pull()
{
    if (!isOnline())
        return;
    ++m_pulls;
    QElapsedTimer timer;
    timer.start();
    struct Entry {
        qint64 seq;
        QString kind;
        QString id;
        qint64 version;
    };
    QString detail;
    // Busy errors keep the connection; any other failure probes it and goes offline if it is dead.
    auto failed = [&](const char *what) {
        qWarning("[InstructionBook] %s failed: %s", what, qPrintable(detail));
        rollback();
        if (!lastFailureWasBusy() && !connectionAlive())
            goOffline(detail);
    };
    // the log and the records it names come from one snapshot: never half of an operation
    if (!beginRead(&detail))
        return failed("starting to read the change log");
    QList<Entry> entries;
    bool read = true;
    {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT seq, kind, item_id, version FROM book_changes WHERE seq > ? ORDER BY seq"));
        query.addBindValue(m_lastSeq);
        read = exec(query, &detail);
        while (read && query.next())
            entries.append(Entry{query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
                                 query.value(3).toLongLong()});
    }
    if (!read)
        return failed("reading the change log");
    if (entries.isEmpty()) {
        rollback();
        return;
    }

    bool reload = entries.first().seq != m_lastSeq + 1; // the log was trimmed past what we saw
    QStringList ids;
    QSet<QString> wanted;
    // Entries whose version the cache already holds, this connection's own commits among them, are
    // skipped. Each id is fetched once, however often it was logged.
    for (const Entry &e : entries) {
        if (e.kind == QLatin1String(kReset))
            reload = true;
        else if (e.kind == QLatin1String(kInstructionChange) && e.version > m_versions.value(e.id, 0) && !wanted.contains(e.id)) {
            ids.append(e.id);
            wanted.insert(e.id);
        }
    }
    // A reload replaces the whole book and emits reloaded rather than changed.
    if (reload) {
        bool ok = false;
        const QList<tagInstructionInfo> all = loadAllInTransaction(&ok, &detail);
        rollback();
        if (!ok) {
            qWarning("[InstructionBook] reloading the book failed: %s", qPrintable(detail));
            return;
        }
        m_lastPullNs = timer.nsecsElapsed();
        emit reloaded(all);
        return;
    }

    QHash<QString, tagInstructionInfo> found;
    QHash<QString, qint64> foundVersions;
    // the records in a few statements rather than one each
    const int chunk = 200;
    for (int from = 0; from < ids.size(); from += chunk) {
        const QStringList part = ids.mid(from, chunk);
        QStringList marks;
        for (int i = 0; i < part.size(); ++i)
            marks.append(QStringLiteral("?"));
        QSqlQuery query(database());
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT id, version, record FROM book_instructions WHERE id IN (%1)")
                          .arg(marks.join(QLatin1Char(','))));
        for (const QString &id : part)
            query.addBindValue(id);
        if (!exec(query, &detail)) {
            query = QSqlQuery();
            return failed("reading changed records");
        }
        while (query.next()) {
            const QString id = query.value(0).toString();
            tagInstructionInfo r;
            // one unreadable record is passed over: the rest of the book goes on
            if (!instructionFromText(query.value(2).toString().toUtf8(), &r) || r.instructionId != id) {
                qWarning("[InstructionBook] the stored record of %s is unreadable; skipped", qPrintable(id));
                continue;
            }
            found.insert(id, r);
            foundVersions.insert(id, query.value(1).toLongLong());
        }
    }
    rollback(); // the read transaction ends

    QList<tagInstructionInfo> records;
    // ids keeps the order of each id's first log entry. Records that vanished or were unreadable
    // are left out, yet m_lastSeq still moves past their entries.
    for (const QString &id : qAsConst(ids)) {
        const auto r = found.constFind(id);
        if (r == found.constEnd())
            continue;
        const qint64 version = foundVersions.value(id);
        if (version <= m_versions.value(id, 0))
            continue;
        m_versions.insert(id, version);
        records.append(r.value());
    }
    // m_lastSeq reaches the last entry read even when no record is emitted, so the same entries
    // are not read again.
    m_lastSeq = entries.last().seq;
    m_lastPullNs = timer.nsecsElapsed();
    if (!records.isEmpty())
        emit changed(records);
}

} // namespace host
