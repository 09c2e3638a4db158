// The one file that sees the FIX engine (C++14: its headers still declare throw(...) lists).
// Everything crosses fixlink.h as plain structs.
#include "fixlink.h"

#include <quickfix/Application.h>
#include <quickfix/FileStore.h>
#include <quickfix/FileLog.h>
#include <quickfix/Session.h>
#include <quickfix/SessionSettings.h>
#include <quickfix/SocketAcceptor.h>
#include <quickfix/SocketInitiator.h>
#include <quickfix/fix44/BusinessMessageReject.h>
#include <quickfix/fix44/ExecutionReport.h>
#include <quickfix/fix44/MarketDataRequest.h>
#include <quickfix/fix44/MarketDataRequestReject.h>
#include <quickfix/fix44/MarketDataSnapshotFullRefresh.h>
#include <quickfix/fix44/NewOrderSingle.h>
#include <quickfix/fix44/OrderCancelReject.h>
#include <quickfix/fix44/OrderCancelReplaceRequest.h>
#include <quickfix/fix44/OrderCancelRequest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace fixlink {

const char *dictionarySource(); // fixdictionary.cpp, generated from FIX44.xml

const std::string &dictionaryText()
{
    // The function-local static is built on the first call and then shared by every later
    // dictionary write.
    static const std::string text(dictionarySource());
    return text;
}

namespace {

// Used both in every session id built here and in the generated settings, so the two always agree.
const char kBeginString[] = "FIX.4.4";
// Appended to a desk's comp id to name that desk's second, market-data session.
const char kMarketDataSuffix[] = "-MD";

// Creates each prefix of the path in turn: "a/b" makes "a/" and then "a/b/". Empty pieces from
// doubled or trailing slashes are skipped, and an absolute path keeps its leading slash. An
// existing folder is not an error, but the first other mkdir failure stops the walk. New folders
// get owner-only permissions.
bool makeDirs(const std::string &path)
{
    std::string part;
    std::istringstream in(path);
    std::string piece;
    if (!path.empty() && path[0] == '/')
        part = "/";
    while (std::getline(in, piece, '/')) {
        if (piece.empty())
            continue;
        part += piece + "/";
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// the dictionary lands beside the store, so the engine reads the project's own copy
bool writeDictionary(const std::string &dir, std::string *path, std::string *error)
{
    // An empty state folder is refused. Creating dir + "/store" also creates dir itself.
    if (dir.empty() || !makeDirs(dir + "/store")) {
        if (error)
            *error = "cannot create the state folder \"" + dir + "\"";
        return false;
    }
    *path = dir + "/FIX44.xml";
    // Truncated on each start, so the file always matches the embedded text.
    std::ofstream out(*path, std::ios::trunc);
    out << dictionaryText();
    out.close();
    // The stream is checked after close, so a failed final flush also counts as a write failure.
    if (!out) {
        if (error)
            *error = "cannot write " + *path;
        return false;
    }
    return true;
}

std::string text(const FIX::FieldMap &m, int tag)
{
    // The presence check comes first because getField throws FieldNotFound on an absent tag. Here
    // an absent tag gives an empty string instead.
    return m.isSetField(tag) ? m.getField(tag) : std::string();
}

char charField(const FIX::FieldMap &m, int tag)
{
    const std::string s = text(m, tag);
    // Only a one-character value counts. An absent value, "" or "10" all give '\0'.
    return s.size() == 1 ? s[0] : '\0';
}

double number(const FIX::FieldMap &m, int tag)
{
    // An absent tag reads as 0, so callers cannot tell it apart from an explicit zero.
    if (!m.isSetField(tag))
        return 0;
    return FIX::DoubleConvertor::convert(m.getField(tag));
}

// a quantity that is not a whole number, or beyond any real order, reads as -1
long long quantity(const FIX::FieldMap &m, int tag)
{
    const double q = number(m, tag);
    // "100" gives 100 and "100.5" gives -1. An absent tag gives 0, not -1, because number returns
    // 0 for it. The 1e15 cap keeps the cast to long long in range.
    if (!std::isfinite(q) || q < 0 || q > 1e15 || q != std::floor(q))
        return -1;
    return static_cast<long long>(q);
}

bool possDup(const FIX::Message &m)
{
    // Only an exact "Y" in the header counts as a possible duplicate.
    return m.getHeader().isSetField(FIX::FIELD::PossDupFlag)
        && m.getHeader().getField(FIX::FIELD::PossDupFlag) == "Y";
}

// Settings shared by both ends. The three Reset flags set to N keep sequence numbers in the file
// store across logons, logouts and disconnects, so a restart resumes the sequence. Data dictionary
// validation uses the copy just written to the state folder.
std::string settingsCommon(const std::string &dictionary, const std::string &stateDir,
                           int heartbeat)
{
    std::ostringstream s;
    s << "BeginString=" << kBeginString << "\n"
      << "StartTime=00:00:00\nEndTime=00:00:00\n"
      << "HeartBtInt=" << heartbeat << "\n"
      << "UseDataDictionary=Y\n"
      << "DataDictionary=" << dictionary << "\n"
      << "ValidateUserDefinedFields=Y\n"
      << "FileStorePath=" << stateDir << "/store\n"
      << "SocketNodelay=Y\n"
      << "ResetOnLogon=N\nResetOnLogout=N\nResetOnDisconnect=N\n"
      << "LogonTimeout=5\nLogoutTimeout=2\n";
    return s.str();
}

// Base of both ends. It holds the settings, store and log factories that a connector is built on.
// Each Impl's connector member is destroyed before these base members, so the factories outlive
// the connector that refers to them.
class LinkApplication : public FIX::Application {
public:
    std::unique_ptr<FIX::SessionSettings> settings;
    std::unique_ptr<FIX::FileStoreFactory> store;
    std::unique_ptr<FIX::FileLogFactory> log;

    // Reads `settingsText`, opens the message store in the state folder (and a file log
    // beside it when FIXLINK_LOG is set) and starts `connector` on them: the venue's acceptor
    // and the desk's initiator start alike.
    template <typename Connector>
    bool startConnector(std::unique_ptr<Connector> &connector, const std::string &settingsText,
                        const std::string &stateDir, std::string *error)
    {
        try {
            std::istringstream in(settingsText);
            // The settings are parsed from text, so a malformed block throws here and comes back
            // through error.
            settings.reset(new FIX::SessionSettings(in));
            store.reset(new FIX::FileStoreFactory(*settings));
            // File logging is on only when FIXLINK_LOG is set. Its folder sits beside the store.
            if (std::getenv("FIXLINK_LOG")) {
                log.reset(new FIX::FileLogFactory(stateDir + "/log"));
                connector.reset(new Connector(*this, *store, *settings, *log));
            } else {
                connector.reset(new Connector(*this, *store, *settings));
            }
            // A throw from construction or start leaves the connector null, so a later stop() does
            // nothing.
            connector->start();
        } catch (const std::exception &e) {
            if (error)
                *error = e.what();
            connector.reset();
            return false;
        }
        return true;
    }
    template <typename Connector>
    static void stopConnector(std::unique_ptr<Connector> &connector)
    {
        // A connector that was never started or is already stopped is skipped. This lets the
        // destructors call stop() after an explicit stop.
        if (connector) {
            connector->stop();
            connector.reset();
        }
    }

    // Outgoing messages pass through unchanged. Incoming admin messages are ignored unless an end
    // overrides fromAdmin, as the desk end does.
    void onCreate(const FIX::SessionID &) override {}
    void toAdmin(FIX::Message &, const FIX::SessionID &) override {}
    void toApp(FIX::Message &, const FIX::SessionID &) throw(FIX::DoNotSend) override {}
    void fromAdmin(const FIX::Message &, const FIX::SessionID &) throw(
        FIX::FieldNotFound, FIX::IncorrectDataFormat, FIX::IncorrectTagValue,
        FIX::RejectLogon) override
    {
    }
};

} // namespace

// ---------------------------------------------------------------------------------------
// venue end

struct VenueEnd::Impl : public LinkApplication {
    // A reference, so the handler must outlive this VenueEnd.
    Handler &handler;
    AcceptorConfig config;
    std::unique_ptr<FIX::SocketAcceptor> acceptor;

    Impl(Handler &h, AcceptorConfig c) : handler(h), config(std::move(c)) {}

    FIX::SessionID session(const std::string &target) const
    {
        // The venue is the sender. The target is either a desk's order comp id or its "-MD" form.
        return FIX::SessionID(kBeginString, config.venueCompId, target);
    }
    static bool isMarketData(const std::string &target)
    {
        const size_t n = sizeof(kMarketDataSuffix) - 1;
        // The name must be longer than the suffix: "DESK1-MD" matches, while "-MD" alone does not.
        return target.size() > n && target.compare(target.size() - n, n, kMarketDataSuffix) == 0;
    }
    static std::string deskOf(const FIX::SessionID &id)
    {
        std::string t = id.getTargetCompID().getValue();
        // "DESK1-MD" becomes "DESK1", so both sessions of a desk report the same desk name.
        if (isMarketData(t))
            t.resize(t.size() - (sizeof(kMarketDataSuffix) - 1));
        return t;
    }

    void onLogon(const FIX::SessionID &id) override
    {
        // Only order sessions report logon and logout. Market-data sessions come and go silently.
        if (!isMarketData(id.getTargetCompID().getValue()))
            handler.onLogon(deskOf(id));
    }
    void onLogout(const FIX::SessionID &id) override
    {
        if (!isMarketData(id.getTargetCompID().getValue()))
            handler.onLogout(deskOf(id));
    }

    void fromApp(const FIX::Message &m, const FIX::SessionID &id) throw(
        FIX::FieldNotFound, FIX::IncorrectDataFormat, FIX::IncorrectTagValue,
        FIX::UnsupportedMessageType) override
    {
        const std::string type = m.getHeader().getField(FIX::FIELD::MsgType);
        const std::string desk = deskOf(id);
        const bool md = isMarketData(id.getTargetCompID().getValue());
        // A market data request ("V") is handled only on a market-data session. The last argument
        // is true unless SubscriptionRequestType is exactly '2', so an absent type also counts as
        // true.
        if (md && type == "V") {
            const std::string reqId = text(m, FIX::FIELD::MDReqID);
            const char sub = charField(m, FIX::FIELD::SubscriptionRequestType);
            std::vector<std::string> symbols;
            // Groups are read from index 1 up to the NoRelatedSym count. An absent count gives no
            // symbols.
            const int n = static_cast<int>(number(m, FIX::FIELD::NoRelatedSym));
            for (int i = 1; i <= n; ++i) {
                FIX44::MarketDataRequest::NoRelatedSym group;
                m.getGroup(i, group);
                symbols.push_back(text(group, FIX::FIELD::Symbol));
            }
            handler.onMarketDataRequest(desk, reqId, symbols, sub != '2');
            return;
        }
        // Any other message on a market-data session is thrown back to the engine as unsupported,
        // and so is an order message sent there.
        if (md)
            throw FIX::UnsupportedMessageType();
        if (type == "D") {
            NewOrder o;
            o.clOrdId = text(m, FIX::FIELD::ClOrdID);
            o.account = text(m, FIX::FIELD::Account);
            o.symbol = text(m, FIX::FIELD::Symbol);
            o.side = charField(m, FIX::FIELD::Side);
            o.ordType = charField(m, FIX::FIELD::OrdType);
            // A malformed quantity reaches the handler as -1, and an absent one as 0. The handler
            // decides what to do with either.
            o.qty = quantity(m, FIX::FIELD::OrderQty);
            o.price = number(m, FIX::FIELD::Price);
            o.possDup = possDup(m);
            handler.onNewOrder(desk, o);
        } else if (type == "F") {
            CancelRequest c;
            c.clOrdId = text(m, FIX::FIELD::ClOrdID);
            c.origClOrdId = text(m, FIX::FIELD::OrigClOrdID);
            c.orderId = text(m, FIX::FIELD::OrderID);
            c.symbol = text(m, FIX::FIELD::Symbol);
            c.side = charField(m, FIX::FIELD::Side);
            c.qty = quantity(m, FIX::FIELD::OrderQty);
            c.possDup = possDup(m);
            handler.onCancel(desk, c);
        } else if (type == "G") {
            ReplaceRequest r;
            r.clOrdId = text(m, FIX::FIELD::ClOrdID);
            r.origClOrdId = text(m, FIX::FIELD::OrigClOrdID);
            r.orderId = text(m, FIX::FIELD::OrderID);
            r.symbol = text(m, FIX::FIELD::Symbol);
            r.side = charField(m, FIX::FIELD::Side);
            r.ordType = charField(m, FIX::FIELD::OrdType);
            r.qty = quantity(m, FIX::FIELD::OrderQty);
            r.price = number(m, FIX::FIELD::Price);
            r.possDup = possDup(m);
            handler.onReplace(desk, r);
        } else {
            throw FIX::UnsupportedMessageType();
        }
    }

    bool sendTo(FIX::Message &m, const std::string &target)
    {
        // Returns false when no session exists for the target, such as a desk missing from
        // deskCompIds, or when send throws.
        FIX::Session *s = FIX::Session::lookupSession(session(target));
        if (!s)
            return false;
        try {
            s->send(m);
        } catch (const std::exception &) {
            return false;
        }
        return true;
    }
};

VenueEnd::VenueEnd(Handler &handler, AcceptorConfig config)
    : d(new Impl(handler, std::move(config)))
{
}

// Stops the acceptor while Impl, and the handler it calls, are still alive.
VenueEnd::~VenueEnd() { stop(); }

bool VenueEnd::start(std::string *error)
{
    std::string dictionary;
    if (!writeDictionary(d->config.stateDir, &dictionary, error))
        return false;
    std::ostringstream s;
    s << "[DEFAULT]\nConnectionType=acceptor\n"
      << "SenderCompID=" << d->config.venueCompId << "\n"
      << "SocketAcceptPort=" << d->config.port << "\n"
      << "SocketReuseAddress=Y\n"
      << settingsCommon(dictionary, d->config.stateDir, d->config.heartbeatSeconds);
    // Each desk gets two sessions. With desks "A" and "B" there are four: A, A-MD, B and B-MD.
    // Market-data sessions do not persist messages, so quotes are not kept in the store for
    // resend.
    for (const std::string &desk : d->config.deskCompIds) {
        s << "[SESSION]\nTargetCompID=" << desk << "\n";
        s << "[SESSION]\nTargetCompID=" << desk << kMarketDataSuffix << "\nPersistMessages=N\n";
    }
    return d->startConnector(d->acceptor, s.str(), d->config.stateDir, error);
}

void VenueEnd::stop()
{
    LinkApplication::stopConnector(d->acceptor);
}

bool VenueEnd::send(const std::string &desk, const ExecReport &r)
{
    // Required fields go through the constructor. Whole-number quantities are sent as doubles, as
    // the FIX quantity fields expect.
    FIX44::ExecutionReport m(FIX::OrderID(r.orderId), FIX::ExecID(r.execId),
                             FIX::ExecType(r.execType), FIX::OrdStatus(r.ordStatus),
                             FIX::Side(r.side), FIX::LeavesQty(double(r.leavesQty)),
                             FIX::CumQty(double(r.cumQty)), FIX::AvgPx(r.avgPx));
    m.set(FIX::Symbol(r.symbol));
    if (!r.clOrdId.empty())
        m.set(FIX::ClOrdID(r.clOrdId));
    if (!r.origClOrdId.empty())
        m.set(FIX::OrigClOrdID(r.origClOrdId));
    if (!r.account.empty())
        m.set(FIX::Account(r.account));
    // A negative ordRejReason means none and is left out.
    if (r.ordRejReason >= 0)
        m.set(FIX::OrdRejReason(r.ordRejReason));
    if (r.orderQty > 0)
        m.set(FIX::OrderQty(double(r.orderQty)));
    // A positive price also marks the order as limit. A zero price leaves out both OrdType and
    // Price.
    if (r.price > 0) {
        m.set(FIX::OrdType(FIX::OrdType_LIMIT));
        m.set(FIX::Price(r.price));
    }
    // LastPx is sent only together with a positive LastQty.
    if (r.lastQty > 0) {
        m.set(FIX::LastQty(double(r.lastQty)));
        m.set(FIX::LastPx(r.lastPx));
    }
    if (!r.text.empty())
        m.set(FIX::Text(r.text));
    // A default-constructed TransactTime carries the current time.
    m.set(FIX::TransactTime());
    return d->sendTo(m, desk);
}

bool VenueEnd::send(const std::string &desk, const CancelReject &r)
{
    // OrderID is a required field here, so an unknown order is sent as "NONE".
    FIX44::OrderCancelReject m(FIX::OrderID(r.orderId.empty() ? "NONE" : r.orderId),
                               FIX::ClOrdID(r.clOrdId), FIX::OrigClOrdID(r.origClOrdId),
                               FIX::OrdStatus(r.ordStatus),
                               FIX::CxlRejResponseTo(r.responseTo));
    if (!r.text.empty())
        m.set(FIX::Text(r.text));
    return d->sendTo(m, desk);
}

bool VenueEnd::sendSnapshot(const std::string &desk, const std::string &reqId, const Quote &q)
{
    FIX44::MarketDataSnapshotFullRefresh m;
    m.set(FIX::MDReqID(reqId));
    m.set(FIX::Symbol(q.symbol));
    // Each entry is one NoMDEntries group. Its size is sent only when positive.
    auto entry = [&m](char type, double px, long long size) {
        FIX44::MarketDataSnapshotFullRefresh::NoMDEntries e;
        e.set(FIX::MDEntryType(type));
        e.set(FIX::MDEntryPx(px));
        if (size > 0)
            e.set(FIX::MDEntrySize(double(size)));
        m.addGroup(e);
    };
    // Bid, offer and trade entries are always sent, even at price 0. High, low and previous close
    // are sent only when positive.
    entry(FIX::MDEntryType_BID, q.bid, q.bidSize);
    entry(FIX::MDEntryType_OFFER, q.ask, q.askSize);
    entry(FIX::MDEntryType_TRADE, q.last, 0);
    if (q.high > 0)
        entry(FIX::MDEntryType_TRADING_SESSION_HIGH_PRICE, q.high, 0);
    if (q.low > 0)
        entry(FIX::MDEntryType_TRADING_SESSION_LOW_PRICE, q.low, 0);
    if (q.preClose > 0)
        entry(FIX::MDEntryType_CLOSING_PRICE, q.preClose, 0);
    // Snapshots go on the desk's market-data session, never on the order session.
    return d->sendTo(m, desk + kMarketDataSuffix);
}

bool VenueEnd::rejectMarketData(const std::string &desk, const std::string &reqId,
                                const std::string &why)
{
    FIX44::MarketDataRequestReject m{FIX::MDReqID(reqId)};
    m.set(FIX::Text(why));
    // The reject goes back on the market-data session that carried the request.
    return d->sendTo(m, desk + kMarketDataSuffix);
}

bool VenueEnd::loggedOn(const std::string &desk) const
{
    // Checks only the desk's order session.
    FIX::Session *s = FIX::Session::lookupSession(d->session(desk));
    return s && s->isLoggedOn();
}

// ---------------------------------------------------------------------------------------
// desk end

struct DeskEnd::Impl : public LinkApplication {
    Handler &handler;
    InitiatorConfig config;
    std::unique_ptr<FIX::SocketInitiator> initiator;
    // Guards subscriptions. subscribe runs on the caller's thread, while onLogon runs on the
    // engine's thread.
    std::mutex mutex;
    // Pairs of request id and symbols. They are never removed, so every later market-data logon
    // re-sends all of them.
    std::vector<std::pair<std::string, std::vector<std::string>>> subscriptions;

    Impl(Handler &h, InitiatorConfig c) : handler(h), config(std::move(c)) {}

    FIX::SessionID orders() const
    {
        return FIX::SessionID(kBeginString, config.deskCompId, config.venueCompId);
    }
    FIX::SessionID marketData() const
    {
        // The desk is the sender on both sessions. The market-data session uses the desk comp id
        // plus the suffix.
        return FIX::SessionID(kBeginString, config.deskCompId + kMarketDataSuffix,
                              config.venueCompId);
    }

    bool sendRequest(const std::string &reqId, const std::vector<std::string> &symbols)
    {
        // A snapshot-plus-updates request at depth 1 for bid, offer and trade.
        FIX44::MarketDataRequest m(FIX::MDReqID(reqId),
                                   FIX::SubscriptionRequestType(
                                       FIX::SubscriptionRequestType_SNAPSHOT_PLUS_UPDATES),
                                   FIX::MarketDepth(1));
        for (char t : {FIX::MDEntryType_BID, FIX::MDEntryType_OFFER, FIX::MDEntryType_TRADE}) {
            FIX44::MarketDataRequest::NoMDEntryTypes g;
            g.set(FIX::MDEntryType(t));
            m.addGroup(g);
        }
        for (const std::string &s : symbols) {
            FIX44::MarketDataRequest::NoRelatedSym g;
            g.set(FIX::Symbol(s));
            m.addGroup(g);
        }
        FIX::Session *s = FIX::Session::lookupSession(marketData());
        // Returns false when the market-data session is missing or not logged on. Otherwise it
        // returns the engine's send result.
        return s && s->isLoggedOn() && s->send(m);
    }

    void onLogon(const FIX::SessionID &id) override
    {
        if (id == marketData()) {
            std::vector<std::pair<std::string, std::vector<std::string>>> subs;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // The list is copied under the lock and sent outside it, so a concurrent subscribe
                // never waits on network sends.
                subs = subscriptions;
            }
            for (const auto &sub : subs)
                sendRequest(sub.first, sub.second);
            // A market-data logon replays the subscriptions but is not reported to the handler.
            return;
        }
        // Any session other than market data is the order session.
        handler.onLogon();
    }
    void onLogout(const FIX::SessionID &id) override
    {
        if (id == orders())
            handler.onLogout();
    }

    void fromAdmin(const FIX::Message &m, const FIX::SessionID &id) throw(
        FIX::FieldNotFound, FIX::IncorrectDataFormat, FIX::IncorrectTagValue,
        FIX::RejectLogon) override
    {
        // Only session-level rejects ("3") on the order session reach the handler, with the
        // referenced sequence number and reason text.
        if (id == orders() && m.getHeader().getField(FIX::FIELD::MsgType) == "3") {
            handler.onRefused("FIX reject of message " + text(m, FIX::FIELD::RefSeqNum) + ": "
                              + text(m, FIX::FIELD::Text));
        }
    }

    void fromApp(const FIX::Message &m, const FIX::SessionID &id) throw(
        FIX::FieldNotFound, FIX::IncorrectDataFormat, FIX::IncorrectTagValue,
        FIX::UnsupportedMessageType) override
    {
        const std::string type = m.getHeader().getField(FIX::FIELD::MsgType);
        // All entries of a snapshot ("W") fold into one Quote. A later entry of the same type
        // overwrites an earlier one, and entries of unknown types are ignored. A bad size reads as
        // -1, and an absent size as 0.
        if (type == "W") {
            Quote q;
            q.symbol = text(m, FIX::FIELD::Symbol);
            const int n = static_cast<int>(number(m, FIX::FIELD::NoMDEntries));
            for (int i = 1; i <= n; ++i) {
                FIX44::MarketDataSnapshotFullRefresh::NoMDEntries e;
                m.getGroup(i, e);
                const double px = number(e, FIX::FIELD::MDEntryPx);
                const long long size = quantity(e, FIX::FIELD::MDEntrySize);
                switch (charField(e, FIX::FIELD::MDEntryType)) {
                case FIX::MDEntryType_BID: q.bid = px; q.bidSize = size; break;
                case FIX::MDEntryType_OFFER: q.ask = px; q.askSize = size; break;
                case FIX::MDEntryType_TRADE: q.last = px; break;
                case FIX::MDEntryType_TRADING_SESSION_HIGH_PRICE: q.high = px; break;
                case FIX::MDEntryType_TRADING_SESSION_LOW_PRICE: q.low = px; break;
                case FIX::MDEntryType_CLOSING_PRICE: q.preClose = px; break;
                default: break;
                }
            }
            handler.onQuote(q);
        } else if (type == "Y") {
            // "Y" answers a refused market data request; "j" below is a business-level reject of
            // any message.
            handler.onRefused("market data refused: " + text(m, FIX::FIELD::Text));
        } else if (type == "8") {
            ExecReport r;
            r.orderId = text(m, FIX::FIELD::OrderID);
            r.clOrdId = text(m, FIX::FIELD::ClOrdID);
            r.origClOrdId = text(m, FIX::FIELD::OrigClOrdID);
            r.execId = text(m, FIX::FIELD::ExecID);
            r.symbol = text(m, FIX::FIELD::Symbol);
            r.account = text(m, FIX::FIELD::Account);
            r.text = text(m, FIX::FIELD::Text);
            r.execType = charField(m, FIX::FIELD::ExecType);
            r.ordStatus = charField(m, FIX::FIELD::OrdStatus);
            r.side = charField(m, FIX::FIELD::Side);
            // OrdRejReason is read only when present. Otherwise the field keeps its default.
            if (m.isSetField(FIX::FIELD::OrdRejReason))
                r.ordRejReason = static_cast<int>(number(m, FIX::FIELD::OrdRejReason));
            r.orderQty = quantity(m, FIX::FIELD::OrderQty);
            r.lastQty = quantity(m, FIX::FIELD::LastQty);
            r.cumQty = quantity(m, FIX::FIELD::CumQty);
            r.leavesQty = quantity(m, FIX::FIELD::LeavesQty);
            r.price = number(m, FIX::FIELD::Price);
            r.lastPx = number(m, FIX::FIELD::LastPx);
            r.avgPx = number(m, FIX::FIELD::AvgPx);
            r.possDup = possDup(m);
            handler.onExecutionReport(r);
        } else if (type == "9") {
            CancelReject r;
            r.orderId = text(m, FIX::FIELD::OrderID);
            r.clOrdId = text(m, FIX::FIELD::ClOrdID);
            r.origClOrdId = text(m, FIX::FIELD::OrigClOrdID);
            r.text = text(m, FIX::FIELD::Text);
            r.ordStatus = charField(m, FIX::FIELD::OrdStatus);
            r.responseTo = charField(m, FIX::FIELD::CxlRejResponseTo);
            r.possDup = possDup(m);
            handler.onCancelReject(r);
        } else if (type == "j") {
            handler.onRefused("message " + text(m, FIX::FIELD::RefSeqNum) + " refused: "
                              + text(m, FIX::FIELD::Text));
        } else {
            throw FIX::UnsupportedMessageType();
        }
    }

    bool sendOrder(FIX::Message &m, std::string *error)
    {
        FIX::Session *s = FIX::Session::lookupSession(orders());
        // The logon check comes first, so nothing is sent while the venue is known to be down.
        if (!s || !s->isLoggedOn()) {
            if (error)
                *error = "the venue is not connected";
            return false;
        }
        try {
            // false here means the connection dropped after the check: the message is
            // in the store and goes again when the venue asks for it
            s->send(m);
        } catch (const std::exception &e) {
            if (error)
                *error = e.what();
            return false;
        }
        return true;
    }
};

DeskEnd::DeskEnd(Handler &handler, InitiatorConfig config)
    : d(new Impl(handler, std::move(config)))
{
}

// Stops the initiator before Impl and its handler reference go away.
DeskEnd::~DeskEnd() { stop(); }

bool DeskEnd::start(std::string *error)
{
    std::string dictionary;
    if (!writeDictionary(d->config.stateDir, &dictionary, error))
        return false;
    std::ostringstream s;
    s << "[DEFAULT]\nConnectionType=initiator\n"
      << "TargetCompID=" << d->config.venueCompId << "\n"
      << "SocketConnectHost=" << d->config.host << "\n"
      << "SocketConnectPort=" << d->config.port << "\n"
      << "ReconnectInterval=" << d->config.reconnectSeconds << "\n"
      << settingsCommon(dictionary, d->config.stateDir, d->config.heartbeatSeconds);
    // Always one order session. The market-data session is added only when config.marketData is
    // set; without it, subscriptions are recorded but never sent.
    s << "[SESSION]\nSenderCompID=" << d->config.deskCompId << "\n";
    if (d->config.marketData)
        s << "[SESSION]\nSenderCompID=" << d->config.deskCompId << kMarketDataSuffix
          << "\nPersistMessages=N\n";
    return d->startConnector(d->initiator, s.str(), d->config.stateDir, error);
}

void DeskEnd::stop()
{
    LinkApplication::stopConnector(d->initiator);
}

bool DeskEnd::loggedOn() const
{
    FIX::Session *s = FIX::Session::lookupSession(d->orders());
    return s && s->isLoggedOn();
}

bool DeskEnd::marketDataLoggedOn() const
{
    FIX::Session *s = FIX::Session::lookupSession(d->marketData());
    return s && s->isLoggedOn();
}

bool DeskEnd::send(const NewOrder &o, std::string *error)
{
    FIX44::NewOrderSingle m(FIX::ClOrdID(o.clOrdId), FIX::Side(o.side), FIX::TransactTime(),
                            FIX::OrdType(o.ordType));
    m.set(FIX::Symbol(o.symbol));
    // OrderQty is always set. Price is set only for limit orders, so a market order's price is
    // ignored.
    m.set(FIX::OrderQty(double(o.qty)));
    if (o.ordType == FIX::OrdType_LIMIT)
        m.set(FIX::Price(o.price));
    if (!o.account.empty())
        m.set(FIX::Account(o.account));
    return d->sendOrder(m, error);
}

bool DeskEnd::send(const CancelRequest &c, std::string *error)
{
    FIX44::OrderCancelRequest m(FIX::OrigClOrdID(c.origClOrdId), FIX::ClOrdID(c.clOrdId),
                                FIX::Side(c.side), FIX::TransactTime());
    m.set(FIX::Symbol(c.symbol));
    // OrderID is optional on a cancel. OrderQty is set only when positive.
    if (!c.orderId.empty())
        m.set(FIX::OrderID(c.orderId));
    if (c.qty > 0)
        m.set(FIX::OrderQty(double(c.qty)));
    return d->sendOrder(m, error);
}

bool DeskEnd::send(const ReplaceRequest &r, std::string *error)
{
    FIX44::OrderCancelReplaceRequest m(FIX::OrigClOrdID(r.origClOrdId), FIX::ClOrdID(r.clOrdId),
                                       FIX::Side(r.side), FIX::TransactTime(),
                                       FIX::OrdType(r.ordType));
    m.set(FIX::Symbol(r.symbol));
    // A replace always carries quantity and price, whatever the order type.
    m.set(FIX::OrderQty(double(r.qty)));
    m.set(FIX::Price(r.price));
    if (!r.orderId.empty())
        m.set(FIX::OrderID(r.orderId));
    return d->sendOrder(m, error);
}

bool DeskEnd::subscribe(const std::string &reqId, const std::vector<std::string> &symbols,
                        std::string *error)
{
    {
        // The subscription is stored before the logon check. It returns true whether or not
        // anything was sent, and error is never written.
        std::lock_guard<std::mutex> lock(d->mutex);
        d->subscriptions.emplace_back(reqId, symbols);
    }
    // sent now if the session is up, else on its logon
    if (marketDataLoggedOn())
        d->sendRequest(reqId, symbols);
    (void)error;
    return true;
}

} // namespace fixlink
