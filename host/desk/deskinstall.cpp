// The desk installs itself behind the platform's services as soon as its library is
// loaded, so that every program linking it (the workstation, the tests, the benchmarks)
// runs the same book and order back end without wiring them by hand.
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
    host::installDesk(d);
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(installBookDesk)
