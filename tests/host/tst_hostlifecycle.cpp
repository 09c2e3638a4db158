// Lifecycles across the presenter threads and reference data from outside: presenters
// released with their threads, a bus that never posts to a presenter that is gone and
// forgets the ones that went, a blocking call that waits for its own presenter only,
// page switches tied to their window, ids and precisions the fixture cannot be trusted with,
// and the host's threads gone before the exit handlers, whatever keeps the application object.
#include "businessdatainterface.h"
#include "hostapi.h"
#include "hoststore.h"
#include "hosttypes.h"
#include "instancemgr.h"
#include "instructionbook.h"
#include "instructionbusinessdatainterface.h"
#include "krpresenterclass.h"
#include "simulatedmarket.h"
#include "testsupport.h"

#include <QApplication>
#include <QAtomicInt>
#include <QProcess>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// How often each exiting child runs. The child's own check sees a thread left running every
// time; the crash such a thread caused came in one exit out of ten to a hundred, depending on
// the machine's load, and the repetitions are there for faults of that kind. Under
// ThreadSanitizer a child takes up to a second.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TST_UNDER_TSAN
#endif
#endif
#if defined(TST_UNDER_TSAN) || defined(__SANITIZE_THREAD__)
constexpr int kExitRuns = 10;
#else
constexpr int kExitRuns = 25;
#endif

class CountingPresenter : public KrPresenterClass {
    Q_OBJECT
public:
    using KrPresenterClass::KrPresenterClass;
    static QAtomicInt received;
    void ProcEventMsg(QString, QVariant, QVariant) override { received.ref(); }

public slots:
    void answer(KrNormalRsp &rsp)
    {
        rsp.code = 0;
        rsp.text = QStringLiteral("answered");
    }
    // holds the presenter's thread until released (or five seconds have passed)
    void busy(QSemaphore *release, QAtomicInt *running)
    {
        running->storeRelease(1);
        release->tryAcquire(1, 5000);
        running->storeRelease(0);
    }
};
QAtomicInt CountingPresenter::received;

class Caller : public QObject {
    Q_OBJECT
signals:
    void order(KrNormalRsp &rsp);
};

QJsonObject instructionWithId(const QString &id)
{
    return QJsonObject{{"instructionId", id}, {"instructionKey", "K" + id}, {"nodeType", 0}};
}

} // namespace

class tst_HostLifecycle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void duplicateInstancesKeepTheFirstAndLeakNothing();
    void fixtureRefusesIdsThatNameSeveralRecords_data();
    void fixtureRefusesIdsThatNameSeveralRecords();
    void pricePrecisionIsBounded_data();
    void pricePrecisionIsBounded();

    void blockingCallDoesNotWaitBehindAnotherPresenter();
    void stopReleasesEveryPresenterAndThread();
    void blockingCallAfterStopReturnsAtOnce();
    void presentersThatGoLeaveTheBus();
    void deliveryRacingDeletionTouchesOnlyLivePresenters();

    void pageSwitchRunsInItsWindowsThread();
    void pageSwitchDiesWithItsWindow();
    void closingAnEarlierWindowKeepsTheLaterSwitch();

    void threadsEndBeforeTheExitHandlers_data();
    void threadsEndBeforeTheExitHandlers();
};

void tst_HostLifecycle::initTestCase()
{
    qRegisterMetaType<KrNormalRsp>("KrNormalRsp");
    qRegisterMetaType<KrNormalRsp>("KrNormalRsp &");
}

void tst_HostLifecycle::init()
{
    host::resetWorkstation();
    host::clearJournal();
}

void tst_HostLifecycle::duplicateInstancesKeepTheFirstAndLeakNothing()
{
    // the loader refuses such a table; the manager itself must still free what it replaces
    // (LeakSanitizer reports the second record otherwise)
    InstanceMgr::instance()->reset({InstanceInfoBase("A1", "TWAP", "0"), InstanceInfoBase("A1", "VWAP", "3"),
                                    InstanceInfoBase("A2", "POV", "1")});
    QReadLocker locker(&InstanceMgr::instance()->lock());
    QVERIFY(InstanceMgr::instance()->findInstance("A1"));
    QCOMPARE(InstanceMgr::instance()->findInstance("A1")->strategyName(), QString("TWAP"));
    QCOMPARE(InstanceMgr::instance()->findInstance("A2")->status(), QString("1"));
}

void tst_HostLifecycle::fixtureRefusesIdsThatNameSeveralRecords_data()
{
    QTest::addColumn<QJsonObject>("fixture");
    QTest::addColumn<QString>("error");
    QJsonArray many;
    for (int i = 0; i < 162; ++i)
        many.append(instructionWithId("SAME"));
    many.append(instructionWithId("OTHER"));
    QTest::newRow("162 instructions share one id")
        << QJsonObject{{"instructions", many}} << "instructions: duplicate instructionId \"SAME\" (162 times)";
    QJsonArray empty{instructionWithId("A")};
    for (int i = 0; i < 20; ++i)
        empty.append(QJsonObject{{"nodeType", 0}});
    QTest::newRow("20 instructions without an id")
        << QJsonObject{{"instructions", empty}} << "instructions: 20 with an empty instructionId";
    QJsonArray both{instructionWithId("A"), instructionWithId("A"), instructionWithId("B"), instructionWithId("B"),
                    instructionWithId("B"), QJsonObject{{"instructionId", ""}}};
    QTest::newRow("several ids repeated and one empty")
        << QJsonObject{{"instructions", both}}
        << "instructions: duplicate instructionId \"A\" (2 times), \"B\" (3 times); 1 with an empty instructionId";
    QJsonArray eleven;
    for (int i = 0; i < 11; ++i)
        eleven << instructionWithId(QString::number(i)) << instructionWithId(QString::number(i));
    QTest::newRow("only the first ten repeated ids are named")
        << QJsonObject{{"instructions", eleven}}
        << "instructions: duplicate instructionId \"0\" (2 times), \"1\" (2 times), \"2\" (2 times), \"3\" (2 times), "
           "\"4\" (2 times), \"5\" (2 times), \"6\" (2 times), \"7\" (2 times), \"8\" (2 times), \"9\" (2 times), and 1 more";
    QTest::newRow("two instances share one id")
        << QJsonObject{{"instances", QJsonArray{QJsonObject{{"instanceId", "A1"}, {"status", "0"}},
                                               QJsonObject{{"instanceId", "A1"}, {"status", "3"}}}}}
        << "instances: duplicate instanceId \"A1\" (2 times)";
}

void tst_HostLifecycle::fixtureRefusesIdsThatNameSeveralRecords()
{
    QFETCH(QJsonObject, fixture);
    QFETCH(QString, error);
    QVERIFY(testsupport::load(QJsonObject{{"instructions", QJsonArray{instructionWithId("KEPT")}}}));
    QString message;
    QVERIFY(!host::loadFixture(fixture, &message));
    QCOMPARE(message, error);
    // a refused fixture leaves the book as it was
    QCOMPARE(InstructionBusinessDataInterface::GetInstructionByInstructionId(KrInstructionNode_Issue, "KEPT").size(), 1);
    // the demo has none of these
    QVERIFY2(host::loadFixture(testsupport::demoFixturePath(), &message), qPrintable(message));
}

void tst_HostLifecycle::pricePrecisionIsBounded_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<int>("bounded");
    QTest::newRow("largest int") << QJsonValue(2147483647) << 10;
    QTest::newRow("a million") << QJsonValue(1000000) << 10;
    QTest::newRow("eleven") << QJsonValue(11) << 10;
    QTest::newRow("ten") << QJsonValue(10) << 10;
    QTest::newRow("zero") << QJsonValue(0) << 0;
    QTest::newRow("negative") << QJsonValue(-5) << 0;
    QTest::newRow("smallest int") << QJsonValue(-2147483647 - 1) << 0;
    QTest::newRow("absent keeps the default") << QJsonValue(QJsonValue::Undefined) << 2;
    QTest::newRow("text keeps the default") << QJsonValue("9") << 2;
}

void tst_HostLifecycle::pricePrecisionIsBounded()
{
    QFETCH(QJsonValue, stored);
    QFETCH(int, bounded);
    QJsonObject security{{"securityId", "600000"}, {"exchange", "SH"}};
    if (!stored.isUndefined())
        security.insert("pricePrecision", stored);
    QVERIFY(testsupport::load(QJsonObject{{"securities", QJsonArray{security}}}));
    QCOMPARE(InstructionBusinessDataInterface::getPricePrecisionBySymbol("600000.SH", "ggzl"), bounded);
    // a model filled by other means is bounded where it is read
    host::modify([](host::Store &s) { s.securities[0].pricePrecision = 2147483647; });
    QCOMPARE(InstructionBusinessDataInterface::getPricePrecisionBySymbol("600000.SH", "ggzl"), 10);
}

void tst_HostLifecycle::blockingCallDoesNotWaitBehindAnotherPresenter()
{
    auto *loading = new CountingPresenter(QStringLiteral("loading page"), nullptr);
    auto *ordering = new CountingPresenter(QStringLiteral("ordering page"), nullptr);
    QSemaphore release;
    QAtomicInt running;
    // another page's long load holds its presenter
    QMetaObject::invokeMethod(loading, [&] { loading->busy(&release, &running); }, Qt::QueuedConnection);
    QTRY_COMPARE(running.loadAcquire(), 1);

    Caller caller;
    QObject::connect(&caller, &Caller::order, ordering, &CountingPresenter::answer, Qt::BlockingQueuedConnection);
    KrNormalRsp rsp;
    QElapsedTimer clock;
    clock.start();
    emit caller.order(rsp);
    const bool loadStillRunning = running.loadAcquire() == 1;
    release.release();
    QTRY_COMPARE(running.loadAcquire(), 0); // the load is done with the semaphore
    QCOMPARE(rsp.text, QString("answered"));
    QVERIFY2(loadStillRunning, qPrintable(QStringLiteral("the order waited %1 ms for the other page's load")
                                              .arg(clock.elapsed())));
    loading->deleteLater();
    ordering->deleteLater();
}

void tst_HostLifecycle::stopReleasesEveryPresenterAndThread()
{
    host::stopPresenterThreads();
    QCOMPARE(host::livePresenterCount(), 0);
    QPointer<CountingPresenter> open = new CountingPresenter(QStringLiteral("page still open"), nullptr);
    QPointer<CountingPresenter> closing = new CountingPresenter(QStringLiteral("page closing"), nullptr);
    open->SubEvent(open->pluginPid(), host::eventId("LIFECYCLE"), 1);
    closing->deleteLater();
    QCOMPARE(host::subscriberCount("LIFECYCLE"), 1);

    host::stopPresenterThreads();
    // both are gone: the one queued for deletion with its thread, the other released by the host
    QVERIFY(open.isNull());
    QVERIFY(closing.isNull());
    QCOMPARE(host::livePresenterCount(), 0);
    QCOMPARE(host::runningPresenterThreadCount(), 0);
    QCOMPARE(host::subscriberCount("LIFECYCLE"), 0);

    // a presenter made afterwards runs in a thread of its own again
    auto *later = new CountingPresenter(QStringLiteral("later"), nullptr);
    QVERIFY(later->thread()->isRunning());
    QVERIFY(later->thread() != QThread::currentThread());
    later->deleteLater();
}

void tst_HostLifecycle::blockingCallAfterStopReturnsAtOnce()
{
    auto *presenter = new CountingPresenter(QStringLiteral("page"), nullptr);
    Caller caller;
    QObject::connect(&caller, &Caller::order, presenter, &CountingPresenter::answer, Qt::BlockingQueuedConnection);
    host::stopPresenterThreads();
    KrNormalRsp rsp;
    QElapsedTimer clock;
    clock.start();
    emit caller.order(rsp); // hung for ever while the presenter outlived its thread
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(rsp.code, -100); // nothing answered: the record keeps its failure code
    QVERIFY(rsp.text.isEmpty());
}

void tst_HostLifecycle::presentersThatGoLeaveTheBus()
{
    const int id = host::eventId("CHURN");
    for (int i = 0; i < 2000; ++i) {
        auto *p = new CountingPresenter(QStringLiteral("page %1").arg(i), nullptr);
        p->SubEvent(p->pluginPid(), id, 1);
        p->deleteLater();
    }
    // every announcement walked all 2000 dead entries while they stayed
    QTRY_COMPARE(host::subscriberCount("CHURN"), 0);
    QTRY_COMPARE(host::livePresenterCount(), 0);
}

void tst_HostLifecycle::deliveryRacingDeletionTouchesOnlyLivePresenters()
{
    const int id = host::eventId("RACE");
    std::atomic_bool stop{false};
    QThread *publisher = QThread::create([&] {
        while (!stop.load())
            host::publishEvent("RACE", QVariant(1));
    });
    publisher->start();
    // presenters come and go while the publisher posts to them; ASan reports a post to
    // one that is gone
    for (int i = 0; i < 300; ++i) {
        auto *p = new CountingPresenter(QStringLiteral("page %1").arg(i), nullptr);
        p->SubEvent(p->pluginPid(), id, 1);
        QThread::usleep(200);
        p->deleteLater();
    }
    stop.store(true);
    publisher->wait();
    delete publisher;
    QTRY_COMPARE(host::livePresenterCount(), 0);
    QVERIFY(CountingPresenter::received.loadAcquire() > 0);
}

void tst_HostLifecycle::pageSwitchRunsInItsWindowsThread()
{
    QObject window;
    QStringList switched;
    QList<QThread *> threads;
    host::setPageSwitcher(&window, [&](const QString &id) {
        switched.append(id);
        threads.append(QThread::currentThread());
    });
    // presenters ask from their own threads
    auto *presenter = new CountingPresenter(QStringLiteral("page"), nullptr);
    QMetaObject::invokeMethod(presenter, [] { BaseBusinessDataInterface::SwitchPluginByPluginInstanceID("page-2"); },
                              Qt::BlockingQueuedConnection);
    presenter->deleteLater();
    QTRY_COMPARE(switched, QStringList{"page-2"});
    QCOMPARE(threads.first(), QThread::currentThread());
    host::setPageSwitcher(nullptr, {});
}

void tst_HostLifecycle::pageSwitchDiesWithItsWindow()
{
    int calls = 0;
    auto *window = new QObject;
    host::setPageSwitcher(window, [&calls](const QString &) { ++calls; });
    // asked for, then the window goes before the switch runs
    BaseBusinessDataInterface::SwitchPluginByPluginInstanceID("page-1");
    delete window;
    BaseBusinessDataInterface::SwitchPluginByPluginInstanceID("page-2");
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
    QCOMPARE(testsupport::requests("SwitchPluginByPluginInstanceID").size(), 2);
}

void tst_HostLifecycle::closingAnEarlierWindowKeepsTheLaterSwitch()
{
    QStringList first, second;
    auto *earlier = new QObject;
    host::setPageSwitcher(earlier, [&first](const QString &id) { first.append(id); });
    QObject later;
    host::setPageSwitcher(&later, [&second](const QString &id) { second.append(id); });
    delete earlier;
    BaseBusinessDataInterface::SwitchPluginByPluginInstanceID("page-3");
    QTRY_COMPARE(second, QStringList{"page-3"});
    QVERIFY(first.isEmpty());
    host::setPageSwitcher(nullptr, {});
}

void tst_HostLifecycle::threadsEndBeforeTheExitHandlers_data()
{
    QTest::addColumn<QString>("application");
    QTest::addColumn<bool>("desk");
    QTest::addColumn<QByteArray>("loggingRules");
    // Without rules, Qt reads its logging configuration from files the first time a thread
    // logs; the tests' own environment switches debug output off.
    QTest::newRow("static application") << "--static-application" << false << QByteArray();
    QTest::newRow("static application, debug output off")
        << "--static-application" << false << QByteArray("*.debug=false");
    QTest::newRow("static application, book and market") << "--static-application" << true << QByteArray();
    QTest::newRow("static application, book and market, debug output off")
        << "--static-application" << true << QByteArray("*.debug=false");
    QTest::newRow("application never deleted, book and market") << "--leaked-application" << true << QByteArray();
    QTest::newRow("application on the stack, book and market") << "--stack-application" << true << QByteArray();
}

void tst_HostLifecycle::threadsEndBeforeTheExitHandlers()
{
    // The child starts the host's threads and returns from main at once, while they are still
    // starting. A thread left running into the exit handlers reads Qt's statics as they are
    // destroyed (a crash, now and then), and the child's own check, which runs first of the
    // exit handlers, finds it running (every time).
    QFETCH(QString, application);
    QFETCH(bool, desk);
    QFETCH(QByteArray, loggingRules);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (!loggingRules.isEmpty())
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QString::fromLatin1(loggingRules));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList args{application};
    if (desk)
        args << dir.filePath(QStringLiteral("book.sqlite"));
    QStringList failures;
    for (int run = 1; run <= kExitRuns; ++run) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), args);
        QVERIFY2(child.waitForFinished(60000), qPrintable(QStringLiteral("run %1 did not end").arg(run)));
        const QByteArray output = child.readAll();
        const bool crashed = child.exitStatus() != QProcess::NormalExit;
        if (crashed || child.exitCode() != 0 || output.contains("ERROR") || output.contains("ThreadSanitizer"))
            failures << QStringLiteral("run %1 %2 %3:\n%4")
                            .arg(run)
                            .arg(crashed ? QStringLiteral("crashed, signal") : QStringLiteral("exited with"))
                            .arg(child.exitCode())
                            .arg(QString::fromLocal8Bit(output.left(4000)));
    }
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 runs failed; the first %3")
                                                .arg(failures.size())
                                                .arg(kExitRuns)
                                                .arg(failures.value(0))));
}

namespace {

// Registered just before main returns, so it runs first of the exit handlers, before any
// static object is destroyed: nothing of the host may run any more.
void checkNothingRunsAtExit()
{
    const int presenters = host::livePresenterCount();
    const int presenterThreads = host::runningPresenterThreadCount();
    const bool book = host::bookIsOpen();
    const bool market = host::SimulatedMarket::isRunning();
    if (presenters == 0 && presenterThreads == 0 && !book && !market)
        return;
    std::fprintf(stderr,
                 "ERROR: when the exit handlers start, %d presenters are alive, %d presenter threads run, "
                 "the book is %s and the market %s\n",
                 presenters, presenterThreads, book ? "open" : "closed", market ? "runs" : "stopped");
    std::fflush(stderr);
    std::_Exit(3);
}

// The child's threads: a presenter's and, given a location, the book's in a database there
// and the market's ticking. Then main returns.
int startThreadsAndReturn(int argc, char **argv)
{
    new CountingPresenter(QStringLiteral("exiting"), nullptr);
    if (argc > 2) {
        QString error;
        if (!host::openBook(QString::fromLocal8Bit(argv[2]), true, &error)) {
            std::fprintf(stderr, "ERROR: %s\n", qPrintable(error));
            return 1;
        }
        host::SimulatedMarket::start(1);
    }
    std::atexit(&checkNothingRunsAtExit);
    return 0;
}

// The application object keeps a reference to argc, and here it outlives main
int childArgc = 0;

int exitingChild(int argc, char **argv)
{
    childArgc = argc;
    if (qstrcmp(argv[1], "--static-application") == 0) {
        static QCoreApplication app(childArgc, argv);
        return startThreadsAndReturn(argc, argv);
    }
    if (qstrcmp(argv[1], "--leaked-application") == 0) {
        static QCoreApplication *app = new QCoreApplication(childArgc, argv); // never deleted
        Q_UNUSED(app)
        return startThreadsAndReturn(argc, argv);
    }
    QCoreApplication app(childArgc, argv);
    return startThreadsAndReturn(argc, argv);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && QByteArray(argv[1]).endsWith("-application"))
        return exitingChild(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_HostLifecycle tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_hostlifecycle.moc"
