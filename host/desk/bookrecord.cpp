/*
 * Turns instruction records into the compact JSON text the book stores and back, and builds and
 * reads the change notices that carry an operation's written records to the other connections.
 * instructionToJson nests detailToJson and orderToJson, and instructionToText and
 * instructionFromText wrap it as bytes. changeNotice builds the notice by hand around each
 * record's stored text, so the record travels exactly as it was written, and packedNotice wraps a
 * long notice compressed. readChangeNotice goes through readNotice, which hands a packed notice to
 * unpackNotice, and that one reads the unpacked text again with a second level of packing refused.
 */
#include "bookrecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace host {
namespace {

// Parties keep their list order as an array of role/id objects. Only orderQty, qtyA, qtyB and qtyC
// are turned into decimal strings; every other number, qtyD among them, stays a JSON number.
QJsonObject detailToJson(const tagInstructionDetail &d)
{
    QJsonArray parties;
    for (const tagPartyId &p : d.noPartyIDs)
        parties.append(QJsonObject{{QStringLiteral("PartyRole"), p.PartyRole}, {QStringLiteral("PartyID"), p.PartyID}});
    return QJsonObject{
        {QStringLiteral("tradingAccount"), d.tradingAccount},
        {QStringLiteral("exchange"), d.exchange},
        {QStringLiteral("securityId"), d.securityId},
        {QStringLiteral("symbol"), d.symbol},
        {QStringLiteral("side"), d.side},
        {QStringLiteral("entrustProp"), d.entrustProp},
        {QStringLiteral("orderType"), d.orderType},
        {QStringLiteral("priceType"), d.priceType},
        {QStringLiteral("planText"), d.planText},
        // quantities above 2^53 would lose digits as JSON numbers
        {QStringLiteral("orderQty"), QString::number(d.orderQty)},
        {QStringLiteral("qtyA"), QString::number(d.qtyA)},
        {QStringLiteral("qtyB"), QString::number(d.qtyB)},
        {QStringLiteral("qtyC"), QString::number(d.qtyC)},
        {QStringLiteral("qtyD"), d.qtyD},
        {QStringLiteral("amountA"), d.amountA},
        {QStringLiteral("amountB"), d.amountB},
        {QStringLiteral("avgPrice"), d.avgPrice},
        {QStringLiteral("price"), d.price},
        {QStringLiteral("limitPrice"), d.limitPrice},
        {QStringLiteral("noPartyIDs"), parties},
        {QStringLiteral("contraFirm"), d.contraFirm},
        {QStringLiteral("engagedId"), d.engagedId},
        {QStringLiteral("contraSeat"), d.contraSeat},
        {QStringLiteral("contraTrader"), d.contraTrader},
        {QStringLiteral("contactInfo"), d.contactInfo},
        {QStringLiteral("settleType"), d.settleType},
        {QStringLiteral("texts"), QJsonObject::fromVariantMap(d.texts)},
    };
}

// Every order field goes out as a JSON value of its own type, so quantities here stay plain JSON
// numbers, unlike the detail's four string quantities.
QJsonObject orderToJson(const tagInstructionOrder &o)
{
    return QJsonObject{{QStringLiteral("clOrdID"), o.clOrdID},     {QStringLiteral("symbol"), o.symbol},
                       {QStringLiteral("orderQty"), o.orderQty},   {QStringLiteral("leavesQty"), o.leavesQty},
                       {QStringLiteral("status"), o.status},       {QStringLiteral("tradingAccount"), o.tradingAccount},
                       {QStringLiteral("side"), o.side},           {QStringLiteral("price"), o.price},
                       {QStringLiteral("cumQty"), o.cumQty},       {QStringLiteral("avgPx"), o.avgPx},
                       {QStringLiteral("cancelQty"), o.cancelQty}, {QStringLiteral("transactTime"), o.transactTime},
                       {QStringLiteral("remark"), o.remark}};
}

} // namespace

// Details and orders keep their list order. The maps texts and extra go through
// QJsonObject::fromVariantMap, so only values that map can represent come back out of the stored
// text.
QJsonObject instructionToJson(const tagInstructionInfo &i)
{
    QJsonArray details;
    for (const tagInstructionDetail &d : i.details)
        details.append(detailToJson(d));
    QJsonArray orders;
    for (const tagInstructionOrder &o : i.orders)
        orders.append(orderToJson(o));
    return QJsonObject{
        {QStringLiteral("instructionId"), i.instructionId},
        {QStringLiteral("instructionKey"), i.instructionKey},
        {QStringLiteral("statusText"), i.statusText},
        {QStringLiteral("statusCode"), i.statusCode},
        {QStringLiteral("nodeType"), i.nodeType},
        {QStringLiteral("progressText"), i.progressText},
        {QStringLiteral("content"), i.content},
        {QStringLiteral("remark"), i.remark},
        {QStringLiteral("algoInstanceIds"), QJsonArray::fromStringList(i.algoInstanceIds)},
        {QStringLiteral("details"), details},
        {QStringLiteral("assetAccount"), i.assetAccount},
        {QStringLiteral("ownerChain"), i.ownerChain},
        {QStringLiteral("currentUser"), i.currentUser},
        {QStringLiteral("issueUser"), i.issueUser},
        {QStringLiteral("approveUser"), i.approveUser},
        {QStringLiteral("distributeUser"), i.distributeUser},
        {QStringLiteral("executeUser"), i.executeUser},
        {QStringLiteral("transferInfo"), i.transferInfo},
        {QStringLiteral("executionKind"), i.executionKind},
        {QStringLiteral("detailText"), i.detailText},
        {QStringLiteral("orders"), orders},
        {QStringLiteral("executeUserGroup"), i.executeUserGroup},
        {QStringLiteral("workflowKey"), i.workflowKey},
        {QStringLiteral("designatedTrader"), i.designatedTrader},
        {QStringLiteral("extra"), QJsonObject::fromVariantMap(i.extra)},
    };
}

QByteArray instructionToText(const tagInstructionInfo &instruction)
{
    return QJsonDocument(instructionToJson(instruction)).toJson(QJsonDocument::Compact);
}

// A parse error or a top-level array or scalar returns false and leaves *instruction as it was; it
// is assigned only after a clean parse into an object.
bool instructionFromText(const QByteArray &text, tagInstructionInfo *instruction)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *instruction = tagInstructionInfo::fromJson(doc.object());
    return true;
}

namespace {

// the largest integer a JSON number holds exactly
constexpr double kLargestExact = 9007199254740992.0; // 2^53
// what a packed notice may unpack to: far above any operation's records, far below harm
constexpr quint32 kLargestUnpacked = 8u << 20;

// Accepts only a JSON number that is a whole number from 1 to 2^53. For example, 3.5 casts to 3,
// and 3.0 != 3.5, so it is refused. 0 and negatives fail the range test, and so does NaN, because
// every comparison with NaN is false. On false *counter is left untouched.
bool counterOf(const QJsonValue &value, qint64 *counter)
{
    if (!value.isDouble())
        return false;
    const double v = value.toDouble();
    if (!(v >= 1 && v <= kLargestExact) || v != double(qint64(v)))
        return false;
    *counter = qint64(v);
    return true;
}

} // namespace

// Entries go in list order, and e.text is pasted in raw, so it must already be JSON object text
// such as instructionToText produces. An empty list gives {"changes":[]}, which readChangeNotice
// refuses.
QByteArray changeNotice(const QList<NoticeEntry> &entries)
{
    QByteArray notice = "{\"changes\":[";
    for (int i = 0; i < entries.size(); ++i) {
        const NoticeEntry &e = entries.at(i);
        // the id as a JSON string: ["…"] without its brackets
        const QByteArray id = QJsonDocument(QJsonArray{e.id}).toJson(QJsonDocument::Compact);
        if (i > 0)
            notice += ',';
        // Example: the id a"b serialises as ["a\"b"], and the mid() above leaves "a\"b" with its
        // quotes and escapes intact. The result is then spliced between the seq/version numbers
        // and the raw record text.
        notice += "{\"seq\":" + QByteArray::number(e.seq) + ",\"version\":" + QByteArray::number(e.version)
                  + ",\"id\":" + id.mid(1, id.size() - 2) + ",\"record\":" + e.text + '}';
    }
    return notice + "]}";
}

// The base64 step lets the binary output of qCompress sit inside a JSON string. The result carries
// no "changes" key, so it can only be read through the unpacking path of readChangeNotice.
QByteArray packedNotice(const QByteArray &notice)
{
    return "{\"packed\":\"" + qCompress(notice).toBase64() + "\"}";
}

namespace {

bool readNotice(const QByteArray &notice, QList<NoticedChange> *changes, bool packed);

// A value that is not a string, or is not valid base64, is refused. So is one of four bytes or
// less, since that cannot hold both the length prefix and a zlib stream.
bool unpackNotice(const QJsonValue &value, QList<NoticedChange> *changes)
{
    if (!value.isString())
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray &packed = decoded.decoded;
    // qCompress's form: the length unpacked (4 bytes, most significant first), then zlib's stream
    if (!decoded || packed.size() <= 4)
        return false;
    // Big-endian example: the bytes 00 00 1F 40 give 8000. The claimed length is checked against 8
    // << 20 (8388608) before anything is unpacked, so a notice claiming a huge size is refused
    // without allocating it.
    const quint32 length = (quint32(uchar(packed[0])) << 24) | (quint32(uchar(packed[1])) << 16)
                           | (quint32(uchar(packed[2])) << 8) | quint32(uchar(packed[3]));
    if (length == 0 || length > kLargestUnpacked)
        return false;
    const QByteArray notice = qUncompress(packed);
    // Corrupt data makes qUncompress return an empty array, so the size comparison refuses it as
    // well. Passing packed=true means a "packed" key inside the unpacked text is not followed a
    // second time.
    return notice.size() == int(length) && readNotice(notice, changes, true);
}

// Collects everything into a local list and assigns *changes only at the very end, so a notice
// refused on any entry leaves the caller's list as it was.
bool readNotice(const QByteArray &notice, QList<NoticedChange> *changes, bool packed)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(notice, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    // Only the outer level may be packed. On the unpacked text this branch is skipped, and the
    // object must then carry "changes".
    if (!packed && doc.object().contains(QLatin1String("packed")))
        return unpackNotice(doc.object().value(QLatin1String("packed")), changes);
    const QJsonValue list = doc.object().value(QLatin1String("changes"));
    if (!list.isArray() || list.toArray().isEmpty())
        return false;
    QList<NoticedChange> read;
    QSet<QString> ids;
    for (const QJsonValue &value : list.toArray()) {
        if (!value.isObject())
            return false;
        const QJsonObject entry = value.toObject();
        NoticedChange change;
        const QJsonValue id = entry.value(QLatin1String("id"));
        const QJsonValue record = entry.value(QLatin1String("record"));
        if (!counterOf(entry.value(QLatin1String("seq")), &change.seq)
            || !counterOf(entry.value(QLatin1String("version")), &change.version) || !id.isString()
            || id.toString().isEmpty() || !record.isObject())
            return false;
        // Example: seq 7, 8, 9 is accepted, while 7, 9 or 7, 7 is refused. The first entry's seq
        // is bound only by counterOf, so a notice need not begin at 1.
        if (!read.isEmpty() && change.seq != read.last().seq + 1)
            return false;
        if (ids.contains(id.toString()))
            return false;
        ids.insert(id.toString());
        change.record = tagInstructionInfo::fromJson(record.toObject());
        // a record filed under another id would be changed through the wrong row
        if (change.record.instructionId != id.toString())
            return false;
        read.append(change);
    }
    *changes = read;
    return true;
}

} // namespace

// The entry point: it passes packed=false, so a top-level "packed" object is honoured once.
bool readChangeNotice(const QByteArray &notice, QList<NoticedChange> *changes)
{
    return readNotice(notice, changes, false);
}

} // namespace host
