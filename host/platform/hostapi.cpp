/*
 * Implements the host's test seams: loading a JSON fixture into the store, a journal of recorded
 * requests, a prompt responder and an order back end. loadFixture checks section types and record
 * ids before it builds a Store, then resets InstanceMgr and replaces the store, so a failed load
 * leaves the previous state in place. The journal, responder and back end share one mutex-guarded
 * Seams, and ask and sendOrder copy the function out and call it without the lock.
 */
#include "hostapi.h"
#include "hostconstants.h"
#include "hoststore.h"
#include "instancemgr.h"
#include "krpluginbasewidget.h"
#include "deskservices.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QThread>
#include <QWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>

namespace host {
namespace {

// State shared by the seams; every access holds the mutex.
struct Seams {
    QMutex mutex;
    QList<Request> journal;
    Responder responder;
    OrderBackend backend;
};
Seams &seams()
{
    static Seams s;
    return s;
}

// An absent or null section passes. Otherwise the value must be an array when array is set, or an
// object when it is not, and a mismatch writes error and returns false.
bool expect(const QJsonObject &fixture, const char *key, bool array, QString *error)
{
    const QJsonValue v = fixture.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (array ? v.isArray() : v.isObject())
        return true;
    if (error)
        *error = QStringLiteral("section \"%1\" must be a JSON %2").arg(QLatin1String(key),
                                                                    array ? QStringLiteral("array") : QStringLiteral("object"));
    return false;
}

bool eachObject(const QJsonObject &fixture, const char *key, QString *error,
                const std::function<void(const QJsonObject &)> &take)
{
    // An absent section gives an empty array, so take is never called.
    const QJsonArray items = fixture.value(QLatin1String(key)).toArray();
    for (int i = 0; i < items.size(); ++i) {
        // Stops at the first item that is not an object. Earlier items were already passed to
        // take, but loadFixture then discards the Store it was building.
        if (!items.at(i).isObject()) {
            if (error)
                *error = QStringLiteral("%1[%2] must be a JSON object").arg(QLatin1String(key)).arg(i);
            return false;
        }
        take(items.at(i).toObject());
    }
    return true;
}

// Ids that must name one record each: the first ten repeated ones with their counts, and
// how many records have none. Empty when every record has its own id.
QString idProblems(const char *section, const char *field, const QStringList &ids)
{
    QHash<QString, int> seen;
    QStringList order;
    int empty = 0;
    for (const QString &id : ids) {
        if (id.isEmpty()) {
            ++empty;
            continue;
        }
        // An id is added to order when it is seen a second time, so each repeated id is listed
        // once, in the order its repeats appeared.
        if (++seen[id] == 2)
            order.append(id);
    }
    QStringList problems;
    if (!order.isEmpty()) {
        QStringList named;
        for (int i = 0; i < order.size() && i < 10; ++i)
            named.append(QStringLiteral("\"%1\" (%2 times)").arg(order.at(i)).arg(seen.value(order.at(i))));
        // With 12 repeated ids, ten are named and "and 2 more" follows.
        if (order.size() > 10)
            named.append(QStringLiteral("and %1 more").arg(order.size() - 10));
        problems.append(QStringLiteral("duplicate %1 %2").arg(QLatin1String(field), named.join(QStringLiteral(", "))));
    }
    if (empty > 0)
        problems.append(QStringLiteral("%1 with an empty %2").arg(empty).arg(QLatin1String(field)));
    if (problems.isEmpty())
        return QString();
    return QStringLiteral("%1: %2").arg(QLatin1String(section), problems.join(QStringLiteral("; ")));
}

} // namespace

void resetWorkstation()
{
    // Instances are cleared before the store is replaced, in the same order loadFixture uses.
    InstanceMgr::instance()->reset({});
    replace(Store());
}

bool loadFixture(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: cannot open: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("%1: %2 at offset %3").arg(path, parseError.errorString()).arg(parseError.offset);
        return false;
    }
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("%1: the fixture must be a JSON object").arg(path);
        return false;
    }
    QString inner;
    // Errors from the object overload are prefixed with the file path.
    if (!loadFixture(doc.object(), &inner)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, inner);
        return false;
    }
    return true;
}

bool loadFixture(const QJsonObject &fixture, QString *error)
{
    // Every section's type is checked before any parsing, so a wrong type fails before any work is
    // done.
    for (const char *key : {"instructions", "accounts", "securities", "strategies", "instances"})
        if (!expect(fixture, key, true, error))
            return false;
    for (const char *key : {"quotes", "config", "settings", "headers", "users", "workstation"})
        if (!expect(fixture, key, false, error))
            return false;

    // Built locally and installed only at the end; each failure returns before replace, so the
    // current store is kept.
    Store s;
    s.raw = fixture;
    // && stops at the first section with a bad item, so later sections are not read.
    bool ok = eachObject(fixture, "instructions", error, [&](const QJsonObject &o) {
                  s.instructions.append(tagInstructionInfo::fromJson(o));
              })
              && eachObject(fixture, "accounts", error, [&](const QJsonObject &o) {
                     s.accounts.append(tagUserAccountInfo::fromJson(o));
                 })
              && eachObject(fixture, "securities", error, [&](const QJsonObject &o) {
                     s.securities.append(tagSecurityInfo::fromJson(o));
                 })
              && eachObject(fixture, "strategies", error, [&](const QJsonObject &o) {
                     s.strategies.append(AesStrategy::fromJson(o));
                 })
              && eachObject(fixture, "instances", error, [&](const QJsonObject &o) {
                     s.instances.append(InstanceInfoBase::fromJson(o));
                 });
    if (!ok)
        return false;
    // two records under one id would show as one row (or one instance) and hide the other
    QStringList instructionIds, instanceIds;
    for (const tagInstructionInfo &i : qAsConst(s.instructions))
        instructionIds.append(i.instructionId);
    for (const InstanceInfoBase &i : qAsConst(s.instances))
        instanceIds.append(i.instanceId());
    QStringList problems;
    // Problems from both sections are joined with "; " into one error.
    for (const QString &p : {idProblems("instructions", "instructionId", instructionIds),
                             idProblems("instances", "instanceId", instanceIds)})
        if (!p.isEmpty())
            problems.append(p);
    if (!problems.isEmpty()) {
        if (error)
            *error = problems.join(QStringLiteral("; "));
        return false;
    }

    // An absent section gives an empty object, so the matching map stays empty.
    s.quotes = fixture.value(QLatin1String("quotes")).toObject().toVariantMap();
    const QJsonObject config = fixture.value(QLatin1String("config")).toObject();
    for (auto section = config.begin(); section != config.end(); ++section) {
        if (!section.value().isObject()) {
            if (error)
                *error = QStringLiteral("config.%1 must be a JSON object").arg(section.key());
            return false;
        }
        QHash<QString, QString> &values = s.config[section.key()];
        const QJsonObject entries = section.value().toObject();
        for (auto e = entries.begin(); e != entries.end(); ++e)
            values.insert(e.key(), e.value().isString() ? e.value().toString() : e.value().toVariant().toString());
    }
    s.settings = fixture.value(QLatin1String("settings")).toObject().toVariantMap();
    const QJsonObject headers = fixture.value(QLatin1String("headers")).toObject();
    for (auto h = headers.begin(); h != headers.end(); ++h) {
        if (!h.value().isArray()) {
            if (error)
                *error = QStringLiteral("headers.%1 must be a JSON array").arg(h.key());
            return false;
        }
        QList<QVariantMap> heads;
        for (const QJsonValue &v : h.value().toArray())
            heads.append(v.toObject().toVariantMap());
        s.headers.insert(h.key(), heads);
    }
    s.users = fixture.value(QLatin1String("users")).toObject().toVariantMap();
    s.workstation = fixture.value(QLatin1String("workstation")).toObject().toVariantMap();
    // InstanceMgr takes the fixture's instances before the store is replaced.
    InstanceMgr::instance()->reset(s.instances);
    replace(s);
    return true;
}

QList<Request> journal()
{
    QMutexLocker locker(&seams().mutex);
    return seams().journal;
}

QList<Request> journal(const QString &name)
{
    QList<Request> result;
    // Filters a copy of the journal, so the lock is not held while filtering.
    for (const Request &r : journal())
        if (r.name == name)
            result.append(r);
    return result;
}

void clearJournal()
{
    QMutexLocker locker(&seams().mutex);
    seams().journal.clear();
}

namespace {
// the page whose widget has the focus (or whose dialog is open) sent a request made on
// the user-interface thread; other threads do not touch widgets
QString originOfCall()
{
    // Without a QApplication, or away from its thread, the origin is empty.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || QThread::currentThread() != qApp->thread())
        return QString();
    // The focus widget is tried first, then an open modal dialog, then the active window. The
    // first KrPluginBaseWidget found among that widget and its ancestors names the page.
    QWidget *w = QApplication::focusWidget();
    if (!w)
        w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    for (; w; w = w->parentWidget())
        if (auto *page = qobject_cast<KrPluginBaseWidget *>(w))
            return page->pluginInstanceID();
    return QString();
}
} // namespace

void record(const QString &name, const QVariantList &args, const QVariant &answer)
{
    // The origin is found before the lock is taken, because finding it reads widgets.
    Request request{name, args, answer, QDateTime::currentDateTime(), originOfCall()};
    QMutexLocker locker(&seams().mutex);
    seams().journal.append(std::move(request));
}

void setResponder(Responder responder)
{
    QMutexLocker locker(&seams().mutex);
    seams().responder = std::move(responder);
}

bool hasResponder()
{
    QMutexLocker locker(&seams().mutex);
    return bool(seams().responder);
}

int ask(const Prompt &prompt, const std::function<int()> &fallback)
{
    Responder responder;
    {
        QMutexLocker locker(&seams().mutex);
        responder = seams().responder;
    }
    // the responder may open further prompts, so it runs outside the lock
    return responder ? responder(prompt) : fallback();
}

void setOrderBackend(OrderBackend backend)
{
    QMutexLocker locker(&seams().mutex);
    seams().backend = std::move(backend);
}

int sendOrder(const QVariant &message, QVariant &reply)
{
    OrderBackend backend;
    {
        QMutexLocker locker(&seams().mutex);
        backend = seams().backend;
    }
    // A back end set through setOrderBackend takes precedence. Otherwise the desk's back end runs,
    // and its fallback returns -1.
    return backend ? backend(message, reply) : desk().orderBackend(message, reply);
}

} // namespace host
