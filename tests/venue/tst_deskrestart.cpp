// A desk killed while its order fills, and started again on the same book file and FIX
// session store: the venue goes on filling meanwhile, the restarted desk asks for what it
// missed, and in the end the book holds every fill the venue sent, each once.
//
// The desk runs in a child process (this program with --desk), so that it can be killed
// for real; the venue is the `venue` program on a free loopback port. What the venue sent
// is read back from its own FIX message store, so the test compares the book with the
// venue's record and not with what the desk believes.
#include "bookstore.h"
#include "fixroute.h"
#include "hostapi.h"
#include "hostconstants.h"
#include "hoststore.h"
#include "instructionbook.h"
#include "orderbackend.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

const QString kInstruction = QStringLiteral("EX2026121200001");
const QString kSymbol = QStringLiteral("600036.SH");
const QString kOrder = QStringLiteral("RS1");
const QString kDesk = QStringLiteral("R1");
// large enough to take many quote steps of the venue (5 to 20 lots a step)
const qint64 kQty = 150000;

// ---- the desk process --------------------------------------------------------------

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// --desk BOOK STATE PORT [PRICE]: opens the book and the route, places the order when a
// price is given, then works until it is killed.
int runDesk(const QStringList &args)
{
    const QString bookFile = args.value(2), stateDir = args.value(3);
    const int port = args.value(4).toInt();
    const double price = args.value(5).toDouble();
    QString error;
    if (!host::loadFixture(testsupport::demoFixturePath(), &error)) {
        say(QStringLiteral("fixture: ") + error);
        return 2;
    }
    // room in the instruction for the whole order (the book keeps it after the first run)
    host::modify([](host::Store &s) {
        s.instructions[s.instructionById.value(kInstruction)].details.first().orderQty = kQty;
    });
    if (!host::openBook(bookFile, false, &error)) {
        say(QStringLiteral("book: ") + error);
        return 3;
    }
    host::RouteConfig config;
    config.port = port;
    config.deskId = kDesk;
    config.stateDir = stateDir;
    if (!host::FixRoute::start(config, &error)) {
        say(error);
        return 4;
    }
    QElapsedTimer clock;
    clock.start();
    while (!host::FixRoute::isConnected() && clock.elapsed() < 30000)
        QTest::qWait(20);
    if (!host::FixRoute::isConnected()) {
        say(QStringLiteral("not connected"));
        return 5;
    }
    if (price > 0) {
        int code = 0;
        QString why;
        const QString parent = host::openParentOrder(QStringLiteral("T-SH-1001"), kInstruction, 3, code, why);
        const QVariantMap row{{QLatin1String(Pexar_Fields::Security::clOrdID), kOrder},
                              {QLatin1String(Pexar_Fields::Security::parentOrderID), parent},
                              {QLatin1String(Pexar_Fields::Security::symbol), kSymbol},
                              {QLatin1String(Pexar_Fields::Security::side), QStringLiteral("1")},
                              {QLatin1String(Pexar_Fields::Security::price), price},
                              {QLatin1String(Pexar_Fields::Security::orderQty), double(kQty)},
                              {QLatin1String(Pexar_Fields::UserAccount::tradingAccount), QStringLiteral("T-SH-1001")}};
        QVariant reply;
        host::FixRoute::backend(QVariantMap{{QStringLiteral("type"), QStringLiteral("NewOrderList")},
                                            {QStringLiteral("msg"), QVariantMap{{QStringLiteral("rows"), QVariantList{row}}}}},
                                reply);
        const QVariantList rows = reply.toMap().value(QStringLiteral("rows")).toList();
        say(QStringLiteral("placed: ") + rows.value(1).toMap().value(QLatin1String(Pexar_Fields::System::textDescription)).toString());
    }
    say(QStringLiteral("desk ready"));
    return QCoreApplication::exec();
}

// ---- what the venue sent ------------------------------------------------------------

struct Fill {
    qint64 qty = 0;
    double price = 0;
};

// The fills of `clOrdId` in the venue's message store for the desk: execution id -> fill.
QMap<QString, Fill> venueFills(const QString &venueState, const QString &clOrdId)
{
    QMap<QString, Fill> fills;
    const QDir store(venueState + QStringLiteral("/fix/store"));
    for (const QString &name : store.entryList({QStringLiteral("*VENUE-") + kDesk + QStringLiteral(".body")})) {
        QFile f(store.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // messages lie back to back; each starts with the begin string (tag 8)
        const QList<QByteArray> messages = f.readAll().split('\x01');
        QMap<int, QByteArray> fields;
        auto flush = [&] {
            if (fields.value(35) == "8" && fields.value(150) == "F" && fields.value(11) == clOrdId.toLatin1())
                fills.insert(QString::fromLatin1(fields.value(17)), Fill{fields.value(32).toLongLong(), fields.value(31).toDouble()});
            fields.clear();
        };
        for (const QByteArray &field : messages) {
            const int eq = field.indexOf('=');
            if (eq <= 0)
                continue;
            const int tag = field.left(eq).toInt();
            if (tag == 8)
                flush();
            fields.insert(tag, field.mid(eq + 1));
        }
        flush();
    }
    return fills;
}

// ---- what the book holds ------------------------------------------------------------

struct Held {
    bool found = false;
    tagInstructionOrder order;
    tagInstructionDetail detail;
    QStringList execIds;
};

Held readBook(const QString &bookFile)
{
    Held held;
    host::BookStore store;
    QString error;
    if (!store.open(bookFile, &error))
        return held;
    bool ok = false;
    const QList<tagInstructionInfo> records = store.loadAll(&ok, &error);
    for (const tagInstructionInfo &i : records) {
        if (i.instructionId != kInstruction || i.details.isEmpty())
            continue;
        held.detail = i.details.first();
        held.execIds = i.extra.value(QStringLiteral("fixExecIds")).toStringList();
        for (const tagInstructionOrder &o : i.orders)
            if (o.clOrdID == kOrder) {
                held.order = o;
                held.found = true;
            }
    }
    return held;
}

} // namespace

class tst_DeskRestart : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_venue;
    std::unique_ptr<QProcess> m_desk;
    int m_port = 0;
    double m_upLimit = 0;
    tagInstructionDetail m_before; // the instruction's detail as the fixture has it

    QString venueState() const { return m_dir.filePath(QStringLiteral("venue")); }
    QString bookFile() const { return m_dir.filePath(QStringLiteral("book.sqlite")); }

    // Starts the desk process and waits for its "desk ready"; `placed` receives what the
    // order's reply said when it placed one.
    bool startDesk(bool place, QString *placed = nullptr)
    {
        m_desk.reset(new QProcess);
        m_desk->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QStringLiteral("--desk"), bookFile(), m_dir.filePath(QStringLiteral("desk")), QString::number(m_port)};
        if (place)
            args << QString::number(m_upLimit, 'f', 2);
        m_desk->start(QCoreApplication::applicationFilePath(), args);
        QByteArray out;
        while (m_desk->waitForReadyRead(30000)) {
            out += m_desk->readAllStandardOutput();
            const QString text = QString::fromUtf8(out);
            const auto m = QRegularExpression(QStringLiteral("placed: (.*)\n")).match(text);
            if (m.hasMatch() && placed)
                *placed = m.captured(1);
            if (text.contains(QStringLiteral("desk ready\n")))
                return true;
        }
        qWarning("desk did not start: %s", out.constData());
        return false;
    }

    void killDesk()
    {
        m_desk->kill();
        m_desk->waitForFinished(10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QFile f(testsupport::demoFixturePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject fixture = QJsonDocument::fromJson(f.readAll()).object();
        m_upLimit = fixture["quotes"].toObject()[kSymbol].toObject()["upLimit"].toDouble();
        QVERIFY(m_upLimit > 0);
        QVERIFY(testsupport::load(fixture));
        m_before = host::read([](const host::Store &s) {
            return s.instructions.at(s.instructionById.value(kInstruction)).details.first();
        });

        m_venue.reset(new QProcess);
        m_venue->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_venue->start(QCoreApplication::applicationDirPath() + QStringLiteral("/venue"),
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"), venueState(),
                        QStringLiteral("--desks"), kDesk, QStringLiteral("--tick-ms"), QStringLiteral("40"),
                        QStringLiteral("--data"), testsupport::demoFixturePath()});
        QByteArray out;
        const QRegularExpression listening(QStringLiteral("venue listening on 127\\.0\\.0\\.1:(\\d+)"));
        while (!m_port && m_venue->waitForReadyRead(10000)) {
            out += m_venue->readAllStandardOutput();
            const auto m = listening.match(QString::fromLatin1(out));
            if (m.hasMatch())
                m_port = m.captured(1).toInt();
        }
        QVERIFY2(m_port > 0, out.constData());
    }

    void cleanupTestCase()
    {
        if (m_desk) {
            m_desk->terminate();
            m_desk->waitForFinished(5000);
        }
        if (m_venue) {
            m_venue->terminate();
            m_venue->waitForFinished(5000);
        }
    }

    // Killed twice while the order fills; each time the venue fills more before the desk
    // is back. In the end the book's order, its instruction's detail and the execution ids
    // it recorded agree with every fill the venue sent, once each.
    void killedWhileFillingLosesNoFillAndCountsNoneTwice()
    {
        QString placed;
        QVERIFY(startDesk(true, &placed));
        QCOMPARE(placed, QStringLiteral("委托成功"));

        for (int round = 0; round < 2; ++round) {
            // the desk has some fills of the order, not all of them
            QTRY_VERIFY_WITH_TIMEOUT(readBook(bookFile()).order.cumQty > 0 && readBook(bookFile()).order.cumQty > round * 20000, 30000);
            killDesk();
            const Held atKill = readBook(bookFile());
            qInfo("round %d: desk killed with %.0f of %lld filled", round, atKill.order.cumQty, kQty);
            QVERIFY2(atKill.order.cumQty < kQty, "the order filled before the desk was killed: make it larger");
            // the venue goes on filling while the desk is away
            QTRY_VERIFY_WITH_TIMEOUT([&] {
                qint64 sent = 0;
                for (const Fill &f : venueFills(venueState(), kOrder))
                    sent += f.qty;
                return sent > qint64(atKill.order.cumQty);
            }(), 20000);
            QVERIFY(startDesk(false));
        }

        QTRY_COMPARE_WITH_TIMEOUT(readBook(bookFile()).order.status, QStringLiteral("已成"), 45000);
        const Held held = readBook(bookFile());
        const QMap<QString, Fill> sent = venueFills(venueState(), kOrder);
        qint64 sentQty = 0;
        double sentAmount = 0;
        for (const Fill &f : sent) {
            sentQty += f.qty;
            sentAmount += double(f.qty) * f.price;
        }
        QCOMPARE(sentQty, kQty);
        QVERIFY(sent.size() > 3);
        qInfo("%d fills sent by the venue, %d execution ids in the book", int(sent.size()), int(held.execIds.size()));

        // each of the venue's fills recorded once, and nothing else counted
        QCOMPARE(held.execIds.size(), QSet<QString>(held.execIds.begin(), held.execIds.end()).size());
        for (auto it = sent.constBegin(); it != sent.constEnd(); ++it)
            QVERIFY2(held.execIds.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(held.order.cumQty, double(kQty));
        QCOMPARE(held.order.leavesQty, 0.0);
        QCOMPARE(held.detail.qtyA, m_before.qtyA + kQty);
        // a fill counted twice would show here even where the quantity is capped by the order
        QVERIFY2(qAbs(held.detail.amountA - m_before.amountA - sentAmount) < 1e-6 * sentAmount,
                 qPrintable(QStringLiteral("%1 vs %2").arg(held.detail.amountA, 0, 'f', 4).arg(sentAmount, 0, 'f', 4)));
        QVERIFY(qAbs(held.order.avgPx - sentAmount / double(kQty)) < 1e-6);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--desk") == 0)
        return runDesk(app.arguments());
    tst_DeskRestart test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deskrestart.moc"
