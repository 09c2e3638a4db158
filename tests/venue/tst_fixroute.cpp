// The desk's order route against a venue of its own on a free loopback port: an accepted
// order leaves over FIX and its fills land in the book once each; a report delivered again
// changes nothing; with the venue down an order is refused and the book is left alone.
#include "fixroute.h"
#include "hoststore.h"
#include "hostconstants.h"
#include "orderbackend.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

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
} // namespace

class tst_FixRoute : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_venue;
    double m_upLimit = 0;
    int m_next = 1;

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
                host::RouteConfig c;
                c.port = m.captured(1).toInt();
                c.deskId = QStringLiteral("R1");
                c.stateDir = m_dir.filePath("desk");
                c.cancelScanMs = 50;
                c.quoteApplyMs = 50;
                QString error;
                return host::FixRoute::start(c, &error) || (qWarning() << error, false);
            }
        }
        return false;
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
        QVERIFY(startVenue());
        QTRY_VERIFY_WITH_TIMEOUT(host::FixRoute::isConnected(), 15000);
    }

    void cleanupTestCase()
    {
        host::FixRoute::stop();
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
