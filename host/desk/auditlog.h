#pragma once
// The audit trail of the instruction book: one row per operation (and per instruction it
// changed), appended in the transaction of the operation itself, so that a row exists exactly
// when its change committed; a refused attempt is appended in a transaction of its own. The
// database refuses to change or delete a row (triggers; on PostgreSQL also privileges).
// Without a database the rows stay in this process's memory.
#include "hosttypes.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

class QSqlDatabase;

namespace host {

struct Store;

struct AuditEntry {
    qint64 seq = 0;
    QString time;        // ISO 8601 with milliseconds and the UTC offset
    QString user;        // the desk's signed-in user
    QString sessionUser; // PostgreSQL: the server's session_user; empty on SQLite and in memory
    QString action;      // issue, forward, approve, refuse, distribute, cancel, execute, order, fill, ...
    QString instructionId;
    QString statusBefore, statusAfter;
    qint64 versionBefore = 0, versionAfter = 0;
    int code = 0;
    QString text;
    QString process; // host:pid of the desk
};

struct AuditFilter {
    QString instructionId; // exact
    QString user;          // exact
    QString action;        // exact
    QDateTime from, to;    // inclusive; invalid: open
    int limit = 20000;     // the newest rows first
};

// What one operation did to one instruction, as the book read and wrote it.
struct AuditChange {
    QString id;
    bool existed = false; // false: the operation added it
    tagInstructionInfo before, after;
    qint64 versionBefore = 0, versionAfter = 0;
};

namespace audit {

// the statements creating the audit's tables, triggers and privileges (idempotent)
QStringList schema(bool postgres);
// Appends the rows of one operation in the running transaction.
bool append(QSqlDatabase db, bool postgres, const QList<AuditEntry> &rows, QString *error);
QList<AuditEntry> select(QSqlDatabase db, const AuditFilter &filter, bool *ok, QString *error);

// The rows of an operation: `named` is the service's name for it (AuditNote), else each
// change is named by what it did; `user` acts.
QList<AuditEntry> rowsOf(const QString &named, const QString &user, const KrNormalRsp &rsp,
                         const QStringList &ids, const QList<AuditChange> &changes);
QString process();

// The people of the book: seeded from `people` when the book has none (or `reset`), then read
// back: what the book holds wins over the fixture.
bool syncPeople(QSqlDatabase db, const QVariantMap &people, bool reset, QVariantMap *stored, QString *error);

// Rows kept in memory while no database is open.
void keepInMemory(const QList<AuditEntry> &rows);
QList<AuditEntry> inMemory(const AuditFilter &filter);
void clearMemory();

} // namespace audit

// The audit of the open book (or of memory), newest first.
QList<AuditEntry> auditEntries(const AuditFilter &filter, bool *ok = nullptr, QString *error = nullptr);
// Appends one row of its own: a sign-in, an attempt refused before it reached the book.
bool auditAlone(const QString &action, const QString &instructionId, int code, const QString &text,
                QString *error = nullptr);

} // namespace host
