// The presenter reached through the page's own connections: the panel's
// signals arrive in the presenter's worker thread, the two order signals block the
// panel until the response record is filled, and loads come back to the panel.
#include "../presenter/presenterfixture.h"
#include "hostapi.h"
#include "hoststore.h"
#include "hostconstants.h"
#include "instructionmanagerpanel.h"
#include "instructionmanagerwidgetnew.h"
#include "krpresenterclass.h"
#include "presenterclass.h"
#include "testsupport.h"
#include "velatableview.h"

#include <QRandomGenerator>
#include <QThread>
#include <QtTest>
#include <memory>

class tst_PresenterWiring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initialisationSubscribesAndSendsSymbols();
    void queryComesBackToThePanel();
    void busUpdateReloads();
    void stockOrderBlocksUntilAnswered();
    void lendingOrderBlocksUntilAnswered();
    void relaysAndInstanceLink();
    void tableFollowsChangesAsAFreshQuery_data();
    void tableFollowsChangesAsAFreshQuery();

private:
    std::unique_ptr<InstructionManagerWidgetNew> m_page;
    void openPage(int mode);
    // subscriptions of this page's presenter (a page of an earlier test may still be subscribing)
    int subscriptions() const;
};

int tst_PresenterWiring::subscriptions() const
{
    int n = 0;
    for (const host::Request &r : host::journal(QStringLiteral("SubEvent")))
        n += r.args.value(0).toString() == m_page->presenter()->pluginPid() ? 1 : 0;
    return n;
}

void tst_PresenterWiring::initTestCase()
{
    qRegisterMetaType<QList<QMap<int, QVariantMap>>>("QList<QMap<int, QVariantMap>>");
    qRegisterMetaType<QMap<QString, QList<QMap<int, QVariantMap>>>>("QMap<QString,QList<QMap<int,QVariantMap>>>");
    qRegisterMetaType<QMap<QString, QVariantMap>>("QMap<QString,QVariantMap>");
    QString error;
    QVERIFY2(host::loadFixture(testsupport::demoFixturePath(), &error), qPrintable(error));
}

void tst_PresenterWiring::init()
{
    host::clearJournal();
}

void tst_PresenterWiring::cleanup()
{
    m_page.reset();
    host::setOrderBackend({});
}

void tst_PresenterWiring::openPage(int mode)
{
    m_page.reset(new InstructionManagerWidgetNew(nullptr));
    m_page->setPluginLayoutPropertiesByWidgetName(QStringLiteral("管理模式"), mode);
    m_page->initPluginWidget();
    QVERIFY(m_page->presenter());
    QVERIFY(m_page->panel());
    QVERIFY(m_page->presenter()->thread() != QThread::currentThread());
    // signalInitData is queued to the presenter's thread: wait until it has run
    QTRY_COMPARE(subscriptions(), 2);
}

void tst_PresenterWiring::initialisationSubscribesAndSendsSymbols()
{
    m_page.reset(new InstructionManagerWidgetNew(nullptr));
    m_page->setPluginLayoutPropertiesByWidgetName(QString(), 3);
    m_page->initPluginWidget();
    // signalInitData reaches slotInitData in the presenter's thread
    QTRY_COMPARE(subscriptions(), 2);
    QCOMPARE(m_page->presenter()->mode(), 3);
}

void tst_PresenterWiring::queryComesBackToThePanel()
{
    openPage(InstExam);
    // the loads come from the presenter's thread: a QSignalSpy must not be read while it records
    presenterfixture::Capture loads(m_page->presenter());
    emit m_page->panel()->signalGetInstructionByNodeTypet(KrInstructionNode_Approval, QStringLiteral("1"));
    QTRY_VERIFY(loads.count() > 0);
    QTRY_COMPARE(m_page->presenter()->statusFilter(), QStringLiteral("1"));
    QCOMPARE(m_page->presenter()->currentNode(), KrInstructionNode_Approval);
    const auto rows = loads.rows();
    QVERIFY(!rows.isEmpty());
    for (const auto &row : rows)
        QCOMPARE(row.value(23).value(QStringLiteral("256")).toInt() >= 1, true);
}

void tst_PresenterWiring::busUpdateReloads()
{
    openPage(InstExcuCheck);
    // the loads come from the presenter's thread: a QSignalSpy must not be read while it records
    presenterfixture::Capture loads(m_page->presenter());
    const int before = loads.count();
    host::publishEvent(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update));
    QTRY_VERIFY(loads.count() > before);
    QCOMPARE(m_page->presenter()->currentNode(), KrInstructionNode_Execute);
    // mode 4 shows the review kinds only
    const auto rows = loads.rows();
    QVERIFY(!rows.isEmpty());
    for (const auto &row : rows) {
        const QString kind = row.value(18).value(QStringLiteral("0")).toString();
        QVERIFY2(kind == QStringLiteral("普通交易复核") || kind == QStringLiteral("算法交易复核"), qPrintable(kind));
    }
}

void tst_PresenterWiring::stockOrderBlocksUntilAnswered()
{
    openPage(InstExcuCheck);
    QThread *backendThread = nullptr;
    host::setOrderBackend([&](const QVariant &, QVariant &reply) {
        backendThread = QThread::currentThread();
        QVariantList rows{QVariantMap{{QLatin1String(Pexar_Fields::System::requestExeStatus), QStringLiteral("0")}},
                          QVariantMap{{QLatin1String(Pexar_Fields::Security::clOrdID), QStringLiteral("A")},
                                      {QLatin1String(Pexar_Fields::System::textDescription), QStringLiteral("已报")}}};
        reply = QVariantMap{{QStringLiteral("rows"), rows}};
        return 0;
    });
    KrNormalRsp rsp;
    QString type = QStringLiteral("dgfh");
    const QList<QVariantMap> orders{{{QLatin1String(Pexar_Fields::Security::clOrdID), QStringLiteral("A")}}};
    emit m_page->panel()->signalStockBuyOrder(orders, rsp, type);
    // filled when the emit returns
    QCOMPARE(rsp.code, 0);
    QCOMPARE(rsp.text, QStringLiteral("已报"));
    QCOMPARE(backendThread, m_page->presenter()->thread());
}

void tst_PresenterWiring::lendingOrderBlocksUntilAnswered()
{
    openPage(InstExcuActive);
    host::setOrderBackend([](const QVariant &, QVariant &) { return 1; });
    KrNormalRsp rsp;
    emit m_page->panel()->signalSecProBuyOrder(QVariantMap(), rsp);
    QCOMPARE(rsp.code, 1);
    QCOMPARE(rsp.text, QStringLiteral("委托错误"));
}

void tst_PresenterWiring::relaysAndInstanceLink()
{
    openPage(InstExcuActive);
    host::clearJournal();
    emit m_page->panel()->signaltabledata(QVariant(QStringLiteral("row")));
    emit m_page->panel()->signalTableDataBatchExecute(QVariant(QStringLiteral("rows")));
    emit m_page->panel()->signalPutEventToInstructionId(QStringLiteral("I1"), QStringLiteral("ALGO1"));
    emit m_page->panel()->signalAlgoRunInfoSum(QVariant(QStringLiteral("ALGO1")), false, QStringLiteral("ggzl"));
    QTRY_COMPARE(host::journal(QStringLiteral("PutEvent")).size(), 4);
    QStringList events;
    for (const host::Request &r : host::journal(QStringLiteral("PutEvent")))
        events.append(host::eventName(r.args.value(1).toInt()));
    QCOMPARE(events, (QStringList{"INSTRUCTION_DOUBLE_UPDATE", "INSTRUCTION_DOUBLE_UPDATE_BATCH",
                                  "INSTRUCTION_ID_CHANGE", "INSTRUCTION_COMMON_ALGO_ACTIVE"}));
    QStringList pages;
    for (const host::Request &r : host::journal(QStringLiteral("SwitchPluginByPluginInstanceID")))
        pages.append(r.args.value(0).toString());
    QCOMPARE(pages, (QStringList{"page-batch-execute", "page-algo-sum-active"}));
}


// A page's table after each of a run of reloads (fills, new and gone instructions, an instruction
// twice, a new order) holds exactly the rows a page of the same mode gets from a query then:
// the table merges what changed, whichever way the reload reaches it.
void tst_PresenterWiring::tableFollowsChangesAsAFreshQuery_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("issue") << int(InstOrder);
    QTest::newRow("approval") << int(InstExam);
    QTest::newRow("distribution") << int(InstDist);
    QTest::newRow("active execution") << int(InstExcuActive);
    QTest::newRow("review") << int(InstExcuCheck);
}

void tst_PresenterWiring::tableFollowsChangesAsAFreshQuery()
{
    using presenterfixture::Row;
    QFETCH(int, mode);
    const KrInstructionNodeType node = PresenterClass::nodeForMode(mode);
    openPage(mode);
    std::unique_ptr<InstructionManagerWidgetNew> reference(new InstructionManagerWidgetNew(nullptr));
    reference->setPluginLayoutPropertiesByWidgetName(QStringLiteral("管理模式"), mode);
    reference->initPluginWidget();
    auto modelOf = [](InstructionManagerWidgetNew *page) {
        return page->panel()->findChild<VelaTableView *>(QStringLiteral("tableView"))->recordModel();
    };
    KrRecordModel *model = modelOf(m_page.get());
    KrRecordModel *expected = modelOf(reference.get());
    // loads each page has taken in (queued after the page's own connection)
    int loads = 0, referenceLoads = 0;
    QObject context;
    connect(m_page->presenter(), &PresenterClass::signalGetInstructionByNodeTypet, &context, [&] { ++loads; },
            Qt::QueuedConnection);
    connect(reference->presenter(), &PresenterClass::signalGetInstructionByNodeTypet, &context,
            [&] { ++referenceLoads; }, Qt::QueuedConnection);
    // the reference page follows the bus too once it has subscribed
    QTRY_VERIFY([&] {
        int n = 0;
        for (const host::Request &r : host::journal(QStringLiteral("SubEvent")))
            n += r.args.value(0).toString() == reference->presenter()->pluginPid() ? 1 : 0;
        return n == 2;
    }());
    m_page->panel()->slotQuery();
    reference->panel()->slotQuery();
    QTRY_VERIFY(loads > 0 && referenceLoads > 0);
    auto keyOf = [](const Row &r) { return r.value(34).value(QStringLiteral("0")).toString(); };
    auto rowsOf = [&](KrRecordModel *m) {
        QMap<QString, Row> rows;
        for (Row r : m->records()) {
            r.remove(-1); // the table's check mark
            rows.insert(keyOf(r), r);
        }
        return rows;
    };
    QRandomGenerator rng(7 + mode);
    int next = 0;
    for (int step = 0; step < 30; ++step) {
        const int what = rng.bounded(7);
        host::modify([&](host::Store &s) {
            QList<int> at;
            for (int i = 0; i < s.instructions.size(); ++i)
                if (s.instructions.at(i).nodeType == int(node))
                    at.append(i);
            if (at.isEmpty())
                return;
            auto pick = [&] { return at.at(rng.bounded(at.size())); };
            auto addCopy = [&] {
                tagInstructionInfo copy = s.instructions.at(pick());
                copy.instructionId = copy.instructionKey = QStringLiteral("NEW%1-%2").arg(mode).arg(next++);
                s.instructions.insert(rng.bounded(s.instructions.size() + 1), copy);
            };
            switch (what) {
            case 0:
                if (!s.instructions[pick()].details.isEmpty())
                    s.instructions[pick()].details[0].qtyA += 100;
                break;
            case 1:
                addCopy();
                break;
            case 2:
                s.instructions.removeAt(pick());
                break;
            case 3: { // some in, some out, one changed, in one reload
                const int gone = pick();
                s.instructions[pick()].remark += QStringLiteral("改");
                s.instructions.removeAt(gone);
                for (int i = 0; i < 3; ++i)
                    addCopy();
                break;
            }
            case 4:
                std::swap(s.instructions[pick()], s.instructions[pick()]);
                break;
            case 5: { // a second instruction under a key the book holds (gone again below)
                tagInstructionInfo twin = s.instructions.at(pick());
                twin.instructionId += QStringLiteral("b");
                twin.remark = QStringLiteral("另一条");
                s.instructions.append(twin);
                break;
            }
            default:
                for (int i = s.instructions.size() - 1; i >= 0; --i)
                    if (s.instructions.at(i).instructionId.endsWith(QLatin1Char('b')))
                        s.instructions.removeAt(i);
                break;
            }
            s.reindex();
        });
        const int before = loads, referenceBefore = referenceLoads;
        host::publishEvent(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update));
        QTRY_VERIFY(loads > before && referenceLoads > referenceBefore);
        // the reference page answers a query into its emptied table
        const int queried = referenceLoads;
        reference->panel()->slotQuery();
        QTRY_VERIFY(referenceLoads > queried);

        const QMap<QString, Row> shown = rowsOf(model), wanted = rowsOf(expected);
        // (an instruction twice in the book: a query shows both rows, a merge one; only the
        // instructions shown are compared then)
        bool twice = false;
        host::read([&](const host::Store &s) {
            for (const tagInstructionInfo &i : s.instructions)
                twice = twice || i.instructionId.endsWith(QLatin1Char('b'));
        });
        if (twice) {
            QVERIFY2(shown.keys() == wanted.keys(), qPrintable(QStringLiteral("step %1").arg(step)));
            continue;
        }
        QCOMPARE(model->rowCount(), expected->rowCount());
        QVERIFY2(shown.keys() == wanted.keys(), qPrintable(QStringLiteral("step %1").arg(step)));
        QVERIFY2(shown == wanted, qPrintable(QStringLiteral("step %1").arg(step)));
        // in the same order
        for (int r = 0; r < model->rowCount(); ++r)
            QCOMPARE(keyOf(model->records().at(r)), keyOf(expected->records().at(r)));
    }
}

QTEST_MAIN(tst_PresenterWiring)
#include "tst_presenterwiring.moc"
