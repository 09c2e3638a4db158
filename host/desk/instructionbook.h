#pragma once
// The process's instruction book: the in-memory book of hoststore.h serves every read;
// when a database is open, every change commits there first (one transaction per
// operation) and changes other processes commit are read back into memory by id.
// Whoever changes the book announces INSTRUCTION_Info_Update after the change returns.
#include "deskservices.h"
#include "hosttypes.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <functional>

namespace host {

class BookStore;

// Tells whoever shows the book's state that its connection was lost (online false, with
// "指令簿离线，正在重连…") or is back.
class BookStatus : public QObject {
    Q_OBJECT
signals:
    void changed(bool online, const QString &text);
};
BookStatus *bookStatus();
// False while the open book's connection is lost; every operation is refused meanwhile.
bool bookOnline();

// Keys unique in the book: a client order id, an execution id of a fill.
enum class BookKey { Order, Fill };
// Takes `key` for instruction `owner`, only inside a BookChange: true when it is new, false
// when the book holds it already (the operation is a repeat). In a database the key is kept by
// the book's tables and a failing statement fails the whole operation.
bool claimBookKey(BookKey kind, const QString &key, const QString &owner, const Store &model);
// Forgets the fills a book in memory has seen (a new fixture).
void forgetMemoryKeys();

// Runs `change` as one operation: one transaction when a database is open (whose failure
// answers code -1 with the database's text), else under the in-memory book's lock.
// On success the in-memory book holds the result.
KrNormalRsp changeBook(const QStringList &ids, const BookChange &change);
// An id for a new instruction, unique in the book (across processes when a database is
// open); only inside a BookChange.
QString newInstructionId(const Store &model);

// Puts the book in a database: `location` is an SQLite file or postgresql://user@host:port/name.
// An empty database (or any, when `reset`) is seeded from the in-memory book; otherwise the
// in-memory book is replaced by the database's. Then the process follows other processes'
// changes and announces each on the bus.
bool openBook(const QString &location, bool reset, QString *error);
void closeBook();
bool bookIsOpen();
QString bookLocation();
// Runs `job` with the open book's store in its thread and waits; false when no database is open.
bool withBookStore(const std::function<void(BookStore *)> &job);

// The database kind of the open book: "SQLite", "PostgreSQL", or empty when the book is in memory.
QString bookKind();

// An instruction's algorithm instances travel with its record (extra "algoInstances":
// instance id -> {strategy, status}), so that every process knows them: instances that
// other processes started or moved on reach this process's instance table with a push.
void setInstanceRecord(tagInstructionInfo &instruction, const QString &instanceId, const QString &strategy,
                       const QString &status);

} // namespace host
