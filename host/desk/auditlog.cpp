/*
 * Keeps the book's audit trail. `rowsOf` turns a service's response and its per-instruction
 * changes into rows, `append` inserts them into the append-only book_audit table that `schema`
 * creates, and `select` reads them back newest first. When no book store opens, `keepInMemory` and
 * `inMemory` keep the rows in a bounded, mutex-guarded list instead. `auditEntries` and
 * `auditAlone` choose the path by whether `withBookStore` ran its callback. `syncPeople` seeds
 * book_people from a map and reads it back.
 */
#include "auditlog.h"
#include "bookstore.h"
#include "instructionbook.h"
#include "userrights.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

namespace host {
namespace audit {
namespace {

// `append` binds and `select` reads by position in this order (select prepends seq), so a column
// added here must be bound and read at the same index.
const char kColumns[] = "at, user_name, session_user_name, action, instruction_id, status_before, status_after, "
                        "version_before, version_after, code, text, process";

// `seq` numbers the rows kept in memory the way the table's serial column numbers stored rows. The
// mutex guards both `rows` and `seq`.
struct Memory {
    QMutex mutex;
    QList<AuditEntry> rows;
    qint64 seq = 0;
};
Memory &memory()
{
    static Memory m;
    return m;
}

// Converted to a fixed offset, so the ISO text carries the UTC offset that `matches` relies on
// when it compares times parsed from text.
QString now()
{
    const QDateTime t = QDateTime::currentDateTime();
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// A non-empty text filter must match exactly, and an invalid from or to leaves that end of the
// range open.
bool matches(const AuditEntry &e, const AuditFilter &f)
{
    if (!f.instructionId.isEmpty() && e.instructionId != f.instructionId)
        return false;
    if (!f.user.isEmpty() && e.user != f.user)
        return false;
    if (!f.action.isEmpty() && e.action != f.action)
        return false;
    const QDateTime at = QDateTime::fromString(e.time, Qt::ISODateWithMs);
    if (f.from.isValid() && at < f.from)
        return false;
    if (f.to.isValid() && at > f.to)
        return false;
    return true;
}

// what a change without a service's name did: an instruction added, orders placed, filled
// or withdrawn, else a change of the book
QString derivedAction(const AuditChange &c)
{
    // A change that did not exist before is an issue, and more orders after than before counts as
    // "order" even if fills happened too. Among orders present on both sides, a fill outranks a
    // withdrawal. A withdrawal is a larger cancelQty or a status newly set to "4" or "6". For
    // example, one order going from cumQty 0 to cumQty 100 gives "fill".
    if (!c.existed)
        return QStringLiteral("issue");
    if (c.after.orders.size() > c.before.orders.size())
        return QStringLiteral("order");
    QHash<QString, const tagInstructionOrder *> was;
    for (const tagInstructionOrder &o : c.before.orders)
        was.insert(o.clOrdID, &o);
    bool filled = false, withdrawn = false;
    for (const tagInstructionOrder &o : c.after.orders) {
        const tagInstructionOrder *b = was.value(o.clOrdID);
        if (!b)
            continue;
        filled = filled || o.cumQty > b->cumQty;
        withdrawn = withdrawn || o.cancelQty > b->cancelQty || (o.status != b->status && (o.status == QLatin1String("4") || o.status == QLatin1String("6")));
    }
    if (filled)
        return QStringLiteral("fill");
    if (withdrawn)
        return QStringLiteral("order cancel");
    return QStringLiteral("change");
}

} // namespace

// seq is BIGSERIAL on PostgreSQL and AUTOINCREMENT on SQLite. On SQLite, two triggers abort any
// UPDATE or DELETE, and the list ends there. The PostgreSQL block checks for each function and
// trigger before creating it, so running it again is harmless, and it revokes rights only when the
// current user owns the table.
QStringList schema(bool postgres)
{
    QStringList s;
    s << QStringLiteral("CREATE TABLE IF NOT EXISTS book_audit ("
                        " seq %1,"
                        " at TEXT NOT NULL,"
                        " user_name TEXT NOT NULL,"
                        " session_user_name TEXT,"
                        " action TEXT NOT NULL,"
                        " instruction_id TEXT NOT NULL,"
                        " status_before TEXT,"
                        " status_after TEXT,"
                        " version_before BIGINT,"
                        " version_after BIGINT,"
                        " code INTEGER NOT NULL,"
                        " text TEXT,"
                        " process TEXT)")
             .arg(postgres ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"));
    s << QStringLiteral("CREATE INDEX IF NOT EXISTS book_audit_instruction ON book_audit (instruction_id)");
    s << QStringLiteral("CREATE TABLE IF NOT EXISTS book_people (name TEXT PRIMARY KEY, person TEXT NOT NULL)");
    if (!postgres) {
        s << QStringLiteral("CREATE TRIGGER IF NOT EXISTS book_audit_no_update BEFORE UPDATE ON book_audit "
                            "BEGIN SELECT RAISE(ABORT, 'book_audit is append-only'); END");
        s << QStringLiteral("CREATE TRIGGER IF NOT EXISTS book_audit_no_delete BEFORE DELETE ON book_audit "
                            "BEGIN SELECT RAISE(ABORT, 'book_audit is append-only'); END");
        return s;
    }
    // created once by the book's owner; desks of other roles find them made
    s << QStringLiteral(
        "DO $$ BEGIN"
        " IF NOT EXISTS (SELECT 1 FROM pg_proc WHERE proname = 'book_audit_refuse') THEN"
        "  CREATE FUNCTION book_audit_refuse() RETURNS trigger LANGUAGE plpgsql AS"
        "  'BEGIN RAISE EXCEPTION ''book_audit is append-only''; END';"
        " END IF;"
        " IF NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'book_audit_append_only') THEN"
        "  CREATE TRIGGER book_audit_append_only BEFORE UPDATE OR DELETE ON book_audit"
        "  FOR EACH ROW EXECUTE FUNCTION book_audit_refuse();"
        " END IF;"
        " IF NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'book_audit_no_truncate') THEN"
        "  CREATE TRIGGER book_audit_no_truncate BEFORE TRUNCATE ON book_audit"
        "  FOR EACH STATEMENT EXECUTE FUNCTION book_audit_refuse();"
        " END IF;"
        " IF EXISTS (SELECT 1 FROM pg_tables WHERE tablename = 'book_audit' AND tableowner = current_user) THEN"
        "  REVOKE UPDATE, DELETE, TRUNCATE ON book_audit FROM PUBLIC;"
        " END IF;"
        " END $$");
    return s;
}

// An empty list succeeds without touching the database. session_user is written into the SQL text,
// so the server fills that column itself (NULL on SQLite), which leaves 11 placeholders for the 11
// bound values. The first failing row stops the loop and returns false; rows already inserted stay
// unless the caller rolls back.
bool append(QSqlDatabase db, bool postgres, const QList<AuditEntry> &rows, QString *error)
{
    if (rows.isEmpty())
        return true;
    QSqlQuery insert(db);
    // the server names who is connected: a desk cannot write another role there
    const QString statement = QStringLiteral("INSERT INTO book_audit (%1) VALUES (?, ?, %2, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                  .arg(QLatin1String(kColumns), postgres ? QStringLiteral("session_user") : QStringLiteral("NULL"));
    if (!insert.prepare(statement)) {
        if (error)
            *error = insert.lastError().text();
        return false;
    }
    // NOT NULL columns take empty texts, never a null one
    auto text = [](const QString &t) { return t.isNull() ? QStringLiteral("") : t; };
    for (const AuditEntry &e : rows) {
        int i = 0;
        // An empty time or process gets this moment's time or this process's name.
        insert.bindValue(i++, e.time.isEmpty() ? now() : e.time);
        insert.bindValue(i++, text(e.user));
        insert.bindValue(i++, text(e.action));
        insert.bindValue(i++, text(e.instructionId));
        insert.bindValue(i++, e.statusBefore);
        insert.bindValue(i++, e.statusAfter);
        insert.bindValue(i++, e.versionBefore);
        insert.bindValue(i++, e.versionAfter);
        insert.bindValue(i++, e.code);
        insert.bindValue(i++, e.text);
        insert.bindValue(i++, e.process.isEmpty() ? process() : e.process);
        if (!insert.exec()) {
            if (error)
                *error = insert.lastError().text();
            return false;
        }
    }
    return true;
}

// `*ok` stays false unless the query runs. Id, user and action are filtered in SQL; the time range
// is checked here, row by row.
QList<AuditEntry> select(QSqlDatabase db, const AuditFilter &f, bool *ok, QString *error)
{
    QList<AuditEntry> rows;
    if (ok)
        *ok = false;
    QStringList where;
    QVariantList values;
    auto add = [&](const char *clause, const QVariant &v) {
        where << QLatin1String(clause);
        values << v;
    };
    if (!f.instructionId.isEmpty())
        add("instruction_id = ?", f.instructionId);
    if (!f.user.isEmpty())
        add("user_name = ?", f.user);
    if (!f.action.isEmpty())
        add("action = ?", f.action);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The WHERE clause holds only the filters that are set. For example, a user alone gives "
    // WHERE user_name = ?". Rows come newest seq first.
    q.prepare(QStringLiteral("SELECT seq, %1 FROM book_audit%2 ORDER BY seq DESC")
                  .arg(QLatin1String(kColumns), where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))));
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return rows;
    }
    // Reading stops once `limit` rows are kept, and rows outside the time range do not count
    // toward it. A limit of 0 or less returns none.
    while (q.next() && rows.size() < f.limit) {
        AuditEntry e;
        int i = 0;
        e.seq = q.value(i++).toLongLong();
        e.time = q.value(i++).toString();
        e.user = q.value(i++).toString();
        e.sessionUser = q.value(i++).toString();
        e.action = q.value(i++).toString();
        e.instructionId = q.value(i++).toString();
        e.statusBefore = q.value(i++).toString();
        e.statusAfter = q.value(i++).toString();
        e.versionBefore = q.value(i++).toLongLong();
        e.versionAfter = q.value(i++).toLongLong();
        e.code = q.value(i++).toInt();
        e.text = q.value(i++).toString();
        e.process = q.value(i++).toString();
        // times carry their offset: compared as times, not as texts
        if (matches(e, AuditFilter{QString(), QString(), QString(), f.from, f.to, f.limit}))
            rows.append(e);
    }
    if (ok)
        *ok = true;
    return rows;
}

// One row per change, each sharing one timestamp, process name and response. The action is the
// given name or, when that is empty, the one derived from the change. Before-status and
// before-version are set only for instructions that existed.
QList<AuditEntry> rowsOf(const QString &named, const QString &user, const KrNormalRsp &rsp, const QStringList &ids,
                         const QList<AuditChange> &changes)
{
    QList<AuditEntry> rows;
    const QString at = now();
    const QString proc = process();
    auto row = [&](const QString &action, const QString &id) {
        AuditEntry e;
        e.time = at;
        e.user = user;
        e.action = action;
        e.instructionId = id;
        e.code = rsp.code;
        e.text = rsp.text;
        e.process = proc;
        return e;
    };
    for (const AuditChange &c : changes) {
        AuditEntry e = row(named.isEmpty() ? derivedAction(c) : named, c.id);
        if (c.existed) {
            e.statusBefore = c.before.statusText;
            e.versionBefore = c.versionBefore;
        }
        e.statusAfter = c.after.statusText;
        e.versionAfter = c.versionAfter;
        rows.append(e);
    }
    if (rows.isEmpty() && !named.isEmpty()) // refused before it read anything, e.g. an unknown id
        rows.append(row(named, ids.value(0)));
    return rows;
}

QString process()
{
    // host:pid, computed once per process.
    static const QString name = QStringLiteral("%1:%2").arg(QSysInfo::machineHostName()).arg(QCoreApplication::applicationPid());
    return name;
}

// `stored` is dereferenced without a check, so it must not be null. The table is replaced only
// when it is empty or `reset` is set, and only if `people` is not empty; each person is stored as
// compact JSON. The table's contents are then read back into `stored`, and a stored value that is
// not a JSON object reads back as an empty map.
bool syncPeople(QSqlDatabase db, const QVariantMap &people, bool reset, QVariantMap *stored, QString *error)
{
    auto failed = [&](const QSqlQuery &q) {
        if (error)
            *error = q.lastError().text();
        return false;
    };
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM book_people")) || !q.next())
        return failed(q);
    const bool empty = q.value(0).toLongLong() == 0;
    // finish() frees the count query so that `q` can run the next statements.
    q.finish();
    if ((empty || reset) && !people.isEmpty()) {
        if (!db.transaction())
            return failed(q);
        bool ok = q.exec(QStringLiteral("DELETE FROM book_people"));
        ok = ok && q.prepare(QStringLiteral("INSERT INTO book_people (name, person) VALUES (?, ?)"));
        for (auto it = people.constBegin(); ok && it != people.constEnd(); ++it) {
            q.bindValue(0, it.key());
            q.bindValue(1, QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(it.value().toMap())).toJson(QJsonDocument::Compact)));
            ok = q.exec();
        }
        // The error text is taken from `q` before the rollback.
        if (!ok || !db.commit()) {
            const bool r = failed(q);
            db.rollback();
            return r;
        }
    }
    stored->clear();
    if (!q.exec(QStringLiteral("SELECT name, person FROM book_people")))
        return failed(q);
    while (q.next())
        stored->insert(q.value(0).toString(), QJsonDocument::fromJson(q.value(1).toString().toUtf8()).object().toVariantMap());
    return true;
}

void keepInMemory(const QList<AuditEntry> &rows)
{
    QMutexLocker locker(&memory().mutex);
    // Sequence numbers are assigned under the lock. Past 200000 rows the oldest are dropped from
    // the front; for example, 200005 rows lose their first 5.
    for (AuditEntry e : rows) {
        e.seq = ++memory().seq;
        memory().rows.append(e);
    }
    // a desk without a database keeps the newest rows only
    const int kept = 200000;
    if (memory().rows.size() > kept)
        memory().rows.erase(memory().rows.begin(), memory().rows.begin() + (memory().rows.size() - kept));
}

QList<AuditEntry> inMemory(const AuditFilter &filter)
{
    QMutexLocker locker(&memory().mutex);
    QList<AuditEntry> rows;
    // Walks from newest to oldest, the same order `select` returns.
    for (int i = memory().rows.size() - 1; i >= 0 && rows.size() < filter.limit; --i)
        if (matches(memory().rows.at(i), filter))
            rows.append(memory().rows.at(i));
    return rows;
}

void clearMemory()
{
    QMutexLocker locker(&memory().mutex);
    // `seq` is not reset, so numbering continues after a clear.
    memory().rows.clear();
}

} // namespace audit

QList<AuditEntry> auditEntries(const AuditFilter &filter, bool *ok, QString *error)
{
    QList<AuditEntry> rows;
    bool done = false;
    // `open` is false when no book store is available. The memory path then always reports
    // success; an open store whose query failed leaves `done` false.
    const bool open = withBookStore([&](BookStore *store) {
        rows = audit::select(store->connection(), filter, &done, error);
    });
    if (!open) {
        done = true;
        rows = audit::inMemory(filter);
    }
    if (ok)
        *ok = done;
    return rows;
}

bool auditAlone(const QString &action, const QString &instructionId, int code, const QString &text, QString *error)
{
    // With no changes, rowsOf gives one row for a non-empty action and none for an empty one, and
    // `append` accepts an empty list.
    const QList<AuditEntry> rows =
        audit::rowsOf(action, signedInUser(), KrNormalRsp{code, text}, {instructionId}, {});
    bool ok = false;
    const bool open = withBookStore([&](BookStore *store) {
        QSqlDatabase db = store->connection();
        ok = db.transaction();
        ok = ok && audit::append(db, store->kind() == BookStore::PostgreSQL, rows, error);
        // The comma expression rolls back and then yields false, so a failed insert leaves no
        // partial rows.
        ok = ok ? db.commit() : (db.rollback(), false);
    });
    if (!open) {
        // Without a book store the rows go to memory and the call reports success.
        audit::keepInMemory(rows);
        return true;
    }
    return ok;
}

} // namespace host
