// The venue program over FIX on a free loopback port: each test starts its own venue
// (a child process with a fresh state folder, quotes stepping every 20 ms) and talks to it
// through the desk end of the FIX link.
#include "fixlink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <mutex>
#include <set>

namespace {

// The day's lower and upper price limits of one security; both stay 0 when the fixture lacks the
// symbol, which init's up > down check turns into a failure.
struct Bounds {
    double down = 0, up = 0;
};

// the day's bounds of a fixture security, as the venue reads them
Bounds boundsOf(const QString &symbol)
{
    // The same fixture the venue gets through --data, so the bounds the test prices against are
    // the ones the venue checks orders with.
    QFile f(QStringLiteral(IM_SOURCE_DIR "/data/demo.json"));
    f.open(QIODevice::ReadOnly);
    // A missing key yields an empty object rather than an error, so an absent security comes back
    // as bounds 0 and 0.
    const QJsonObject q = QJsonDocument::fromJson(f.readAll()).object()["quotes"].toObject()[symbol].toObject();
    return {q["downLimit"].toDouble(), q["upLimit"].toDouble()};
}

// Collects everything the desk end hands over. One non-recursive mutex guards all three lists;
// tests that read the lists in place take it themselves and must not call of(), status() or the
// counters while holding it, since those lock it again.
class Recorder : public fixlink::DeskEnd::Handler {
public:
    mutable std::mutex mutex;
    std::vector<fixlink::ExecReport> reports;
    std::vector<fixlink::CancelReject> rejects;
    std::vector<fixlink::Quote> quotes;

    void onExecutionReport(const fixlink::ExecReport &r) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back(r);
    }
    void onCancelReject(const fixlink::CancelReject &r) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        rejects.push_back(r);
    }
    void onQuote(const fixlink::Quote &q) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        quotes.push_back(q);
    }
    // Returns a copy in arrival order, matching either the order's own id or the one a cancel or
    // replace acts on, so a cancel's reports are found under its new id and under the order it
    // closed.
    std::vector<fixlink::ExecReport> of(const std::string &clOrdId) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<fixlink::ExecReport> out;
        for (const auto &r : reports)
            if (r.clOrdId == clOrdId || r.origClOrdId == clOrdId)
                out.push_back(r);
        return out;
    }
    // the last report of an order, status '\0' while none
    char status(const std::string &clOrdId) const
    {
        // A nul status means no report yet, since no FIX order status uses that character.
        const auto r = of(clOrdId);
        return r.empty() ? '\0' : r.back().ordStatus;
    }
    size_t rejectCount() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return rejects.size();
    }
    size_t quoteCount() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return quotes.size();
    }
};

} // namespace

// Each test gets a fresh venue process and a fresh desk session in a new temporary folder; init
// builds them and cleanup tears them down.
class tst_Venue : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_venue;
    int m_port = 0;
    // Outlives the tests; init empties its lists before each new venue starts.
    Recorder m_recorder;
    std::unique_ptr<fixlink::DeskEnd> m_desk;
    // Gives ClOrdIDs C1, C2 and so on, counting on across tests; each venue starts with an empty
    // book, so a carried-over number cannot collide.
    int m_nextId = 1;
    const QString m_symbol = QStringLiteral("600036.SH");
    Bounds m_bounds;

    // Port 0 lets the venue pick one, read back from its startup line; a restart passes the
    // remembered port so the desk's reconnect finds the new process.
    bool startVenue(int port)
    {
        m_venue.reset(new QProcess);
        m_venue->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A fixed seed and 20 ms steps keep the quote walk repeatable and quick enough for the
        // tests' timeouts.
        m_venue->start(QCoreApplication::applicationDirPath() + QStringLiteral("/venue"),
                       {QStringLiteral("--port"), QString::number(port),
                        QStringLiteral("--state"), m_dir->filePath(QStringLiteral("venue")),
                        QStringLiteral("--desks"), QStringLiteral("T1"),
                        QStringLiteral("--seed"), QStringLiteral("7"),
                        QStringLiteral("--tick-ms"), QStringLiteral("20"),
                        QStringLiteral("--data"), QStringLiteral(IM_SOURCE_DIR "/data/demo.json")});
        // Output is gathered across reads because the listening line can arrive split; the loop
        // ends with false once ten seconds pass with no new output.
        QByteArray out;
        const QRegularExpression listening(QStringLiteral("venue listening on 127\\.0\\.0\\.1:(\\d+)"));
        while (m_venue->waitForReadyRead(10000)) {
            out += m_venue->readAllStandardOutput();
            const auto m = listening.match(QString::fromLatin1(out));
            if (m.hasMatch()) {
                m_port = m.captured(1).toInt();
                return true;
            }
        }
        qWarning() << "venue did not start:" << out;
        return false;
    }

    // The desk keeps its session state in the test's folder, so a DeskEnd rebuilt later resumes
    // the same FIX session; a one-second reconnect lets it find a restarted venue fast.
    void startDesk()
    {
        fixlink::InitiatorConfig c;
        c.deskCompId = "T1";
        c.port = m_port;
        c.stateDir = m_dir->filePath(QStringLiteral("desk")).toStdString();
        c.reconnectSeconds = 1;
        m_desk.reset(new fixlink::DeskEnd(m_recorder, c));
        std::string error;
        QVERIFY2(m_desk->start(&error), error.c_str());
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->loggedOn(), 15000);
    }

    // A failed send is only logged and the id is still returned, so the calling test then times
    // out waiting for a report of it.
    std::string place(double price, long long qty, char side = '1', const QString &symbol = QString(),
                      char ordType = '2')
    {
        fixlink::NewOrder o;
        o.clOrdId = "C" + std::to_string(m_nextId++);
        o.symbol = (symbol.isEmpty() ? m_symbol : symbol).toStdString();
        o.side = side;
        o.ordType = ordType;
        o.qty = qty;
        o.price = price;
        o.account = "ACC1";
        std::string error;
        if (!m_desk->send(o, &error))
            qWarning() << "not sent:" << error.c_str();
        return o.clOrdId;
    }

private slots:
    void init()
    {
        // A new folder per test means the venue's book and both sides' FIX sequence state start
        // empty.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        m_bounds = boundsOf(m_symbol);
        QVERIFY(m_bounds.up > m_bounds.down);
        {
            std::lock_guard<std::mutex> lock(m_recorder.mutex);
            m_recorder.reports.clear();
            m_recorder.rejects.clear();
            m_recorder.quotes.clear();
        }
        QVERIFY(startVenue(0));
        startDesk();
    }

    void cleanup()
    {
        // The desk goes first, then the venue gets five seconds to end on SIGTERM before it is
        // killed.
        m_desk.reset();
        if (m_venue) {
            m_venue->terminate();
            if (!m_venue->waitForFinished(5000))
                m_venue->kill();
            m_venue->waitForFinished(5000);
        }
        m_venue.reset();
    }

    // A buy at the day's upper bound meets the offer at once: a small one fills in one
    // report, a big one in several partial fills that add up, at prices inside the bounds.
    void fillsAndPartialFills()
    {
        // A buy at the upper bound is at or above any offer inside the bounds, so it trades at
        // once.
        const std::string small = place(m_bounds.up, 100);
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder.status(small), '2', 10000);
        auto r = m_recorder.of(small);
        QCOMPARE(r.front().execType, '0');
        QCOMPARE(r.back().execType, 'F');
        QCOMPARE(r.back().cumQty, 100LL);
        QCOMPARE(r.back().leavesQty, 0LL);
        QVERIFY(r.back().avgPx >= m_bounds.down && r.back().avgPx <= m_bounds.up);

        // A quantity this large is more than one quote step fills, so it must finish through
        // partial fills.
        const std::string big = place(m_bounds.up, 100000);
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder.status(big), '2', 20000);
        r = m_recorder.of(big);
        long long sum = 0, cum = 0;
        int partial = 0;
        std::set<std::string> execIds;
        for (const auto &e : r) {
            // Each report, acknowledgement included, must carry an execution id not seen before.
            QVERIFY2(execIds.insert(e.execId).second, e.execId.c_str());
            if (e.execType != 'F')
                continue;
            sum += e.lastQty;
            // Cumulative quantity must rise with every fill, and with leaves it always adds up to
            // the 100000 ordered.
            QVERIFY(e.cumQty > cum);
            cum = e.cumQty;
            QCOMPARE(e.cumQty + e.leavesQty, 100000LL);
            QVERIFY(e.lastPx >= m_bounds.down && e.lastPx <= m_bounds.up);
            if (e.ordStatus == '1')
                ++partial;
        }
        QCOMPARE(sum, 100000LL);
        QVERIFY(partial >= 1);
        QCOMPARE(r.back().ordStatus, '2');
    }

    void rejectsWithText_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<char>("side");
        QTest::addColumn<char>("ordType");
        QTest::addColumn<qlonglong>("qty");
        // Picks the price: 0 is the midpoint of the bounds, 1 a cent above the upper one, -1 a
        // cent below the lower one.
        QTest::addColumn<double>("priceFromBounds"); // 0 mid, 1 above, -1 below
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown security") << "999999.SH" << '1' << '2' << 100LL << 0.0 << "unknown security 999999.SH";
        QTest::newRow("side") << "" << '5' << '2' << 100LL << 0.0 << "side 5 not supported";
        QTest::newRow("odd lot") << "" << '1' << '2' << 150LL << 0.0 << "whole number of lots of 100";
        // A sell of nothing is refused with the same lot rule as an odd lot.
        QTest::newRow("no quantity") << "" << '2' << '2' << 0LL << 0.0 << "whole number of lots";
        QTest::newRow("above the bounds") << "" << '1' << '2' << 100LL << 1.0 << "outside the day's bounds";
        QTest::newRow("below the bounds") << "" << '2' << '2' << 100LL << -1.0 << "outside the day's bounds";
        QTest::newRow("market order") << "" << '1' << '1' << 100LL << 0.0 << "only limit orders";
    }
    void rejectsWithText()
    {
        QFETCH(QString, symbol);
        QFETCH(char, side);
        QFETCH(char, ordType);
        QFETCH(qlonglong, qty);
        QFETCH(double, priceFromBounds);
        QFETCH(QString, text);
        // The midpoint rounded to whole cents, for example bounds 9.00 and 10.06 give 9.53.
        const double mid = std::round((m_bounds.up + m_bounds.down) / 2 * 100) / 100;
        const double price = priceFromBounds > 0 ? m_bounds.up + 0.01
            : priceFromBounds < 0                ? m_bounds.down - 0.01
                                                 : mid;
        const std::string id = place(price, qty, side, symbol, ordType);
        // Status '8' means rejected; exactly one report shows the venue refuses without first
        // acknowledging.
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder.status(id), '8', 10000);
        const auto r = m_recorder.of(id);
        QCOMPARE(int(r.size()), 1);
        QCOMPARE(r.back().execType, '8');
        QVERIFY2(QString::fromStdString(r.back().text).contains(text), r.back().text.c_str());
    }

    // A buy at the lower bound rests (the offer never goes below it); its cancel closes
    // it, a second cancel and one for an unknown order are refused with a reason.
    void restsAndCancels()
    {
        // A buy at the lower bound never meets an offer, so it stays open.
        const std::string id = place(m_bounds.down, 300);
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder.status(id), '0', 10000);
        // let the quote step a few times; the order stays unfilled
        const size_t seen = m_recorder.quoteCount();
        // With subscription Q1 the venue sends a snapshot now and another each time a step moves
        // this security.
        QVERIFY(m_desk->subscribe("Q1", {m_symbol.toStdString()}, nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(m_recorder.quoteCount() >= seen + 5, 10000);
        QCOMPARE(m_recorder.status(id), '0');
        {
            std::lock_guard<std::mutex> lock(m_recorder.mutex);
            // Read in place under the mutex; every quote must be for this security, inside the
            // bounds, with the bid below the ask.
            for (const auto &q : m_recorder.quotes) {
                QCOMPARE(q.symbol, m_symbol.toStdString());
                QVERIFY(q.bid >= m_bounds.down && q.ask <= m_bounds.up && q.bid < q.ask);
            }
        }

        fixlink::CancelRequest c;
        c.clOrdId = "X1";
        c.origClOrdId = id;
        c.symbol = m_symbol.toStdString();
        c.side = '1';
        std::string error;
        QVERIFY(m_desk->send(c, &error));
        // Status '4' means cancelled; the report is filed under the cancel's id X1 and names the
        // closed order as its original.
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder.status("X1"), '4', 10000);
        QCOMPARE(m_recorder.of("X1").back().leavesQty, 0LL);
        QCOMPARE(m_recorder.of("X1").back().origClOrdId, id);

        // Cancelling through X1, the id the first cancel closed the order with, is refused as a
        // closed order.
        c.clOrdId = "X2";
        c.origClOrdId = "X1";
        QVERIFY(m_desk->send(c, &error));
        c.clOrdId = "X3";
        c.origClOrdId = "NOPE";
        QVERIFY(m_desk->send(c, &error));
        // The two refusals are expected in the order they were sent.
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder.rejectCount(), size_t(2), 10000);
        // The guard holds the mutex until the test returns, whether or not a comparison fails.
        std::lock_guard<std::mutex> lock(m_recorder.mutex);
        QCOMPARE(m_recorder.rejects[0].text, std::string("order already closed"));
        QCOMPARE(m_recorder.rejects[1].text, std::string("unknown order NOPE"));
    }

    // The same ClOrdID twice: the second is refused as a duplicate, the first order lives on.
    void duplicateOrderIdRefused()
    {
        const std::string id = place(m_bounds.down, 100);
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder.status(id), '0', 10000);
        // Steps the counter back so the next order reuses the id just placed.
        --m_nextId;
        QCOMPARE(place(m_bounds.down, 200), id);
        // Two reports under the one id: the first order's acknowledgement, then the refusal of the
        // second.
        QTRY_COMPARE_WITH_TIMEOUT(int(m_recorder.of(id).size()), 2, 10000);
        const auto r = m_recorder.of(id);
        QCOMPARE(r[1].execType, '8');
        // Reject reason 6 is FIX's code for a duplicate order; the refusal carries no venue order
        // id.
        QCOMPARE(r[1].ordRejReason, 6);
        QVERIFY(QString::fromStdString(r[1].text).contains(QStringLiteral("duplicate ClOrdID")));
        QCOMPARE(r[1].orderId, std::string("NONE"));
        // the first order is still there to cancel
        fixlink::CancelRequest c;
        c.clOrdId = "X1";
        c.origClOrdId = id;
        c.symbol = m_symbol.toStdString();
        std::string error;
        QVERIFY(m_desk->send(c, &error));
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder.status("X1"), '4', 10000);
    }

    // Killed outright with an order resting: the restarted venue still has it, and the
    // desk's session picks up where it was; raised to the upper bound it fills.
    void restartKeepsRestingOrders()
    {
        // A resting order is the one a kill could lose, so it shows what the venue's saved state
        // keeps.
        const std::string id = place(m_bounds.down, 500);
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder.status(id), '0', 10000);
        // Kept to check that the replace after the restart acts on the same venue order.
        const std::string orderId = m_recorder.of(id).back().orderId;
        m_venue->kill();
        QVERIFY(m_venue->waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!m_desk->loggedOn(), 10000);
        std::string error;
        fixlink::NewOrder refused;
        refused.clOrdId = "R1";
        // With no session the desk refuses the send itself, before anything reaches the wire.
        QVERIFY(!m_desk->send(refused, &error));
        QCOMPARE(error, std::string("the venue is not connected"));

        // The remembered port, so the desk's reconnect finds the new venue process.
        QVERIFY(startVenue(m_port));
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->loggedOn(), 15000);
        fixlink::ReplaceRequest r;
        r.clOrdId = "M1";
        r.origClOrdId = id;
        r.symbol = m_symbol.toStdString();
        r.side = '1';
        r.qty = 500;
        r.price = m_bounds.up;
        QVERIFY(m_desk->send(r, &error));
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder.status("M1"), '2', 10000);
        const auto reports = m_recorder.of("M1");
        // Type '5' is the replace; it must keep the venue order id from before the kill.
        QCOMPARE(reports.front().execType, '5');
        QCOMPARE(reports.front().orderId, orderId);
        QCOMPARE(reports.back().cumQty, 500LL);
    }

    // Fills made while the desk is away reach it when it comes back, each once: the FIX
    // resend brings them marked PossDup, with the execution ids they were made with.
    void reportsWhileAwayArriveOnce()
    {
        // Large enough to fill over several quote steps; the desk leaves as soon as the first
        // report shows the venue took the order.
        const std::string id = place(m_bounds.up, 200000);
        QTRY_VERIFY_WITH_TIMEOUT(m_recorder.status(id) != '\0', 10000);
        m_desk.reset();
        // the venue's own book says when the order is done
        const QString book = m_dir->filePath(QStringLiteral("venue/book.json"));
        auto filledAtVenue = [&book] {
            QFile f(book);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            const auto orders = QJsonDocument::fromJson(f.readAll()).object()["orders"].toArray();
            return !orders.isEmpty() && orders[0].toObject()["status"].toString() == QLatin1String("2");
        };
        QTRY_VERIFY_WITH_TIMEOUT(filledAtVenue(), 20000);
        // Reports seen before the desk left, so the check below shows more arrived after it came
        // back.
        const size_t before = m_recorder.of(id).size();
        startDesk();
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder.status(id), '2', 15000);
        const auto r = m_recorder.of(id);
        QVERIFY(r.size() > before);
        std::set<std::string> execIds;
        long long sum = 0;
        bool resent = false;
        for (const auto &e : r) {
            // No execution id may appear twice, although the resend repeats messages across the
            // reconnect.
            QVERIFY2(execIds.insert(e.execId).second, e.execId.c_str());
            sum += e.lastQty;
            // At least one report must come marked PossDup, showing it was delivered by the
            // session's resend.
            resent = resent || e.possDup;
        }
        QCOMPARE(sum, 200000LL);
        QVERIFY(resent);
    }
};

QTEST_GUILESS_MAIN(tst_Venue)
#include "tst_venue.moc"
