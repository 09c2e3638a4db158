#pragma once
// The workstation's quote handler of order forms: subscriptions and the latest
// snapshot of a security.
#include <QStringList>
#include <QVariantMap>

class CommonQuotaHandler {
public:
    static CommonQuotaHandler *instance();
    // `flag` 1 subscribes, 0 withdraws; `depth` 0 the snapshot only
    void SubscribeSecurityQuotation(const QStringList &symbols, int flag, int depth);
    // the snapshot of `symbol` with the keys "MaxPx" (limit up), "MinPx" (limit down),
    // "HighPx" and "LowPx" (today's traded range, 0 before the first trade), "PreClosePx"
    // and "LastPx"; empty when the workstation has no quote
    QVariantMap GetSnapshot(const QString &symbol);

private:
    CommonQuotaHandler() = default;
};
