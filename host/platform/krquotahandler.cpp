/*
 * Passes each quote subscription request, with its symbols and flag, to host::record and does
 * nothing more.
 */
#include "krquotahandler.h"
#include "hostapi.h"

KrQuotaHandler *KrQuotaHandler::instance()
{
    static KrQuotaHandler handler;
    return &handler;
}

void KrQuotaHandler::SubscribeSecurityQuotation(const QStringList &symbols, int flag)
{
    host::record(QStringLiteral("SubscribeSecurityQuotation"), {symbols, flag});
}
