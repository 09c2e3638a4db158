/*
 * Records quote subscriptions in the host journal and builds snapshots from the store's quotes
 * map. It copies each quote and fills six price keys, taking each from the snapshot name or its
 * list-quote alias.
 */
#include "commonquotahandler.h"
#include "hostapi.h"
#include "hoststore.h"

CommonQuotaHandler *CommonQuotaHandler::instance()
{
    static CommonQuotaHandler handler;
    return &handler;
}

void CommonQuotaHandler::SubscribeSecurityQuotation(const QStringList &symbols, int flag, int depth)
{
    host::record(QStringLiteral("SubscribeSecurityQuotation"), {symbols, flag, depth});
}

QVariantMap CommonQuotaHandler::GetSnapshot(const QString &symbol)
{
    // A symbol without a quote, or a quote that is not a map, gives an empty map, which is
    // returned unchanged.
    const QVariantMap quote = host::read([&](const host::Store &s) { return s.quotes.value(symbol).toMap(); });
    if (quote.isEmpty())
        return quote;
    // a fixture may give the snapshot's own keys or the list quote's names
    auto pick = [&](const char *key, const char *alias) {
        const QVariant v = quote.value(QLatin1String(key));
        // The snapshot key is tried first, then the alias. Without either the price is 0, and
        // {"upLimit":10.5} gives MaxPx 10.5.
        return v.isValid() ? v.toDouble() : quote.value(QLatin1String(alias)).toDouble();
    };
    // The quote's other keys are kept, and the six price keys are always present as doubles.
    QVariantMap snapshot = quote;
    snapshot.insert(QStringLiteral("MaxPx"), pick("MaxPx", "upLimit"));
    snapshot.insert(QStringLiteral("MinPx"), pick("MinPx", "downLimit"));
    snapshot.insert(QStringLiteral("HighPx"), pick("HighPx", "high"));
    snapshot.insert(QStringLiteral("LowPx"), pick("LowPx", "low"));
    snapshot.insert(QStringLiteral("PreClosePx"), pick("PreClosePx", "preClose"));
    snapshot.insert(QStringLiteral("LastPx"), pick("LastPx", "lastPrice"));
    return snapshot;
}
