/*
 * Builds the host's record types from fixture JSON and compares them. Small readers take one key
 * from an object and do not care whether it holds a string, a number or a bool: strings become
 * numbers, numbers become text, and a missing key gives an empty or zero value unless a default is
 * named. Nested arrays such as parties, details and orders go through the fromJson of the element
 * type. The equality operators compare shared string and container data by identity first, so
 * comparing a rebuilt record with the one it came from rarely reads the characters.
 */
#include "hosttypes.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QDebug>
#include <atomic>
#include <limits>

namespace {
QString text(const QJsonObject &o, const char *key)
{
    // Seventeen significant digits always give back the same double: 1234567 becomes "1234567" and
    // 0.1 becomes "0.10000000000000001". Null, a missing key, an array or an object all give an
    // empty string.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}
qint64 int64(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // A string that is not a number, such as "12a", gives 0 through toLongLong.
    if (v.isString())
        return v.toString().toLongLong();
    // out-of-range numbers are clamped: converting them would be undefined
    const double d = v.toDouble();
    // Only NaN is unequal to itself, and NaN maps to 0.
    if (!(d == d))
        return 0;
    // 9.2e18 lies just below 2^63 (about 9.223e18), so every double that gets past both checks
    // fits a qint64. A value between the bound and 2^63 is also clamped to the maximum.
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    return qint64(d);
}
double number(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().toDouble() : v.toDouble();
}
// content may be given as a JSON object or already as its text
QString jsonText(const QJsonValue &v)
{
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    // Any other value gives an empty string, so content given as a number or bool is dropped.
    return v.toString();
}
} // namespace

tagUserAccountInfo tagUserAccountInfo::fromJson(const QJsonObject &o)
{
    tagUserAccountInfo a;
    a.fundAccount = text(o, "fundAccount");
    a.fundAccountName = text(o, "fundAccountName");
    a.tradingAccount = text(o, "tradingAccount");
    a.tradingAccountName = text(o, "tradingAccountName");
    a.assetAccount = text(o, "assetAccount");
    a.assetAccountName = text(o, "assetAccountName");
    // A missing or non-numeric fundProp gives 1.
    a.fundProp = o.value(QLatin1String("fundProp")).toInt(1);
    return a;
}

tagInstructionOrder tagInstructionOrder::fromJson(const QJsonObject &o)
{
    tagInstructionOrder r;
    r.clOrdID = text(o, "clOrdID");
    r.symbol = text(o, "symbol");
    // Quantities and prices in reported orders are doubles, not the 64-bit integers the detail
    // records use.
    r.orderQty = number(o, "orderQty");
    r.leavesQty = number(o, "leavesQty");
    r.status = text(o, "status");
    r.tradingAccount = text(o, "tradingAccount");
    r.side = text(o, "side");
    r.price = number(o, "price");
    r.cumQty = number(o, "cumQty");
    r.avgPx = number(o, "avgPx");
    r.cancelQty = number(o, "cancelQty");
    r.transactTime = text(o, "transactTime");
    r.remark = text(o, "remark");
    return r;
}

tagInstructionDetail tagInstructionDetail::fromJson(const QJsonObject &o)
{
    tagInstructionDetail d;
    d.tradingAccount = text(o, "tradingAccount");
    d.exchange = text(o, "exchange");
    d.securityId = text(o, "securityId");
    d.symbol = text(o, "symbol");
    d.side = text(o, "side");
    d.entrustProp = text(o, "entrustProp");
    d.orderType = text(o, "orderType");
    d.priceType = text(o, "priceType");
    d.planText = text(o, "planText");
    // The qtyA to qtyC counts and orderQty go through int64, so huge or NaN inputs are clamped;
    // qtyD and the amounts stay doubles.
    d.orderQty = int64(o, "orderQty");
    d.qtyA = int64(o, "qtyA");
    d.qtyB = int64(o, "qtyB");
    d.qtyC = int64(o, "qtyC");
    d.qtyD = number(o, "qtyD");
    d.amountA = number(o, "amountA");
    d.amountB = number(o, "amountB");
    d.avgPrice = number(o, "avgPrice");
    d.price = number(o, "price");
    d.limitPrice = number(o, "limitPrice");
    const QJsonArray parties = o.value(QLatin1String("noPartyIDs")).toArray();
    // An element that is not an object still adds a party, with role 0 and an empty id.
    for (const QJsonValue &p : parties) {
        tagPartyId party;
        party.PartyRole = p.toObject().value(QLatin1String("PartyRole")).toInt();
        party.PartyID = text(p.toObject(), "PartyID");
        d.noPartyIDs.append(party);
    }
    d.contraFirm = text(o, "contraFirm");
    d.engagedId = text(o, "engagedId");
    d.contraSeat = text(o, "contraSeat");
    d.contraTrader = text(o, "contraTrader");
    d.contactInfo = text(o, "contactInfo");
    d.settleType = text(o, "settleType");
    d.texts = o.value(QLatin1String("texts")).toObject().toVariantMap();
    return d;
}

tagInstructionInfo tagInstructionInfo::fromJson(const QJsonObject &o)
{
    tagInstructionInfo i;
    i.instructionId = text(o, "instructionId");
    i.instructionKey = text(o, "instructionKey");
    // Without its own key, an instruction is keyed by its id.
    if (i.instructionKey.isEmpty())
        i.instructionKey = i.instructionId;
    i.statusText = text(o, "statusText");
    i.statusCode = text(o, "statusCode");
    i.nodeType = o.value(QLatin1String("nodeType")).toInt();
    i.progressText = text(o, "progressText");
    i.content = jsonText(o.value(QLatin1String("content")));
    i.remark = text(o, "remark");
    for (const QJsonValue &v : o.value(QLatin1String("algoInstanceIds")).toArray())
        i.algoInstanceIds.append(v.toString());
    for (const QJsonValue &v : o.value(QLatin1String("details")).toArray())
        i.details.append(tagInstructionDetail::fromJson(v.toObject()));
    i.assetAccount = text(o, "assetAccount");
    i.ownerChain = text(o, "ownerChain");
    i.currentUser = text(o, "currentUser");
    i.issueUser = text(o, "issueUser");
    i.approveUser = text(o, "approveUser");
    i.distributeUser = text(o, "distributeUser");
    i.executeUser = text(o, "executeUser");
    i.transferInfo = text(o, "transferInfo");
    i.executionKind = o.value(QLatin1String("executionKind")).toInt();
    i.detailText = jsonText(o.value(QLatin1String("detailText")));
    for (const QJsonValue &v : o.value(QLatin1String("orders")).toArray())
        i.orders.append(tagInstructionOrder::fromJson(v.toObject()));
    i.executeUserGroup = text(o, "executeUserGroup");
    i.workflowKey = text(o, "workflowKey");
    i.designatedTrader = text(o, "designatedTrader");
    i.extra = o.value(QLatin1String("extra")).toObject().toVariantMap();
    return i;
}

QString tagInstructionInfo::instructionType() const
{
    // Parses content again on every call; text that is empty or not a JSON object gives an empty
    // type.
    const QJsonObject o = QJsonDocument::fromJson(content.toUtf8()).object();
    return o.value(QLatin1String("clinstructiontype")).toString();
}

AesStrategy::AesStrategy(const QString &name, const QString &alias, int algoType, const QString &paramFormats)
    : m_name(name), m_alias(alias), m_algoType(algoType), m_paramFormats(paramFormats)
{
}

AesStrategy AesStrategy::fromJson(const QJsonObject &o)
{
    AesStrategy s(text(o, "name"), text(o, "alias"), o.value(QLatin1String("algoType")).toInt(),
                  jsonText(o.value(QLatin1String("paramFormats"))));
    s.setExtra(o.value(QLatin1String("extra")).toObject().toVariantMap());
    return s;
}

InstanceInfoBase::InstanceInfoBase(const QString &id, const QString &strategyName, const QString &status)
    : m_id(id), m_strategyName(strategyName), m_status(status)
{
}

InstanceInfoBase InstanceInfoBase::fromJson(const QJsonObject &o)
{
    return InstanceInfoBase(text(o, "instanceId"), text(o, "strategyName"), text(o, "status"));
}

tagSecurityInfo tagSecurityInfo::fromJson(const QJsonObject &o)
{
    tagSecurityInfo s;
    s.securityId = text(o, "securityId");
    s.exchange = text(o, "exchange");
    s.symbol = text(o, "symbol");
    // With no symbol, the id and exchange are joined by a dot: id "A1" on exchange "X" gives
    // "A1.X". securityByIdAndExchange uses a '|' instead, so the two keys never collide.
    if (s.symbol.isEmpty())
        s.symbol = s.securityId + QLatin1Char('.') + s.exchange;
    s.name = text(o, "name");
    s.subType = text(o, "subType");
    s.specialType = text(o, "specialType");
    s.securityType = o.value(QLatin1String("securityType")).toInt();
    // A missing precision gives 2, and any value is then forced into 0..10.
    s.pricePrecision = boundedPrecision(o.value(QLatin1String("pricePrecision")).toInt(2), s.symbol);
    // A missing display factor gives 1.
    s.dispFactor = o.value(QLatin1String("dispFactor")).toDouble(1);
    return s;
}

int tagSecurityInfo::boundedPrecision(int precision, const QString &symbol)
{
    // Clamps the value: 12 gives 10 and -1 gives 0.
    if (precision >= 0 && precision <= 10)
        return precision;
    static std::atomic_bool logged{false};
    // exchange() sets the flag and returns the old value in one step, so one warning is printed
    // per process even when several threads clamp at once.
    if (!logged.exchange(true))
        qWarning().noquote() << "reference data: pricePrecision" << precision << "of" << symbol
                             << "clamped to 0..10 (further ones are clamped silently)";
    return qBound(0, precision, 10);
}

bool operator==(const tagPartyId &a, const tagPartyId &b)
{
    return a.PartyRole == b.PartyRole && a.PartyID == b.PartyID;
}

bool operator==(const tagInstructionOrder &a, const tagInstructionOrder &b)
{
    // Only id, symbol, quantity, leaves quantity and status are compared; orders that differ only
    // in price, fills, times or remark compare equal.
    return a.clOrdID == b.clOrdID && a.symbol == b.symbol && a.orderQty == b.orderQty && a.leavesQty == b.leavesQty
           && a.status == b.status;
}

namespace {
// Fields still sharing their data compare without reading it: a reload compares every record of
// a node with the one it built rows from, and most of them are the very same strings.
template <typename T>
bool same(const T &a, const T &b)
{
    // isSharedWith is true only when both objects point at the same data, which makes them equal
    // without reading it. Otherwise the contents are compared as usual.
    return a.isSharedWith(b) || a == b;
}
} // namespace

bool operator==(const tagInstructionDetail &a, const tagInstructionDetail &b)
{
    // Doubles are compared with ==, so a detail whose double field holds NaN never equals even its
    // own copy.
    return same(a.tradingAccount, b.tradingAccount) && same(a.exchange, b.exchange)
           && same(a.securityId, b.securityId) && same(a.symbol, b.symbol) && same(a.side, b.side)
           && same(a.entrustProp, b.entrustProp) && same(a.orderType, b.orderType)
           && same(a.priceType, b.priceType) && same(a.planText, b.planText) && a.orderQty == b.orderQty
           && a.qtyA == b.qtyA && a.qtyB == b.qtyB && a.qtyC == b.qtyC && a.qtyD == b.qtyD && a.amountA == b.amountA
           && a.amountB == b.amountB && a.avgPrice == b.avgPrice && a.price == b.price && a.limitPrice == b.limitPrice
           && same(a.noPartyIDs, b.noPartyIDs) && same(a.contraFirm, b.contraFirm) && same(a.engagedId, b.engagedId)
           && same(a.contraSeat, b.contraSeat) && same(a.contraTrader, b.contraTrader)
           && same(a.contactInfo, b.contactInfo) && same(a.settleType, b.settleType) && same(a.texts, b.texts);
}

bool operator==(const tagInstructionInfo &a, const tagInstructionInfo &b)
{
    // The two ints come first, so records that differ in kind fail before any string is looked at.
    return a.nodeType == b.nodeType && a.executionKind == b.executionKind && same(a.instructionId, b.instructionId)
           && same(a.instructionKey, b.instructionKey) && same(a.statusText, b.statusText)
           && same(a.statusCode, b.statusCode) && same(a.progressText, b.progressText) && same(a.content, b.content)
           && same(a.remark, b.remark) && same(a.algoInstanceIds, b.algoInstanceIds) && same(a.details, b.details)
           && same(a.assetAccount, b.assetAccount) && same(a.ownerChain, b.ownerChain)
           && same(a.currentUser, b.currentUser) && same(a.issueUser, b.issueUser)
           && same(a.approveUser, b.approveUser) && same(a.distributeUser, b.distributeUser)
           && same(a.executeUser, b.executeUser) && same(a.transferInfo, b.transferInfo)
           && same(a.detailText, b.detailText) && same(a.orders, b.orders)
           && same(a.executeUserGroup, b.executeUserGroup) && same(a.workflowKey, b.workflowKey)
           && same(a.designatedTrader, b.designatedTrader) && same(a.extra, b.extra);
}
