/*
 * Simulates a trading venue's order book. It loads tradable securities and their quotes from a
 * JSON fixture and keeps orders, a client-id map, an outgoing message queue, id counters and
 * quotes in a state file. It answers new, cancel and replace requests by appending execution
 * reports or cancel rejects to an outbox, which the caller drains, trims with handedOver and then
 * saves with commit. tick moves each quote by a random step and matches resting limit orders
 * against the quote's opposite side. loadFixture has to run before open, because open walks and
 * restores only quotes the fixture created.
 */
#include "venuebook.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

// Takes the first Latin-1 byte of a JSON string. A missing or non-string value gives an empty byte
// array and so the fallback.
char firstChar(const QJsonValue &v, char fallback)
{
    const QByteArray b = v.toString().toLatin1();
    return b.isEmpty() ? fallback : b.at(0);
}

const char kSep = '\x1f';

// Joins desk and client order id with a separator character, so desk "A" with id "BC" and desk
// "AB" with id "C" stay distinct keys as long as neither part holds the separator.
std::string key(const std::string &desk, const std::string &clOrdId)
{
    return desk + kSep + clOrdId;
}

// Rounds to a number of decimals by scaling. For example, 12.346 with 2 becomes 1234.6, rounds to
// 1235 and returns 12.35.
double roundTo(double v, int decimals)
{
    const double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

// the lot of a security by its kind: bonds and repos trade in tens, the rest in hundreds
long long lotOf(const QJsonObject &security)
{
    const QString special = security.value(QStringLiteral("specialType")).toString();
    if (special == QLatin1String("bond") || special == QLatin1String("bond_repo"))
        return 10;
    // An explicit lotSize applies only to non-bonds, because the specialType test comes first.
    // Zero or negative sizes become 1, which keeps the modulo in checkOrder from dividing by zero.
    if (security.contains(QStringLiteral("lotSize")))
        return std::max<qint64>(1, security.value(QStringLiteral("lotSize")).toVariant().toLongLong());
    return 100;
}

QJsonObject toJson(const VenueOrder &o)
{
    // JSON numbers are doubles, so quantities, the clock and counters are written as doubles and
    // stay exact up to 2^53. Single-character codes are written as one-letter strings.
    return QJsonObject{{"desk", QString::fromStdString(o.desk)},
                       {"orderId", QString::fromStdString(o.orderId)},
                       {"clOrdId", QString::fromStdString(o.clOrdId)},
                       {"account", QString::fromStdString(o.account)},
                       {"symbol", QString::fromStdString(o.symbol)},
                       {"side", QString(QChar(o.side))},
                       {"qty", double(o.qty)},
                       {"cumQty", double(o.cumQty)},
                       {"price", o.price},
                       {"notional", o.notional},
                       {"status", QString(QChar(o.status))},
                       {"time", double(o.time)}};
}

// Missing fields read as empty strings or zero, with side falling back to '1' and status to '0'.
// Quantities are truncated toward zero.
VenueOrder orderFromJson(const QJsonObject &j)
{
    VenueOrder o;
    o.desk = j.value("desk").toString().toStdString();
    o.orderId = j.value("orderId").toString().toStdString();
    o.clOrdId = j.value("clOrdId").toString().toStdString();
    o.account = j.value("account").toString().toStdString();
    o.symbol = j.value("symbol").toString().toStdString();
    o.side = firstChar(j.value("side"), '1');
    o.qty = static_cast<long long>(j.value("qty").toDouble());
    o.cumQty = static_cast<long long>(j.value("cumQty").toDouble());
    o.price = j.value("price").toDouble();
    o.notional = j.value("notional").toDouble();
    o.status = firstChar(j.value("status"), '0');
    o.time = static_cast<std::uint64_t>(j.value("time").toDouble());
    return o;
}

QJsonObject toJson(const VenueOutgoing &m)
{
    // The cancelReject flag picks which of the two payloads is written; the other payload is left
    // out of the JSON entirely.
    QJsonObject j{{"desk", QString::fromStdString(m.desk)}, {"cancelReject", m.cancelReject}};
    if (m.cancelReject) {
        const fixlink::CancelReject &r = m.reject;
        j.insert("orderId", QString::fromStdString(r.orderId));
        j.insert("clOrdId", QString::fromStdString(r.clOrdId));
        j.insert("origClOrdId", QString::fromStdString(r.origClOrdId));
        j.insert("text", QString::fromStdString(r.text));
        j.insert("ordStatus", QString(QChar(r.ordStatus)));
        j.insert("responseTo", QString(QChar(r.responseTo)));
        return j;
    }
    const fixlink::ExecReport &r = m.report;
    j.insert("orderId", QString::fromStdString(r.orderId));
    j.insert("clOrdId", QString::fromStdString(r.clOrdId));
    j.insert("origClOrdId", QString::fromStdString(r.origClOrdId));
    j.insert("execId", QString::fromStdString(r.execId));
    j.insert("symbol", QString::fromStdString(r.symbol));
    j.insert("account", QString::fromStdString(r.account));
    j.insert("text", QString::fromStdString(r.text));
    j.insert("execType", QString(QChar(r.execType)));
    j.insert("ordStatus", QString(QChar(r.ordStatus)));
    j.insert("side", QString(QChar(r.side)));
    j.insert("ordRejReason", r.ordRejReason);
    j.insert("orderQty", double(r.orderQty));
    j.insert("lastQty", double(r.lastQty));
    j.insert("cumQty", double(r.cumQty));
    j.insert("leavesQty", double(r.leavesQty));
    j.insert("price", r.price);
    j.insert("lastPx", r.lastPx);
    j.insert("avgPx", r.avgPx);
    return j;
}

// Mirrors the writer, so the flag decides which payload is filled. Character fields default to '0'
// and a missing ordRejReason to -1.
VenueOutgoing outgoingFromJson(const QJsonObject &j)
{
    VenueOutgoing m;
    m.desk = j.value("desk").toString().toStdString();
    m.cancelReject = j.value("cancelReject").toBool();
    auto s = [&j](const char *k) { return j.value(k).toString().toStdString(); };
    auto c = [&j](const char *k) { return firstChar(j.value(k), '0'); };
    auto n = [&j](const char *k) { return static_cast<long long>(j.value(k).toDouble()); };
    if (m.cancelReject) {
        m.reject.orderId = s("orderId");
        m.reject.clOrdId = s("clOrdId");
        m.reject.origClOrdId = s("origClOrdId");
        m.reject.text = s("text");
        m.reject.ordStatus = c("ordStatus");
        m.reject.responseTo = c("responseTo");
        return m;
    }
    fixlink::ExecReport &r = m.report;
    r.orderId = s("orderId");
    r.clOrdId = s("clOrdId");
    r.origClOrdId = s("origClOrdId");
    r.execId = s("execId");
    r.symbol = s("symbol");
    r.account = s("account");
    r.text = s("text");
    r.execType = c("execType");
    r.ordStatus = c("ordStatus");
    r.side = c("side");
    r.ordRejReason = j.value("ordRejReason").toInt(-1);
    r.orderQty = n("orderQty");
    r.lastQty = n("lastQty");
    r.cumQty = n("cumQty");
    r.leavesQty = n("leavesQty");
    r.price = j.value("price").toDouble();
    r.lastPx = j.value("lastPx").toDouble();
    r.avgPx = j.value("avgPx").toDouble();
    return m;
}

} // namespace

// On every failure this writes into error, so error must point to a string. Only quotes with
// usable bounds become securities; the securities array only adds precision and lot size to them.
bool VenueBook::loadFixture(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A parse failure or a root that is not an object both end here with the parser's message and
    // offset.
    if (!doc.isObject()) {
        *error = QStringLiteral("%1: %2 at offset %3")
                     .arg(path, parseError.errorString())
                     .arg(parseError.offset);
        return false;
    }
    const QJsonObject root = doc.object();
    std::map<std::string, QJsonObject> described;
    for (const QJsonValue &v : root.value(QStringLiteral("securities")).toArray()) {
        const QJsonObject s = v.toObject();
        QString symbol = s.value(QStringLiteral("symbol")).toString();
        // A security with no symbol is filed as securityId.exchange, so securityId 600000 with
        // exchange SH becomes 600000.SH and must match that quotes key.
        if (symbol.isEmpty())
            symbol = s.value(QStringLiteral("securityId")).toString() + QLatin1Char('.')
                + s.value(QStringLiteral("exchange")).toString();
        // A later description with the same symbol overwrites an earlier one.
        described[symbol.toStdString()] = s;
    }
    const QJsonObject quotes = root.value(QStringLiteral("quotes")).toObject();
    for (auto it = quotes.begin(); it != quotes.end(); ++it) {
        const QJsonObject q = it.value().toObject();
        VenueSecurity s;
        s.symbol = it.key().toStdString();
        s.upLimit = q.value(QStringLiteral("upLimit")).toDouble();
        s.downLimit = q.value(QStringLiteral("downLimit")).toDouble();
        s.preClose = q.value(QStringLiteral("preClose")).toDouble();
        // a quote without the day's bounds is no market to trade on
        if (!(s.downLimit > 0) || !(s.upLimit > s.downLimit) || !std::isfinite(s.upLimit))
            continue;
        // Without a matching description, decimals and lot keep the VenueSecurity defaults.
        const auto d = described.find(s.symbol);
        if (d != described.end()) {
            // A missing pricePrecision means 2 decimals, and any value is held to 0 through 4.
            s.decimals = std::clamp(d->second.value(QStringLiteral("pricePrecision")).toInt(2), 0, 4);
            s.lot = lotOf(d->second);
        }
        // The tick is one unit in the last decimal, so 2 decimals give 0.01.
        s.tick = std::pow(10.0, -s.decimals);
        s.upLimit = roundTo(s.upLimit, s.decimals);
        s.downLimit = roundTo(s.downLimit, s.decimals);
        m_securities[s.symbol] = s;
        Quote quote;
        double last = q.value(QStringLiteral("lastPrice")).toDouble();
        // A missing, NaN or out-of-bounds last price is replaced by the midpoint. For example,
        // bounds 9.00 to 11.00 with no lastPrice start at 10.00.
        if (!(last >= s.downLimit && last <= s.upLimit))
            last = (s.upLimit + s.downLimit) / 2;
        quote.last = roundTo(last, s.decimals);
        // High and low start at the last price and then widen as walk moves it.
        quote.high = quote.low = quote.last;
        m_quotes[s.symbol] = quote;
    }
    if (m_securities.empty()) {
        *error = QStringLiteral("%1: no security with the day's bounds (quotes: upLimit, downLimit)").arg(path);
        return false;
    }
    return true;
}

// Seeding first makes the random walk repeat for the same seed and the same starting quotes. With
// no state file, the book gets a fresh stamp, one walk to fill bid, ask and sizes, and an
// immediate commit.
bool VenueBook::open(const QString &stateDir, std::uint64_t seed, QString *error)
{
    m_random.seed(seed);
    if (!QDir().mkpath(stateDir)) {
        *error = QStringLiteral("cannot create %1").arg(stateDir);
        return false;
    }
    m_stateFile = QDir(stateDir).filePath(QStringLiteral("book.json"));
    QFile file(m_stateFile);
    if (!file.exists()) {
        // The stamp is the current time in milliseconds, written in upper-case base 36. It
        // prefixes every order and execution id, which keeps ids from a new state file apart from
        // those of an older one.
        m_stamp = QString::number(QDateTime::currentMSecsSinceEpoch(), 36).toUpper().toStdString();
        for (auto &q : m_quotes)
            walk(m_securities[q.first], q.second);
        return commit(error);
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(m_stateFile, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    // Only the parse error is checked. A valid document whose root is not an object gives an empty
    // object, and every field then takes its default.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll(), &parseError).object();
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("%1: %2").arg(m_stateFile, parseError.errorString());
        return false;
    }
    m_stamp = root.value("stamp").toString().toStdString();
    // Counters and the clock default to 1 when absent, the same as a fresh book.
    m_nextOrder = static_cast<std::uint64_t>(root.value("nextOrder").toDouble(1));
    m_nextExec = static_cast<std::uint64_t>(root.value("nextExec").toDouble(1));
    m_clock = static_cast<std::uint64_t>(root.value("clock").toDouble(1));
    for (const QJsonValue &v : root.value("orders").toArray()) {
        const VenueOrder o = orderFromJson(v.toObject());
        // Orders are keyed by venue orderId; the ids map then links each desk and client id back
        // to one of these.
        m_orders[o.orderId] = o;
    }
    const QJsonObject ids = root.value("ids").toObject();
    for (auto it = ids.begin(); it != ids.end(); ++it)
        m_ids[it.key().toStdString()] = it.value().toString().toStdString();
    // The restored outbox holds messages that were queued but not yet confirmed through
    // handedOver, so they are offered again.
    for (const QJsonValue &v : root.value("outbox").toArray())
        m_outbox.push_back(outgoingFromJson(v.toObject()));
    const QJsonObject quotes = root.value("quotes").toObject();
    for (auto it = quotes.begin(); it != quotes.end(); ++it) {
        // Saved quotes whose symbol is no longer in the fixture are dropped.
        auto q = m_quotes.find(it.key().toStdString());
        if (q == m_quotes.end())
            continue;
        const QJsonObject j = it.value().toObject();
        // Missing high or low fall back to the restored last price.
        q->second.last = j.value("last").toDouble(q->second.last);
        q->second.high = j.value("high").toDouble(q->second.last);
        q->second.low = j.value("low").toDouble(q->second.last);
        // Only last, high and low are saved, so a walk rebuilds bid, ask and both sizes.
        walk(m_securities[q->first], q->second);
    }
    return true;
}

// Writes the whole state on every call. QSaveFile writes to a temporary file and replaces
// book.json only on commit, so a failed write leaves the previous file in place.
bool VenueBook::commit(QString *error)
{
    QJsonArray orders;
    for (const auto &o : m_orders)
        orders.append(toJson(o.second));
    QJsonObject ids;
    for (const auto &i : m_ids)
        ids.insert(QString::fromStdString(i.first), QString::fromStdString(i.second));
    QJsonArray outbox;
    for (const VenueOutgoing &m : m_outbox)
        outbox.append(toJson(m));
    QJsonObject quotes;
    // Bid, ask and the sizes are left out here; open rebuilds them with walk.
    for (const auto &q : m_quotes)
        quotes.insert(QString::fromStdString(q.first),
                      QJsonObject{{"last", q.second.last}, {"high", q.second.high}, {"low", q.second.low}});
    const QJsonObject root{{"stamp", QString::fromStdString(m_stamp)},
                           {"nextOrder", double(m_nextOrder)},
                           {"nextExec", double(m_nextExec)},
                           {"clock", double(m_clock)},
                           {"orders", orders},
                           {"ids", ids},
                           {"outbox", outbox},
                           {"quotes", quotes}};
    QSaveFile file(m_stateFile);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(m_stateFile, file.errorString());
        return false;
    }
    return true;
}

// The outbox is first-in first-out: the caller reports how many messages from the front it
// delivered. The count is capped at the queue size, so too large a count empties the queue.
void VenueBook::handedOver(size_t count)
{
    m_outbox.erase(m_outbox.begin(), m_outbox.begin() + std::min(count, m_outbox.size()));
}

const VenueSecurity *VenueBook::security(const std::string &symbol) const
{
    const auto it = m_securities.find(symbol);
    return it == m_securities.end() ? nullptr : &it->second;
}

// Looks up in two steps, first the client id to a venue order id, then the order. An id recorded
// for a rejected request maps to an empty order id, which matches no order, so the result is null.
VenueOrder *VenueBook::find(const std::string &desk, const std::string &clOrdId)
{
    const auto id = m_ids.find(key(desk, clOrdId));
    if (id == m_ids.end())
        return nullptr;
    const auto o = m_orders.find(id->second);
    return o == m_orders.end() ? nullptr : &o->second;
}

const VenueOrder *VenueBook::order(const std::string &desk, const std::string &clOrdId) const
{
    // Reuses find, which only reads the maps.
    return const_cast<VenueBook *>(this)->find(desk, clOrdId);
}

bool VenueBook::knownId(const std::string &desk, const std::string &clOrdId) const
{
    return m_ids.count(key(desk, clOrdId)) > 0;
}

// An order counts as resting while leaves() is positive, the same test match uses.
size_t VenueBook::restingCount() const
{
    return static_cast<size_t>(std::count_if(m_orders.begin(), m_orders.end(),
                                             [](const auto &o) { return o.second.leaves() > 0; }));
}

// With stamp K3X and counter 5 this gives EK3X-5 and moves the counter to 6.
std::string VenueBook::nextExecId()
{
    return "E" + m_stamp + "-" + std::to_string(m_nextExec++);
}

std::string VenueBook::checkOrder(const std::string &symbol, char side, char ordType,
                                  long long qty, double price, int *reason) const
{
    // Returns an empty string for an acceptable order and otherwise the reason as text. The reason
    // code stays 99 except for an unknown security (1) and a bad quantity (13). Checks run in a
    // fixed order, and only the first failure is reported.
    const VenueSecurity *s = security(symbol);
    *reason = 99;
    if (!s) {
        *reason = 1;
        return "unknown security " + symbol;
    }
    if (side != '1' && side != '2')
        return std::string("side ") + (side ? std::string(1, side) : std::string("(none)"))
            + " not supported: 1 buy or 2 sell";
    if (ordType != '2')
        return "only limit orders are taken";
    // With a lot of 100, a quantity of 250 is refused and 300 passes.
    if (qty <= 0 || qty % s->lot != 0) {
        *reason = 13;
        return "quantity must be a whole number of lots of " + std::to_string(s->lot);
    }
    // Written as !(price > 0) so that NaN is also refused. The 1e-9 slack lets a price at a
    // rounded bound pass despite floating-point error.
    if (!(price > 0) || price < s->downLimit - 1e-9 || price > s->upLimit + 1e-9) {
        char bounds[96];
        std::snprintf(bounds, sizeof bounds, "price outside the day's bounds %.*f - %.*f",
                      s->decimals, s->downLimit, s->decimals, s->upLimit);
        return bounds;
    }
    // With tick 0.01, the price 10.005 divides to 1000.5, which is 0.5 from 1001 and is refused.
    // The price 10.01 divides to about 1001 with a tiny error and passes.
    if (std::fabs(price / s->tick - std::round(price / s->tick)) > 1e-6)
        return "price is not a multiple of the tick";
    return std::string();
}

// Queues a rejection without creating an order, so orderId is "NONE". The side is normalised to 1
// unless 2, an empty symbol becomes "?" and a negative quantity is reported as 0. The caller
// decides whether the id is recorded.
void VenueBook::reject(const std::string &desk, const fixlink::NewOrder &o, int reason,
                       const std::string &text)
{
    VenueOutgoing m;
    m.desk = desk;
    fixlink::ExecReport &r = m.report;
    r.orderId = "NONE";
    r.clOrdId = o.clOrdId;
    r.execId = nextExecId();
    r.execType = '8';
    r.ordStatus = '8';
    r.ordRejReason = reason;
    r.symbol = o.symbol.empty() ? std::string("?") : o.symbol;
    r.side = o.side == '2' ? '2' : '1';
    r.account = o.account;
    r.orderQty = std::max(0LL, o.qty);
    r.text = text;
    m_outbox.push_back(m);
}

// Copies the order's fields as they are now, so callers must update the order before queuing its
// report. As an example of avgPx, 100 at 10.00 and 200 at 10.03 give a notional of 3006 over 300,
// which is 10.02.
void VenueBook::report(VenueOrder &o, char execType, const std::string &clOrdId,
                       const std::string &origClOrdId, long long lastQty, double lastPx,
                       const std::string &text)
{
    VenueOutgoing m;
    m.desk = o.desk;
    fixlink::ExecReport &r = m.report;
    r.orderId = o.orderId;
    r.clOrdId = clOrdId;
    r.origClOrdId = origClOrdId;
    r.execId = nextExecId();
    r.execType = execType;
    r.ordStatus = o.status;
    r.symbol = o.symbol;
    r.account = o.account;
    r.side = o.side;
    r.orderQty = o.qty;
    r.price = o.price;
    r.lastQty = lastQty;
    r.lastPx = lastPx;
    r.cumQty = o.cumQty;
    r.leavesQty = o.leaves();
    r.avgPx = o.cumQty > 0 ? o.notional / double(o.cumQty) : 0;
    r.text = text;
    m_outbox.push_back(m);
}

// Without an order, the reject carries orderId "NONE" and ordStatus '8'.
void VenueBook::cancelReject(const std::string &desk, const std::string &clOrdId,
                             const std::string &origClOrdId, const VenueOrder *o,
                             char responseTo, const std::string &text)
{
    VenueOutgoing m;
    m.desk = desk;
    m.cancelReject = true;
    m.reject.orderId = o ? o->orderId : std::string("NONE");
    m.reject.clOrdId = clOrdId;
    m.reject.origClOrdId = origClOrdId;
    m.reject.ordStatus = o ? o->status : '8';
    m.reject.responseTo = responseTo;
    m.reject.text = text;
    m_outbox.push_back(m);
}

void VenueBook::newOrder(const std::string &desk, const fixlink::NewOrder &o)
{
    // The empty id is not recorded, since no key could find it later.
    if (o.clOrdId.empty()) {
        reject(desk, o, 99, "ClOrdID missing");
        return;
    }
    // A duplicate id is refused without touching the stored mapping, so the original order still
    // owns the id.
    if (knownId(desk, o.clOrdId)) {
        // sent again after a lost connection: its reports are on their way already
        if (o.possDup)
            return;
        reject(desk, o, 6, "duplicate ClOrdID " + o.clOrdId);
        return;
    }
    int reason = 0;
    const std::string why = checkOrder(o.symbol, o.side, o.ordType, o.qty, o.price, &reason);
    // The reject is queued before the id is recorded.
    if (!why.empty()) {
        reject(desk, o, reason, why);
        // a rejected id stays used: the same id again is a duplicate, not a new order
        m_ids[key(desk, o.clOrdId)] = std::string();
        return;
    }
    VenueOrder order;
    order.desk = desk;
    // Venue ids combine the stamp with a counter, for example OK3X-7, and the counter moves to 8.
    order.orderId = "O" + m_stamp + "-" + std::to_string(m_nextOrder++);
    order.clOrdId = o.clOrdId;
    order.account = o.account;
    order.symbol = o.symbol;
    order.side = o.side;
    order.qty = o.qty;
    // checkOrder has already confirmed the symbol, so this lookup finds the existing security.
    order.price = roundTo(o.price, m_securities[o.symbol].decimals);
    order.status = '0';
    // The clock is the time half of price-time priority: a lower value queues earlier at the same
    // price.
    order.time = m_clock++;
    m_ids[key(desk, o.clOrdId)] = order.orderId;
    VenueOrder &stored = m_orders[order.orderId] = order;
    // The acknowledgment is queued before match, so any fills it causes follow it in the outbox.
    report(stored, '0', stored.clOrdId, std::string(), 0, 0);
    match(o.symbol);
}

void VenueBook::cancel(const std::string &desk, const fixlink::CancelRequest &c)
{
    if (knownId(desk, c.clOrdId)) {
        // A duplicate marked possDup is dropped silently, because its answer was already queued.
        if (!c.possDup)
            cancelReject(desk, c.clOrdId, c.origClOrdId, nullptr, '1',
                         "duplicate ClOrdID " + c.clOrdId);
        return;
    }
    VenueOrder *o = find(desk, c.origClOrdId);
    // The cancel's own id is recorded even when the cancel fails, so the same id later counts as a
    // duplicate.
    m_ids[key(desk, c.clOrdId)] = o ? o->orderId : std::string();
    if (!o) {
        cancelReject(desk, c.clOrdId, c.origClOrdId, nullptr, '1',
                     "unknown order " + c.origClOrdId);
        return;
    }
    // Only the order's current client id may be cancelled. Ids that a replace superseded still map
    // to the order but are refused here.
    if (o->clOrdId != c.origClOrdId) {
        cancelReject(desk, c.clOrdId, c.origClOrdId, o, '1',
                     "order " + c.origClOrdId + " was replaced by " + o->clOrdId);
        return;
    }
    if (o->leaves() == 0) {
        cancelReject(desk, c.clOrdId, c.origClOrdId, o, '1',
                     o->status == '2' ? "order already filled" : "order already closed");
        return;
    }
    const std::string orig = o->clOrdId;
    // The cancel's id becomes the order's current id, so later requests must name it as
    // origClOrdId.
    o->clOrdId = c.clOrdId;
    o->status = '4';
    report(*o, '4', c.clOrdId, orig, 0, 0);
}

void VenueBook::replace(const std::string &desk, const fixlink::ReplaceRequest &r)
{
    if (knownId(desk, r.clOrdId)) {
        // A duplicate marked possDup is dropped silently, as in cancel.
        if (!r.possDup)
            cancelReject(desk, r.clOrdId, r.origClOrdId, nullptr, '2',
                         "duplicate ClOrdID " + r.clOrdId);
        return;
    }
    VenueOrder *o = find(desk, r.origClOrdId);
    m_ids[key(desk, r.clOrdId)] = o ? o->orderId : std::string();
    if (!o || o->clOrdId != r.origClOrdId) {
        cancelReject(desk, r.clOrdId, r.origClOrdId, o, '2',
                     o ? "order " + r.origClOrdId + " was replaced by " + o->clOrdId
                       : "unknown order " + r.origClOrdId);
        return;
    }
    if (o->leaves() == 0) {
        cancelReject(desk, r.clOrdId, r.origClOrdId, o, '2',
                     o->status == '2' ? "order already filled" : "order already closed");
        return;
    }
    int reason = 0;
    // Any reason code from checkOrder is unused, because a cancel reject carries only text.
    std::string why = r.symbol != o->symbol || r.side != o->side
        ? std::string("symbol and side cannot change")
        : checkOrder(r.symbol, r.side, r.ordType, r.qty, r.price, &reason);
    // The new quantity must exceed what has already filled. With 300 filled, 300 is refused and
    // 400 is accepted; cumQty and notional carry over.
    if (why.empty() && r.qty <= o->cumQty)
        why = "quantity not above the filled " + std::to_string(o->cumQty);
    if (!why.empty()) {
        cancelReject(desk, r.clOrdId, r.origClOrdId, o, '2', why);
        return;
    }
    const std::string orig = o->clOrdId;
    o->clOrdId = r.clOrdId;
    o->qty = r.qty;
    o->price = roundTo(r.price, m_securities[o->symbol].decimals);
    o->time = m_clock++; // a replaced order queues anew
    report(*o, '5', r.clOrdId, orig, 0, 0);
    // The new price may now cross the quote, so the symbol is matched at once.
    match(o->symbol);
}

// Moves last by -2 to +2 ticks within the bounds and sets bid and ask one tick either side, each
// held to its bound. For example, with last at an upper limit of 11.00, bid becomes 10.99 and ask
// stays 11.00.
void VenueBook::walk(const VenueSecurity &s, Quote &q)
{
    std::uniform_int_distribution<int> step(-2, 2);
    std::uniform_int_distribution<int> lots(5, 20);
    q.last = roundTo(std::clamp(q.last + step(m_random) * s.tick, s.downLimit, s.upLimit), s.decimals);
    q.bid = roundTo(std::max(s.downLimit, q.last - s.tick), s.decimals);
    q.ask = roundTo(std::min(s.upLimit, q.last + s.tick), s.decimals);
    // This happens only when the rounded bounds coincide, and it pushes ask one tick above bid.
    if (q.ask <= q.bid)
        q.ask = roundTo(q.bid + s.tick, s.decimals);
    // Each side offers 5 to 20 lots, so a lot of 100 gives 500 to 2000. The Left counters are what
    // match may fill until the next walk.
    q.bidSize = q.bidLeft = lots(m_random) * s.lot;
    q.askSize = q.askLeft = lots(m_random) * s.lot;
    q.high = std::max(q.high, q.last);
    // A low of zero is taken as unset and replaced by the last price.
    q.low = q.low > 0 ? std::min(q.low, q.last) : q.last;
}

void VenueBook::tick()
{
    // After each tick, m_changed holds only the symbols whose bid, ask or last moved during that
    // tick.
    m_changed.clear();
    for (auto &q : m_quotes) {
        const Quote before = q.second;
        walk(m_securities[q.first], q.second);
        if (before.bid != q.second.bid || before.ask != q.second.ask || before.last != q.second.last)
            m_changed.push_back(q.first);
        // Every symbol is matched, moved or not, because the sizes were refilled.
        match(q.first);
    }
}

// Price-time priority against the quote: the best-priced, earliest order takes what the
// opposite side of the quote offers at this step, at the quote's price.
void VenueBook::match(const std::string &symbol)
{
    // A symbol without a quote has nothing to trade against.
    auto qit = m_quotes.find(symbol);
    if (qit == m_quotes.end())
        return;
    Quote &q = qit->second;
    std::vector<VenueOrder *> buys, sells;
    // Orders with nothing left are skipped; the rest are split by side into pointers that fill
    // changes in place.
    for (auto &o : m_orders) {
        if (o.second.symbol != symbol || o.second.leaves() == 0)
            continue;
        (o.second.side == '1' ? buys : sells).push_back(&o.second);
    }
    std::sort(buys.begin(), buys.end(), [](const VenueOrder *a, const VenueOrder *b) {
        return a->price != b->price ? a->price > b->price : a->time < b->time;
    });
    std::sort(sells.begin(), sells.end(), [](const VenueOrder *a, const VenueOrder *b) {
        return a->price != b->price ? a->price < b->price : a->time < b->time;
    });
    // Fills the smaller of what the quote has left and the order's leaves, takes it from the
    // quote's remaining size and queues a fill report. For example, with askLeft at 500, a buy
    // with 300 leaves fills 300 and the next buy can take at most 200.
    auto fill = [this](VenueOrder *o, long long &left, double px) {
        const long long n = std::min(left, o->leaves());
        if (n <= 0)
            return;
        left -= n;
        o->cumQty += n;
        o->notional += double(n) * px;
        o->status = o->cumQty == o->qty ? '2' : '1';
        report(*o, 'F', o->clOrdId, std::string(), n, px);
    };
    // Buys run best price first, so the first one below the ask ends the loop. A fill is priced at
    // the ask, not the order's limit: a buy at 10.05 against an ask of 10.02 fills at 10.02.
    for (VenueOrder *o : buys) {
        if (q.askLeft <= 0 || o->price + 1e-9 < q.ask)
            break;
        fill(o, q.askLeft, q.ask);
    }
    // Sells are the mirror case: the lowest limit goes first and fills at the bid while its limit
    // is at or below the bid.
    for (VenueOrder *o : sells) {
        if (q.bidLeft <= 0 || o->price - 1e-9 > q.bid)
            break;
        fill(o, q.bidLeft, q.bid);
    }
}

// Unknown symbols are skipped, and a symbol asked for twice is returned twice. preClose comes from
// the security, which loadFixture always stores together with its quote.
std::vector<fixlink::Quote> VenueBook::quotes(const std::vector<std::string> &symbols) const
{
    std::vector<fixlink::Quote> out;
    auto add = [this, &out](const std::string &symbol) {
        const auto q = m_quotes.find(symbol);
        if (q == m_quotes.end())
            return;
        fixlink::Quote f;
        f.symbol = symbol;
        f.bid = q->second.bid;
        f.ask = q->second.ask;
        f.last = q->second.last;
        f.high = q->second.high;
        f.low = q->second.low;
        f.bidSize = q->second.bidSize;
        f.askSize = q->second.askSize;
        f.preClose = m_securities.at(symbol).preClose;
        out.push_back(f);
    };
    // An empty request means all quotes, and the loop below then adds nothing.
    if (symbols.empty())
        for (const auto &q : m_quotes)
            add(q.first);
    for (const std::string &s : symbols)
        add(s);
    return out;
}
