#pragma once
// One connection to the database that holds the instruction book (SQLite or
// PostgreSQL through Qt's SQL module, the same schema and statements for both).
// Writes commit here, one transaction per operation; other connections learn of
// them through the change log, which names each changed instruction and its new
// version. A BookStore is used only from the thread that created it.
//
// Waits for another connection's lock are bounded (about two seconds) and answer
// bookBusyText(). A connection that is lost is noticed (by a failing statement or by the
// listener's look at the log), reported with available(false), and opened again with
// growing pauses; meanwhile every operation answers bookOfflineText(). Once back it
// listens again and reads what it missed from the change log, or reloads the book.
#include "auditlog.h"
#include "hosttypes.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSqlError>
#include <QString>
#include <functional>

class QSqlDatabase;
class QSqlQuery;
class QFileSystemWatcher;
class QTimer;

namespace host {

struct Store;

// The answer of an operation that met another connection's lock for too long.
QString bookBusyText();
// The answer of an operation while the connection is lost.
QString bookOfflineText();

class BookStore : public QObject {
    Q_OBJECT
public:
    enum Kind { SQLite, PostgreSQL };
    // Keys unique in the book: a client order id, an execution id of a fill.
    enum KeyKind { OrderKey, FillKey };
    // The instructions an operation reads, by id (absent when unknown); it may change them or
    // add new ones. Code 0 commits; anything else leaves the book as it was.
    using Change = std::function<KrNormalRsp(QMap<QString, tagInstructionInfo> &records)>;

    explicit BookStore(QObject *parent = nullptr);
    ~BookStore() override;

    // `location`: a file name for SQLite (its folder must exist), or
    // postgresql://[user[:password]@][host][:port]/name[?option=value&…] with the options
    // libpq knows (sslmode, host, connect_timeout…). A database that holds tables but no book
    // is refused untouched, as is a book whose tables lack their keys.
    bool open(const QString &location, QString *error);
    void close();
    bool isOpen() const;
    // Open and not waiting to reconnect.
    bool isOnline() const { return m_opened && m_online && isOpen(); }
    Kind kind() const { return m_kind; }
    QString location() const { return m_location; }
    // `location` without its password, fit for messages.
    static QString redacted(const QString &location);

    // Seeds the book with `records` when it is empty, or always when `reset`; `seeded` tells
    // whether it did. Other connections reload the whole book after a seed. False on failure.
    bool seed(const QList<tagInstructionInfo> &records, bool reset, bool *seeded, QString *error);
    // The whole book in its order; known versions start from it. A record filed under
    // another id than its own is refused (ok false).
    QList<tagInstructionInfo> loadAll(bool *ok = nullptr, QString *error = nullptr);

    // Runs `change` on the instructions `ids` as read inside one transaction and commits what it
    // changed. `written` receives the records written. A failing database answers code -1.
    KrNormalRsp apply(const QStringList &ids, const Change &change, QList<tagInstructionInfo> *written = nullptr);
    // The next number for a new instruction's id, unique across every connection once the
    // transaction that uses it commits; valid only inside a Change.
    qint64 nextInstructionNumber();
    // Takes `key` for `owner` (the instruction) inside a Change: true when it is new, false
    // when the book holds it already (a repeat). A failing statement fails the operation.
    bool claimKey(KeyKind kind, const QString &key, const QString &owner);

    // Follows other connections' changes: PostgreSQL notifications, or SQLite's change
    // counter polled every `pollMs`. Changes arrive as changed() or reloaded().
    // On PostgreSQL a committed operation's notification carries its changes with the records
    // they wrote, when they fit (compressed if need be); a connection that holds every earlier change takes them from
    // there without a statement. Anything else (a change it missed, a notice too large to carry
    // or unreadable, a notice from an older desk that names only the log's end) makes it pull.
    void listen(int pollMs = 250);
    // Reads what other connections committed since the last look; normally run by listen().
    void pull();
    // How many times this connection read the change log since it opened.
    int pullCount() const { return m_pulls; }
    // How long the first pause before a reconnection lasts; it doubles up to a few seconds.
    void setReconnectPause(int ms) { m_firstPauseMs = ms; }

    // Called after an operation's rows are written and before it commits; returning false
    // rolls the operation back (for tests of an interrupted operation).
    void setBeforeCommit(std::function<bool()> hook) { m_beforeCommit = std::move(hook); }
    // The audit of each operation: called with what it changed inside its transaction before it
    // commits (false rolls it back), and for a refused operation after the rollback, in a
    // transaction of its own.
    using Audit = std::function<bool(QSqlDatabase db, const KrNormalRsp &rsp, const QList<AuditChange> &changes,
                                     QString *error)>;
    void setAudit(Audit audit) { m_audit = std::move(audit); }
    // the connection, for the audit's statements (only in this store's thread)
    QSqlDatabase connection() const;
    // Time of the last pull that found changes: reading the log, the rows and decoding them.
    qint64 lastPullNanoseconds() const { return m_lastPullNs; }

signals:
    // Records other connections changed, newer than this connection knew.
    void changed(const QList<tagInstructionInfo> &records);
    // The book was seeded again (or this connection fell too far behind): here it is whole.
    void reloaded(const QList<tagInstructionInfo> &records);
    // The connection was lost (false, with the reason) or is back (true).
    void available(bool online, const QString &text);

private:
    struct Target;
    QSqlDatabase database() const;
    bool exec(QSqlQuery &query, QString *error);
    bool run(const QString &statement, const QVariantList &values, QString *error);
    bool connectDatabase(QString *error);
    bool prepareBook(QString *error);
    bool createSchema(const QStringList &missing, QString *error);
    bool checkKeys(const QStringList &skipped, QString *error);
    bool repairCounters(QString *error);
    QStringList tables(bool *ok, QString *detail);
    bool begin(QString *error);
    bool beginRead(QString *error);
    void rollback();
    bool commit(QString *error);
    bool lockChanges(qint64 *lastSeq, QString *error);
    bool logChange(qint64 seq, const QString &kind, const QString &id, qint64 version, QString *error);
    // `notice`: what the notification carries (changeNotice), or empty for the log's end alone
    bool finishChanges(qint64 lastSeq, int count, const QByteArray &notice, QString *error);
    void noticed(const QString &payload);
    bool readRecord(const QString &id, tagInstructionInfo *record, qint64 *version, bool *found, QString *error);
    QList<tagInstructionInfo> loadAllInTransaction(bool *ok, QString *error);
    qint64 currentChangeSeq(bool *ok = nullptr);
    void poll();
    // After a failed statement: whether it was a lock wait, and whether the connection is gone.
    KrNormalRsp failure(const QString &what, const QString &detail);
    bool lastFailureWasBusy() const;
    bool connectionAlive();
    void goOffline(const QString &why);
    void reconnect();
    void subscribe();

    QString m_connection;
    QString m_location;
    Kind m_kind = SQLite;
    QHash<QString, qint64> m_versions; // what this connection has seen or written
    qint64 m_lastSeq = 0;              // the change log read up to here
    qint64 m_dataVersion = -1;
    QTimer *m_poll = nullptr;
    int m_pollMs = 0;                  // listening when > 0
    QTimer *m_reconnect = nullptr;
    int m_pauseMs = 0;
    int m_firstPauseMs = 200;
    bool m_opened = false;             // open() succeeded and close() was not called
    bool m_online = true;
    QSqlError m_lastError;             // of the last failed statement
    QString m_changeError;             // a statement that failed inside a Change
    // SQLite: the database's files, which change with every commit of another connection
    QFileSystemWatcher *m_watcher = nullptr;
    // SQLite: a file event comes with the writer's last write to the log, a moment before its
    // commit shows; a look that finds nothing new looks again a few times within ~40 ms
    void filesChanged();
    QTimer *m_settle = nullptr;
    int m_settleStep = 0;
    bool watchFiles();
    std::function<bool()> m_beforeCommit;
    Audit m_audit;
    qint64 m_lastPullNs = 0;
    int m_pulls = 0;
    // PostgreSQL: the longest notification the server takes, in bytes
    int m_noticeLimit = 0;
    // PostgreSQL: whether the server's queue of notifications is filling (a listener that stopped
    // reading holds every notification since), looked at every few seconds
    bool noticeQueueCrowded();
    qint64 m_queueLookedAtMs = 0;
    bool m_queueCrowded = false;
};

// A message for a failed statement: what failed and the database's words.
QString bookError(const QString &what, const QString &detail);

} // namespace host
