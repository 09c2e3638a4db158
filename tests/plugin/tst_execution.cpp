// Execution at the execution node, on pages wired as the workstation wires them:
// the hand-over of one instruction by a double click, the algorithm instance's menu,
// the review pass with its order building, the review refusal and the batch hand-over.
// Prompts are answered by the scripted responder; what reached the host is read from
// its journal and its instruction book.
#include "hostapi.h"
#include "hostconstants.h"
#include "hoststore.h"
#include "instructionbook.h"
#include "instructionbusinessdatainterface.h"
#include "instructionexecuteinfo.h"
#include "instructionmanagerpanel.h"
#include "instructionmanagerwidgetnew.h"
#include "algotradelogicnew.h"
#include "krtableview.h"
#include "presenterclass.h"
#include "testsupport.h"
#include "velaagreementsignwidget.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

using Row = QMap<int, QVariantMap>;

// One instruction of the book at the execution node.
struct Ins {
    // By default an instruction is a pending buy of 1000 of 600000 on SH at 10.5, with entrust
    // property "0". Tests brace-initialise id, type and status in that order and set the rest by
    // name. engagedId and contraFirm stay empty unless a block-trade or transfer test needs them.
    QString id;
    QString type;
    QString status = QStringLiteral("待执行");
    QString securityId = QStringLiteral("600000");
    QString exchange = QStringLiteral("SH");
    qint64 qty = 1000;
    double limitPrice = 10.5;
    QString side = QStringLiteral("1");
    QString entrustProp = QStringLiteral("0");
    QString engagedId;
    QString contraFirm;
    // These are extra content keys; instruction() writes clinstructiontype over any key of that
    // name.
    QJsonObject content;
    // Algorithm instance ids attached to the instruction; an empty list means no instance, which
    // the menu and algorithm button tests rely on.
    QStringList instances;
};

// Builds one instruction at node type 3 with a single detail in asset account ZC1.
QJsonObject instruction(const Ins &i)
{
    QJsonObject content = i.content;
    content.insert("clinstructiontype", i.type);
    // The trading account "T-" plus the exchange matches the account loadDesk creates for that
    // exchange; orderQty is stored as a double, JSON's number type.
    QJsonObject detail{{"tradingAccount", "T-" + i.exchange}, {"exchange", i.exchange}, {"securityId", i.securityId},
                       {"side", i.side}, {"entrustProp", i.entrustProp}, {"orderQty", double(i.qty)},
                       {"price", i.limitPrice}, {"limitPrice", i.limitPrice}, {"engagedId", i.engagedId}};
    // A counterparty becomes a noPartyIDs entry with PartyRole 17, and only when one is set;
    // otherwise the detail has no party list at all.
    if (!i.contraFirm.isEmpty())
        detail.insert("noPartyIDs", QJsonArray{QJsonObject{{"PartyRole", 17}, {"PartyID", i.contraFirm}}});
    // instructionKey is "K" plus the id, the key that rowOf, statusOf and the reload checks look
    // rows up by.
    return QJsonObject{{"instructionId", i.id}, {"instructionKey", "K" + i.id}, {"nodeType", 3},
                       {"statusText", i.status}, {"assetAccount", "ZC1"}, {"executeUser", "sunli"},
                       {"content", content}, {"details", QJsonArray{detail}},
                       {"algoInstanceIds", QJsonArray::fromStringList(i.instances)}};
}

// The symbol is id.exchange, for example "600000.SH", the form under which quotes and some
// rejections are keyed.
QJsonObject security(const QString &id, const QString &exchange, const QString &subType = QString(),
                     double dispFactor = 1)
{
    return QJsonObject{{"securityId", id}, {"exchange", exchange}, {"symbol", id + "." + exchange},
                       {"name", "证券" + id}, {"subType", subType}, {"securityType", 1}, {"dispFactor", dispFactor}};
}

// The desk the tests execute on; `rejections` is the back end's workstation.orderRejections.
bool loadDesk(const QList<Ins> &book, const QJsonObject &quotes = {}, const QJsonObject &rejections = {})
{
    QJsonArray instructions;
    for (const Ins &i : book)
        instructions.append(instruction(i));
    QJsonArray accounts;
    for (const char *exchange : {"SH", "SZ", "BJ", "HK", "RQT"})
        accounts.append(QJsonObject{{"fundAccount", "F1"}, {"fundAccountName", "稳健1号"},
                                    {"tradingAccount", QStringLiteral("T-") + exchange}, {"assetAccount", "ZC1"}});
    // These are the securities the tests pick from. 09988 and 00700 are HK, with and without
    // subtype "HSC", and 830799 and 430047 are BJ with subtypes "BJS" and "GZB". 019666 has
    // display factor 10, 123456 has 0, and RQ0001 trades on RQT.
    const QJsonArray securities{security("600000", "SH"),         security("000002", "SZ"),
                                security("09988", "HK", "HSC"),    security("00700", "HK"),
                                security("830799", "BJ", "BJS"),   security("430047", "BJ", "GZB"),
                                security("019666", "SH", "", 10),  security("123456", "SZ", "", 0),
                                security("RQ0001", "RQT")};
    QJsonObject modes, names;
    // Each type is put in one of three modes, normalCheck, algoCheck or active, and named by a
    // prefix plus the type.
    for (const char *t : {"ggfh", "dgfh", "dzfh", "instructionTypeStockDZFH", "gsfh", "zqfh", "xyfh",
                          "instructionTypeHKFHZL", "instructionTypeHKShareFHZL", "instructionSecurityProFH", "zzfh"}) {
        modes.insert(t, "normalCheck");
        names.insert(t, QStringLiteral("复核") + t);
    }
    for (const char *t : {"sffh", "gssf", "xysf", "instructionTypeHKSFFH", "instructionTypeHKShareSFFH"}) {
        modes.insert(t, "algoCheck");
        names.insert(t, QStringLiteral("算法") + t);
    }
    for (const char *t : {"ggzl", "dzzl", "instructionTypeHKShareZL", "instructionTypeTLCLZD"}) {
        modes.insert(t, "active");
        names.insert(t, QStringLiteral("主动") + t);
    }
    // Each order station name reappears in the orders sent, for example OS-STOCK for stock reviews
    // and OS-BIG for block trades.
    const QJsonObject workstation{
        {"loginAccount", "trader"},
        {"orderStations", QJsonObject{{"InstructionStockOrder", "OS-STOCK"}, {"InstructionBondBigTraderOrder", "OS-BIG"},
                                      {"InstructionBondFixTraderOrder", "OS-FIX"},
                                      {"InstructionBondNormalTraderOrder", "OS-BOND"},
                                      {"MarginTradeInstructionOpstation", "OS-MARGIN"}, {"HKStockTradeOpStation", "OS-HK"},
                                      {"HKCirculateInstructs", "OS-HKC"}, {"SecProInstruction", "OS-SPRO"}}},
        {"orderRejections", rejections}};
    // TWAP is the only strategy, the one the algorithmic review tests start.
    const QJsonArray strategies{QJsonObject{{"name", "TWAP"}, {"alias", "时间加权"}, {"algoType", 1}}};
    return testsupport::load(QJsonObject{{"instructions", instructions}, {"accounts", accounts},
                                         {"securities", securities}, {"quotes", quotes},
                                         {"config", QJsonObject{{"InstructionMode", modes}, {"InstructionType", names}}},
                                         {"workstation", workstation}, {"strategies", strategies}});
}

using Page = std::unique_ptr<InstructionManagerWidgetNew>;

// Opens a page in mode 3 or 4 and waits for the presenter's subscriptions, so that bus events
// published later are not lost.
Page openPage(int mode)
{
    Page page(new InstructionManagerWidgetNew(nullptr));
    page->setPluginLayoutPropertiesByWidgetName(QStringLiteral("管理模式"), mode);
    page->initPluginWidget();
    page->show();
    // the presenter subscribes in its own thread: bus updates reach it from then on
    const QString pid = page->presenter()->pluginPid();
    // Counts the SubEvent requests whose first argument is this presenter's pid.
    const auto subscribed = [&] {
        int n = 0;
        for (const host::Request &r : host::journal(QStringLiteral("SubEvent")))
            n += r.args.value(0).toString() == pid ? 1 : 0;
        return n;
    };
    // Waits up to 2 s (200 × 10 ms) for two subscriptions; the page is returned either way.
    for (int i = 0; i < 200 && subscribed() < 2; ++i)
        QTest::qWait(10);
    return page;
}

KrTableView *table(const Page &page)
{
    return page->panel()->findChild<KrTableView *>("tableView");
}

// waits until the page shows the instruction; its row, or -1
int rowOf(const Page &page, const QString &id)
{
    for (int i = 0; i < 200 && table(page)->getRowByKey("K" + id) < 0; ++i)
        QTest::qWait(10);
    return table(page)->getRowByKey("K" + id);
}

// Reads the display text of column 11 at once, without waiting, and gives an empty string when the
// row is absent.
QString statusOf(const Page &page, const QString &id)
{
    const int row = table(page)->getRowByKey("K" + id);
    return row < 0 ? QString() : table(page)->getRowData(row).value(11).value("0").toString();
}

void checkRows(const Page &page, const QStringList &ids)
{
    for (const QString &id : ids) {
        const int row = rowOf(page, id);
        QVERIFY2(row >= 0, qPrintable(id));
        // Sets the row's check status through the table directly instead of by clicking.
        table(page)->setCheckStatusByRow(row, true);
    }
}

// Finds the button by object name under the panel and clicks it. The tests read the responder's
// prompts right after this returns.
void press(const Page &page, const char *button)
{
    QTest::mouseClick(page->panel()->findChild<QAbstractButton *>(button), Qt::LeftButton);
}

// the orders of every order list sent, in order
QList<QVariantMap> sentOrders()
{
    // Only NewOrderList messages count, and within them only the rows that carry a clOrdID, so
    // other request types such as the lending message are left out.
    QList<QVariantMap> orders;
    for (const host::Request &r : host::journal(QStringLiteral("sendRequest_Sync"))) {
        const QVariantMap message = r.args.value(0).toMap();
        if (message.value("type").toString() != QLatin1String("NewOrderList"))
            continue;
        for (const QVariant &row : message.value("msg").toMap().value("rows").toList())
            if (row.toMap().contains(QLatin1String(Pexar_Fields::Security::clOrdID)))
                orders.append(row.toMap());
    }
    return orders;
}

QString field(const QVariantMap &order, const char *key)
{
    return order.value(QLatin1String(key)).toString();
}

// Reads the host's instruction book at the execution node by id, and gives a default-constructed
// info when the id is not there.
tagInstructionInfo book(const QString &id)
{
    const auto infos = InstructionBusinessDataInterface::GetInstructionByInstructionId(KrInstructionNode_Execute, id);
    return infos.isEmpty() ? tagInstructionInfo() : infos.first();
}

// arg fills the lowest-numbered marker first. So kSummary.arg(s).arg(f).arg(n) puts the successes
// in %1, the failures in %2 and the total in %3, the number the text shows first.
const QString kSummary = QStringLiteral("本次发送%3条指令执行通过请求，成功%1条，失败%2条！");

} // namespace

// This lets Ins serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(Ins)

class tst_Execution : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void executeInfoFromRow();
    void doubleClick_data();
    void doubleClick();
    void algorithmButtonAndSelection();
    void contextMenu();
    void contextMenuFollowsThePressedInstruction();

    void reviewPassEachBuilder();
    void reviewSummaryCountsFailures();
    void secondPressWhileAPassWaits();
    void reviewOrderFields_data();
    void reviewOrderFields();
    void severalSecuritiesOneOrderEach();
    void zeroDisplayFactorRefusesTheInstruction_data();
    void zeroDisplayFactorRefusesTheInstruction();
    void failedParentOrderStopsBeforeAnything();
    void priceLimits_data();
    void priceLimits();
    void blockTradeScreening_data();
    void blockTradeScreening();
    void questionnaireAndAgreements_data();
    void questionnaireAndAgreements();
    void backEndRejectionIsReported();
    void lendingOrder_data();
    void lendingOrder();
    void reviewRefusal();

    void batchExecution_data();
    void batchExecution();

    void demoDeskExecutesEveryGroup();
    void executionIsKeptInTheDatabaseBook();

private:
    // A fresh responder is made in init and dropped in cleanup, so queued answers and recorded
    // prompts never carry over between tests.
    std::unique_ptr<testsupport::ScriptedResponder> m_responder;
};

void tst_Execution::initTestCase()
{
    qRegisterMetaType<KrInstructionNodeType>("KrInstructionNodeType");
    qRegisterMetaType<QList<QMap<int, QVariantMap>>>("QList<QMap<int, QVariantMap>>");
    qRegisterMetaType<QMap<QString, QList<QMap<int, QVariantMap>>>>("QMap<QString,QList<QMap<int,QVariantMap>>>");
    qRegisterMetaType<QMap<QString, QVariantMap>>("QMap<QString,QVariantMap>");
}

void tst_Execution::init()
{
    m_responder.reset(new testsupport::ScriptedResponder);
    host::clearJournal();
}

void tst_Execution::cleanup()
{
    m_responder.reset();
    // Clears any order back end that a test installed.
    host::setOrderBackend({});
}

// Each triple sets one role of one column of a hand-built row, and fromRow must turn that row into
// exactly FieldCount fields.
void tst_Execution::executeInfoFromRow()
{
    Row row;
    const QList<std::tuple<int, const char *, QString>> cells{
        {4, "0", "600000"},  {5, "0", "浦发银行"},  {4, "256", "600000.SH"}, {30, "256", "2"},  {30, "0", "1"},
        {34, "258", "0"},    {25, "356", "T-SH"},   {2, "0", "F1"},          {2, "256", "ZC1"}, {37, "256", "SH"},
        {1, "0", "I1"},      {20, "258", "ggfh"},   {36, "256", "{}"},       {28, "256", "E1"}, {25, "256", "C1"},
        {5, "256", "S1"},    {7, "256", "0"},       {38, "256", "TR"},       {39, "256", "TEL"}, {40, "256", "T1"}};
    for (const auto &c : cells)
        row[std::get<0>(c)].insert(QLatin1String(std::get<1>(c)), std::get<2>(c));
    const InstructionExecuteInfo info = InstructionExecuteInfo::fromRow(row);
    // "2_1" joins the values of column 30's role "256" and role "0". The empty strings are fields
    // for which no cell was set.
    QCOMPARE(info.fields(), (QStringList{"600000", "浦发银行", "600000.SH", "2_1", "0", "T-SH", "F1", "ZC1", "SH", "I1",
                                         "", "", "", "ggfh", "{}", "", "E1", "C1", "S1", "0", "TR", "TEL", "T1"}));
    QCOMPARE(info.fields().size(), InstructionExecuteInfo::FieldCount);

    // After registration, both the value type and its list are known by name, and the info
    // survives a round trip through QVariant.
    InstructionExecuteInfo::registerMetaTypes();
    QVERIFY(QMetaType::type("InstructionExecuteInfo") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("QList<InstructionExecuteInfo>") != QMetaType::UnknownType);
    QCOMPARE(QVariant::fromValue(info).value<InstructionExecuteInfo>().instructionId, QStringLiteral("I1"));
}

// Mode 3 is the active page and mode 4 the review page. In each row the double click either hands
// the instruction over by one panel signal, shows one tip, or does neither.
void tst_Execution::doubleClick_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<Ins>("ins");
    QTest::addColumn<QByteArray>("signal"); // empty: nothing handed over
    QTest::addColumn<QString>("tip");

    const auto ins = [](const QString &type, const QString &status) {
        Ins i;
        i.id = "D1";
        i.type = type;
        i.status = status;
        return i;
    };
    // In these rows the status decides first. ggzl is handed over at 执行 but not at 待复核, and the
    // review types are handed over at 待执行 but not at 执行.
    QTest::newRow("active type executing") << 3 << ins("ggzl", "执行") << QByteArray("signaltabledata") << "";
    QTest::newRow("active type waiting for review does nothing")
        << 3 << ins("ggzl", "待复核") << QByteArray() << "";
    QTest::newRow("H-share active") << 3 << ins("instructionTypeHKShareZL", "待执行")
                                    << QByteArray("signalTableDataHKShares") << "";
    QTest::newRow("arbitrage") << 3 << ins("instructionTypeTLCLZD", "待执行") << QByteArray("signalTableDataAitbrige")
                               << "";
    QTest::newRow("review type under review") << 4 << ins("xyfh", "待执行") << QByteArray("signaltabledatamargin") << "";
    QTest::newRow("review type executing does nothing") << 4 << ins("ggfh", "执行") << QByteArray() << "";

    // 09988 has subtype HSC and goes through with a counterparty but no agreement number. 00700
    // has no subtype and needs that number, and a missing counterparty refuses even when an
    // agreement number is set.
    Ins circulation = ins("dgfh", "待执行");
    circulation.securityId = "09988";
    circulation.exchange = "HK";
    circulation.contraFirm = "C001";
    QTest::newRow("block trade of a full-circulation H share without agreement number")
        << 4 << circulation << QByteArray("signaltabledatabulk") << "";
    Ins noAgreement = circulation;
    noAgreement.securityId = "00700";
    QTest::newRow("block trade without agreement number")
        << 4 << noAgreement << QByteArray() << "该条指令缺少必要字段:证券详细信息,无法执行!请核实指令来源!";
    Ins noCounterparty = circulation;
    noCounterparty.contraFirm.clear();
    noCounterparty.engagedId = "E1";
    QTest::newRow("block trade without counterparty")
        << 4 << noCounterparty << QByteArray() << "该条指令缺少必要字段:证券详细信息,无法执行!请核实指令来源!";
    // gsfh is refused without an agreement number; once engagedId is E9, the same instruction is
    // handed over through the fixed signal.
    Ins transfer = ins("gsfh", "待执行");
    QTest::newRow("share transfer without agreement number")
        << 4 << transfer << QByteArray() << "该条指令缺少必要字段:证券详细信息,无法执行!请核实指令来源!";
    transfer.engagedId = "E9";
    QTest::newRow("share transfer") << 4 << transfer << QByteArray("signaltabledatafixed") << "";
    QTest::newRow("type in no group") << 4 << ins("zzfh", "待执行") << QByteArray("signaltabledatabond") << "";
    Ins noProp = ins("ggzl", "待执行");
    noProp.entrustProp.clear();
    QTest::newRow("no entrust property")
        << 3 << noProp << QByteArray() << "该条指令缺少必要字段:委托属性,无法执行!请核实指令来源!";
}

// Once the page shows the row, the double click is simulated by calling the slot with column 1 of
// that row.
void tst_Execution::doubleClick()
{
    QFETCH(int, mode);
    QFETCH(Ins, ins);
    QFETCH(QByteArray, signal);
    QFETCH(QString, tip);
    QVERIFY(loadDesk({ins}));
    Page page = openPage(mode);
    const int row = rowOf(page, ins.id);
    QVERIFY(row >= 0);

    InstructionManagerPanel *panel = page->panel();
    QSignalSpy forType(panel, &InstructionManagerPanel::signaltableForInsType);
    QList<std::pair<QByteArray, std::shared_ptr<QSignalSpy>>> spies;
    // There is one spy per hand-over signal, each connected by its string signature with a
    // QVariant parameter. Only the expected one may fire, once, carrying the row's id and type.
    for (const char *name : {"signaltabledata", "signaltabledatabond", "signaltabledatabulk", "signaltabledatafixed",
                             "signaltabledatamargin", "signalTableDataAitbrige", "signalTableDataHK",
                             "signalTableDataHKShares", "signalTableDataSecurityPro"})
        spies.append({name, std::make_shared<QSignalSpy>(panel, QByteArray("2") + name + "(QVariant)")});
    // Clearing here keeps the page's own start-up requests out of the journal counts below.
    host::clearJournal();

    panel->slotdoubleClicked(table(page)->index(row, 1));

    // The responder must have shown the tip alone, or nothing at all.
    QCOMPARE(m_responder->texts(), tip.isEmpty() ? QStringList() : QStringList{tip});
    for (const auto &spy : spies) {
        QCOMPARE(spy.second->count(), spy.first == signal ? 1 : 0);
        if (spy.first == signal) {
            const auto info = spy.second->first().at(0).value<InstructionExecuteInfo>();
            QCOMPARE(info.instructionId, ins.id);
            QCOMPARE(info.instructionType, ins.type);
        }
    }
    const bool handed = !signal.isEmpty();
    // Every hand-over is accompanied by signaltableForInsType, with the type and the page's mode
    // as InsManType.
    QCOMPARE(forType.count(), handed ? 1 : 0);
    if (handed) {
        QCOMPARE(forType.first().at(0).toString(), ins.type);
        QCOMPARE(forType.first().at(1).value<InsManType>(), InsManType(mode));
    }
    // The handed info is also cached under "InstructionManager", once.
    const auto cached = host::journal(QStringLiteral("SetCacheData"));
    QCOMPARE(cached.size(), handed ? 1 : 0);
    if (handed) {
        QCOMPARE(cached.first().args.at(0).toString(), QStringLiteral("InstructionManager"));
        QCOMPARE(cached.first().args.at(1).value<InstructionExecuteInfo>().instructionId, ins.id);
    }
    // rows that pass the status check subscribe their quote, even when a field is missing
    const bool checked = handed || !tip.isEmpty();
    QCOMPARE(host::journal(QStringLiteral("SubscribeSecurityQuotation")).size(), checked ? 1 : 0);
}

void tst_Execution::algorithmButtonAndSelection()
{
    // A1 carries the instance AI9 and A2 carries none.
    Ins with{"A1", "ggzl", "执行"};
    with.instances = QStringList{"AI9"};
    Ins without{"A2", "ggzl", "执行"};
    QVERIFY(loadDesk({with, without}));
    Page page = openPage(3);
    InstructionManagerPanel *panel = page->panel();
    QSignalSpy summary(panel, qOverload<QVariant, bool, QString>(&InstructionManagerPanel::signalAlgoRunInfoSum));
    QSignalSpy selection(panel, qOverload<QString, QString>(&InstructionManagerPanel::signalPutEventToInstructionId));

    // Pressing the algorithm button of a row without instances emits nothing. With one instance,
    // the summary carries the instance id, false and the type.
    panel->slotPushButtonPress_algorithm(rowOf(page, "A2"));
    QCOMPARE(summary.count(), 0);
    panel->slotPushButtonPress_algorithm(rowOf(page, "A1"));
    QCOMPARE(summary.count(), 1);
    QCOMPARE(summary.first(), (QVariantList{QVariant("AI9"), false, "ggzl"}));

    // Selection reports the row's instruction id, or an empty id for an invalid index; the second
    // argument is empty both times.
    panel->slotExcuteForPutEvent(table(page)->index(rowOf(page, "A2"), 0));
    panel->slotExcuteForPutEvent(QModelIndex());
    QCOMPARE(selection.count(), 2);
    QCOMPARE(selection.at(0), (QVariantList{"A2", ""}));
    QCOMPARE(selection.at(1), (QVariantList{"", ""}));

    QSignalSpy reload(panel, &InstructionManagerPanel::signalGetInstructionByNodeTypet);
    // The screen slot asks for a reload of the execution node with an empty second argument.
    panel->slotExcuteScreen();
    QCOMPARE(reload.count(), 1);
    QCOMPARE(reload.first().at(0).value<KrInstructionNodeType>(), KrInstructionNode_Execute);
    QCOMPARE(reload.first().at(1).toString(), QString());
}

namespace {
// presses the right button on the instruction's row and asks for the context menu
QMenu *contextMenuOf(const Page &page, const QString &id, const std::function<void()> &between = {})
{
    KrTableView *t = table(page);
    const QRect cell = t->visualRect(t->index(rowOf(page, id), 1));
    QTest::mousePress(t->viewport(), Qt::RightButton, Qt::NoModifier, cell.center());
    if (between)
        between();
    // This is a mouse-reason context menu event at the cell centre, with the global position
    // mapped from the viewport.
    QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(), t->viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(t->viewport(), &event);
    return page->panel()->findChild<QMenu *>("menu");
}
} // namespace

void tst_Execution::contextMenu()
{
    Ins with{"M1", "ggzl", "执行"};
    with.instances = QStringList{"AI7"};
    Ins without{"M2", "ggzl", "执行"};
    QVERIFY(loadDesk({with, without}));
    Page page = openPage(3);
    InstructionManagerPanel *panel = page->panel();
    QSignalSpy summary(panel, qOverload<QVariant, bool, QString>(&InstructionManagerPanel::signalAlgoRunInfoSum));
    QSignalSpy log(panel, &InstructionManagerPanel::signalAlgoRunLogInfo);

    QMenu *menu = contextMenuOf(page, "M2");
    QVERIFY(menu);
    // Without instances, both entries exist but are disabled.
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("实例详情"));
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("实例运行日志"));
    QVERIFY(!menu->actions().at(0)->isEnabled());
    QVERIFY(!menu->actions().at(1)->isEnabled());
    // Deleting the menu keeps the next lookup by name from finding this one.
    delete menu;

    menu = contextMenuOf(page, "M1");
    QVERIFY(menu);
    QVERIFY(menu->actions().at(0)->isEnabled());
    // Triggering both entries for M1 emits the summary with the instruction id, true and the type,
    // and the run log with the id and the type.
    menu->actions().at(0)->trigger();
    menu->actions().at(1)->trigger();
    QCOMPARE(summary.count(), 1);
    QCOMPARE(summary.first(), (QVariantList{QVariant("M1"), true, "ggzl"}));
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.first(), (QVariantList{QVariant("M1"), "ggzl"}));
    delete menu;
}

// The menu acts on the instruction that was pressed, not on whatever row occupies that position
// after the table reloads.
void tst_Execution::contextMenuFollowsThePressedInstruction()
{
    Ins first{"R1", "ggzl", "执行"};
    Ins second{"R2", "ggzl", "执行"};
    second.instances = QStringList{"AI2"};
    QVERIFY(loadDesk({first, second}));
    Page page = openPage(3);
    QVERIFY(rowOf(page, "R2") >= 0);

    // a reload between press and menu removes the row above: the menu still names R2
    QMenu *menu = contextMenuOf(page, "R2", [&] {
        // Loading R2 alone and publishing the update moves R2 up into R1's former row; QTRY_VERIFY
        // waits until R1's row is gone.
        QVERIFY(loadDesk({second}));
        host::publishEvent(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update));
        QTRY_VERIFY(table(page)->getRowByKey("KR1") < 0);
    });
    QVERIFY(menu);
    QSignalSpy log(page->panel(), &InstructionManagerPanel::signalAlgoRunLogInfo);
    QVERIFY(menu->actions().at(1)->isEnabled());
    menu->actions().at(1)->trigger();
    QCOMPARE(log.first().at(0).toString(), QStringLiteral("R2"));
    delete menu;

    // the pressed instruction is gone by the time the menu would open: no menu
    QVERIFY(loadDesk({first, second}));
    host::publishEvent(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update));
    QVERIFY(rowOf(page, "R1") >= 0);
    menu = contextMenuOf(page, "R1", [&] {
        QVERIFY(loadDesk({second}));
        host::publishEvent(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update));
        QTRY_VERIFY(table(page)->getRowByKey("KR1") < 0);
    });
    QVERIFY(!menu);
}

// ---- review -------------------------------------------------------------------------------

void tst_Execution::reviewPassEachBuilder()
{
    // There is one instruction per builder, all passed in a single press: ggfh through direct
    // orders, sffh through an algorithm instance, and instructionSecurityProFH through a lending
    // order.
    Ins orders{"V1", "ggfh", "待执行"};
    Ins algo{"V2", "sffh", "待执行"};
    algo.content = QJsonObject{{"strategyName", "TWAP"}, {"实例类型ID", "JC-02"}, {"参与率", "0.2"}};
    Ins lending{"V3", "instructionSecurityProFH", "待执行"};
    lending.securityId = "RQ0001";
    lending.exchange = "RQT";
    QVERIFY(loadDesk({orders, algo, lending}));
    Page page = openPage(4);
    checkRows(page, {"V1", "V2", "V3"});
    // The review page shows 待复核 for an instruction the book holds as 待执行.
    QCOMPARE(statusOf(page, "V1"), QStringLiteral("待复核"));
    // The singleton's pushes are spied before the pass, so the market's start of the new instance
    // is caught.
    QSignalSpy pushes(AlgoTradeLogicNew::GetInstance(), &AlgoTradeLogicNew::signalStatusUpdated);
    host::clearJournal();

    press(page, "pushButton_ExceutePass");

    QStringList questions = m_responder->texts(host::Prompt::Question);
    // The first eight characters end with the count 3, and the list of instructions follows.
    QCOMPARE(questions.value(0).left(8), QStringLiteral("本次将执行通过3"));
    QVERIFY2(questions.value(0).contains(QStringLiteral("条指令：")), qPrintable(questions.value(0)));
    // Three successes, no failures, three sent, and one ExcuteInstruction request per instruction.
    QCOMPARE(m_responder->texts(host::Prompt::Tip), QStringList{kSummary.arg(3).arg(0).arg(3)});
    QCOMPARE(host::journal(QStringLiteral("ExcuteInstruction")).size(), 3);

    // direct orders for the stock review
    const QList<QVariantMap> sent = sentOrders();
    // Only the stock review sends a NewOrderList order; the algorithmic review goes through
    // AlgoInstructOrder and the lending review through its own message type.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(field(sent.first(), Pexar_Fields::Security::symbol), QStringLiteral("600000.SH"));
    QCOMPARE(field(sent.first(), Pexar_Fields::Security::orderStation), QStringLiteral("OS-STOCK"));

    // an algorithm instance for the algorithmic review, its parameters copied from the content
    const auto started = host::journal(QStringLiteral("AlgoInstructOrder"));
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().args.at(0).toString(), QStringLiteral("TWAP"));
    // Content keys become instance parameters, except the 实例类型ID key and clinstructiontype. The
    // order description is "insId:" plus the instruction id.
    const QVariantMap params = started.first().args.at(1).toMap();
    QCOMPARE(params.value("参与率").toString(), QStringLiteral("0.2"));
    QVERIFY(!params.contains("实例类型ID"));
    QVERIFY(!params.contains("clinstructiontype"));
    QCOMPARE(params.value("订单描述").toString(), QStringLiteral("insId:V2"));
    QCOMPARE(params.value(QLatin1String(Pexar_Fields::Security::orderStation)).toString(), QStringLiteral("OS-STOCK"));
    // The instance id is the second element of the host's answer to AlgoInstructOrder.
    const QString instanceId = started.first().answer.toList().value(1).toString();
    QVERIFY(!instanceId.isEmpty());
    // a new instance has not started: the market starts it
    QTRY_COMPARE(pushes.count(), 1);
    // The push carries the new instance id and "3".
    QCOMPARE(pushes.first(), (QVariantList{instanceId, "3"}));

    // a lending order for the lending review
    bool lendingSent = false;
    // The lending request is the sendRequest_Sync message of type 261083.
    for (const host::Request &r : host::journal(QStringLiteral("sendRequest_Sync")))
        lendingSent = lendingSent || r.args.value(0).toMap().value("type").toString() == QLatin1String("261083");
    QVERIFY(lendingSent);

    // the host's answers move the instructions, and the page follows
    QCOMPARE(book("V1").statusText, QStringLiteral("执行"));
    QCOMPARE(book("V1").orders.size(), 1);
    QCOMPARE(book("V2").algoInstanceIds, QStringList{instanceId});
    QCOMPARE(book("V3").statusText, QStringLiteral("执行"));
    QTRY_COMPARE(statusOf(page, "V1"), QStringLiteral("执行"));
    QTRY_COMPARE(statusOf(page, "V2"), QStringLiteral("执行"));
    // Column 24, role "256", of V2 eventually shows the instance as 未启动.
    QTRY_VERIFY(table(page)->getRowData(rowOf(page, "V2")).value(24).value("256").toString().contains("未启动"));
}

// The summary reads one success and two failures of three. U3's rejection is keyed by its
// instruction id, and it leaves U3 at 待执行 with its first order in state 废单.
void tst_Execution::reviewSummaryCountsFailures()
{
    // an unknown review type and a rejected order are failures; the stock review succeeds
    QVERIFY(loadDesk({Ins{"U1", "zzfh", "待执行"}, Ins{"U2", "ggfh", "待执行"}, Ins{"U3", "zqfh", "待执行"}}, {},
                     QJsonObject{{"U3", "可用资金不足"}}));
    Page page = openPage(4);
    checkRows(page, {"U1", "U2", "U3"});
    press(page, "pushButton_ExceutePass");
    QCOMPARE(m_responder->texts(host::Prompt::Tip), QStringList{kSummary.arg(1).arg(2).arg(3)});
    // nothing at all was asked of the host for the unknown type
    for (const host::Request &r : host::journal(QStringLiteral("ExcuteInstruction")))
        QVERIFY(r.args.at(1).toString() != QLatin1String("U1"));
    QCOMPARE(book("U3").statusText, QStringLiteral("待执行"));
    QCOMPARE(book("U3").orders.value(0).status, QStringLiteral("废单"));
}

// A second press while the first pass is still waiting must start nothing. There must be one
// order, one question and one summary in all.
void tst_Execution::secondPressWhileAPassWaits()
{
    QVERIFY(loadDesk({Ins{"W1", "ggfh", "待执行"}}));
    Page page = openPage(4);
    checkRows(page, {"W1"});
    m_responder->answer(1);
    m_responder->answer(1); // what a second pass would be answered
    // pressed again while the pass waits before its summary
    QTimer::singleShot(100, page->panel(), [&page] { press(page, "pushButton_ExceutePass"); });
    press(page, "pushButton_ExceutePass");
    QCOMPARE(sentOrders().size(), 1);
    QCOMPARE(m_responder->texts(host::Prompt::Question).size(), 1);
    QCOMPARE(m_responder->texts(host::Prompt::Tip), QStringList{kSummary.arg(1).arg(0).arg(1)});
    QCOMPARE(book("W1").orders.size(), 1);
}

// Each row lists only the order fields it checks. "453" is the party list, compared as the first
// party's 448 and 452 joined by "/".
void tst_Execution::reviewOrderFields_data()
{
    QTest::addColumn<Ins>("ins");
    QTest::addColumn<QVariantMap>("expected");
    using P = QVariantMap;
    // Turns a field constant into a QLatin1String key for the expected map.
    const auto k = [](const char *key) { return QLatin1String(key); };

    Ins stock{"F1", "ggfh"};
    // The content's 实例类型ID "JC-01" comes out as feeID "S_JC_Design"; the stock order also carries
    // entrust type 1 and order type 2.
    stock.content = QJsonObject{{"实例类型ID", "JC-01"}};
    QTest::newRow("stock") << stock
                           << P{{k(Pexar_Fields::Security::entrustType), "1"},
                                {k(Pexar_Fields::UserAccount::entrustProp), "0"},
                                {k(Pexar_Fields::Security::orderStation), "OS-STOCK"},
                                {k(Pexar_Fields::Security::orderQty), "1000"},
                                {"feeID", "S_JC_Design"},
                                {k(Pexar_Fields::Security::orderType), "2"}};
    Ins bond{"F2", "zqfh"};
    bond.securityId = "019666";
    bond.entrustProp = "R";
    // 019666 has display factor 10, so 1000 becomes an order quantity of 100; the entrust property
    // R passes through unchanged.
    QTest::newRow("bond, quantity by display factor")
        << bond
        << P{{k(Pexar_Fields::Security::entrustType), "1"},
             {k(Pexar_Fields::UserAccount::entrustProp), "R"},
             {k(Pexar_Fields::Security::orderStation), "OS-BOND"},
             {k(Pexar_Fields::Security::orderQty), "100"}};
    Ins margin{"F3", "xyfh"};
    margin.content = QJsonObject{{"MarginInstructionSideType", "7"}};
    // Side type 7 in the content gives entrust type 8 at the margin station.
    QTest::newRow("margin by side type")
        << margin
        << P{{k(Pexar_Fields::Security::entrustType), "8"},
             {k(Pexar_Fields::UserAccount::entrustProp), "0"},
             {k(Pexar_Fields::Security::orderStation), "OS-MARGIN"}};
    Ins block{"F4", "dgfh"};
    block.securityId = "000002";
    block.exchange = "SZ";
    block.entrustProp = "c";
    block.engagedId = "E77";
    block.contraFirm = "C88";
    // A block trade carries entrust type 5 at OS-BIG, with the agreement number, the exchange and
    // the counterparty C88 in role 17.
    QTest::newRow("block trade")
        << block
        << P{{k(Pexar_Fields::Security::entrustType), "5"},
             {k(Pexar_Fields::UserAccount::entrustProp), "c"},
             {k(Pexar_Fields::Security::orderStation), "OS-BIG"},
             {k(Pexar_Fields::Security::engagedID), "E77"},
             {k(Pexar_Fields::UserAccount::securityExchange), "SZ"},
             {"453", "C88/17"}};
    Ins hk{"F5", "instructionTypeHKShareFHZL"};
    hk.securityId = "09988";
    hk.exchange = "HK";
    // The content's transActTime value "3" ends up as the order's timeInForce.
    hk.content = QJsonObject{{QLatin1String(Pexar_Fields::Security::transActTime), "3"}};
    QTest::newRow("H share")
        << hk
        << P{{k(Pexar_Fields::Security::entrustType), "1"},
             {k(Pexar_Fields::UserAccount::entrustProp), "0"},
             {k(Pexar_Fields::Security::orderStation), "OS-HK"},
             {k(Pexar_Fields::Security::timeInForce), "3"},
             {k(Pexar_Fields::UserAccount::securityExchange), "HK"},
             {k(Pexar_Fields::UserAccount::tradingAccount), "T-HK"}};
}

// One instruction passes review with one order, and each listed field is compared by its text
// value.
void tst_Execution::reviewOrderFields()
{
    QFETCH(Ins, ins);
    QFETCH(QVariantMap, expected);
    QVERIFY(loadDesk({ins}));
    Page page = openPage(4);
    checkRows(page, {ins.id});
    press(page, "pushButton_ExceutePass");
    QCOMPARE(m_responder->texts(host::Prompt::Tip), QStringList{kSummary.arg(1).arg(0).arg(1)});
    const QList<QVariantMap> orders = sentOrders();
    QCOMPARE(orders.size(), 1);
    const QVariantMap order = orders.first();
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        QString actual = order.value(it.key()).toString();
        if (it.key() == QLatin1String("453")) {
            const QVariantMap party = order.value(it.key()).toList().value(0).toMap();
            actual = party.value("448").toString() + "/" + party.value("452").toString();
        }
        QVERIFY2(actual == it.value().toString(),
                 qPrintable(QStringLiteral("%1: %2 != %3").arg(it.key(), actual, it.value().toString())));
    }
    // The parent order id starts with "PO" followed by the instruction id.
    QVERIFY(order.value(QLatin1String(Pexar_Fields::Security::parentOrderID)).toString().startsWith("PO" + ins.id));
}

void tst_Execution::severalSecuritiesOneOrderEach()
{
    // Two details of one instruction must give two orders, in detail order, with distinct client
    // order ids, while the instruction counts once in the summary.
    QVERIFY(loadDesk({Ins{"W1", "ggfh"}}));
    // a second security in another market, on the other side
    host::modify([](host::Store &s) {
        // The second detail is a copy of the first with the market, side, quantity, price and
        // account changed.
        tagInstructionDetail d = s.instructions.first().details.first();
        d.securityId = "000002";
        d.exchange = "SZ";
        d.symbol = "000002.SZ";
        d.tradingAccount = "T-SZ";
        d.side = "2";
        d.orderQty = 400;
        d.limitPrice = 8.8;
        s.instructions.first().details.append(d);
    });
    Page page = openPage(4);
    checkRows(page, {"W1"});
    press(page, "pushButton_ExceutePass");
    QCOMPARE(m_responder->texts(host::Prompt::Tip), QStringList{kSummary.arg(1).arg(0).arg(1)});
    const QList<QVariantMap> orders = sentOrders();
    QCOMPARE(orders.size(), 2);
    QStringList legs;
    for (const QVariantMap &o : orders)
        legs.append(QStringList{field(o, Pexar_Fields::Security::symbol), field(o, Pexar_Fields::Security::side),
                                field(o, Pexar_Fields::Security::orderQty), field(o, Pexar_Fields::Security::price),
                                field(o, Pexar_Fields::UserAccount::tradingAccount)}
                        .join('/'));
    // Each leg reads as symbol/side/quantity/price/account.
    QCOMPARE(legs, (QStringList{"600000.SH/1/1000/10.5/T-SH", "000002.SZ/2/400/8.8/T-SZ"}));
    QVERIFY(field(orders.at(0), Pexar_Fields::Security::clOrdID) != field(orders.at(1), Pexar_Fields::Security::clOrdID));
}

void tst_Execution::zeroDisplayFactorRefusesTheInstruction_data()
{
    // shown is the factor as the warning formats it.
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("shown");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative") << -10.0 << "-10";
    QTest::newRow("not a number") << std::nan("") << "nan";
    // 1000 / 1e-300 is no quantity an order can carry
    QTest::newRow("vanishingly small") << 1e-300 << "1e-300";
}

void tst_Execution::zeroDisplayFactorRefusesTheInstruction()
{
    QFETCH(double, factor);
    QFETCH(QString, shown);
    // Z1 on 123456 gets the bad factor, while Z2 is a normal stock review. Only Z2 reaches the
    // host, so the summary reads one success and one failure of two.
    Ins zero{"Z1", "zqfh"};
    zero.securityId = "123456";
    zero.exchange = "SZ";
    QVERIFY(loadDesk({zero, Ins{"Z2", "ggfh"}}));
    host::modify([factor](host::Store &s) {
        for (tagSecurityInfo &security : s.securities)
            if (security.securityId == QLatin1String("123456"))
                security.dispFactor = factor;
    });
    Page page = openPage(4);
    checkRows(page, {"Z1", "Z2"});
    press(page, "pushButton_ExceutePass");
    QCOMPARE(m_responder->texts(host::Prompt::Warning),
             QStringList{QStringLiteral("指令Z1的证券123456.SZ显示系数为%1，无法计算委托数量，未发送委托！").arg(shown)});
    QCOMPARE(m_responder->texts(host::Prompt::Tip), QStringList{kSummary.arg(1).arg(1).arg(2)});
    QCOMPARE(host::journal(QStringLiteral("ExcuteInstruction")).size(), 1);
    QCOMPARE(sentOrders().size(), 1);
    QCOMPARE(field(sentOrders().first(), Pexar_Fields::Security::symbol), QStringLiteral("600000.SH"));
}

void tst_Execution::failedParentOrderStopsBeforeAnything()
{
    QVERIFY(loadDesk({Ins{"P1", "ggfh"}, Ins{"P2", "sffh"}}));
    Page page = openPage(4);
    checkRows(page, {"P1", "P2"});
    // the host moves both away from the execution node while the question is open
    m_responder->answer([](const host::Prompt &) {
        host::modify([](host::Store &s) {
            for (tagInstructionInfo &i : s.instructions)
                i.statusText = QStringLiteral("成功");
        });
        return 1;
    });
    host::clearJournal();
    press(page, "pushButton_ExceutePass");
    QStringList warnings = m_responder->texts(host::Prompt::Warning);
    warnings.sort(); // in the table's order
    QCOMPARE(warnings,
             (QStringList{"获取父订单失败,失败原因：\n指令P1的状态为成功，不能执行",
                          "获取父订单失败,失败原因：\n指令P2的状态为成功，不能执行"}));
    QCOMPARE(m_responder->texts(host::Prompt::Tip), QStringList{kSummary.arg(0).arg(2).arg(2)});
    // None of the quote subscription, order or instance requests may appear after the parent
    // orders failed.
    QStringList names = testsupport::requestNames();
    QVERIFY2(!names.contains("SubscribeSecurityQuotation") && !names.contains("sendRequest_Sync")
                 && !names.contains("AlgoInstructOrder"),
             qPrintable(names.join(' ')));
}

// Untraded 430047 is bounded by 130% and 70% of its previous close of 10, that is 13 and 7. Once
// it has traded, the bounds are the day's high of 14 and low of 6. 830799 uses MaxPx 12 and MinPx
// 8, and its messages speak of the limit up and limit down.
void tst_Execution::priceLimits_data()
{
    QTest::addColumn<QString>("securityId");
    QTest::addColumn<QJsonObject>("quote");
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("question");

    const QJsonObject untraded{{"PreClosePx", 10}, {"HighPx", 0}, {"LowPx", 0}};
    const QJsonObject traded{{"PreClosePx", 10}, {"HighPx", 14}, {"LowPx", 6}};
    const QJsonObject selected{{"PreClosePx", 10}, {"MaxPx", 12}, {"MinPx", 8}};
    QTest::newRow("within the bounds") << "430047" << untraded << 10.5 << "";
    QTest::newRow("above 130% of the previous close")
        << "430047" << untraded << 13.01 << "指令编号L1的委托价格超过了标的430047.BJ前收盘价的130%！是否继续下单？";
    QTest::newRow("below 70% of the previous close")
        << "430047" << untraded << 6.99 << "指令编号L1的委托价格低于了标的430047.BJ前收盘价的70%！是否继续下单？";
    // 14.2 is also above 13, yet with the traded quote the message is about the day's high.
    QTest::newRow("above today's high")
        << "430047" << traded << 14.2 << "指令编号L1的委托价格超过了标的430047.BJ当日已成交的最高价格！是否继续下单？";
    QTest::newRow("below today's low")
        << "430047" << traded << 5.5 << "指令编号L1的委托价格低于了标的430047.BJ当日已成交的最低价格！是否继续下单？";
    QTest::newRow("selected stock above its limit") << "830799" << selected << 12.01 << "委托价格超过了标的830799.BJ的涨停价";
    QTest::newRow("selected stock below its limit") << "830799" << selected << 7.99 << "委托价格低于了标的830799.BJ的跌停价";
    QTest::newRow("selected stock within its limits") << "830799" << selected << 11.9 << "";
}

// Each row with a price question runs twice, declining and then accepting, on a fresh desk and
// page each time; a row without a question stops after the first run.
void tst_Execution::priceLimits()
{
    QFETCH(QString, securityId);
    QFETCH(QJsonObject, quote);
    QFETCH(double, price);
    QFETCH(QString, question);
    Ins ins{"L1", "instructionTypeStockDZFH"};
    ins.securityId = securityId;
    ins.exchange = "BJ";
    ins.limitPrice = price;
    ins.entrustProp = "HSB";
    ins.engagedId = "E1";
    ins.contraFirm = "C1";
    for (bool accept : {false, true}) {
        QVERIFY(loadDesk({ins}, QJsonObject{{securityId + ".BJ", quote}}));
        Page page = openPage(4);
        checkRows(page, {"L1"});
        m_responder->clear();
        // The review question is answered yes; a price question, when one comes, gets this run's
        // answer.
        m_responder->answer(1); // the review question
        if (!question.isEmpty())
            m_responder->answer(accept ? 1 : 0);
        host::clearJournal();
        press(page, "pushButton_ExceutePass");
        const QStringList questions = m_responder->texts(host::Prompt::Question);
        // mid(1) drops the review question, leaving the price question, if any.
        QCOMPARE(questions.mid(1), question.isEmpty() ? QStringList() : QStringList{question});
        const bool sent = question.isEmpty() || accept;
        QCOMPARE(sentOrders().size(), sent ? 1 : 0);
        QCOMPARE(m_responder->texts(host::Prompt::Tip),
                 QStringList{kSummary.arg(sent ? 1 : 0).arg(sent ? 0 : 1).arg(1)});
        if (question.isEmpty())
            break;
    }
}

// "B" rows become block trades of type instructionTypeStockDZFH on 00700 HK, and "S" rows become
// ggfh stock reviews.
void tst_Execution::blockTradeScreening_data()
{
    QTest::addColumn<QStringList>("types");     // one per instruction; "dzfh" an agreement block trade
    QTest::addColumn<QList<int>>("answers");    // after the review question
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("handled");           // instructions that reached the builders

    const QString batch = "股票大宗指令涉及协议签署，暂不支持批量执行。\n请重新选择需要执行的指令。";
    const QString others = "股票大宗指令涉及协议签署，暂不支持批量执行。\n是否继续执行其他选中指令？";
    // Two block trades raise the batch question with flag 1: answer 1 stops both, and 0 lets both
    // reach the builders. A single block trade raises no screening question. A mix raises the
    // other question with flag 0: 1 goes on with the stock review alone, and 0 stops everything.
    QTest::newRow("only block trades, stopped") << QStringList{"B", "B"} << QList<int>{1} << batch << 1 << 0;
    QTest::newRow("only block trades, other answer") << QStringList{"B", "B"} << QList<int>{0, 0} << batch << 1 << 2;
    QTest::newRow("one block trade goes alone") << QStringList{"B"} << QList<int>{0} << "" << 0 << 1;
    QTest::newRow("mixed, continue with the others") << QStringList{"B", "S"} << QList<int>{1} << others << 0 << 1;
    QTest::newRow("mixed, stop") << QStringList{"B", "S"} << QList<int>{0} << others << 0 << 0;
}

void tst_Execution::blockTradeScreening()
{
    QFETCH(QStringList, types);
    QFETCH(QList<int>, answers);
    QFETCH(QString, question);
    QFETCH(int, flag);
    QFETCH(int, handled);
    QList<Ins> desk;
    QStringList ids;
    for (int i = 0; i < types.size(); ++i) {
        Ins ins{QStringLiteral("S%1").arg(i + 1), types.at(i) == "B" ? "instructionTypeStockDZFH" : "ggfh"};
        if (types.at(i) == "B") {
            ins.securityId = "00700"; // neither Beijing nor a full-circulation H share
            ins.exchange = "HK";
            ins.entrustProp = "HSB";
        }
        desk.append(ins);
        ids.append(ins.id);
    }
    QVERIFY(loadDesk(desk));
    Page page = openPage(4);
    checkRows(page, ids);
    // The first queued answer goes to the review question.
    m_responder->answer(1);
    for (int a : answers)
        m_responder->answer(a); // a block trade's questionnaire, when it comes, is declined
    host::clearJournal();
    press(page, "pushButton_ExceutePass");

    const QList<host::Prompt> prompts = m_responder->prompts();
    if (question.isEmpty()) {
        // With no screening question, the second prompt, if there is one, must not be a Question.
        QVERIFY(prompts.size() < 2 || prompts.at(1).kind != host::Prompt::Question);
    } else {
        QCOMPARE(prompts.value(1).text, question);
        QCOMPARE(prompts.value(1).flag, flag);
    }
    QCOMPARE(host::journal(QStringLiteral("ExcuteInstruction")).size(), handled);
    const QStringList tips = m_responder->texts(host::Prompt::Tip);
    // A summary tip appears only when at least one instruction reached the builders.
    QCOMPARE(tips.size(), handled > 0 ? 1 : 0);
}

void tst_Execution::questionnaireAndAgreements_data()
{
    // The previous close is 10 throughout. A declined questionnaire leads to no signing prompt,
    // and the agreements asked for depend on side and price, as the buy at 10.2 and the sell at
    // 11.0 show.
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("side");
    QTest::addColumn<int>("questionnaire");
    QTest::addColumn<int>("signing");
    QTest::addColumn<QString>("agreements"); // the signing prompt's text; empty when none is asked

    QTest::newRow("questionnaire not completed") << 10.0 << "1" << 0 << 1 << "";
    QTest::newRow("buy near the close") << 10.2 << "1" << 1 << 1 << "签署协议:BulkRiskUncover,BulkTransfereeCommit";
    QTest::newRow("sell far from the close")
        << 11.0 << "2" << 1 << 1 << "签署协议:BulkPriceIndicate,BulkRiskUncover";
    QTest::newRow("signing declined") << 10.0 << "2" << 1 << 0 << "签署协议:BulkRiskUncover";
}

void tst_Execution::questionnaireAndAgreements()
{
    QFETCH(double, price);
    QFETCH(QString, side);
    QFETCH(int, questionnaire);
    QFETCH(int, signing);
    QFETCH(QString, agreements);
    Ins ins{"Q1", "instructionTypeStockDZFH"};
    ins.securityId = "00700";
    ins.exchange = "HK";
    ins.entrustProp = "HSB";
    ins.limitPrice = price;
    ins.side = side;
    QVERIFY(loadDesk({ins}, QJsonObject{{"00700.HK", QJsonObject{{"PreClosePx", 10}}}}));
    Page page = openPage(4);
    checkRows(page, {"Q1"});
    // Answers in order: the review question, the questionnaire, the signing.
    m_responder->answer(1);
    m_responder->answer(questionnaire);
    m_responder->answer(signing);
    press(page, "pushButton_ExceutePass");

    const QStringList modals = m_responder->texts(host::Prompt::Modal);
    QCOMPARE(modals.value(0), QStringLiteral("风险问卷:BulkTradeOrder"));
    // value(1) is empty when no signing prompt was shown.
    QCOMPARE(modals.value(1), agreements);
    // An order is sent only when both the questionnaire and the signing are answered 1; it then
    // carries a sign serial starting "AG" and entrust type 5.
    const bool sent = questionnaire == 1 && signing == 1;
    const QList<QVariantMap> orders = sentOrders();
    QCOMPARE(orders.size(), sent ? 1 : 0);
    if (sent) {
        QVERIFY(field(orders.first(), Vela_Fields::Agreement::SignSerialNo).startsWith("AG"));
        QCOMPARE(field(orders.first(), Pexar_Fields::Security::entrustType), QStringLiteral("5"));
    }
    QCOMPARE(m_responder->texts(host::Prompt::Tip), QStringList{kSummary.arg(sent ? 1 : 0).arg(sent ? 0 : 1).arg(1)});
}

void tst_Execution::backEndRejectionIsReported()
{
    // Here the rejection is keyed by the symbol 600000.SH. Calling the builder directly returns
    // code 8 with the back end's text and leaves the book at 待执行.
    QVERIFY(loadDesk({Ins{"J1", "ggfh"}}, {}, QJsonObject{{"600000.SH", "该证券已停牌"}}));
    Page page = openPage(4);
    checkRows(page, {"J1"});
    KrNormalRsp rsp;
    Row row = table(page)->getRowData(rowOf(page, "J1"));
    rsp = page->panel()->HKCommonFHorder(row, "ggfh");
    QCOMPARE(rsp.code, 8);
    QCOMPARE(rsp.text, QStringLiteral("该证券已停牌"));
    QCOMPARE(book("J1").statusText, QStringLiteral("待执行"));
}

void tst_Execution::lendingOrder_data()
{
    // loanType 3 puts 2 in tag 60295 and sends no agreement number; loanType 1 puts 3 and includes
    // AgreementNo.
    QTest::addColumn<QString>("loanType");
    QTest::addColumn<int>("tag60295");
    QTest::addColumn<bool>("agreement");
    QTest::newRow("from the market's pool") << "3" << 2 << false;
    QTest::newRow("under an agreement") << "1" << 3 << true;
}

void tst_Execution::lendingOrder()
{
    QFETCH(QString, loanType);
    QFETCH(int, tag60295);
    QFETCH(bool, agreement);
    Ins ins{"SP1", "instructionSecurityProFH"};
    ins.securityId = "RQ0001";
    ins.exchange = "RQT";
    ins.content = QJsonObject{{"sproLoanType", loanType}, {"AgreementNo", "AG-1"}, {"term", "14"}, {"ApplyRate", "0.05"}};
    QVERIFY(loadDesk({ins}));
    Page page = openPage(4);
    checkRows(page, {"SP1"});
    Row row = table(page)->getRowData(rowOf(page, "SP1"));
    const KrNormalRsp rsp = page->panel()->SecProFHorder(row, ins.type);
    QCOMPARE(rsp.code, 0);
    // Exactly one sendRequest_Sync is expected; its msg holds the tag values under "values" and
    // the order under "rows".
    const auto sent = host::journal(QStringLiteral("sendRequest_Sync"));
    QCOMPARE(sent.size(), 1);
    const QVariantMap msg = sent.first().args.at(0).toMap().value("msg").toMap();
    const QVariantMap order = msg.value("rows").toList().value(0).toMap();
    QCOMPARE(msg.value("values").toMap().value("60295"), QVariant(tag60295));
    QCOMPARE(order.contains(QLatin1String(Vela_Fields::SecurityProvideLoan::AgreementNo)), agreement);
    QCOMPARE(field(order, Vela_Fields::SecurityProvideLoan::term), QStringLiteral("14"));
    QCOMPARE(field(order, Pexar_Fields::Security::orderStation), QStringLiteral("OS-SPRO"));
    // Field 57001 starts with "PO" plus the instruction id, like the parent order id of the review
    // orders.
    QVERIFY(field(order, "57001").startsWith("POSP1"));
}

void tst_Execution::reviewRefusal()
{
    // X3 is already at 执行, so it is not among the instructions sent for refusal.
    QVERIFY(loadDesk({Ins{"X1", "ggfh"}, Ins{"X2", "ggfh"}, Ins{"X3", "ggfh", "执行"}}));
    Page page = openPage(4);
    // nothing checked
    press(page, "pushButton_Exceuterefuse");
    // With nothing checked, this tip is the only prompt.
    QCOMPARE(m_responder->texts(), QStringList{"没有一条可执行拒绝操作的指令"});

    checkRows(page, {"X1", "X2", "X3"});
    // X2 is refused elsewhere while the question is open
    m_responder->clear();
    // While the confirmation is open, X2 is refused through the business interface, so its own
    // refusal in this pass fails.
    m_responder->answer([](const host::Prompt &) {
        InstructionBusinessDataInterface::InstructionOperator("X2", KrInstructionNode_Execute, KrInstructionAction_Refuse, "");
        return 1;
    });
    host::clearJournal();
    press(page, "pushButton_Exceuterefuse");
    // Two are sent (X1 and X2), one succeeds and one fails.
    QCOMPARE(m_responder->texts(), (QStringList{"是否确认要进行拒绝操作?", "本次发送2条指令拒绝操作请求，成功1条，失败1条！"}));
    // The book holds X1 as 失败 while the page shows 已拒绝.
    QCOMPARE(book("X1").statusText, QStringLiteral("失败"));
    QTRY_COMPARE(statusOf(page, "X1"), QStringLiteral("已拒绝"));
    QCOMPARE(book("X3").statusText, QStringLiteral("执行"));
}

// ---- batch --------------------------------------------------------------------------------

void tst_Execution::batchExecution_data()
{
    QTest::addColumn<QStringList>("checked"); // "H" H-share full circulation, "A" A share, "E" without entrust property
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("prompts");
    // A handed value of -1 means the batch signal must not fire; otherwise it fires once with that
    // many infos.
    QTest::addColumn<int>("handed");

    QTest::newRow("nothing checked") << QStringList() << QList<int>()
                                     << QStringList{"当前未选择需要加入批量执行的指令，请先勾选！"} << -1;
    QTest::newRow("A shares only") << QStringList{"A", "A"} << QList<int>()
                                   << QStringList{"批量指令执行仅支持H股全流通竞价指令！请重新选择。"} << -1;
    QTest::newRow("H shares only") << QStringList{"H", "H"} << QList<int>()
                                   << QStringList{"选中指令包含2条H股全流通竞价指令，全部添加成功！"} << 2;
    QTest::newRow("mixed, confirmed") << QStringList{"H", "A"} << QList<int>{1}
                                      << QStringList{"批量指令执行仅支持H股全流通竞价指令！选中指令共1条可添加。",
                                                     "选中指令包含1条H股全流通竞价指令，全部添加成功！"}
                                      << 1;
    QTest::newRow("mixed, declined") << QStringList{"H", "A"} << QList<int>{0}
                                     << QStringList{"批量指令执行仅支持H股全流通竞价指令！选中指令共1条可添加。"} << -1;
    // The skip notice comes first and takes an answer of its own before the partial-add question.
    QTest::newRow("missing field skipped") << QStringList{"H", "E"} << QList<int>{1, 1}
                                           << QStringList{"指令B2缺少必要字段：委托属性，已跳过。请核实指令来源！",
                                                          "批量指令执行仅支持H股全流通竞价指令！选中指令共1条可添加。",
                                                          "选中指令包含1条H股全流通竞价指令，全部添加成功！"}
                                           << 1;
}

void tst_Execution::batchExecution()
{
    QFETCH(QStringList, checked);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, prompts);
    QFETCH(int, handed);
    QList<Ins> desk;
    QStringList ids;
    for (int i = 0; i < checked.size(); ++i) {
        // "A" rows are ggzl, and all others are instructionTypeHKShareZL on the default security;
        // "E" rows also lose their entrust property.
        Ins ins{QStringLiteral("B%1").arg(i + 1), checked.at(i) == "A" ? "ggzl" : "instructionTypeHKShareZL"};
        if (checked.at(i) == "E")
            ins.entrustProp.clear();
        desk.append(ins);
        ids.append(ins.id);
    }
    desk.append(Ins{"B9", "instructionTypeHKShareZL"}); // shown, never checked
    QVERIFY(loadDesk(desk));
    Page page = openPage(3);
    // Waiting for the unchecked B9 row first means every row is loaded before any row is checked.
    QVERIFY(rowOf(page, "B9") >= 0);
    checkRows(page, ids);
    for (int a : answers)
        m_responder->answer(a);
    QSignalSpy batch(page->panel(), &InstructionManagerPanel::signalTableDataBatchExecute);
    // The slot is called directly, and the batch list may hold only checked instructions that were
    // accepted.
    page->panel()->slotInstructionBatchExecute();
    QCOMPARE(m_responder->texts(), prompts);
    QCOMPARE(batch.count(), handed < 0 ? 0 : 1);
    if (handed >= 0)
        QCOMPARE(batch.first().at(0).value<QList<InstructionExecuteInfo>>().size(), handed);
}

// The demo desk: the review page passes every reviewed instruction (the block trade that
// needs agreements alone, after the others), and the active page hands one over.
void tst_Execution::demoDeskExecutesEveryGroup()
{
    QString error;
    QVERIFY2(host::loadFixture(testsupport::demoFixturePath(), &error), qPrintable(error));
    Page review = openPage(4);
    QStringList ids;
    // The ids are a fixed prefix plus n padded to three digits with zeros, 001 to 016.
    for (int n = 1; n <= 16; ++n)
        ids.append(QStringLiteral("EX2026121200%1").arg(n, 3, 10, QLatin1Char('0')));
    // These are all ids except 006, the block trade that needs agreements.
    QStringList others = ids;
    others.removeAll(QStringLiteral("EX2026121200006"));
    checkRows(review, ids);
    QSignalSpy pushes(AlgoTradeLogicNew::GetInstance(), &AlgoTradeLogicNew::signalStatusUpdated);
    host::clearJournal();

    m_responder->answer(1); // the review question
    m_responder->answer(1); // go on without the block trade that needs agreements
    press(review, "pushButton_ExceutePass");
    QCOMPARE(m_responder->texts(host::Prompt::Question).value(1),
             QStringLiteral("股票大宗指令涉及协议签署，暂不支持批量执行。\n是否继续执行其他选中指令？"));
    // 15 are sent (the 16 checked, less 006) and 14 succeed. 016 is the failure: it stays 待执行 in
    // the book and 待复核 on the page.
    QCOMPARE(m_responder->texts(host::Prompt::Tip), QStringList{kSummary.arg(14).arg(1).arg(15)});
    // Four instances are started and nine orders sent, and the market pushes a start for each of
    // the four instances.
    QCOMPARE(host::journal(QStringLiteral("AlgoInstructOrder")).size(), 4);
    QCOMPARE(sentOrders().size(), 9);
    QTRY_COMPARE(pushes.count(), 4);
    for (const QString &id : others) {
        const QString expected = id.endsWith(QLatin1String("016")) ? QStringLiteral("待执行") : QStringLiteral("执行");
        QVERIFY2(book(id).statusText == expected, qPrintable(id + " " + book(id).statusText));
    }
    QTRY_COMPARE(statusOf(review, "EX2026121200001"), QStringLiteral("执行"));
    QCOMPARE(statusOf(review, "EX2026121200016"), QStringLiteral("待复核"));

    // the block trade alone: questionnaire and agreements, then its order
    m_responder->clear();
    host::clearJournal();
    // Unchecks every row so that only 006 goes into the second pass.
    for (int row = 0; row < table(review)->getRowCount(); ++row)
        table(review)->setCheckStatusByRow(row, false);
    checkRows(review, {"EX2026121200006"});
    press(review, "pushButton_ExceutePass");
    QCOMPARE(m_responder->texts(host::Prompt::Modal),
             (QStringList{"风险问卷:BulkTradeOrder", "签署协议:BulkRiskUncover,BulkTransfereeCommit"}));
    QCOMPARE(m_responder->texts(host::Prompt::Tip), QStringList{kSummary.arg(1).arg(0).arg(1)});
    QCOMPARE(sentOrders().size(), 1);
    QCOMPARE(book("EX2026121200006").statusText, QStringLiteral("执行"));

    // the active page hands an instruction to the host's execution page
    Page active = openPage(3);
    const int row = rowOf(active, "EX2026121200017");
    QVERIFY(row >= 0);
    host::clearJournal();
    active->panel()->slotdoubleClicked(table(active)->index(row, 1));
    QTRY_VERIFY(!host::journal(QStringLiteral("PutEvent")).isEmpty());
    QCOMPARE(host::journal(QStringLiteral("SetCacheData")).size(), 1);
}

// Orders and instances the review pass starts are changes of the book like any other:
// a desk that opens the database afterwards sees them.
void tst_Execution::executionIsKeptInTheDatabaseBook()
{
    // The book database lives in a temporary directory that is removed at the end of the test.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString location = dir.filePath("book.sqlite");
    Ins algo{"DB2", "sffh"};
    algo.content = QJsonObject{{"strategyName", "TWAP"}};
    const QList<Ins> desk{Ins{"DB1", "ggfh"}, algo};
    QVERIFY(loadDesk(desk));
    QString error;
    // The database is opened with true before the pass and with false after the fixture is
    // reloaded. In between, the fixture alone shows DB1 at 待执行 again, and the database then brings
    // back the state left by the pass.
    QVERIFY2(host::openBook(location, true, &error), qPrintable(error));
    {
        // The page lives in this block, so it is destroyed before the book is closed.
        Page page = openPage(4);
        checkRows(page, {"DB1", "DB2"});
        press(page, "pushButton_ExceutePass");
        QCOMPARE(m_responder->texts(host::Prompt::Tip), QStringList{kSummary.arg(2).arg(0).arg(2)});
    }
    host::closeBook();
    QVERIFY(loadDesk(desk)); // the fixture again, then the database's book over it
    QCOMPARE(book("DB1").statusText, QStringLiteral("待执行"));
    QVERIFY2(host::openBook(location, false, &error), qPrintable(error));
    QCOMPARE(book("DB1").statusText, QStringLiteral("执行"));
    // The database keeps DB1's order and DB2's instance along with the status.
    QCOMPARE(book("DB1").orders.size(), 1);
    QCOMPARE(book("DB2").algoInstanceIds.size(), 1);
    host::closeBook();
}

QTEST_MAIN(tst_Execution)
#include "tst_execution.moc"
