// The presenter's bus intake, relays, page switches, order and event submission.
#include "hostconstants.h"
#include "krpresenterclass.h"
#include "presenterclass.h"
#include "presenterfixture.h"
#include "testsupport.h"

#include <QThread>
#include <QtTest>

using namespace presenterfixture;

// Stands in for the panel: the same order signals, connected as the page connects them.
class OrderSender : public QObject {
    Q_OBJECT
signals:
    // Both signals take reference parameters. Through the blocking queued connection made in
    // sendStock, the slot writes returnCode (and strInsType), and the test reads them after the
    // emit returns.
    void signalStockBuyOrder(QList<QVariantMap>, KrNormalRsp &returnCode, QString &strInsType);
    void signalSecProBuyOrder(QVariantMap dataMap, KrNormalRsp &returnCode);
};

class tst_Presenter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void construction();
    void initDataSubscribesAndSendsSymbols();
    void symbolListStartsEmptyWithoutFunds();
    void queryStoresFilterAndNode();
    void busUpdateBeforeAnyQuery();
    void busUpdateLoadsTheNodeOfTheMode_data();
    void busUpdateLoadsTheNodeOfTheMode();
    void busUpdateKeepsTheLastStatusFilter();
    void ruleUpdateRefreshesUsers();
    void otherEventsAreIgnored();
    void relays_data();
    void relays();
    void instructionTypeRelay_data();
    void instructionTypeRelay();
    void algoRunInfoSum_data();
    void algoRunInfoSum();
    void algoRunLogInfo_data();
    void algoRunLogInfo();
    void quoteSubscription();

    void stockOrderSendsHeaderAndOrders();
    void stockOrderSpecialFlag_data();
    void stockOrderSpecialFlag();
    void stockOrderThreeRowsTwoOrders_data();
    void stockOrderThreeRowsTwoOrders();
    void stockOrderSendFailure();
    void stockOrderSendFailureWithoutOrders();
    void stockOrderEmptyListSendsHeaderAlone();
    void stockOrderReplyWithoutRows();
    void stockOrderRowZeroWithoutStatus();
    void lendingOrderPacksAndAnswers();
    void lendingOrderSendFailure();
    void instanceLinkEvent();
    void instanceLinkEventOneArgument();

private:
    // Turns an event name into the id the host uses, the same mapping posted() reverses.
    static int id(const char *name) { return host::eventId(QLatin1String(name)); }
    // the PutEvent requests as (event name, message)
    static QList<QPair<QString, QVariant>> posted();
    // Returns the first argument, the page id, of each SwitchPluginByPluginInstanceID request, in
    // journal order.
    static QStringList switched();
    // sends through blocking queued connections, as the panel does
    KrNormalRsp sendStock(PresenterClass *p, const QList<QVariantMap> &orders, const QString &insType,
                          KrNormalRsp initial = KrNormalRsp());
    KrNormalRsp sendLending(PresenterClass *p, const QVariantMap &order, KrNormalRsp initial = KrNormalRsp());
};

// Registers the types passed through Q_ARG, because a queued invokeMethod cannot carry an argument
// whose type has no metatype.
void tst_Presenter::initTestCase()
{
    qRegisterMetaType<KrInstructionNodeType>("KrInstructionNodeType");
    qRegisterMetaType<InsManType>("InsManType");
}

// Each test starts from the workstation with no instructions and with an empty journal, so the
// journal counts below cover only that test.
void tst_Presenter::init()
{
    QVERIFY(testsupport::load(withInstructions({})));
    host::clearJournal();
}

void tst_Presenter::cleanup()
{
    // Resets the order back end a test may have replaced, so the next test sees the default
    // replies.
    host::setOrderBackend({});
}

QList<QPair<QString, QVariant>> tst_Presenter::posted()
{
    QList<QPair<QString, QVariant>> result;
    // Argument 1 is the event id, turned back into its name, and argument 2 is the message.
    for (const host::Request &r : host::journal(QStringLiteral("PutEvent")))
        result.append({host::eventName(r.args.value(1).toInt()), r.args.value(2)});
    return result;
}

QStringList tst_Presenter::switched()
{
    QStringList result;
    for (const host::Request &r : host::journal(QStringLiteral("SwitchPluginByPluginInstanceID")))
        result.append(r.args.value(0).toString());
    return result;
}

// The sender lives on the test thread and the presenter on its own thread (see construction), so
// the blocking connection runs the slot there while the emit waits. The initial value lets tests
// check which fields the slot leaves untouched.
KrNormalRsp tst_Presenter::sendStock(PresenterClass *p, const QList<QVariantMap> &orders, const QString &insType,
                                     KrNormalRsp initial)
{
    OrderSender sender;
    QObject::connect(&sender, &OrderSender::signalStockBuyOrder, p, &PresenterClass::slotStockBuyOrder,
                     Qt::BlockingQueuedConnection);
    // Copied into locals because the signal takes non-const references.
    KrNormalRsp rsp = initial;
    QString type = insType;
    emit sender.signalStockBuyOrder(orders, rsp, type);
    return rsp;
}

// Same pattern as sendStock, for the lending order slot, which writes only the response record.
KrNormalRsp tst_Presenter::sendLending(PresenterClass *p, const QVariantMap &order, KrNormalRsp initial)
{
    OrderSender sender;
    QObject::connect(&sender, &OrderSender::signalSecProBuyOrder, p, &PresenterClass::slotSecProBuyOrder,
                     Qt::BlockingQueuedConnection);
    KrNormalRsp rsp = initial;
    emit sender.signalSecProBuyOrder(order, rsp);
    return rsp;
}

// ---------------------------------------------------------------------------

void tst_Presenter::construction()
{
    // Built directly rather than through makePresenter, to see the defaults before setMode.
    PresenterPtr p(new PresenterClass(QStringLiteral("pid-c"), nullptr));
    QCOMPARE(p->pluginPid(), QStringLiteral("pid-c"));
    QCOMPARE(p->hostValue(), 0);
    QCOMPARE(p->mode(), 0);
    QCOMPARE(p->statusFilter(), QString());
    QCOMPARE(p->currentNode(), KrInstructionNode_Issue);
    // The presenter moves itself to a thread other than the test thread; the blocking queued calls
    // in the other tests depend on this.
    QVERIFY(p->thread() != QThread::currentThread());
    p->setHostValue(9);
    QCOMPARE(p->hostValue(), 9);
    p->setMode(4);
    QCOMPARE(p->mode(), 4);
    // Modes 3 and 4 share the execution node, and mode 5 maps back to the issue node.
    QCOMPARE(PresenterClass::nodeForMode(0), KrInstructionNode_Issue);
    QCOMPARE(PresenterClass::nodeForMode(1), KrInstructionNode_Approval);
    QCOMPARE(PresenterClass::nodeForMode(2), KrInstructionNode_Distribute);
    QCOMPARE(PresenterClass::nodeForMode(3), KrInstructionNode_Execute);
    QCOMPARE(PresenterClass::nodeForMode(4), KrInstructionNode_Execute);
    QCOMPARE(PresenterClass::nodeForMode(5), KrInstructionNode_Issue);
}

void tst_Presenter::initDataSubscribesAndSendsSymbols()
{
    PresenterPtr p = makePresenter(0, QStringLiteral("pid-init"));
    QSignalSpy symbols(p.get(), &PresenterClass::signalAddSymbolList);
    const int before = host::subscriberCount(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update));
    // Run on the presenter's thread, and waited for, so the journal is complete when it is read
    // below.
    QVERIFY(QMetaObject::invokeMethod(p.get(), "slotInitData", Qt::BlockingQueuedConnection));

    const QList<host::Request> subs = host::journal(QStringLiteral("SubEvent"));
    // Two subscriptions in this order: the instruction update first, then the rule update, each
    // with the plugin id and 1.
    QCOMPARE(subs.size(), 2);
    QCOMPARE(subs.at(0).args, (QVariantList{QStringLiteral("pid-init"), QVariant(id("INSTRUCTION_Info_Update")), 1}));
    QCOMPARE(subs.at(1).args, (QVariantList{QStringLiteral("pid-init"), QVariant(id("INSTRUCTION_RuleInfo_Update")), 1}));
    // The update event gains exactly one subscriber from this presenter.
    QCOMPARE(host::subscriberCount(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update)), before + 1);

    QCOMPARE(symbols.count(), 1);
    // One emission: an empty first entry followed by the fund securities in the order
    // workstation() lists them.
    QCOMPARE(symbols.first().first().toStringList(),
             (QStringList{QString(), QStringLiteral("510300.SH"), QStringLiteral("159915.SZ")}));
}

void tst_Presenter::symbolListStartsEmptyWithoutFunds()
{
    // With the workstation reset, only the empty first entry is left in the list.
    host::resetWorkstation();
    PresenterPtr p = makePresenter(0);
    QSignalSpy symbols(p.get(), &PresenterClass::signalAddSymbolList);
    // Called directly on the test thread here, so the spy sees the emission at once.
    p->slotInitData();
    QCOMPARE(symbols.count(), 1);
    QCOMPARE(symbols.first().first().toStringList(), QStringList{QString()});
}

void tst_Presenter::queryStoresFilterAndNode()
{
    // The mode's node differs from the Distribute node queried below, so the stored node comes
    // from the query and not from the mode.
    PresenterPtr p = makePresenter(InstExcuActive);
    Capture capture(p.get());
    QVERIFY(QMetaObject::invokeMethod(p.get(), "slotGetInstructionByNodeTypet", Qt::BlockingQueuedConnection,
                                      Q_ARG(KrInstructionNodeType, KrInstructionNode_Distribute),
                                      Q_ARG(QString, QStringLiteral("2"))));
    // One query gives one emission, and the filter and node passed in are then kept by the
    // presenter.
    QCOMPARE(capture.count(), 1);
    QCOMPARE(p->statusFilter(), QStringLiteral("2"));
    QCOMPARE(p->currentNode(), KrInstructionNode_Distribute);
}

void tst_Presenter::busUpdateBeforeAnyQuery()
{
    // B0 waits at node 0 and B1 at node 1, and no query is made before the bus update.
    QVERIFY(testsupport::load(withInstructions({
        instruction("B0", "ggzl", {}, {{"nodeType", 0}, {"statusText", "创建"}}),
        instruction("B1", "ggzl", {}, {{"nodeType", 1}, {"statusText", "待审批"}}),
    })));
    PresenterPtr p = makePresenter(InstOrder);
    Capture capture(p.get());
    p->slotInitData();
    // The update is handled on the presenter's thread, so the test waits for the capture with
    // QTRY_COMPARE instead of checking at once.
    host::publishEvent(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update));
    QTRY_COMPARE(capture.count(), 1);
    // an empty filter is code 0: every instruction the node has seen
    QCOMPARE(capture.rows().size(), 2);
    // The update does not store a filter or a node of its own; both keep their construction
    // defaults.
    QCOMPARE(p->statusFilter(), QString());
    QCOMPARE(p->currentNode(), KrInstructionNode_Issue);
}

void tst_Presenter::busUpdateLoadsTheNodeOfTheMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("node");
    QTest::addColumn<QStringList>("ids");
    // B2 and B3 wait at nodes 2 and 3; the execution node sees only B3 (and only the active type in mode 3)
    QTest::newRow("issue") << 0 << 0 << QStringList{"B2", "B3", "B4"};
    QTest::newRow("approval") << 1 << 1 << QStringList{"B2", "B3", "B4"};
    QTest::newRow("distribution") << 2 << 2 << QStringList{"B2", "B3", "B4"};
    QTest::newRow("active execution") << 3 << 3 << QStringList{"B3"};
    QTest::newRow("execution review") << 4 << 3 << QStringList{"B4"};
    QTest::newRow("automatic planning") << 5 << 0 << QStringList{"B2", "B3", "B4"};
}

void tst_Presenter::busUpdateLoadsTheNodeOfTheMode()
{
    QFETCH(int, mode);
    QFETCH(int, node);
    QFETCH(QStringList, ids);
    // Every detail gets the extra "planText" field through detail()'s override object.
    const QJsonObject planned{{"planText", "计划"}};
    QVERIFY(testsupport::load(withInstructions({
        instruction("B2", "ggzl", {detail("600519", "SH", "1", 1, planned)}, {{"nodeType", 2}, {"statusText", "待分发"}}),
        instruction("B3", "ggzl", {detail("600519", "SH", "1", 1, planned)}, {{"nodeType", 3}, {"statusText", "待执行"}}),
        instruction("B4", "ggfh", {detail("600519", "SH", "1", 1, planned)}, {{"nodeType", 3}, {"statusText", "待复核"}}),
    })));
    PresenterPtr p = makePresenter(mode);
    Capture capture(p.get());
    p->slotInitData();
    // a query of another node first: the bus update goes back to the node of the mode
    QVERIFY(QMetaObject::invokeMethod(p.get(), "slotGetInstructionByNodeTypet", Qt::BlockingQueuedConnection,
                                      Q_ARG(KrInstructionNodeType, KrInstructionNodeType((node + 1) % 4)),
                                      Q_ARG(QString, QStringLiteral("0"))));
    // This first query must have been emitted before the update, so that the count of 2 below
    // comes from the update.
    QCOMPARE(capture.count(), 1);
    host::publishEvent(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update));
    QTRY_COMPARE(capture.count(), 2);
    // After the update the stored node is again the one the mode maps to, whatever node was
    // queried last.
    QCOMPARE(int(p->currentNode()), node);
    QStringList got;
    for (const Row &r : capture.rows())
        got.append(text(r, 1));
    QCOMPARE(got, ids);
}

void tst_Presenter::busUpdateKeepsTheLastStatusFilter()
{
    // W waits at approval and H at distribution; the approval query with filter "1" below yields W
    // alone.
    QVERIFY(testsupport::load(withInstructions({
        instruction("W", "ggzl", {}, {{"nodeType", 1}, {"statusText", "待审批"}}),
        instruction("H", "ggzl", {}, {{"nodeType", 2}, {"statusText", "待分发"}}),
    })));
    PresenterPtr p = makePresenter(InstExam);
    Capture capture(p.get());
    p->slotInitData();
    QVERIFY(QMetaObject::invokeMethod(p.get(), "slotGetInstructionByNodeTypet", Qt::BlockingQueuedConnection,
                                      Q_ARG(KrInstructionNodeType, KrInstructionNode_Approval),
                                      Q_ARG(QString, QStringLiteral("1"))));
    QCOMPARE(capture.rows().size(), 1);
    // The update reloads with the filter "1" given to the last query, so the result is again W
    // alone.
    host::publishEvent(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update));
    QTRY_COMPARE(capture.count(), 2);
    QCOMPARE(capture.rows().size(), 1);
    QCOMPARE(text(capture.rows().first(), 1), QStringLiteral("W"));
}

void tst_Presenter::ruleUpdateRefreshesUsers()
{
    PresenterPtr p = makePresenter(1);
    // the signal comes from the presenter's thread, and a QSignalSpy is not to be read
    // from another thread while it records
    QAtomicInt refreshed;
    // Counted with an atomic, because the lambda runs on the presenter's thread and the test
    // thread reads the value.
    QObject::connect(p.get(), &PresenterClass::signalrefreshuser, p.get(), [&refreshed] { refreshed.ref(); },
                     Qt::DirectConnection);
    Capture capture(p.get());
    p->slotInitData();
    host::publishEvent(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_RuleInfo_Update));
    // The rule update refreshes users exactly once.
    QTRY_COMPARE(refreshed.loadAcquire(), 1);
    // It does not reload instructions.
    QCOMPARE(capture.count(), 0);
}

void tst_Presenter::otherEventsAreIgnored()
{
    PresenterPtr p = makePresenter(0);
    QSignalSpy refresh(p.get(), &PresenterClass::signalrefreshuser);
    Capture capture(p.get());
    // An id no branch handles, then an id that is not a number; neither emits anything.
    p->ProcEventMsg(QStringLiteral("x"), QVariant(id("SOMETHING_ELSE")), QVariant(1));
    p->ProcEventMsg(QStringLiteral("x"), QVariant(QStringLiteral("not a number")), QVariant());
    // The asynchronous entry point with the update id; the checks below run straight after it.
    p->ProcEventMsgAsync(QStringLiteral("x"), QVariant(id("INSTRUCTION_Info_Update")), QVariant());
    QCOMPARE(refresh.count(), 0);
    QCOMPARE(capture.count(), 0);
    // called directly with the update's id, it reloads
    p->ProcEventMsg(QStringLiteral("x"), QVariant(id("INSTRUCTION_Info_Update")), QVariant());
    QCOMPARE(capture.count(), 1);
}

void tst_Presenter::relays_data()
{
    // Each row names the relay slot, the event it must post and the pages it must switch to; only
    // the batch relay switches, to the page of InstructionActiveBatchExecute.
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("pages");
    QTest::newRow("ordinary") << QByteArray("slottabledata") << "INSTRUCTION_DOUBLE_UPDATE" << QStringList();
    QTest::newRow("bond") << QByteArray("slottabledatabond") << "BONDINSTRUCTION_DOUBLE_UPDATE" << QStringList();
    QTest::newRow("block trade") << QByteArray("slottabledatabulk") << "BULKINSTRUCTION_DOUBLE_UPDATE" << QStringList();
    QTest::newRow("fixed price") << QByteArray("slottabledatafixed") << "FIXEDINSTRUCTION_DOUBLE_UPDATE" << QStringList();
    QTest::newRow("margin") << QByteArray("slottabledataMargin") << "MARGININSTRUCTION_DOUBLE_UPDATE" << QStringList();
    QTest::newRow("arbitrage") << QByteArray("slotTableDataAitbrige") << "AITBRIGEINSTRUCTION_DOUBLE_UPDATE" << QStringList();
    QTest::newRow("Hong Kong") << QByteArray("slotTableDataHK") << "HKINSTRUCTION_DOUBLE_UPDATE" << QStringList();
    QTest::newRow("H shares") << QByteArray("slotTableDataHKShares") << "HKSHARESINSTRUCTION_DOUBLE_UPDATE" << QStringList();
    QTest::newRow("lending") << QByteArray("slotTableDataSecurityPro") << "SECURITYPRO_DOUBLE_UPDATE" << QStringList();
    QTest::newRow("batch") << QByteArray("slotTableDataBatchExecute") << "INSTRUCTION_DOUBLE_UPDATE_BATCH"
                           << QStringList{"page-batch"};
}

void tst_Presenter::relays()
{
    QFETCH(QByteArray, slot);
    QFETCH(QString, event);
    QFETCH(QStringList, pages);
    // Every mode from 0 to 5 must give the same result, so the relays do not depend on the mode.
    for (int mode = 0; mode <= 5; ++mode) {
        // Cleared for each mode so that each check sees only that presenter's requests.
        host::clearJournal();
        PresenterPtr p = makePresenter(mode, QStringLiteral("pid-relay"));
        const QVariantMap chosen{{QStringLiteral("instructionId"), QStringLiteral("I%1").arg(mode)}};
        QVERIFY(QMetaObject::invokeMethod(p.get(), slot.constData(), Qt::BlockingQueuedConnection,
                                          Q_ARG(QVariant, QVariant(chosen))));
        const QList<host::Request> puts = host::journal(QStringLiteral("PutEvent"));
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().args.value(0).toString(), QStringLiteral("pid-relay"));
        QCOMPARE(puts.first().args.value(1), QVariant(host::eventId(event)));
        QCOMPARE(puts.first().args.value(2), QVariant(chosen)); // the message unchanged
        QCOMPARE(switched(), pages);
        // The full request list allows nothing besides the PutEvent and, for batch, the one
        // switch.
        QCOMPARE(testsupport::requestNames(), QStringList{"PutEvent"} + (pages.isEmpty() ? QStringList() : QStringList{"SwitchPluginByPluginInstanceID"}));
    }
}

void tst_Presenter::instructionTypeRelay_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("insManType");
    QTest::addColumn<bool>("posts");
    QTest::addColumn<QStringList>("pages");
    // In mode 3 the page is switched even when data is empty, but the type event is posted only
    // for non-empty data. Modes 0 and 4 never switch.
    QTest::newRow("active execution") << 3 << "ggzl" << 3 << true << QStringList{"page-active"};
    QTest::newRow("active execution, empty data") << 3 << "" << 3 << false << QStringList{"page-active"};
    QTest::newRow("issue") << 0 << "ggzl" << 0 << true << QStringList();
    QTest::newRow("review") << 4 << "ggfh" << 4 << true << QStringList();
    QTest::newRow("review, empty data") << 4 << "" << 4 << false << QStringList();
}

void tst_Presenter::instructionTypeRelay()
{
    QFETCH(int, mode);
    QFETCH(QString, data);
    QFETCH(int, insManType);
    QFETCH(bool, posts);
    QFETCH(QStringList, pages);
    PresenterPtr p = makePresenter(mode);
    QVERIFY(QMetaObject::invokeMethod(p.get(), "slottableForInsType", Qt::BlockingQueuedConnection,
                                      Q_ARG(QString, data), Q_ARG(InsManType, InsManType(insManType))));
    const auto events = posted();
    if (posts) {
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().first, QStringLiteral("INSTRUCTION_Type_Double"));
        // The posted message is the data string itself.
        QCOMPARE(events.first().second, QVariant(data));
    } else {
        QVERIFY(events.isEmpty());
    }
    QCOMPARE(switched(), pages);
}

void tst_Presenter::algoRunInfoSum_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("isInstructID");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("page");
    // Mode 4 always goes to the check page: the by-instruction flag picks the event, and an
    // arbitrage type is treated like any other type.
    QTest::newRow("review, by instruction") << 4 << true << "ggfh" << "INSTRUCTION_COMMON_ALGO_ByINSTRUCT_CHECK" << "page-sum-check";
    QTest::newRow("review, by instance") << 4 << false << "ggfh" << "INSTRUCTION_COMMON_ALGO_CHECK" << "page-sum-check";
    QTest::newRow("review, arbitrage type") << 4 << false << "instructionTypeTLCLZD" << "INSTRUCTION_COMMON_ALGO_CHECK" << "page-sum-check";
    // Only mode 3 with an arbitrage type and the by-instruction flag set uses the arbitrage event
    // and page. A type with no configuration falls back to the common active event.
    QTest::newRow("active, arbitrage") << 3 << true << "instructionTypeTLCLZD" << "INSTRUCTION_ALGORUNINFOSUM_Arbitrage" << "page-arb-sum";
    QTest::newRow("active, by instruction") << 3 << true << "ggzl" << "INSTRUCTION_COMMON_ALGO_ByINSTRUCT_ACTIVE" << "page-sum-active";
    QTest::newRow("active, by instance") << 3 << false << "ggzl" << "INSTRUCTION_COMMON_ALGO_ACTIVE" << "page-sum-active";
    QTest::newRow("active, unconfigured type") << 3 << false << "nothing" << "INSTRUCTION_COMMON_ALGO_ACTIVE" << "page-sum-active";
    // Modes 0, 1, 2 and 5 do nothing; an empty event marks these rows.
    for (int mode : {0, 1, 2, 5})
        QTest::addRow("mode %d", mode) << mode << true << "ggzl" << "" << "";
}

void tst_Presenter::algoRunInfoSum()
{
    QFETCH(int, mode);
    QFETCH(bool, isInstructID);
    QFETCH(QString, type);
    QFETCH(QString, event);
    QFETCH(QString, page);
    PresenterPtr p = makePresenter(mode);
    const QVariant var(QStringLiteral("ALGO9"));
    QVERIFY(QMetaObject::invokeMethod(p.get(), "slotAlgoRunInfoSum", Qt::BlockingQueuedConnection, Q_ARG(QVariant, var),
                                      Q_ARG(bool, isInstructID), Q_ARG(QString, type)));
    const auto events = posted();
    if (event.isEmpty()) {
        // Not just no PutEvent: the journal must hold no host request of any kind.
        QVERIFY(host::journal().isEmpty());
        return;
    }
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().first, event);
    QCOMPARE(events.first().second, var);
    QCOMPARE(switched(), QStringList{page});
    // Exactly one event and one page switch, in that order.
    QCOMPARE(testsupport::requestNames(), (QStringList{"PutEvent", "SwitchPluginByPluginInstanceID"}));
}

void tst_Presenter::algoRunLogInfo_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("page");
    // The same split by mode as algoRunInfoSum, without the by-instruction flag: mode 4 always
    // checks, and mode 3 picks the arbitrage page for arbitrage types.
    QTest::newRow("review") << 4 << "ggfh" << "INSTRUCTION_COMMON_ALGOLOG_CHECK" << "page-log-check";
    QTest::newRow("review, arbitrage type") << 4 << "instructionTypeTLCLZD" << "INSTRUCTION_COMMON_ALGOLOG_CHECK" << "page-log-check";
    QTest::newRow("active, arbitrage") << 3 << "instructionTypeTLCLZD" << "INSTRUCTION_ALGORUNLOGINFO_Arbitrage" << "page-arb-log";
    QTest::newRow("active") << 3 << "ggzl" << "INSTRUCTION_COMMON_ALGOLOG_ACTIVE" << "page-log-active";
    for (int mode : {0, 1, 2, 5})
        QTest::addRow("mode %d", mode) << mode << "ggzl" << "" << "";
}

void tst_Presenter::algoRunLogInfo()
{
    QFETCH(int, mode);
    QFETCH(QString, type);
    QFETCH(QString, event);
    QFETCH(QString, page);
    PresenterPtr p = makePresenter(mode);
    const QVariant var(QStringLiteral("I1"));
    QVERIFY(QMetaObject::invokeMethod(p.get(), "slotAlgoRunLogInfo", Qt::BlockingQueuedConnection, Q_ARG(QVariant, var),
                                      Q_ARG(QString, type)));
    if (event.isEmpty()) {
        QVERIFY(host::journal().isEmpty());
        return;
    }
    const auto events = posted();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().first, event);
    QCOMPARE(events.first().second, var);
    QCOMPARE(switched(), QStringList{page});
}

void tst_Presenter::quoteSubscription()
{
    PresenterPtr p = makePresenter(3);
    const QVariant symbols(QStringList{QStringLiteral("600519.SH")});
    QVERIFY(QMetaObject::invokeMethod(p.get(), "slotSubscribeSecurityQuotation", Qt::BlockingQueuedConnection,
                                      Q_ARG(QVariant, symbols)));
    const QList<host::Request> subs = host::journal(QStringLiteral("SubscribeSecurityQuotation"));
    QCOMPARE(subs.size(), 1);
    // The symbols arrive unchanged, followed by the two integer arguments shown.
    QCOMPARE(subs.first().args, (QVariantList{symbols, 1, 2}));
}

// ---------------------------------------------------------------------------

namespace {
QVariantMap order(const QString &clOrdId, const QString &account)
{
    // Four fields per order; the stock tests compare the sent rows against these maps.
    return QVariantMap{{QLatin1String(Pexar_Fields::Security::clOrdID), clOrdId},
                       {QLatin1String(Pexar_Fields::UserAccount::tradingAccount), account},
                       {QLatin1String(Pexar_Fields::Security::symbol), QStringLiteral("600000.SH")},
                       {QLatin1String(Pexar_Fields::Security::orderQty), 100}};
}

QVariantMap replyRow(const QString &clOrdId, const QString &status, const QString &text)
{
    QVariantMap row{{QLatin1String(Pexar_Fields::System::requestExeStatus), status},
                    {QLatin1String(Pexar_Fields::System::textDescription), text}};
    // An empty clOrdId leaves the key out, as in the header row of a reply.
    if (!clOrdId.isEmpty())
        row.insert(QLatin1String(Pexar_Fields::Security::clOrdID), clOrdId);
    return row;
}

QVariant reply(const QList<QVariantMap> &rows)
{
    QVariantList list;
    for (const QVariantMap &r : rows)
        list.append(r);
    // A reply is a map whose "rows" list holds the given rows in order.
    return QVariantMap{{QStringLiteral("rows"), list}};
}

// what the last synchronous request sent: {"values": ..., "rows": ...}
QVariantMap sentMessage()
{
    const QList<host::Request> sent = host::journal(QStringLiteral("sendRequest_Sync"));
    // Returns the first argument of the last synchronous request, or an empty map when none was
    // sent; the tests read "msg" inside it.
    return sent.isEmpty() ? QVariantMap() : sent.last().args.value(0).toMap();
}
} // namespace

void tst_Presenter::stockOrderSendsHeaderAndOrders()
{
    PresenterPtr p = makePresenter(4);
    const KrNormalRsp rsp = sendStock(p.get(), {order("A", "T-SH"), order("B", "T-SZ")}, QStringLiteral("ggfh"));
    // the default back end accepts every order
    QCOMPARE(rsp.code, 0);
    QCOMPARE(rsp.text, QStringLiteral("委托成功"));
    const QVariantMap msg = sentMessage().value(QStringLiteral("msg")).toMap();
    const QVariantList rows = msg.value(QStringLiteral("rows")).toList();
    // One header row followed by each order, in the order given.
    QCOMPARE(rows.size(), 3);
    const QVariantMap header = rows.first().toMap();
    // The header holds only listID, which starts with "CL", and minEntrustRatio 0.
    QCOMPARE(header.size(), 2);
    QVERIFY(header.value(QLatin1String(Pexar_Fields::Security::listID)).toString().startsWith(QStringLiteral("CL")));
    QCOMPARE(header.value(QLatin1String(Pexar_Fields::Security::minEntrustRatio)), QVariant(0));
    QCOMPARE(rows.at(1).toMap(), order("A", "T-SH"));
    QCOMPARE(rows.at(2).toMap(), order("B", "T-SZ"));
    QCOMPARE(msg.value(QStringLiteral("values")).toMap().value(QStringLiteral("isList")), QVariant(true));
    QCOMPARE(msg.value(QStringLiteral("values")).toMap().value(QStringLiteral("isSpecial")), QVariant(false));
}

void tst_Presenter::stockOrderSpecialFlag_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("special");
    // Of these types, only dgfh and instructionTypeStockDZFH set isSpecial; an empty type does
    // not.
    QTest::newRow("block trade review") << "dgfh" << true;
    QTest::newRow("H-share block review") << "instructionTypeStockDZFH" << true;
    QTest::newRow("stock review") << "ggfh" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_Presenter::stockOrderSpecialFlag()
{
    QFETCH(QString, type);
    QFETCH(bool, special);
    PresenterPtr p = makePresenter(4);
    sendStock(p.get(), {order("A", "T-SH")}, type);
    const QVariantMap values = sentMessage().value(QStringLiteral("msg")).toMap().value(QStringLiteral("values")).toMap();
    QCOMPARE(values.value(QStringLiteral("isSpecial")), QVariant(special));
    QCOMPARE(values.value(QStringLiteral("isList")), QVariant(true));
}

void tst_Presenter::stockOrderThreeRowsTwoOrders_data()
{
    QTest::addColumn<QList<QVariantMap>>("rows");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // The code always comes from row 0's status. The text comes from the last later row whose
    // clOrdID matches a sent order: here A then B, so B's text.
    QTest::newRow("in order") << QList<QVariantMap>{replyRow("", "0", "列表"), replyRow("A", "1", "A 已报"),
                                                    replyRow("B", "8", "B 拒绝")}
                              << 0 << "B 拒绝";
    // Reversed, A is now the last matching row, so its text wins.
    QTest::newRow("reversed") << QList<QVariantMap>{replyRow("", "0", "列表"), replyRow("B", "8", "B 拒绝"),
                                                    replyRow("A", "1", "A 已报")}
                              << 0 << "A 已报";
    // Row 0's status 7 gives code 7 although the order rows say 0.
    QTest::newRow("code from row 0 only") << QList<QVariantMap>{replyRow("", "7", "列表"), replyRow("A", "0", "A 已报"),
                                                                replyRow("B", "0", "B 已报")}
                                          << 7 << "B 已报";
    // Z was not sent, so its row is skipped and A's text is kept.
    QTest::newRow("unknown order last") << QList<QVariantMap>{replyRow("", "0", "列表"), replyRow("A", "1", "A 已报"),
                                                              replyRow("Z", "8", "Z 不是这张")}
                                        << 0 << "A 已报";
    // Row 0 naming order B does not supply the text, and neither later row matches, so the text
    // stays empty while the code is 3.
    QTest::newRow("row 0 names an order") << QList<QVariantMap>{replyRow("B", "3", "B 头"), replyRow("Z", "1", "无"),
                                                                replyRow("Y", "1", "无")}
                                          << 3 << "";
}

void tst_Presenter::stockOrderThreeRowsTwoOrders()
{
    QFETCH(QList<QVariantMap>, rows);
    QFETCH(int, code);
    QFETCH(QString, text);
    int calls = 0;
    QThread *backendThread = nullptr;
    host::setOrderBackend([&](const QVariant &, QVariant &answer) {
        ++calls;
        backendThread = QThread::currentThread();
        answer = reply(rows);
        return 0;
    });
    PresenterPtr p = makePresenter(4);
    const KrNormalRsp rsp = sendStock(p.get(), {order("A", "T-SH"), order("B", "T-SZ")}, QStringLiteral("ggfh"),
                                      KrNormalRsp{-100, QString()});
    // Each stock order call makes exactly one synchronous request.
    QCOMPARE(calls, 1);
    QCOMPARE(backendThread, p->thread()); // the GUI thread only waited
    QCOMPARE(rsp.code, code);
    QCOMPARE(rsp.text, text);
}

void tst_Presenter::stockOrderSendFailure()
{
    // A non-zero return discards the answer: the rows are not read, and the slot sets code 1 and a
    // fixed text.
    host::setOrderBackend([](const QVariant &, QVariant &answer) {
        answer = reply({replyRow("", "0", "不该读到")});
        return 5;
    });
    PresenterPtr p = makePresenter(4);
    const KrNormalRsp rsp = sendStock(p.get(), {order("A", "T-SH"), order("B", "T-SZ")}, QStringLiteral("ggfh"));
    QCOMPARE(rsp.code, 1);
    QCOMPARE(rsp.text, QStringLiteral("委托超时"));
}

void tst_Presenter::stockOrderSendFailureWithoutOrders()
{
    // With no orders, a failed send leaves the caller's record as it was, while one request is
    // still made.
    host::setOrderBackend([](const QVariant &, QVariant &) { return -1; });
    PresenterPtr p = makePresenter(4);
    const KrNormalRsp rsp = sendStock(p.get(), {}, QStringLiteral("ggfh"), KrNormalRsp{42, QStringLiteral("before")});
    QCOMPARE(rsp.code, 42);
    QCOMPARE(rsp.text, QStringLiteral("before"));
    QCOMPARE(host::journal(QStringLiteral("sendRequest_Sync")).size(), 1);
}

void tst_Presenter::stockOrderEmptyListSendsHeaderAlone()
{
    PresenterPtr p = makePresenter(4);
    // An empty list still sends a request, holding the header alone.
    const KrNormalRsp rsp = sendStock(p.get(), {}, QStringLiteral("dgfh"));
    const QVariantMap msg = sentMessage().value(QStringLiteral("msg")).toMap();
    const QVariantList rows = msg.value(QStringLiteral("rows")).toList();
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows.first().toMap().contains(QLatin1String(Pexar_Fields::Security::listID)));
    QCOMPARE(msg.value(QStringLiteral("values")).toMap().value(QStringLiteral("isSpecial")), QVariant(true));
    QCOMPARE(rsp.code, 0); // row 0 of the default back end
    QCOMPARE(rsp.text, QString());
}

void tst_Presenter::stockOrderReplyWithoutRows()
{
    // An answer without rows leaves the record default-constructed: code -100 and empty text.
    host::setOrderBackend([](const QVariant &, QVariant &answer) {
        answer = QVariantMap();
        return 0;
    });
    PresenterPtr p = makePresenter(4);
    const KrNormalRsp rsp = sendStock(p.get(), {order("A", "T-SH")}, QStringLiteral("ggfh"));
    QCOMPARE(rsp.code, -100);
    QCOMPARE(rsp.text, QString());
}

void tst_Presenter::stockOrderRowZeroWithoutStatus()
{
    // Row 0 without a status field gives code 0 and an empty text.
    host::setOrderBackend([](const QVariant &, QVariant &answer) {
        answer = reply({QVariantMap{{QStringLiteral("other"), 1}}});
        return 0;
    });
    PresenterPtr p = makePresenter(4);
    const KrNormalRsp rsp = sendStock(p.get(), {order("A", "T-SH")}, QStringLiteral("ggfh"));
    QCOMPARE(rsp.code, 0);
    QCOMPARE(rsp.text, QString());
}

void tst_Presenter::lendingOrderPacksAndAnswers()
{
    QJsonObject fixture = withInstructions({});
    QJsonObject ws = fixture.value(QStringLiteral("workstation")).toObject();
    // The key joins trading account and exchange with "|"; the slot looks up the security account
    // under it.
    ws.insert(QStringLiteral("securityAccounts"), QJsonObject{{"T-RQ|RQT", "SA-9"}});
    fixture.insert(QStringLiteral("workstation"), ws);
    QVERIFY(testsupport::load(fixture));
    QVariant sent;
    host::setOrderBackend([&](const QVariant &message, QVariant &answer) {
        sent = message;
        answer = reply({replyRow("", "2", "融券通委托已受理")});
        return 0;
    });
    PresenterPtr p = makePresenter(3, QStringLiteral("pid-lend"));
    // The "60295" value is a string here; the values part of the message must carry it as an int
    // (see below).
    const QVariantMap dataMap{{QLatin1String(Pexar_Fields::UserAccount::tradingAccount), QStringLiteral("T-RQ")},
                              {QLatin1String(Pexar_Fields::UserAccount::securityExchange), QStringLiteral("RQT")},
                              {QStringLiteral("60295"), QStringLiteral("15")}};
    const KrNormalRsp rsp = sendLending(p.get(), dataMap);
    // Code and text come from row 0 of the reply.
    QCOMPARE(rsp.code, 2);
    QCOMPARE(rsp.text, QStringLiteral("融券通委托已受理"));

    const QVariantMap message = sent.toMap();
    // The message carries the plugin id as its source and "261083" as its type, the same value as
    // msgType in the values.
    QCOMPARE(message.value(QStringLiteral("srcid")), QVariant(QStringLiteral("pid-lend")));
    QCOMPARE(message.value(QStringLiteral("type")), QVariant(QStringLiteral("261083")));
    const QVariantMap packed = message.value(QStringLiteral("msg")).toMap();
    // The rows hold the caller's map unchanged.
    QCOMPARE(packed.value(QStringLiteral("rows")).toList(), QVariantList{dataMap});
    const QVariantMap values = packed.value(QStringLiteral("values")).toMap();
    // Both login fields are the workstation's loginAccount.
    QCOMPARE(values.value(QLatin1String(Pexar_Fields::UserAccount::loginUserId)), QVariant(QStringLiteral("tester")));
    QCOMPARE(values.value(QStringLiteral("10016")), QVariant(QStringLiteral("tester")));
    QCOMPARE(values.value(QLatin1String(Pexar_Fields::UserAccount::securityAccount)), QVariant(QStringLiteral("SA-9")));
    QCOMPARE(values.value(QLatin1String(Vela_Fields::SecurityProvideLoan::ExpTime)), QVariant(1));
    QCOMPARE(values.value(QLatin1String(Pexar_Fields::System::msgType)), QVariant(QStringLiteral("261083")));
    QCOMPARE(values.value(QStringLiteral("60295")), QVariant(15));
    QCOMPARE(values.value(QStringLiteral("60295")).type(), QVariant::Int);
}

void tst_Presenter::lendingOrderSendFailure()
{
    // A failed lending send sets code 1 and a text that differs from the stock timeout text.
    host::setOrderBackend([](const QVariant &, QVariant &) { return 3; });
    PresenterPtr p = makePresenter(3);
    const KrNormalRsp rsp = sendLending(p.get(), QVariantMap());
    QCOMPARE(rsp.code, 1);
    QCOMPARE(rsp.text, QStringLiteral("委托错误"));

    // a reply without rows leaves the record as the caller made it
    host::setOrderBackend([](const QVariant &, QVariant &answer) {
        answer = QVariantMap();
        return 0;
    });
    // The same presenter is reused with a new back end; a reply without rows keeps -100 and
    // "init".
    const KrNormalRsp kept = sendLending(p.get(), QVariantMap(), KrNormalRsp{-100, QStringLiteral("init")});
    QCOMPARE(kept.code, -100);
    QCOMPARE(kept.text, QStringLiteral("init"));
}

void tst_Presenter::instanceLinkEvent()
{
    PresenterPtr p = makePresenter(3, QStringLiteral("pid-link"));
    QVERIFY(QMetaObject::invokeMethod(p.get(), "slotPutEventToInstructionId", Qt::BlockingQueuedConnection,
                                      Q_ARG(QString, QStringLiteral("I7")), Q_ARG(QString, QStringLiteral("ALGO7"))));
    const QList<host::Request> puts = host::journal(QStringLiteral("PutEvent"));
    QCOMPARE(puts.size(), 1);
    const int eventId = id("INSTRUCTION_ID_CHANGE");
    QCOMPARE(puts.first().args.value(0), QVariant(QStringLiteral("pid-link")));
    QCOMPARE(puts.first().args.value(1), QVariant(eventId));
    // The message's values carry the event id as msgType, the instruction id under "57001" and the
    // instance id as strategyID.
    const QVariantMap values = puts.first().args.value(2).toMap().value(QStringLiteral("values")).toMap();
    QCOMPARE(values.value(QLatin1String(Pexar_Fields::System::msgType)), QVariant(eventId));
    QCOMPARE(values.value(QStringLiteral("57001")), QVariant(QStringLiteral("I7")));
    QCOMPARE(values.value(QLatin1String(Pexar_Fields::Strategy::strategyID)), QVariant(QStringLiteral("ALGO7")));
}

void tst_Presenter::instanceLinkEventOneArgument()
{
    PresenterPtr p = makePresenter(3);
    // One argument is enough for the invocation; the strategyID key is still written, with an
    // empty string.
    QVERIFY(QMetaObject::invokeMethod(p.get(), "slotPutEventToInstructionId", Qt::BlockingQueuedConnection,
                                      Q_ARG(QString, QStringLiteral("I8"))));
    const QList<host::Request> puts = host::journal(QStringLiteral("PutEvent"));
    QCOMPARE(puts.size(), 1);
    const QVariantMap values = puts.first().args.value(2).toMap().value(QStringLiteral("values")).toMap();
    QCOMPARE(values.value(QStringLiteral("57001")), QVariant(QStringLiteral("I8")));
    QVERIFY(values.contains(QLatin1String(Pexar_Fields::Strategy::strategyID)));
    QCOMPARE(values.value(QLatin1String(Pexar_Fields::Strategy::strategyID)), QVariant(QString()));
}

QTEST_GUILESS_MAIN(tst_Presenter)
#include "tst_presenter.moc"
