#pragma once
// The desk's order route to a venue over FIX. Each workstation holds its own session (its
// desk id is the FIX comp id, its session state lives in its own folder); every other desk
// sees the fills through the shared book.
//
//   desks -> book <- route -> venue
//
// In front of the book's order back end: while the venue is connected, the book decides and
// records an order list and the accepted orders go out as NewOrderSingle; while it is not,
// the orders are refused with kVenueDown and the book is left as it was (nothing is queued).
// Execution reports change the book in one operation each, once per execution id (the ids
// applied are kept on the instruction, in the same operation); a report sent again after a
// reconnect or a restart finds its id and changes nothing. A report the book cannot write
// for the moment (another connection holds its lock, its connection is being made again)
// is kept in the session's folder before the session counts it as received, and written
// by the route's thread, with growing pauses, once the book takes writes again; a desk
// started again writes those first. Instructions waiting for their
// orders to be withdrawn (待撤销) get an OrderCancelRequest per working order. The venue's
// quotes replace the fixture's in the host's model, so the ticket, the page's price checks
// and the fills read the same prices.
#include "fixlink.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace host {

struct RouteConfig {
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;
    QString deskId = QStringLiteral("DESK1");
    QString stateDir;           // the FIX session state (sequence numbers, sent messages)
    int cancelScanMs = 300;     // how often 待撤销 instructions are looked for
    int quoteApplyMs = 500;     // quotes are written to the model at most this often
};

class FixRoute {
public:
    static const QString kVenueDown;

    // Connects (in the background; isConnected() tells) and puts the route in front of
    // the order back end. False and *error when the session cannot be set up.
    static bool start(const RouteConfig &config, QString *error);
    static void stop();
    static bool isRunning();
    static bool isConnected();

    // The order back end with the route behind it.
    static int backend(const QVariant &message, QVariant &reply);

    // Writes one execution report into the book: true when it changed the book, false when
    // its execution id was applied before, its order is not in the book or the book could
    // not write (such a report is not kept: only the session's reports are).
    static bool applyReport(const fixlink::ExecReport &report);
    // Reports of the session waiting for the book to take writes again.
    static int pendingReports();

    // Told of every execution report the session delivers, once it is handled (`applied`:
    // it changed the book; false too when it is kept for later), on the FIX engine's thread; for measurements. Set while no
    // route runs.
    using ReportListener = std::function<void(const fixlink::ExecReport &report, bool applied)>;
    static void setReportListener(ReportListener listener);
};

} // namespace host
