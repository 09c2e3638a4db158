// The desk installs itself behind the platform's services as soon as its library is
// loaded, so that every program linking it (the workstation, the tests, the benchmarks)
// runs the same book and order back end without wiring them by hand.
#include "auditlog.h"
#include "deskservices.h"
#include "instructionbook.h"
#include "orderbackend.h"

#include <QtGlobal>

namespace {

void installBookDesk()
{
    host::Desk d;
    d.changeBook = &host::changeBook;
    d.openParentOrder = &host::openParentOrder;
    d.startAlgoInstance = &host::startAlgoInstance;
    d.orderBackend = &host::bookOrderBackend;
    d.audit = [](const QString &action, const QString &id, int code, const QString &text) {
        host::auditAlone(action, id, code, text);
    };
    host::installDesk(d);
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(installBookDesk)
