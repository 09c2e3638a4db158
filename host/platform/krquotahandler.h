#pragma once
// The workstation's quote subscriptions for the symbols a form is looking at.
#include <QStringList>

class KrQuotaHandler {
public:
    static KrQuotaHandler *instance();
    // `flag` 1 subscribes, 0 withdraws
    void SubscribeSecurityQuotation(const QStringList &symbols, int flag);

private:
    KrQuotaHandler() = default;
};
