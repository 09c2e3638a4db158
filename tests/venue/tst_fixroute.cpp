// The desk's order route against a venue of its own on a free loopback port: an accepted
// order leaves over FIX and its fills land in the book once each; a report delivered again
// changes nothing; reports that meet a book which cannot write wait for it, across a
// restart of the desk; with the venue down an order is refused and the book is left alone.
#include "fixroute.h"
#include "hoststore.h"
#include "hostconstants.h"
#include "instructionbook.h"
#include "orderbackend.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {
const QString kInstruction = QStringLiteral("EX2026121200001"); // 600036.SH, 20000 to buy
const QString kSymbol = QStringLiteral("600036.SH");

tagInstructionOrder orderOf(const QString &clOrdID)
{
    return host::read([&](const host::Store &s) {
        const tagInstructionInfo &i = s.instructions.at(s.instructionById.value(kInstruction));
        for (const tagInstructionOrder &o : i.orders)
            if (o.clOrdID == clOrdID)
                return o;
        return tagInstructionOrder();
    });
}

qint64 filledOfDetail()
{
    return host::read([](const host::Store &s) {
        return s.instructions.at(s.instructionById.value(kInstruction)).details.first().qtyA;
    });
}

QStringList appliedExecIds()
{
    return host::read([](const host::Store &s) {
        return s.instructions.at(s.instructionById.value(kInstruction)).extra.value(QStringLiteral("fixExecIds")).toStringList();
    });
}

// The orders the venue reported filled up, as the session delivered them.
QMutex delivered;
QSet<QString> filledAtVenue;

bool venueFilled(const QString &clOrdID)
{
    QMutexLocker locker(&delivered);
    return filledAtVenue.contains(clOrdID);
}

// Another program's connection to the book's file, holding its writers' lock until released.
class BookLock {
public:
    explicit BookLock(const QString &file)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(file);
        m_held = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (!m_held)
            qWarning() << "book lock:" << db.lastError().text();
    }
    ~BookLock()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(kName, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(kName);
    }
    BookLock(const BookLock &) = delete;
    BookLock &operator=(const BookLock &) = delete;
    bool held() const { return m_held; }

private:
    const QString kName = QStringLiteral("other-desk");
    bool m_held = false;
};

// The venue holds still (SIGSTOP) while an order goes out, so that every report of it
// comes after the test's next step; it goes on when this ends.
class VenuePaused {
public:
    explicit VenuePaused(qint64 pid) : m_pid(pid) { ::kill(pid_t(m_pid), SIGSTOP); }
    ~VenuePaused() { resume(); }
    void resume()
    {
        if (m_pid > 0)
            ::kill(pid_t(m_pid), SIGCONT);
        m_pid = 0;
    }

private:
    qint64 m_pid;
};
} // namespace

class tst_FixRoute : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_venue;
    double m_upLimit = 0;
    int m_port = 0;

    bool startVenue()
    {
        m_venue.reset(new QProcess);
        m_venue->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_venue->start(QCoreApplication::applicationDirPath() + QStringLiteral("/venue"),
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"), m_dir.filePath("venue"),
                        QStringLiteral("--desks"), QStringLiteral("R1"), QStringLiteral("--tick-ms"), QStringLiteral("20"),
                        QStringLiteral("--data"), testsupport::demoFixturePath()});
        QByteArray out;
        const QRegularExpression listening(QStringLiteral("venue listening on 127\\.0\\.0\\.1:(\\d+)"));
        while (m_venue->waitForReadyRead(10000)) {
            out += m_venue->readAllStandardOutput();
            const auto m = listening.match(QString::fromLatin1(out));
            if (m.hasMatch()) {
                m_port = m.captured(1).toInt();
                return startRoute();
            }
        }
        return false;
    }

    bool startRoute()
    {
        host::RouteConfig c;
        c.port = m_port;
        c.deskId = QStringLiteral("R1");
        c.stateDir = m_dir.filePath("desk");
        c.cancelScanMs = 50;
        c.quoteApplyMs = 50;
        QString error;
        return host::FixRoute::start(c, &error) || (qWarning() << error, false);
    }

    QString pendingFile() const { return m_dir.filePath(QStringLiteral("desk/pending-reports.json")); }
    QString bookFile() const { return m_dir.filePath(QStringLiteral("book.sqlite")); }

    // the book in a database file from here on, as desks that share one have it
    bool openBookFile()
    {
        if (host::bookIsOpen())
            return true;
        QString error;
        return host::openBook(bookFile(), true, &error) || (qWarning() << error, false);
    }

    // one order of the instruction through the route's back end; the reply's row status
    QString place(const QString &clOrdID, double qty)
    {
        int code = 0;
        QString why;
        const QString parent = host::openParentOrder(QStringLiteral("T-SH-1001"), kInstruction, 3, code, why);
        if (code != 0)
            return why;
        QVariantMap row{{QLatin1String(Pexar_Fields::Security::clOrdID), clOrdID},
                        {QLatin1String(Pexar_Fields::Security::parentOrderID), parent},
                        {QLatin1String(Pexar_Fields::Security::symbol), kSymbol},
                        {QLatin1String(Pexar_Fields::Security::side), QStringLiteral("1")},
                        {QLatin1String(Pexar_Fields::Security::price), m_upLimit},
                        {QLatin1String(Pexar_Fields::Security::orderQty), qty},
                        {QLatin1String(Pexar_Fields::UserAccount::tradingAccount), QStringLiteral("T-SH-1001")}};
        const QVariantMap message{{QStringLiteral("type"), QStringLiteral("NewOrderList")},
                                  {QStringLiteral("msg"), QVariantMap{{QStringLiteral("rows"), QVariantList{row}}}}};
        QVariant reply;
        host::FixRoute::backend(message, reply);
        const QVariantList rows = reply.toMap().value(QStringLiteral("rows")).toList();
        return rows.size() == 2 ? rows[1].toMap().value(QLatin1String(Pexar_Fields::System::textDescription)).toString()
                                : QStringLiteral("no reply row");
    }

private slots:
    void initTestCase()
    {
        QFile f(testsupport::demoFixturePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject fixture = QJsonDocument::fromJson(f.readAll()).object();
        m_upLimit = fixture["quotes"].toObject()[kSymbol].toObject()["upLimit"].toDouble();
        QVERIFY(testsupport::load(fixture));
        host::FixRoute::setReportListener([](const fixlink::ExecReport &r, bool) {
            if (r.ordStatus == '2') {
                QMutexLocker locker(&delivered);
                filledAtVenue.insert(QString::fromStdString(r.clOrdId));
            }
        });
        QVERIFY(startVenue());
        QTRY_VERIFY_WITH_TIMEOUT(host::FixRoute::isConnected(), 15000);
    }

    void cleanupTestCase()
    {
        host::FixRoute::stop();
        host::FixRoute::setReportListener({});
        host::closeBook();
        if (m_venue) {
            m_venue->terminate();
            m_venue->waitForFinished(5000);
        }
    }

    // Filled over FIX: the book's order and the instruction's detail show every share once.
    void orderFillsInTheBook()
    {
        const qint64 before = filledOfDetail();
        QCOMPARE(place(QStringLiteral("RT1"), 3000), QStringLiteral("委托成功"));
        QTRY_COMPARE_WITH_TIMEOUT(orderOf(QStringLiteral("RT1")).status, QStringLiteral("已成"), 15000);
        const tagInstructionOrder o = orderOf(QStringLiteral("RT1"));
        QCOMPARE(o.cumQty, 3000.0);
        QCOMPARE(o.leavesQty, 0.0);
        QVERIFY(o.avgPx > 0 && o.avgPx <= m_upLimit);
        QCOMPARE(filledOfDetail(), before + 3000);
        // the venue's quotes reach the model
        QTRY_VERIFY_WITH_TIMEOUT(host::read([](const host::Store &s) {
                                     return s.quotes.value(kSymbol).toMap().value(QStringLiteral("ask1")).toDouble() > 0;
                                 }), 5000);
    }

    // A fill delivered again (a resend after a restart) finds its execution id applied.
    void reportAppliedOnce()
    {
        const qint64 before = filledOfDetail();
        QCOMPARE(place(QStringLiteral("RT2"), 200), QStringLiteral("委托成功"));
        fixlink::ExecReport fill;
        fill.execId = "TEST-FILL-1";
        fill.clOrdId = "RT3";
        fill.execType = 'F';
        // an order the book does not hold changes nothing
        QVERIFY(!host::FixRoute::applyReport(fill));
        QTRY_COMPARE_WITH_TIMEOUT(orderOf(QStringLiteral("RT2")).status, QStringLiteral("已成"), 15000);
        QCOMPARE(filledOfDetail(), before + 200);
        // replay every fill of the order as the venue would on a resend
        fill.clOrdId = "RT2";
        fill.execId = "TEST-REPLAY";
        fill.lastQty = 100;
        fill.lastPx = m_upLimit;
        const QStringList applied = host::read([](const host::Store &s) {
            return s.instructions.at(s.instructionById.value(kInstruction)).extra.value(QStringLiteral("fixExecIds")).toStringList();
        });
        QVERIFY(!applied.isEmpty());
        for (const QString &id : applied) {
            fill.execId = id.toStdString();
            fill.possDup = true;
            QVERIFY2(!host::FixRoute::applyReport(fill), qPrintable(id));
        }
        QCOMPARE(filledOfDetail(), before + 200);
        QCOMPARE(orderOf(QStringLiteral("RT2")).cumQty, 200.0);
    }

    // The venue rejects an odd lot: the order is recorded as refused with the venue's text.
    void venueRejectionRecorded()
    {
        QCOMPARE(place(QStringLiteral("RT4"), 150), QStringLiteral("委托成功"));
        QTRY_COMPARE_WITH_TIMEOUT(orderOf(QStringLiteral("RT4")).status, QStringLiteral("废单"), 15000);
        QVERIFY(orderOf(QStringLiteral("RT4")).remark.contains(QStringLiteral("whole number of lots")));
        QCOMPARE(orderOf(QStringLiteral("RT4")).leavesQty, 0.0);
    }

    // The venue fills an order while another connection holds the book's write lock: the
    // fills wait for the book and, once it lets go, are in it once each.
    void fillsWaitForALockedBook()
    {
        QVERIFY(openBookFile());
        const qint64 before = filledOfDetail();
        std::unique_ptr<BookLock> lock;
        {
            VenuePaused paused(m_venue->processId());
            QCOMPARE(place(QStringLiteral("RT6"), 1000), QStringLiteral("委托成功"));
            lock.reset(new BookLock(bookFile()));
            QVERIFY(lock->held());
        }
        QTRY_VERIFY_WITH_TIMEOUT(venueFilled(QStringLiteral("RT6")), 20000);
        QCOMPARE(orderOf(QStringLiteral("RT6")).cumQty, 0.0);
        lock.reset();
        QTRY_COMPARE_WITH_TIMEOUT(orderOf(QStringLiteral("RT6")).status, QStringLiteral("已成"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(host::FixRoute::pendingReports(), 0, 15000);
        QCOMPARE(orderOf(QStringLiteral("RT6")).cumQty, 1000.0);
        QCOMPARE(orderOf(QStringLiteral("RT6")).leavesQty, 0.0);
        QCOMPARE(filledOfDetail(), before + 1000);
        const QStringList ids = appliedExecIds();
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
        QVERIFY(!QFile::exists(pendingFile()));
    }

    // A desk stopped while fills wait for the book writes them when it starts again; the
    // session counted them as received, so the venue does not send them again.
    void waitingFillsOutliveARestart()
    {
        QVERIFY(openBookFile());
        const qint64 before = filledOfDetail();
        std::unique_ptr<BookLock> lock;
        {
            VenuePaused paused(m_venue->processId());
            QCOMPARE(place(QStringLiteral("RT7"), 500), QStringLiteral("委托成功"));
            lock.reset(new BookLock(bookFile()));
            QVERIFY(lock->held());
        }
        QTRY_VERIFY_WITH_TIMEOUT(venueFilled(QStringLiteral("RT7")), 20000);
        QVERIFY(QFile::exists(pendingFile()));
        host::FixRoute::stop();
        lock.reset();
        QCOMPARE(orderOf(QStringLiteral("RT7")).cumQty, 0.0);
        QVERIFY(startRoute());
        QTRY_COMPARE_WITH_TIMEOUT(orderOf(QStringLiteral("RT7")).status, QStringLiteral("已成"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(host::FixRoute::pendingReports(), 0, 15000);
        QCOMPARE(orderOf(QStringLiteral("RT7")).cumQty, 500.0);
        QCOMPARE(filledOfDetail(), before + 500);
        QVERIFY(!QFile::exists(pendingFile()));
        QTRY_VERIFY_WITH_TIMEOUT(host::FixRoute::isConnected(), 15000);
    }

    // With the venue gone an order is refused with the reason and never enters the book.
    void refusedWhileVenueDown()
    {
        m_venue->kill();
        m_venue->waitForFinished(5000);
        QTRY_VERIFY_WITH_TIMEOUT(!host::FixRoute::isConnected(), 10000);
        QCOMPARE(place(QStringLiteral("RT5"), 100), host::FixRoute::kVenueDown);
        QVERIFY(orderOf(QStringLiteral("RT5")).clOrdID.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_FixRoute)
#include "tst_fixroute.moc"
