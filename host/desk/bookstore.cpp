#include "bookstore.h"
#include "bookrecord.h"

#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUrl>
#include <QVariant>

namespace host {
namespace {

const char kChannel[] = "instruction_book";
const char kInstructionChange[] = "instruction";
const char kReset[] = "reset";
// the change log keeps this many entries; a connection that fell further behind reloads the book
const qint64 kLogKept = 20000;

QAtomicInt connectionSerial;

// The statements are the same for both databases; BIGINT and TEXT mean the same in each.
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS book_instructions ("
    " id TEXT PRIMARY KEY,"
    " seq BIGINT NOT NULL,"      // the book's order
    " version BIGINT NOT NULL,"  // raised by every committed change of the record
    " record TEXT NOT NULL)",    // the instruction as a JSON object
    "CREATE INDEX IF NOT EXISTS book_instructions_seq ON book_instructions (seq)",
    "CREATE TABLE IF NOT EXISTS book_changes ("
    " seq BIGINT PRIMARY KEY,"   // consecutive, in commit order
    " kind TEXT NOT NULL,"
    " item_id TEXT NOT NULL,"
    " version BIGINT NOT NULL)",
    // 'change': the last seq of the change log; every writer locks this row first, which
    // makes writers take turns and the log's numbers follow the order of commits
    "CREATE TABLE IF NOT EXISTS book_counters ("
    " name TEXT PRIMARY KEY,"
    " value BIGINT NOT NULL)",
    "INSERT INTO book_counters (name, value) VALUES ('change', 0) ON CONFLICT (name) DO NOTHING",
    "INSERT INTO book_counters (name, value) VALUES ('instruction', 0) ON CONFLICT (name) DO NOTHING",
};

} // namespace

QString bookError(const QString &what, const QString &detail)
{
    return QStringLiteral("指令簿%1失败：%2").arg(what, detail.trimmed());
}

BookStore::BookStore(QObject *parent)
    : QObject(parent),
      m_connection(QStringLiteral("instruction-book-%1").arg(connectionSerial.fetchAndAddRelaxed(1)))
{
}

BookStore::~BookStore()
{
    close();
}

QSqlDatabase BookStore::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

QSqlDatabase BookStore::connection() const
{
    return database();
}

bool BookStore::isOpen() const
{
    return QSqlDatabase::contains(m_connection) && database().isOpen();
}

bool BookStore::open(const QString &location, QString *error)
{
    close();
    m_location = location;
    const QUrl url(location);
    const QString scheme = url.scheme().toLower();
    m_kind = scheme == QLatin1String("postgresql") || scheme == QLatin1String("postgres") ? PostgreSQL : SQLite;
    const QString driver = m_kind == PostgreSQL ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        if (error)
            *error = bookError(QStringLiteral("打开"), QStringLiteral("Qt SQL driver %1 is not installed (%2)")
                                                          .arg(driver, m_kind == PostgreSQL ? QStringLiteral("libqt5sql5-psql")
                                                                                            : QStringLiteral("libqt5sql5-sqlite")));
        return false;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connection);
        if (m_kind == PostgreSQL) {
            const QString name = url.path().mid(1);
            if (!url.isValid() || url.host().isEmpty() || name.isEmpty()) {
                if (error)
                    *error = bookError(QStringLiteral("打开"),
                                       QStringLiteral("%1: expected postgresql://user@host:port/name").arg(location));
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(m_connection);
                return false;
            }
            db.setHostName(url.host());
            if (url.port() > 0)
                db.setPort(url.port());
            db.setUserName(url.userName());
            db.setPassword(url.password());
            db.setDatabaseName(name);
        } else {
            const QFileInfo file(location);
            QDir().mkpath(file.absolutePath());
            db.setDatabaseName(file.absoluteFilePath());
            // a writer waits for another process's transaction instead of failing at once
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
        }
        if (!db.open()) {
            if (error)
                *error = bookError(QStringLiteral("打开"), QStringLiteral("%1: %2").arg(location, db.lastError().text()));
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
            return false;
        }
    }
    if (m_kind == PostgreSQL) {
        // "already exists, skipping" and the like are no news
        QString ignored;
        run(QStringLiteral("SET client_min_messages = warning"), {}, &ignored);
    } else {
        // readers do not block the writer, and a commit is safe against the process dying
        QString ignored;
        run(QStringLiteral("PRAGMA journal_mode=WAL"), {}, &ignored);
        run(QStringLiteral("PRAGMA synchronous=NORMAL"), {}, &ignored);
    }
    // two processes creating the schema at once: the loser finds it made
    if (!createSchema(error) && !createSchema(error)) {
        close();
        return false;
    }
    m_lastSeq = currentChangeSeq();
    return true;
}

void BookStore::close()
{
    if (m_poll) {
        delete m_poll;
        m_poll = nullptr;
    }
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
}

bool BookStore::exec(QSqlQuery &query, QString *error)
{
    if (query.exec())
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool BookStore::run(const QString &statement, const QVariantList &values, QString *error)
{
    QSqlQuery query(database());
    if (values.isEmpty()) {
        if (query.exec(statement))
            return true;
        if (error)
            *error = query.lastError().text();
        return false;
    }
    if (!query.prepare(statement)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    for (const QVariant &v : values)
        query.addBindValue(v);
    return exec(query, error);
}

bool BookStore::createSchema(QString *error)
{
    QString detail;
    if (!begin(&detail)) {
        if (error)
            *error = bookError(QStringLiteral("建表"), detail);
        return false;
    }
    QStringList statements;
    for (const char *statement : kSchema)
        statements << QLatin1String(statement);
    statements << audit::schema(m_kind == PostgreSQL);
    for (const QString &statement : qAsConst(statements)) {
        if (!run(statement, {}, &detail)) {
            rollback();
            if (error)
                *error = bookError(QStringLiteral("建表"), detail);
            return false;
        }
    }
    if (!commit(&detail)) {
        if (error)
            *error = bookError(QStringLiteral("建表"), detail);
        return false;
    }
    return true;
}

bool BookStore::begin(QString *error)
{
    // SQLite takes its write lock at once, so a transaction never fails half-way for a lock
    return run(m_kind == SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), {}, error);
}

void BookStore::rollback()
{
    QString ignored;
    run(QStringLiteral("ROLLBACK"), {}, &ignored);
}

bool BookStore::commit(QString *error)
{
    if (run(QStringLiteral("COMMIT"), {}, error))
        return true;
    rollback();
    return false;
}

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
    return true;
}

bool BookStore::logChange(qint64 seq, const QString &kind, const QString &id, qint64 version, QString *error)
{
    return run(QStringLiteral("INSERT INTO book_changes (seq, kind, item_id, version) VALUES (?, ?, ?, ?)"),
               {seq, kind, id, version}, error);
}

bool BookStore::finishChanges(qint64 lastSeq, int count, QString *error)
{
    if (count == 0)
        return true;
    if (!run(QStringLiteral("UPDATE book_counters SET value = ? WHERE name = ?"), {lastSeq, QStringLiteral("change")}, error))
        return false;
    // trim the log now and then; whoever is further behind reloads the whole book
    if (lastSeq / 1000 != (lastSeq - count) / 1000
        && !run(QStringLiteral("DELETE FROM book_changes WHERE seq <= ?"), {lastSeq - kLogKept}, error))
        return false;
    if (m_kind == PostgreSQL)
        return run(QStringLiteral("SELECT pg_notify(?, ?)"), {QLatin1String(kChannel), QString::number(lastSeq)}, error);
    return true;
}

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
    return true;
}

qint64 BookStore::currentChangeSeq()
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT value FROM book_counters WHERE name = ?"));
    query.addBindValue(QStringLiteral("change"));
    return query.exec() && query.next() ? query.value(0).toLongLong() : 0;
}

qint64 BookStore::nextInstructionNumber()
{
    QString ignored;
    if (!run(QStringLiteral("UPDATE book_counters SET value = value + 1 WHERE name = ?"), {QStringLiteral("instruction")}, &ignored))
        return -1;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT value FROM book_counters WHERE name = ?"));
    query.addBindValue(QStringLiteral("instruction"));
    return query.exec() && query.next() ? query.value(0).toLongLong() : -1;
}

bool BookStore::seed(const QList<tagInstructionInfo> &records, bool reset, bool *seeded, QString *error)
{
    QString detail;
    *seeded = false;
    qint64 seq = 0;
    auto fail = [&](const QString &what) {
        rollback();
        if (error)
            *error = bookError(what, detail);
        return false;
    };
    if (!begin(&detail) || !lockChanges(&seq, &detail))
        return fail(QStringLiteral("写入"));
    if (!reset) {
        QSqlQuery count(database());
        if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM book_instructions")) || !count.next()) {
            detail = count.lastError().text();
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
        || !run(QStringLiteral("DELETE FROM book_changes"), {}, &detail))
        return fail(QStringLiteral("清空"));
    {
        QSqlQuery insert(database());
        insert.prepare(QStringLiteral("INSERT INTO book_instructions (id, seq, version, record) VALUES (?, ?, 1, ?)"));
        qint64 order = 0;
        for (const tagInstructionInfo &r : records) {
            insert.bindValue(0, r.instructionId);
            insert.bindValue(1, ++order);
            insert.bindValue(2, QString::fromUtf8(instructionToText(r)));
            if (!exec(insert, &detail))
                return fail(QStringLiteral("写入"));
        }
    }
    ++seq;
    if (!logChange(seq, QLatin1String(kReset), QStringLiteral(""), 0, &detail) || !finishChanges(seq, 1, &detail)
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

QList<tagInstructionInfo> BookStore::loadAll(bool *ok, QString *error)
{
    QList<tagInstructionInfo> records;
    if (ok)
        *ok = false;
    // the counter first: whatever commits in between is read again by the next pull
    const qint64 seq = currentChangeSeq();
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT id, version, record FROM book_instructions ORDER BY seq"))) {
        if (error)
            *error = bookError(QStringLiteral("读取"), query.lastError().text());
        return records;
    }
    QHash<QString, qint64> versions;
    while (query.next()) {
        tagInstructionInfo r;
        if (!instructionFromText(query.value(2).toString().toUtf8(), &r)) {
            qWarning("[InstructionBook] unreadable record %s skipped", qPrintable(query.value(0).toString()));
            continue;
        }
        versions.insert(r.instructionId, query.value(1).toLongLong());
        records.append(r);
    }
    m_versions = versions;
    m_lastSeq = seq;
    if (ok)
        *ok = true;
    return records;
}

KrNormalRsp BookStore::apply(const QStringList &ids, const Change &change, QList<tagInstructionInfo> *written)
{
    QString detail;
    qint64 seq = 0;
    auto fail = [&](const QString &what) {
        rollback();
        return KrNormalRsp{-1, bookError(what, detail)};
    };
    if (!isOpen())
        return KrNormalRsp{-1, bookError(QStringLiteral("写入"), QStringLiteral("the book store is not open"))};
    if (!begin(&detail) || !lockChanges(&seq, &detail))
        return fail(QStringLiteral("写入"));

    QMap<QString, tagInstructionInfo> records;
    QHash<QString, QByteArray> before;
    QHash<QString, qint64> versions;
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

    const QMap<QString, tagInstructionInfo> original = m_audit ? records : QMap<QString, tagInstructionInfo>();
    const KrNormalRsp rsp = change(records);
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
    for (auto it = records.constBegin(); it != records.constEnd(); ++it) {
        if (it.key() != it.value().instructionId) {
            detail = QStringLiteral("record %1 filed under %2").arg(it.value().instructionId, it.key());
            return fail(QStringLiteral("写入"));
        }
        const QByteArray text = instructionToText(it.value());
        const auto was = before.constFind(it.key());
        if (was != before.constEnd() && was.value() == text) {
            if (m_audit)
                audited.append(AuditChange{it.key(), true, original.value(it.key()), it.value(), versions.value(it.key()),
                                           versions.value(it.key())});
            continue;
        }
        qint64 version = 1;
        if (was != before.constEnd()) {
            version = versions.value(it.key()) + 1;
            if (!run(QStringLiteral("UPDATE book_instructions SET version = ?, record = ? WHERE id = ?"),
                     {version, QString::fromUtf8(text), it.key()}, &detail))
                return fail(QStringLiteral("写入"));
        } else {
            if (!run(QStringLiteral("INSERT INTO book_instructions (id, seq, version, record) "
                                    "SELECT ?, COALESCE(MAX(seq), 0) + 1, 1, ? FROM book_instructions"),
                     {it.key(), QString::fromUtf8(text)}, &detail))
                return fail(QStringLiteral("写入"));
        }
        if (!logChange(seq + (++count), QLatin1String(kInstructionChange), it.key(), version, &detail))
            return fail(QStringLiteral("写入"));
        newVersions.insert(it.key(), version);
        changedRecords.append(it.value());
        if (m_audit)
            audited.append(AuditChange{it.key(), was != before.constEnd(), original.value(it.key()), it.value(),
                                       versions.value(it.key()), version});
    }
    if (!finishChanges(seq + count, count, &detail))
        return fail(QStringLiteral("写入"));
    if (m_audit && !m_audit(database(), rsp, audited, &detail))
        return fail(QStringLiteral("审计"));
    if (m_beforeCommit && !m_beforeCommit()) {
        detail = QStringLiteral("interrupted before commit");
        return fail(QStringLiteral("提交"));
    }
    if (!commit(&detail))
        return fail(QStringLiteral("提交"));
    for (auto it = newVersions.constBegin(); it != newVersions.constEnd(); ++it)
        m_versions.insert(it.key(), it.value());
    if (written)
        *written = changedRecords;
    return rsp;
}

void BookStore::listen(int pollMs)
{
    if (!isOpen())
        return;
    if (m_kind == PostgreSQL) {
        QSqlDriver *driver = database().driver();
        connect(driver, qOverload<const QString &, QSqlDriver::NotificationSource, const QVariant &>(&QSqlDriver::notification),
                this, [this](const QString &, QSqlDriver::NotificationSource source, const QVariant &) {
                    // our own commits are in memory already
                    if (source != QSqlDriver::SelfSource)
                        pull();
                },
                Qt::UniqueConnection);
        if (!driver->subscribeToNotification(QLatin1String(kChannel)))
            qWarning("[InstructionBook] cannot listen on %s: %s", kChannel, qPrintable(driver->lastError().text()));
        // what committed before the subscription took effect
        pull();
        return;
    }
    if (!m_poll) {
        m_poll = new QTimer(this);
        connect(m_poll, &QTimer::timeout, this, &BookStore::poll);
    }
    m_poll->start(pollMs);
    poll();
}

void BookStore::poll()
{
    // the counter moves when another connection commits; reading it costs next to nothing
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next())
        return;
    const qint64 dataVersion = query.value(0).toLongLong();
    query.finish();
    if (dataVersion == m_dataVersion)
        return;
    m_dataVersion = dataVersion;
    pull();
}

void BookStore::pull()
{
    if (!isOpen())
        return;
    QElapsedTimer timer;
    timer.start();
    struct Entry {
        qint64 seq;
        QString kind;
        QString id;
        qint64 version;
    };
    QList<Entry> entries;
    {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT seq, kind, item_id, version FROM book_changes WHERE seq > ? ORDER BY seq"));
        query.addBindValue(m_lastSeq);
        if (!query.exec()) {
            qWarning("[InstructionBook] reading the change log failed: %s", qPrintable(query.lastError().text()));
            return;
        }
        while (query.next())
            entries.append(Entry{query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
                                 query.value(3).toLongLong()});
    }
    if (entries.isEmpty())
        return;

    bool reload = entries.first().seq != m_lastSeq + 1; // the log was trimmed past what we saw
    QStringList ids;
    for (const Entry &e : entries) {
        if (e.kind == QLatin1String(kReset))
            reload = true;
        else if (e.kind == QLatin1String(kInstructionChange) && e.version > m_versions.value(e.id, 0) && !ids.contains(e.id))
            ids.append(e.id);
    }
    if (reload) {
        bool ok = false;
        const QList<tagInstructionInfo> all = loadAll(&ok);
        if (ok) {
            m_lastPullNs = timer.nsecsElapsed();
            emit reloaded(all);
        }
        return;
    }

    QList<tagInstructionInfo> records;
    for (const QString &id : ids) {
        tagInstructionInfo r;
        qint64 version = 0;
        bool found = false;
        QString detail;
        if (!readRecord(id, &r, &version, &found, &detail)) {
            qWarning("[InstructionBook] reading %s failed: %s", qPrintable(id), qPrintable(detail));
            return; // the log position stays, so the next look tries again
        }
        if (!found || version <= m_versions.value(id, 0))
            continue;
        m_versions.insert(id, version);
        records.append(r);
    }
    m_lastSeq = entries.last().seq;
    m_lastPullNs = timer.nsecsElapsed();
    if (!records.isEmpty())
        emit changed(records);
}

} // namespace host
