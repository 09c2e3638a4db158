#include "instructionbook.h"
#include "algotradelogicnew.h"
#include "auditlog.h"
#include "auditnote.h"
#include "bookstore.h"
#include "instancemgr.h"
#include "hostconstants.h"
#include "hoststore.h"
#include "krpresenterclass.h"
#include "userrights.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QWaitCondition>
#include <memory>

namespace host {
namespace {

// The open book: its connection lives in a thread of its own, which also runs the
// polling or notification that brings other processes' changes.
struct Book {
    QMutex mutex;
    QThread *thread = nullptr;
    BookStore *store = nullptr;
    QString location;
    QString kind;
};
Book &book()
{
    static Book b;
    return b;
}

// the store whose transaction is running in this thread
thread_local BookStore *activeStore = nullptr;

void applyToMemory(const QList<tagInstructionInfo> &records)
{
    if (records.isEmpty())
        return;
    modify([&](Store &s) {
        for (const tagInstructionInfo &r : records) {
            auto it = s.instructionById.constFind(r.instructionId);
            if (it != s.instructionById.constEnd()) {
                s.instructions[it.value()] = r;
            } else {
                s.instructions.append(r);
                s.instructionById.insert(r.instructionId, s.instructions.size() - 1);
            }
        }
    });
}

void replaceMemoryBook(const QList<tagInstructionInfo> &records)
{
    modify([&](Store &s) {
        s.instructions = records;
        s.instructionById.clear();
        s.instructionById.reserve(records.size());
        for (int i = 0; i < records.size(); ++i)
            s.instructionById.insert(records.at(i).instructionId, i);
    });
}

const QString kInstances = QStringLiteral("algoInstances");

// Instances named by records that came from other processes: unknown ones join the instance
// table, changed statuses are pushed as the algorithm service does.
void adoptInstances(const QList<tagInstructionInfo> &records)
{
    InstanceMgr *mgr = InstanceMgr::instance();
    for (const tagInstructionInfo &r : records) {
        const QVariantMap instances = r.extra.value(kInstances).toMap();
        for (auto it = instances.constBegin(); it != instances.constEnd(); ++it) {
            const QVariantMap entry = it.value().toMap();
            const QString status = entry.value(QStringLiteral("status")).toString();
            QString known;
            bool exists = false;
            {
                QReadLocker mapLocker(&mgr->lock());
                QReadLocker infoLocker(mgr->getLocker());
                if (const InstanceInfoBase *info = mgr->findInstance(it.key())) {
                    exists = true;
                    known = info->status();
                }
            }
            if (!exists)
                mgr->add(InstanceInfoBase(it.key(), entry.value(QStringLiteral("strategy")).toString(), status));
            if (known == status)
                continue;
            AlgoTradeLogicNew *algo = AlgoTradeLogicNew::GetInstance();
            const QString id = it.key();
            QMetaObject::invokeMethod(algo, [algo, id, status] { algo->pushStatus(id, status); }, Qt::QueuedConnection);
        }
    }
}

// How long a caller waits for the book's thread to take up its operation; the operation's own
// lock waits are bounded by the store. Together they stay near two seconds.
const int kQueueWaitMs = 800;

// Runs `job` in the book's thread and waits for it: false (and the job never runs) when the
// thread did not take it up within `startWithinMs` (-1: waits as long as it takes).
bool onBookThread(BookStore *store, const std::function<void()> &job, int startWithinMs = kQueueWaitMs)
{
    if (QThread::currentThread() == store->thread()) {
        job();
        return true;
    }
    struct State {
        QMutex mutex;
        QWaitCondition moved;
        enum { Queued, Running, Finished, Dropped } step = Queued;
    };
    auto state = std::make_shared<State>();
    QMetaObject::invokeMethod(
        store,
        [state, job] {
            {
                QMutexLocker locker(&state->mutex);
                if (state->step == State::Dropped)
                    return;
                state->step = State::Running;
            }
            state->moved.wakeAll();
            job();
            {
                QMutexLocker locker(&state->mutex);
                state->step = State::Finished;
            }
            state->moved.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker locker(&state->mutex);
    const QDeadlineTimer deadline(startWithinMs);
    while (state->step == State::Queued && state->moved.wait(&state->mutex, deadline)) {
    }
    if (state->step == State::Queued) {
        state->step = State::Dropped; // the job is skipped when its turn comes
        return false;
    }
    while (state->step != State::Finished)
        state->moved.wait(&state->mutex);
    return true;
}

// whether the open book's connection is up; answers come at once while it is not
QAtomicInt bookUp(1);

// keys claimed by operations on the book in memory (fills); a book in a database keeps its own
struct MemoryKeys {
    QMutex mutex;
    QSet<QString> fills;
};
MemoryKeys &memoryKeys()
{
    static MemoryKeys k;
    return k;
}

BookStore *openStore()
{
    QMutexLocker locker(&book().mutex);
    return book().store;
}

} // namespace

void setInstanceRecord(tagInstructionInfo &instruction, const QString &instanceId, const QString &strategy,
                       const QString &status)
{
    QVariantMap instances = instruction.extra.value(kInstances).toMap();
    QVariantMap entry = instances.value(instanceId).toMap();
    if (!strategy.isEmpty())
        entry.insert(QStringLiteral("strategy"), strategy);
    entry.insert(QStringLiteral("status"), status);
    instances.insert(instanceId, entry);
    instruction.extra.insert(kInstances, instances);
}

// The people of the book and who this desk is (see auditlog.h, userrights.h).
static bool signInToBook(BookStore *store, bool reset, QString *why)
{
    QSqlDatabase db = store->connection();
    QVariantMap people;
    if (!audit::syncPeople(db, snapshot().users.value(QStringLiteral("people")).toMap(), reset, &people, why)) {
        *why = bookError(QStringLiteral("读取用户"), *why);
        return false;
    }
    if (!people.isEmpty())
        modify([&](Store &s) { s.users.insert(QStringLiteral("people"), people); });
    if (store->kind() != BookStore::PostgreSQL || people.isEmpty())
        return true;
    // the server authenticated the role; the book says whom it stands for
    QString role;
    {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT session_user")) && q.next())
            role = q.value(0).toString();
    }
    const QString mapped = read([&](const Store &s) { return userOfDatabaseRole(s, role); });
    const QString claimed = claimedUser();
    QString refusal;
    if (mapped.isEmpty())
        refusal = QStringLiteral("无权限：数据库角色%1不对应指令簿的任何用户").arg(role);
    else if (!claimed.isEmpty() && claimed != mapped)
        refusal = QStringLiteral("无权限：数据库角色%1对应用户%2，不能以%3登录").arg(role, mapped, claimed);
    if (refusal.isEmpty()) {
        setSignedInUser(mapped);
        return true;
    }
    QString ignored;
    if (db.transaction()) {
        AuditEntry e = audit::rowsOf(QStringLiteral("sign-in"), claimed.isEmpty() ? mapped : claimed, KrNormalRsp{NoRightCode, refusal}, {QString()}, {}).first();
        if (audit::append(db, true, {e}, &ignored))
            db.commit();
        else
            db.rollback();
    }
    *why = refusal;
    db = QSqlDatabase();
    store->close();
    return false;
}

BookStatus *bookStatus()
{
    static BookStatus *status = new BookStatus; // lives as long as the process
    return status;
}

bool bookOnline()
{
    return bookUp.loadAcquire() != 0;
}

bool claimBookKey(BookKey kind, const QString &key, const QString &owner, const Store &model)
{
    if (activeStore)
        return activeStore->claimKey(kind == BookKey::Order ? BookStore::OrderKey : BookStore::FillKey, key, owner);
    if (kind == BookKey::Order) {
        for (const tagInstructionInfo &i : model.instructions)
            for (const tagInstructionOrder &o : i.orders)
                if (o.clOrdID == key)
                    return false;
        return true;
    }
    QMutexLocker locker(&memoryKeys().mutex);
    if (memoryKeys().fills.contains(key))
        return false;
    memoryKeys().fills.insert(key);
    return true;
}

void forgetMemoryKeys()
{
    QMutexLocker locker(&memoryKeys().mutex);
    memoryKeys().fills.clear();
}

KrNormalRsp changeBook(const QStringList &ids, const BookChange &change)
{
    BookStore *store = openStore();
    // who does what, for the audit trail; taken in the caller's thread
    const QString named = AuditNote::current();
    const QString user = signedInUser();
    if (!store) {
        KrNormalRsp rsp;
        QList<AuditChange> changes;
        modify([&](Store &s) {
            QMap<QString, tagInstructionInfo> records;
            for (const QString &id : ids) {
                auto it = s.instructionById.constFind(id);
                if (it != s.instructionById.constEnd())
                    records.insert(id, s.instructions.at(it.value()));
            }
            const QMap<QString, tagInstructionInfo> original = records;
            rsp = change(records, s);
            for (auto r = records.constBegin(); r != records.constEnd(); ++r)
                if (rsp.code != 0 ? original.contains(r.key())
                                  : !named.isEmpty() || !original.contains(r.key()) || !(original.value(r.key()) == r.value()))
                    changes.append(AuditChange{r.key(), original.contains(r.key()), original.value(r.key()),
                                               rsp.code == 0 ? r.value() : original.value(r.key()), 0, 0});
            if (rsp.code != 0)
                return;
            for (auto r = records.constBegin(); r != records.constEnd(); ++r) {
                if (r.key() != r.value().instructionId)
                    continue;
                auto it = s.instructionById.constFind(r.key());
                if (it != s.instructionById.constEnd()) {
                    s.instructions[it.value()] = r.value();
                } else {
                    s.instructions.append(r.value());
                    s.instructionById.insert(r.key(), s.instructions.size() - 1);
                }
            }
        });
        if (rsp.code == 0 || !named.isEmpty())
            audit::keepInMemory(audit::rowsOf(named, user, rsp, ids, changes));
        return rsp;
    }

    // a lost connection answers at once, without waiting for the thread that reconnects
    if (!bookOnline())
        return KrNormalRsp{-1, bookOfflineText()};
    // the model is read before the transaction: the change must not take the book's lock
    Store model = snapshot();
    KrNormalRsp rsp{-1, bookBusyText()};
    onBookThread(store, [&] {
        QList<tagInstructionInfo> written;
        activeStore = store;
        const bool postgres = store->kind() == BookStore::PostgreSQL;
        store->setAudit([&](QSqlDatabase db, const KrNormalRsp &result, const QList<AuditChange> &changes, QString *error) {
            // an operation nobody named (the market's fills) that changed nothing leaves no row
            if (named.isEmpty() && (result.code != 0 || changes.isEmpty()))
                return true;
            QList<AuditChange> kept;
            for (const AuditChange &c : changes)
                if (!named.isEmpty() || c.versionAfter != c.versionBefore || !c.existed)
                    kept.append(c);
            if (named.isEmpty() && kept.isEmpty())
                return true;
            return audit::append(db, postgres, audit::rowsOf(named, user, result, ids, kept), error);
        });
        rsp = store->apply(
            ids, [&](QMap<QString, tagInstructionInfo> &records) { return change(records, model); }, &written);
        store->setAudit(nullptr);
        activeStore = nullptr;
        // the model shares the book's lists: held while the change goes in, it would have the
        // change copy the whole book
        model = Store();
        if (rsp.code == 0)
            applyToMemory(written);
    });
    return rsp;
}

QString newInstructionId(const Store &model)
{
    const QString prefix = QStringLiteral("XD") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    qint64 number = model.instructions.size();
    for (int tries = 0; tries < 100000; ++tries) {
        number = activeStore ? activeStore->nextInstructionNumber() : number + 1;
        if (number < 0)
            break;
        const QString id = prefix + QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0'));
        if (!model.instructionById.contains(id))
            return id;
    }
    return QString();
}

bool openBook(const QString &location, bool reset, QString *error)
{
    closeBook();
    bookStatus(); // made in the opening thread, not in the book's
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("instruction book"));
    auto *store = new BookStore;
    store->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, store, &QObject::deleteLater);
    thread->start();

    bool ok = false;
    QString why;
    const QList<tagInstructionInfo> seedRecords = snapshot().instructions;
    QMetaObject::invokeMethod(
        store,
        [&] {
            if (!store->open(location, &why))
                return;
            if (!signInToBook(store, reset, &why))
                return;
            bool seeded = false;
            if (!store->seed(seedRecords, reset, &seeded, &why))
                return;
            if (!seeded) {
                const QList<tagInstructionInfo> records = store->loadAll(&ok, &why);
                if (!ok)
                    return;
                replaceMemoryBook(records);
                adoptInstances(records);
            }
            // other processes' changes reach the memory book, then every page
            QObject::connect(store, &BookStore::changed, store, [](const QList<tagInstructionInfo> &records) {
                applyToMemory(records);
                adoptInstances(records);
                announceBookChange();
            });
            QObject::connect(store, &BookStore::reloaded, store, [](const QList<tagInstructionInfo> &records) {
                replaceMemoryBook(records);
                adoptInstances(records);
                announceBookChange();
            });
            QObject::connect(store, &BookStore::available, store, [](bool online, const QString &text) {
                bookUp.storeRelease(online ? 1 : 0);
                emit bookStatus()->changed(online, text);
            });
            store->listen();
            ok = true;
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        thread->quit();
        thread->wait();
        delete thread;
        if (error)
            *error = why;
        return false;
    }
    {
        QMutexLocker locker(&book().mutex);
        book().thread = thread;
        book().store = store;
        book().location = location;
        book().kind = store->kind() == BookStore::PostgreSQL ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
    }
    bookUp.storeRelease(1);
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, &closeBook, Qt::UniqueConnection);
    stopAtExit(&closeBook);
    announceBookChange();
    return true;
}

void closeBook()
{
    QThread *thread = nullptr;
    BookStore *store = nullptr;
    {
        QMutexLocker locker(&book().mutex);
        thread = book().thread;
        store = book().store;
        book().thread = nullptr;
        book().store = nullptr;
        book().location.clear();
        book().kind.clear();
    }
    bookUp.storeRelease(1);
    if (!thread)
        return;
    // the connection closes in its own thread
    QMetaObject::invokeMethod(store, [store] { store->close(); }, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete thread;
}

bool withBookStore(const std::function<void(BookStore *)> &job)
{
    BookStore *store = openStore();
    if (!store)
        return false;
    // the audit's readers and writers wait for their turn, however long (-1: no deadline)
    onBookThread(store, [&] { job(store); }, -1);
    return true;
}

bool bookIsOpen()
{
    return openStore() != nullptr;
}

QString bookLocation()
{
    QMutexLocker locker(&book().mutex);
    return book().location;
}

QString bookKind()
{
    QMutexLocker locker(&book().mutex);
    return book().kind;
}

} // namespace host
