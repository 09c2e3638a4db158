#pragma once
// The venue's book: the day's securities and bounds, a price-time book per security, a
// seeded random-walk quote per security, and the reports owed to each desk. Plain logic,
// no I/O of its own beyond its state file; the caller serialises the calls.
//
// Durability: every change lands in the state file together with the reports it produces
// (the outbox) before any of them is handed to the FIX session; a report leaves the
// outbox once the session has it in its own store. A venue killed in between sends the
// outbox again after its restart, with the same execution ids.

#include "fixlink.h"

#include <QString>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

struct VenueSecurity {
    std::string symbol;
    double upLimit = 0;
    double downLimit = 0;
    double preClose = 0;
    double tick = 0.01;
    int decimals = 2;
    long long lot = 100;
};

struct VenueOrder {
    std::string desk;
    std::string orderId;
    std::string clOrdId;          // the order's current id (a replace moves it on)
    std::string account;
    std::string symbol;
    char side = '1';
    long long qty = 0;
    long long cumQty = 0;
    double price = 0;
    double notional = 0;          // sum of fill qty * price, for the average price
    char status = '0';            // FIX OrdStatus
    std::uint64_t time = 0;       // arrival order, for time priority
    long long leaves() const { return status == '0' || status == '1' ? qty - cumQty : 0; }
};

struct VenueOutgoing {
    std::string desk;
    bool cancelReject = false;
    fixlink::ExecReport report;
    fixlink::CancelReject reject;
};

class VenueBook {
public:
    // loads the securities and day bounds of a fixture (data/README.md); false and *error
    // when it cannot be read or names no security with bounds
    bool loadFixture(const QString &path, QString *error);
    // the state folder: loads what a previous run left there
    bool open(const QString &stateDir, std::uint64_t seed, QString *error);

    void newOrder(const std::string &desk, const fixlink::NewOrder &o);
    void cancel(const std::string &desk, const fixlink::CancelRequest &c);
    void replace(const std::string &desk, const fixlink::ReplaceRequest &r);
    // moves every quote one step and fills what the new quotes reach
    void tick();

    // the reports not yet handed over, in order; commit() writes the state file
    const std::vector<VenueOutgoing> &outbox() const { return m_outbox; }
    void handedOver(size_t count);
    bool commit(QString *error);

    std::vector<fixlink::Quote> quotes(const std::vector<std::string> &symbols) const;
    std::vector<std::string> changedSymbols() const { return m_changed; }
    const VenueSecurity *security(const std::string &symbol) const;
    const VenueOrder *order(const std::string &desk, const std::string &clOrdId) const;
    size_t restingCount() const;

private:
    struct Quote {
        double bid = 0, ask = 0, last = 0, high = 0, low = 0;
        long long bidSize = 0, askSize = 0;
        long long bidLeft = 0, askLeft = 0; // what this step may still fill
    };
    void reject(const std::string &desk, const fixlink::NewOrder &o, int reason,
                const std::string &text);
    void report(VenueOrder &o, char execType, const std::string &clOrdId,
                const std::string &origClOrdId, long long lastQty, double lastPx,
                const std::string &text = std::string());
    void cancelReject(const std::string &desk, const std::string &clOrdId,
                      const std::string &origClOrdId, const VenueOrder *o, char responseTo,
                      const std::string &text);
    std::string checkOrder(const std::string &symbol, char side, char ordType, long long qty,
                           double price, int *reason) const;
    void match(const std::string &symbol);
    void walk(const VenueSecurity &s, Quote &q);
    std::string nextExecId();
    VenueOrder *find(const std::string &desk, const std::string &clOrdId);
    bool knownId(const std::string &desk, const std::string &clOrdId) const;

    std::map<std::string, VenueSecurity> m_securities;
    std::map<std::string, Quote> m_quotes;
    std::map<std::string, VenueOrder> m_orders;         // by order id
    std::map<std::string, std::string> m_ids;          // desk + '\x1f' + ClOrdID -> order id
    std::vector<VenueOutgoing> m_outbox;
    std::vector<std::string> m_changed;
    std::string m_stamp;                                // this state's own prefix for ids
    std::uint64_t m_nextOrder = 1;
    std::uint64_t m_nextExec = 1;
    std::uint64_t m_clock = 1;
    std::mt19937_64 m_random;
    QString m_stateFile;
};
