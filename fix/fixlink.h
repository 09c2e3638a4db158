#pragma once
// The FIX link between the desks and the venue, with no FIX engine type in sight: the
// engine's headers compile as C++14 only and stay inside fixlink.cpp. FIX 4.4, checked
// against the project's own dictionary (FIX44.xml). Every callback runs on the engine's
// thread, before the message counts as received: what a handler has not made durable when
// it returns is asked for again after a restart (resend, PossDup set).

#include <memory>
#include <string>
#include <vector>

namespace fixlink {

struct NewOrder {
    std::string clOrdId;
    std::string account;
    std::string symbol;
    char side = '1';          // '1' buy, '2' sell
    char ordType = '2';       // '2' limit
    long long qty = 0;
    double price = 0;
    bool possDup = false;     // set on a message the counterparty sends again
};

struct CancelRequest {
    std::string clOrdId;      // this request's own id
    std::string origClOrdId;  // the order's current id
    std::string orderId;
    std::string symbol;
    char side = '1';
    long long qty = 0;
    bool possDup = false;
};

struct ReplaceRequest {
    std::string clOrdId;
    std::string origClOrdId;
    std::string orderId;
    std::string symbol;
    char side = '1';
    char ordType = '2';
    long long qty = 0;
    double price = 0;
    bool possDup = false;
};

struct ExecReport {
    std::string orderId;
    std::string clOrdId;
    std::string origClOrdId;
    std::string execId;
    std::string symbol;
    std::string account;
    std::string text;
    char execType = '0';      // '0' new, '4' canceled, '5' replaced, '8' rejected, 'F' trade
    char ordStatus = '0';     // '0' new, '1' partially filled, '2' filled, '4' canceled, '8' rejected
    char side = '1';
    int ordRejReason = -1;    // -1: not set
    long long orderQty = 0;
    long long lastQty = 0;
    long long cumQty = 0;
    long long leavesQty = 0;
    double price = 0;
    double lastPx = 0;
    double avgPx = 0;
    bool possDup = false;
};

struct CancelReject {
    std::string orderId;
    std::string clOrdId;
    std::string origClOrdId;
    std::string text;
    char ordStatus = '8';
    char responseTo = '1';    // '1' cancel, '2' cancel/replace
    bool possDup = false;
};

struct Quote {
    std::string symbol;
    double bid = 0;
    double ask = 0;
    double last = 0;
    double high = 0;
    double low = 0;
    double preClose = 0;
    long long bidSize = 0;
    long long askSize = 0;
};

// One acceptor, listening on `port`, for the listed desks. Each desk has an order session
// (its comp id) kept in the file store, and a market-data session (comp id + "-MD") whose
// snapshots are not kept: a gap there is filled, never replayed.
struct AcceptorConfig {
    std::string venueCompId = "VENUE";
    std::vector<std::string> deskCompIds;
    int port = 0;
    std::string stateDir;     // file store, engine log, the dictionary
    int heartbeatSeconds = 30;
};

struct InitiatorConfig {
    std::string venueCompId = "VENUE";
    std::string deskCompId;
    std::string host = "127.0.0.1";
    int port = 0;
    std::string stateDir;
    int heartbeatSeconds = 30;
    int reconnectSeconds = 1;
    bool marketData = true;   // open the market-data session too
};

class VenueEnd {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void onLogon(const std::string &desk) { (void)desk; }
        virtual void onLogout(const std::string &desk) { (void)desk; }
        virtual void onNewOrder(const std::string &desk, const NewOrder &order) = 0;
        virtual void onCancel(const std::string &desk, const CancelRequest &request) = 0;
        virtual void onReplace(const std::string &desk, const ReplaceRequest &request) = 0;
        // symbols empty: every security; subscribe false: stop sending
        virtual void onMarketDataRequest(const std::string &desk, const std::string &reqId,
                                         const std::vector<std::string> &symbols,
                                         bool subscribe) = 0;
    };
    VenueEnd(Handler &handler, AcceptorConfig config);
    ~VenueEnd();
    VenueEnd(const VenueEnd &) = delete;
    VenueEnd &operator=(const VenueEnd &) = delete;

    bool start(std::string *error);
    void stop();
    // true when the report is in the desk's message store (sent now, or on its resend)
    bool send(const std::string &desk, const ExecReport &report);
    bool send(const std::string &desk, const CancelReject &reject);
    bool sendSnapshot(const std::string &desk, const std::string &reqId, const Quote &quote);
    bool rejectMarketData(const std::string &desk, const std::string &reqId,
                          const std::string &text);
    bool loggedOn(const std::string &desk) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

class DeskEnd {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void onLogon() {}
        virtual void onLogout() {}
        virtual void onExecutionReport(const ExecReport &report) = 0;
        virtual void onCancelReject(const CancelReject &reject) { (void)reject; }
        virtual void onQuote(const Quote &quote) { (void)quote; }
        // the venue refused a message of ours as a whole (session or business reject)
        virtual void onRefused(const std::string &text) { (void)text; }
    };
    DeskEnd(Handler &handler, InitiatorConfig config);
    ~DeskEnd();
    DeskEnd(const DeskEnd &) = delete;
    DeskEnd &operator=(const DeskEnd &) = delete;

    bool start(std::string *error);
    void stop();
    bool loggedOn() const;
    bool marketDataLoggedOn() const;
    // Refused (false, *error says why) while the order session is not logged on. Once
    // logged on, a message lost with the connection is in the store and goes again on
    // the venue's resend request.
    bool send(const NewOrder &order, std::string *error);
    bool send(const CancelRequest &request, std::string *error);
    bool send(const ReplaceRequest &request, std::string *error);
    bool subscribe(const std::string &reqId, const std::vector<std::string> &symbols,
                   std::string *error);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// the dictionary the sessions validate with, as the project ships it
const std::string &dictionaryText();

} // namespace fixlink
