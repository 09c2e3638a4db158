// The rows, detail rows and content maps one load of a node produces.
#include "presenterclass.h"
#include "presenterfixture.h"
#include "testsupport.h"
#include "velautils.h"

#include <QColor>
#include <QtTest>

using namespace presenterfixture;

class tst_RowBuilding : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before every test function, so each test starts with a reset workstation,
    // an empty journal and no detail or content captures left over from an earlier test.
    void init();

    void coverSide_data();
    void coverSide();
    void labels();
    void progressAccumulatesPerType();
    void progressWithUnits_data();
    void progressWithUnits();

    void ordinaryInstructionRow();
    void twoDetailsRunningTotalsAndInstructionTotals();
    void reviewKindsRelabelStatus_data();
    void reviewKindsRelabelStatus();
    void mixedRateingQtyShowsMixed();
    void autoPlanLeavesOutInstructionsWithoutPlan();
    void instructionWithoutDetails();
    void executionKindFilter_data();
    void executionKindFilter();
    void modeColumns_data();
    void modeColumns();
    void algorithmInstanceColumns();
    void priceTypeColumn_data();
    void priceTypeColumn();
    void unitWords_data();
    void unitWords();
    void multiSecuritySummaryMergesSameSecurity();
    void partyIdsAndShenzhenSeat_data();
    void partyIdsAndShenzhenSeat();
    void arbitrageLegs();
    void hongKongPriceIsTheSideRate();
    void securitiesLendingDashes();
    void beijingShareTransferMarket();
    void displayUnitScalesQuantitiesAndAmountsOnly_data();
    void displayUnitScalesQuantitiesAndAmountsOnly();

    void invalidContentGivesEmptyMap();
    void emptyInstructionIdIsLoggedAndKept();
    void emptyHostLookupsLeaveColumnsEmpty();
    void nonNumericStatusFilterIsCodeZero();
    void hostOrderIsKept();

private:
    // loads `instructions`, queries `node` with `status` in `mode`, returns the capture
    QList<Row> load(const QJsonArray &instructions, int mode, int node = 0, const QString &status = QStringLiteral("0"));
    // Detail rows from the most recent load(), keyed by instruction key; the tests look them up
    // under "K" followed by the instruction id, for example "KI1". Each load() replaces the whole
    // map.
    QMap<QString, QList<Row>> m_details;
    // Content maps from the most recent load(), keyed the same way as m_details. An instruction
    // that a mode leaves out gets no entry here, and the filter tests rely on that.
    QMap<QString, QVariantMap> m_contents;
};

void tst_RowBuilding::init()
{
    host::resetWorkstation();
    host::clearJournal();
    m_details.clear();
    m_contents.clear();
}

// Installs a fixture holding `instructions`, builds a fresh presenter for `mode` and issues one
// node query. It copies the captured detail and content maps into the members and returns the rows
// of that single emission.
QList<Row> tst_RowBuilding::load(const QJsonArray &instructions, int mode, int node, const QString &status)
{
    // If the fixture cannot be installed, the empty list makes every size check in the caller fail
    // instead of testing stale data.
    if (!testsupport::load(withInstructions(instructions)))
        return {};
    // The presenter is built only after the fixture is loaded, because it reads workstation
    // settings such as the display unit at construction.
    PresenterPtr p = makePresenter(mode);
    Capture capture(p.get());
    p->slotGetInstructionByNodeTypet(KrInstructionNodeType(node), status);
    m_details = capture.details();
    m_contents = capture.contents();
    // Rows are returned only when exactly one emission was captured, so every rows.size() check
    // also proves the query emitted once.
    return capture.count() == 1 ? capture.rows() : QList<Row>();
}

// ---------------------------------------------------------------------------

void tst_RowBuilding::coverSide_data()
{
    // Each row feeds one instruction type, entrust property, side and margin side type to both
    // side-label functions. It also gives the expected label for each function and the buy flag
    // that coverside must write.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("entrustProp");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("marginSideType");
    QTest::addColumn<QString>("label");     // coverSide
    QTest::addColumn<QString>("labelBuy");  // coverside
    QTest::addColumn<bool>("isBuy");

    // Lending rows expect 融入 whatever the side or entrust property is, even "X" with an empty
    // side.
    const QString lending = QStringLiteral("instructionSecurityProFH");
    QTest::newRow("lending, sell") << lending << "0" << "2" << "" << "融入" << "融入" << true;
    QTest::newRow("lending, no side") << lending << "X" << "" << "3" << "融入" << "融入" << true;
    // For pledge ("ggzl" with property "f"), side 1 gives 转回质押 as a buy and side 2 gives 提交质押 as a
    // sell. Any other side gives an empty label.
    QTest::newRow("pledge, buy") << "ggzl" << "f" << "1" << "" << "转回质押" << "转回质押" << true;
    QTest::newRow("pledge, sell") << "ggzl" << "f" << "2" << "" << "提交质押" << "提交质押" << false;
    QTest::newRow("pledge, bad side") << "ggzl" << "f" << "3" << "" << "" << "" << false;
    // Every block-trade property in this list expects the same plain 买入/卖出 labels, so a new
    // property added to the block set needs a row here.
    for (const char *prop : {"c", "e", "ABT", "HSB", "FI9"}) {
        QTest::addRow("block %s, buy", prop) << "dgfh" << prop << "1" << "" << "买入" << "买入" << true;
        QTest::addRow("block %s, sell", prop) << "dgfh" << prop << "2" << "" << "卖出" << "卖出" << false;
    }
    // For "dgfh" a non-empty margin side type does not change the label: side 2 with type "1"
    // still reads 卖出.
    QTest::newRow("block, margin side type ignored") << "dgfh" << "c" << "2" << "1" << "卖出" << "卖出" << false;
    // Put-back rows report isBuy false even on side 1, so the buy flag follows the property here
    // and not the side.
    QTest::newRow("put back, buy") << "zqzl" << "B" << "1" << "" << "回售" << "回售" << false;
    QTest::newRow("put back, sell") << "zqzl" << "B" << "2" << "" << "回售" << "回售" << false;
    // Property "ATS" with "ggzl" gives its own Shenzhen negotiated labels instead of plain 买入/卖出.
    QTest::newRow("appointed Shenzhen, buy") << "ggzl" << "ATS" << "1" << "" << "深市协商买入" << "深市协商买入" << true;
    QTest::newRow("appointed Shenzhen, sell") << "ggzl" << "ATS" << "2" << "" << "深市协商卖出" << "深市协商卖出" << false;
    // An unknown or empty entrust property on "ggzl" yields an empty label and a false buy flag.
    QTest::newRow("unknown property") << "ggzl" << "Z" << "1" << "" << "" << "" << false;
    QTest::newRow("empty property") << "ggzl" << "" << "1" << "" << "" << "" << false;
    QTest::newRow("buy on collateral") << "xyzl" << "0" << "1" << "0" << "担保品买入" << "担保品买入" << true;
    QTest::newRow("buy on margin") << "xyzl" << "0" << "1" << "1" << "融资买入" << "融资买入" << true;
    // The two buy-to-return rows are the only ones where labelBuy is not the same string as label,
    // which is why the table keeps separate columns for the two functions.
    QTest::newRow("buy to return, ordinary") << "xyzl" << "0" << "1" << "2" << "买券还券(普通)" << "买券还劵(普通)" << true;
    QTest::newRow("buy to return, special") << "xyzl" << "R" << "1" << "3" << "买券还券(专项)" << "买券还劵(专项)" << true;
    QTest::newRow("sell collateral") << "xyzl" << "0" << "2" << "4" << "担保品卖出" << "担保品卖出" << false;
    QTest::newRow("sell on margin, ordinary") << "xyzl" << "0" << "2" << "5" << "融券卖出(普通)" << "融券卖出(普通)" << false;
    QTest::newRow("sell on margin, special") << "xyzl" << "0" << "2" << "6" << "融券卖出(专项)" << "融券卖出(专项)" << false;
    QTest::newRow("sell to repay") << "xyzl" << "0" << "2" << "7" << "卖券还款" << "卖券还款" << false;
    QTest::newRow("margin buy with a sell type") << "xyzl" << "0" << "1" << "4" << "" << "" << false;
    QTest::newRow("margin sell with a buy type") << "xyzl" << "0" << "2" << "1" << "" << "" << false;
    QTest::newRow("margin, unknown type") << "xyzl" << "0" << "2" << "9" << "" << "" << false;
    // A margin side type wins over the futures-close type: "instructionTypeTLPCZD" with type "1"
    // expects 融资买入, not 买平.
    QTest::newRow("margin before futures close") << "instructionTypeTLPCZD" << "0" << "1" << "1" << "融资买入" << "融资买入" << true;
    QTest::newRow("futures close, buy") << "instructionTypeTLPCZD" << "0" << "1" << "" << "买平" << "买平" << true;
    QTest::newRow("futures close, sell") << "instructionTypeTLPCZD" << "R" << "2" << "" << "卖平" << "卖平" << false;
    QTest::newRow("futures open, buy") << "instructionTypeTLBDZD" << "0" << "1" << "" << "买开" << "买开" << true;
    QTest::newRow("futures open, sell") << "instructionTypeTLBDZD" << "0" << "2" << "" << "卖开" << "卖开" << false;
    QTest::newRow("ordinary, buy") << "ggzl" << "0" << "1" << "" << "买入" << "买入" << true;
    QTest::newRow("ordinary, sell") << "ggzl" << "0" << "2" << "" << "卖出" << "卖出" << false;
    QTest::newRow("repurchase, sell") << "zqzl" << "R" << "2" << "" << "卖出" << "卖出" << false;
    // Side "0" and an empty side both give an empty label for an ordinary instruction.
    QTest::newRow("ordinary, bad side") << "ggzl" << "0" << "0" << "" << "" << "" << false;
    QTest::newRow("ordinary, no side") << "ggzl" << "0" << "" << "" << "" << "" << false;
}

void tst_RowBuilding::coverSide()
{
    QFETCH(QString, type);
    QFETCH(QString, entrustProp);
    QFETCH(QString, side);
    QFETCH(QString, marginSideType);
    QFETCH(QString, label);
    QFETCH(QString, labelBuy);
    QFETCH(bool, isBuy);

    QCOMPARE(PresenterClass::coverSide(type, entrustProp, side, marginSideType), label);
    bool buy = !isBuy; // the function must set it either way
    // coverside returns its label and also reports through `buy` whether the row counts as a buy.
    QCOMPARE(PresenterClass::coverside(type, entrustProp, side, marginSideType, buy), labelBuy);
    QCOMPARE(buy, isBuy);
}

// Node labels exist only for nodes 0–3; 4 and -1 map to an empty string.
void tst_RowBuilding::labels()
{
    QCOMPARE(PresenterClass::nodeLabel(0), QStringLiteral("指令下达"));
    QCOMPARE(PresenterClass::nodeLabel(1), QStringLiteral("指令审批"));
    QCOMPARE(PresenterClass::nodeLabel(2), QStringLiteral("指令分发"));
    QCOMPARE(PresenterClass::nodeLabel(3), QStringLiteral("指令执行"));
    QCOMPARE(PresenterClass::nodeLabel(4), QString());
    QCOMPARE(PresenterClass::nodeLabel(-1), QString());
    const QStringList statuses{"运行中", "已暂停", "已停止", "未启动", "未定义", "已完成"};
    // Instance status codes "0" to "5" map in order onto this list. For example, i = 2 checks that
    // "2" gives 已停止.
    for (int i = 0; i < statuses.size(); ++i)
        QCOMPARE(PresenterClass::instanceStatusLabel(QString::number(i)), statuses.at(i));
    // Codes past the list, and an empty code, give an empty label instead of an error.
    QCOMPARE(PresenterClass::instanceStatusLabel(QStringLiteral("6")), QString());
    QCOMPARE(PresenterClass::instanceStatusLabel(QString()), QString());
    QCOMPARE(PresenterClass::executionKindLabel(QStringLiteral("active")), QStringLiteral("主动管理"));
    QCOMPARE(PresenterClass::executionKindLabel(QStringLiteral("normalCheck")), QStringLiteral("普通交易复核"));
    QCOMPARE(PresenterClass::executionKindLabel(QStringLiteral("algoCheck")), QStringLiteral("算法交易复核"));
    QCOMPARE(PresenterClass::executionKindLabel(QStringLiteral("other")), QString());
}

// All calls share one presenter because progressText keeps a running sum for each column type
// between calls.
void tst_RowBuilding::progressAccumulatesPerType()
{
    PresenterPtr p = makePresenter(0);
    QCOMPARE(p->progressText(7, 100, 1000), QStringLiteral("100/1000"));
    // Column 7 adds this call to the earlier one: 100 + 50.4 = 150.4 and 1000 + 500 = 1500, shown
    // as "150/1500" without decimals.
    QCOMPARE(p->progressText(7, 50.4, 500), QStringLiteral("150/1500"));
    // Columns 12 and 13 keep sums apart from column 7, so the first call on each shows only its
    // own values.
    QCOMPARE(p->progressText(12, 1, 2), QStringLiteral("1/2"));    // its own pair
    QCOMPARE(p->progressText(13, 0, 0), QStringLiteral("0/0"));
    QCOMPARE(p->progressText(8, 1, 2), QString());                 // not a progress column
    QCOMPARE(p->progressText(7, 0, 0), QStringLiteral("150/1500"));
}

void tst_RowBuilding::progressWithUnits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("showType");
    QTest::addColumn<QString>("shown");
    QTest::newRow("as is") << "3500/10000" << 0 << "3500/10000";
    // With showType 1 each side is divided by 10000 and shown with two decimals plus 万: 3500
    // becomes 0.35万 and 10000 becomes 1.00万.
    QTest::newRow("ten-thousands") << "3500/10000" << 1 << "0.35万/1.00万";
    // Only text made of exactly two parts split by '/' is converted; a single number or three
    // parts come back unchanged.
    QTest::newRow("no slash") << "3500" << 1 << "3500";
    QTest::newRow("three parts") << "1/2/3" << 1 << "1/2/3";
    // With showType 0 the parts are rounded to whole numbers, not cut off: 10.6 becomes 11.
    QTest::newRow("decimals dropped") << "10.6/20" << 0 << "11/20";
}

void tst_RowBuilding::progressWithUnits()
{
    QFETCH(QString, text);
    QFETCH(int, showType);
    QFETCH(QString, shown);
    QCOMPARE(PresenterClass::progressTextWithUnits(text, showType), shown);
}

// ---------------------------------------------------------------------------

void tst_RowBuilding::ordinaryInstructionRow()
{
    const QJsonObject d = detail("600519", "SH", "1", 10000,
                                 {{"qtyA", 3000}, {"qtyB", 100}, {"qtyC", 5000}, {"qtyD", 500}, {"amountA", 100000},
                                  {"amountB", 2000.5}, {"avgPrice", 1688.123}, {"price", 1688}, {"limitPrice", 1700.456},
                                  {"engagedId", "YD1"}, {"settleType", "1"}});
    // The content sets transferInfo to empty and gives a remark; column 21 reading "--" and column
    // 24 holding 备注 depend on these.
    const QList<Row> rows = load({instruction("I1", "ggzl", {d}, {{"transferInfo", ""}, {"remark", "备注"}})}, 0);
    QCOMPARE(rows.size(), 1);
    const Row r = rows.first();

    QCOMPARE(text(r, 28), QString());
    QCOMPARE(text(r, 10), QStringLiteral("1"));
    QCOMPARE(text(r, 10, "256"), QStringLiteral("1"));
    QCOMPARE(text(r, 26), QStringLiteral("--"));
    QCOMPARE(text(r, 26, "256"), QStringLiteral("--"));
    QCOMPARE(text(r, 17), QStringLiteral("普通股票指令"));
    QCOMPARE(text(r, 17, "256"), QStringLiteral("普通股票指令"));
    // Column 17's "262" entry holds the node type, which is 0 here because the fixture instruction
    // was not given a nodeType.
    QCOMPARE(cell(r, 17, "262"), QVariant(0));
    QCOMPARE(text(r, 18), QStringLiteral("主动管理"));
    QCOMPARE(text(r, 33, "256"), QStringLiteral("zhangwei"));
    QCOMPARE(text(r, 11), QStringLiteral("待执行"));
    QCOMPARE(text(r, 11, "256"), QStringLiteral("待执行"));
    QCOMPARE(text(r, 20), QStringLiteral("zhangwei/ wangqiang chenjing"));
    QCOMPARE(text(r, 19), QStringLiteral("否")); // the current user issued it
    QCOMPARE(text(r, 20, "258"), QStringLiteral("ggzl"));
    QCOMPARE(text(r, 21), QStringLiteral("--"));
    QCOMPARE(cell(r, 23, "256"), QVariant(0));
    QCOMPARE(text(r, 23), QStringLiteral("指令下达"));
    QCOMPARE(text(r, 22), QStringLiteral("zhangwei"));
    QCOMPARE(text(r, 22, "256"), QStringLiteral("zhangwei"));
    // Column 36 "256" holds the instruction's raw content JSON, so a key from the fixture content
    // must appear in it.
    QVERIFY(text(r, 36, "256").contains(QStringLiteral("\"clinstructiontype\":\"ggzl\"")));
    QCOMPARE(text(r, 1), QStringLiteral("I1"));
    QCOMPARE(text(r, 1, "256"), QStringLiteral("I1"));
    QCOMPARE(text(r, 1, "258"), QStringLiteral("5"));
    QCOMPARE(text(r, 34), QStringLiteral("KI1"));
    // mode 0: cancellable by status code, remark in column 24
    QCOMPARE(cell(r, 27, "256"), QVariant(true));
    QCOMPARE(text(r, 24), QStringLiteral("备注"));

    // from the detail
    QCOMPARE(text(r, 2), QStringLiteral("F1"));
    QCOMPARE(text(r, 2, "256"), QStringLiteral("ZC1"));
    QCOMPARE(text(r, 3), QStringLiteral("稳健一号"));
    QCOMPARE(text(r, 12, "256"), QStringLiteral("5400/10000"));
    QCOMPARE(text(r, 12), QStringLiteral("5400/10000"));
    // 3500 is qtyA + qtyD = 3000 + 500 over 10000.
    QCOMPARE(text(r, 13, "256"), QStringLiteral("3500/10000"));
    // 4900 is qtyC − qtyB = 5000 − 100, kept as a number in "256" and as text for display.
    QCOMPARE(cell(r, 14, "256").toLongLong(), 4900);
    QCOMPARE(text(r, 14), QStringLiteral("4900"));
    // Column 15 is qtyA alone, 3000.
    QCOMPARE(cell(r, 15, "256").toLongLong(), 3000);
    QCOMPARE(text(r, 15), QStringLiteral("3000"));
    // Column 30 shows "1" but stores nothing under "256".
    QCOMPARE(text(r, 30), QStringLiteral("1"));
    QCOMPARE(text(r, 30, "256"), QString());
    QCOMPARE(text(r, 37, "256"), QStringLiteral("SH"));
    QCOMPARE(text(r, 34, "258"), QStringLiteral("0"));
    // The summary is the product name, the side label, the code with the security name in
    // brackets, and the quantity with its unit word. The same text fills columns 9 and 29 and the
    // "258" entry of column 29.
    const QString summary = QStringLiteral("稳健一号 买入 600519(贵州茅台) 10000股");
    QCOMPARE(text(r, 29), summary);
    QCOMPARE(text(r, 29, "258"), summary);
    QCOMPARE(text(r, 9), summary);
    QCOMPARE(cell(r, 9, "9").value<QColor>(), QColor(QStringLiteral("#2191ec")));
    // Column 32 equals quantity − qtyC − qtyD + qtyB = 10000 − 5000 − 500 + 100 = 4600, while its
    // "256" entry keeps the raw quantity 10000.
    QCOMPARE(cell(r, 32).toDouble(), 4600.0);
    QCOMPARE(cell(r, 32, "256").toLongLong(), 10000);
    QCOMPARE(text(r, 31, "256"), QStringLiteral("1700.46"));
    QCOMPARE(text(r, 28, "256"), QStringLiteral("YD1"));
    QCOMPARE(text(r, 4), QStringLiteral("600519"));
    QCOMPARE(text(r, 4, "256"), QStringLiteral("600519.SH"));
    QCOMPARE(text(r, 5), QStringLiteral("贵州茅台"));
    QCOMPARE(cell(r, 16, "256").toDouble(), 1688.0);
    QCOMPARE(text(r, 16), QStringLiteral("1688.000"));
    QCOMPARE(text(r, 7), QStringLiteral("限价"));
    // For this limit order, column 7 shows 限价 and stores code "0". priceTypeColumn covers the
    // other codes.
    QCOMPARE(text(r, 7, "256"), QStringLiteral("0"));
    QCOMPARE(text(r, 6), QStringLiteral("买入"));
    QCOMPARE(cell(r, 6, "9").value<QColor>(), VelaUtils::RiseColor());
    QCOMPARE(text(r, 8), QStringLiteral("1700.46"));
    QCOMPARE(text(r, 39, "256"), QString());
    // Column 39 must be present with an empty "256" entry; an absent column would fail this check
    // even though text() returns empty.
    QVERIFY(r.value(39).contains(QStringLiteral("256")));
    QCOMPARE(text(r, 40, "256"), QStringLiteral("1"));
    // The "356" entry of column 25 holds the trading account, which the fixture names after the
    // exchange.
    QCOMPARE(text(r, 25, "356"), QStringLiteral("T-SH"));
    QVERIFY(!r.contains(0)); // the plan column belongs to mode 5

    // the detail row
    QCOMPARE(m_details.value(QStringLiteral("KI1")).size(), 1);
    const Row dr = m_details.value(QStringLiteral("KI1")).first();
    // Detail column 10 links back to the instruction id in both its text and its "256" entry.
    QCOMPARE(text(dr, 10), QStringLiteral("I1"));
    QCOMPARE(text(dr, 10, "256"), QStringLiteral("I1"));
    QCOMPARE(text(dr, 2), QStringLiteral("稳健一号"));
    QCOMPARE(text(dr, 14), QStringLiteral("上交所"));
    QCOMPARE(text(dr, 0), QStringLiteral("600519"));
    QCOMPARE(text(dr, 0, "256"), QStringLiteral("600519.SH"));
    QCOMPARE(text(dr, 1), QStringLiteral("贵州茅台"));
    QCOMPARE(text(dr, 1, "256"), QStringLiteral("贵州茅台"));
    QCOMPARE(text(dr, 3), QStringLiteral("买入"));
    QCOMPARE(text(dr, 12), QStringLiteral("2"));
    QCOMPARE(cell(dr, 13).toLongLong(), 10000);
    QCOMPARE(cell(dr, 13, "256").toLongLong(), 10000);
    // Detail column 7 repeats the progress qtyA + qtyD over the detail quantity, here the same
    // 3500/10000 as the instruction row because there is one detail.
    QCOMPARE(text(dr, 7, "256"), QStringLiteral("3500/10000"));
    QCOMPARE(text(dr, 7), QStringLiteral("3500/10000"));
    // Detail column 8 is the quantity minus that progress: 10000 − 3500 = 6500.
    QCOMPARE(text(dr, 8, "256"), QStringLiteral("6500"));
    QCOMPARE(text(dr, 8), QStringLiteral("6500"));
    QCOMPARE(text(dr, 4), QStringLiteral("上海A股"));
    // Amount column 5 is amountA + amountB = 100000 + 2000.5, shown with two decimals.
    QCOMPARE(text(dr, 5, "256"), QStringLiteral("102000.50"));
    QCOMPARE(text(dr, 5), QStringLiteral("102000.50"));
    QCOMPARE(text(dr, 6, "256"), QStringLiteral("0.92"));
    // The average price keeps three decimals in both forms.
    QCOMPARE(text(dr, 9, "256"), QStringLiteral("1688.123"));
    QCOMPARE(text(dr, 9), QStringLiteral("1688.123"));

    // The content map is the parsed instruction content, so its keys can be read directly.
    const QVariantMap content = m_contents.value(QStringLiteral("KI1"));
    QCOMPARE(content.value(QStringLiteral("clinstructiontype")).toString(), QStringLiteral("ggzl"));
    QCOMPARE(content.value(QStringLiteral("rateingQty")).toString(), QStringLiteral("1"));
}

// Two details on one instruction test two things: the detail rows carry running totals, and the
// instruction row sums over all details.
void tst_RowBuilding::twoDetailsRunningTotalsAndInstructionTotals()
{
    const QJsonArray details{
        detail("600519", "SH", "1", 10000, {{"qtyA", 3000}, {"qtyC", 4000}}),
        detail("601318", "SH", "1", 5000, {{"qtyA", 1000}, {"qtyC", 2000}, {"qtyB", 500}, {"qtyD", 200}}),
    };
    const QList<Row> rows = load({instruction("I2", "ggzl", details)}, 0);
    QCOMPARE(rows.size(), 1);
    const QList<Row> detailRows = m_details.value(QStringLiteral("KI2"));
    QCOMPARE(detailRows.size(), 2);
    // running totals in the detail rows
    QCOMPARE(text(detailRows.at(0), 7, "256"), QStringLiteral("3000/10000"));
    // The second detail's progress adds to the first: qtyA + qtyD = 3000 + 1000 + 200 = 4200 over
    // 10000 + 5000 = 15000.
    QCOMPARE(text(detailRows.at(1), 7, "256"), QStringLiteral("4200/15000"));
    // each detail's own remaining quantity
    QCOMPARE(text(detailRows.at(0), 8, "256"), QStringLiteral("7000"));
    // The remaining quantity is per detail and does not accumulate: 5000 − (1000 + 200) = 3800.
    QCOMPARE(text(detailRows.at(1), 8, "256"), QStringLiteral("3800"));
    // totals over both in the instruction row
    const Row r = rows.first();
    // 5700 = (4000 + 2000) + (0 + 200) − (0 + 500), summed over both details.
    QCOMPARE(text(r, 12, "256"), QStringLiteral("5700/15000"));
    QCOMPARE(text(r, 13, "256"), QStringLiteral("4200/15000"));
    // Column 14 is 4000 + 2000 − 500 = 5500. Column 15 is qtyA, 3000 + 1000 = 4000.
    QCOMPARE(cell(r, 14, "256").toLongLong(), 5500);
    QCOMPARE(cell(r, 15, "256").toLongLong(), 4000);
    // Codes and names are joined with commas in detail order.
    QCOMPARE(text(r, 4), QStringLiteral("600519,601318"));
    QCOMPARE(text(r, 4, "256"), QStringLiteral("600519.SH,601318.SH"));
    QCOMPARE(text(r, 5), QStringLiteral("贵州茅台,中国平安"));
    // Column 9 joins each detail's part with "；" and names the product only once, at the start.
    QCOMPARE(text(r, 9), QStringLiteral("稳健一号 买入 600519(贵州茅台) 10000股；买入 601318(中国平安) 5000股"));
    // columns 29 and 32 keep the last detail's values
    QCOMPARE(text(r, 29), QStringLiteral("稳健一号 买入 601318(中国平安) 5000股"));
    QCOMPARE(cell(r, 32).toDouble(), 5000.0 - 2000 - 200 + 500);

    // a second load starts the accumulators afresh
    PresenterPtr p = makePresenter(0);
    Capture capture(p.get());
    // The fixture from the load() above is still installed, so two queries on the same presenter
    // see the same two details.
    p->slotGetInstructionByNodeTypet(KrInstructionNode_Issue, QStringLiteral("0"));
    p->slotGetInstructionByNodeTypet(KrInstructionNode_Issue, QStringLiteral("0"));
    QCOMPARE(capture.count(), 2);
    // If the sums carried over from the first query, the second emission would show more than
    // 4200/15000.
    QCOMPARE(text(capture.rows().first(), 13, "256"), QStringLiteral("4200/15000"));
}

void tst_RowBuilding::reviewKindsRelabelStatus_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("shown");
    // Review types "sffh" and "ggfh" show 失败 as 已拒绝 and 待执行 as 待复核. Other statuses, such as 成功,
    // pass through.
    QTest::newRow("algorithm review, failed") << 4 << "sffh" << "失败" << "已拒绝";
    QTest::newRow("algorithm review, pending") << 4 << "sffh" << "待执行" << "待复核";
    QTest::newRow("ordinary review, failed") << 4 << "ggfh" << "失败" << "已拒绝";
    QTest::newRow("ordinary review, pending") << 4 << "ggfh" << "待执行" << "待复核";
    QTest::newRow("ordinary review, done") << 4 << "ggfh" << "成功" << "成功";
    QTest::newRow("active, failed") << 3 << "ggzl" << "失败" << "失败";
    QTest::newRow("active, pending") << 3 << "ggzl" << "待执行" << "待执行";
    // The relabel follows the instruction type, not the mode: a review type is relabelled even in
    // the issue mode.
    QTest::newRow("review kind in the issue mode") << 0 << "sffh" << "失败" << "已拒绝";
}

void tst_RowBuilding::reviewKindsRelabelStatus()
{
    QFETCH(int, mode);
    QFETCH(QString, type);
    QFETCH(QString, status);
    QFETCH(QString, shown);
    // nodeType 3 places the instruction at the execution node, and nodeForMode(mode) picks the
    // node that the mode queries.
    const QList<Row> rows = load({instruction("R1", type, {detail("600519", "SH", "1", 100)},
                                              {{"statusText", status}, {"nodeType", 3}})},
                                 mode, PresenterClass::nodeForMode(mode));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(text(rows.first(), 11), shown);
    // The "256" entry always keeps the raw status text, even when the display text was relabelled.
    QCOMPARE(text(rows.first(), 11, "256"), status);
}

void tst_RowBuilding::mixedRateingQtyShowsMixed()
{
    // One buy and one sell detail on different securities make the instruction's sides mixed.
    const QJsonArray details{detail("600519", "SH", "1", 100), detail("000001", "SZ", "2", 200)};
    const QList<Row> rows = load({instruction("M1", "ggzl", details)}, 0);
    QCOMPARE(rows.size(), 1);
    const Row r = rows.first();
    // Column 10's "256" entry is "2" here, against "1" in the single-detail instruction of
    // ordinaryInstructionRow.
    QCOMPARE(text(r, 10, "256"), QStringLiteral("2"));
    QCOMPARE(text(r, 6), QStringLiteral("混合"));
    QVERIFY(!r.value(6).contains(QStringLiteral("9"))); // "混合" stays uncoloured
    // Column 8 also shows 混合 when the details differ.
    QCOMPARE(text(r, 8), QStringLiteral("混合"));

    // one security: the side of the instruction, a sell in the down colour
    const QList<Row> single = load({instruction("M2", "ggzl", {detail("000001", "SZ", "2", 200)})}, 0);
    QCOMPARE(text(single.first(), 6), QStringLiteral("卖出"));
    QCOMPARE(cell(single.first(), 6, "9").value<QColor>(), VelaUtils::DownColor());
}

void tst_RowBuilding::autoPlanLeavesOutInstructionsWithoutPlan()
{
    // P1 has a plan on detail 1, none on detail 2 and one on detail 3. P2 has no plan on its first
    // detail. P3 has no details.
    const QJsonArray instructions{
        instruction("P1", "ggzl",
                    {detail("600519", "SH", "1", 100, {{"planText", "09:30-11:30 均匀"}}),
                     detail("601318", "SH", "1", 200, {{"planText", ""}}),
                     detail("000001", "SZ", "1", 300, {{"planText", "尾盘"}})}),
        instruction("P2", "ggzl",
                    {detail("600519", "SH", "1", 100, {{"planText", ""}}),
                     detail("601318", "SH", "1", 200, {{"planText", "尾盘"}})}),
        instruction("P3", "ggzl", {}),
    };
    // Only P1 survives AutoPlan: an instruction is dropped when its first detail has no plan text
    // or when it has no details.
    const QList<Row> rows = load(instructions, AutoPlan);
    QCOMPARE(rows.size(), 1);
    const Row r = rows.first();
    QCOMPARE(text(r, 1), QStringLiteral("P1"));
    // Column 0 takes the plan text of the first detail, in both display and "256".
    QCOMPARE(text(r, 0), QStringLiteral("09:30-11:30 均匀"));
    QCOMPARE(text(r, 0, "256"), QStringLiteral("09:30-11:30 均匀"));
    // the walk ended at the second detail
    QCOMPARE(m_details.value(QStringLiteral("KP1")).size(), 1);
    QCOMPARE(text(r, 4), QStringLiteral("600519"));
    QCOMPARE(text(r, 13, "256"), QStringLiteral("0/100"));
    // A dropped instruction leaves no detail or content entry behind, so its key is absent and not
    // empty.
    QVERIFY(!m_details.contains(QStringLiteral("KP2")));
    QVERIFY(!m_contents.contains(QStringLiteral("KP2")));
    QVERIFY(!m_details.contains(QStringLiteral("KP3")));

    // the same instructions in the issue mode are all kept, and the plan is not shown
    const QList<Row> issue = load(instructions, InstOrder);
    // The same fixture in InstOrder keeps all three instructions, and P1 keeps all three detail
    // rows.
    QCOMPARE(issue.size(), 3);
    QVERIFY(!issue.first().contains(0));
    QCOMPARE(m_details.value(QStringLiteral("KP1")).size(), 3);
}

void tst_RowBuilding::instructionWithoutDetails()
{
    // An instruction with an empty detail array still produces a row.
    const QList<Row> rows = load({instruction("E1", "ggzl", {})}, 0);
    QCOMPARE(rows.size(), 1);
    const Row r = rows.first();
    // The detail map gets the key with an empty list, which differs from the missing key of an
    // instruction dropped by a filter.
    QVERIFY(m_details.contains(QStringLiteral("KE1")));
    QVERIFY(m_details.value(QStringLiteral("KE1")).isEmpty());
    // The progress and quantity columns are left out entirely, not filled with zero or "--".
    for (int column : {7, 12, 13, 14, 15})
        QVERIFY2(!r.contains(column), qPrintable(QStringLiteral("column %1").arg(column)));
    QCOMPARE(text(r, 1), QStringLiteral("E1"));
    // Column 10 reads "0" because no details were counted.
    QCOMPARE(text(r, 10), QStringLiteral("0"));
}

void tst_RowBuilding::executionKindFilter_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("ids");
    // The issue, approval and distribution modes keep every instruction type, including one that
    // is not configured.
    QTest::newRow("issue keeps all") << 0 << QStringList{"A", "N", "C", "X"};
    QTest::newRow("approval keeps all") << 1 << QStringList{"A", "N", "C", "X"};
    QTest::newRow("distribution keeps all") << 2 << QStringList{"A", "N", "C", "X"};
    // Active execution keeps only "ggzl".
    QTest::newRow("active execution") << 3 << QStringList{"A"};
    // Execution review keeps only the two review types, "ggfh" and "sffh".
    QTest::newRow("execution review") << 4 << QStringList{"N", "C"};
    QTest::newRow("automatic planning keeps all") << 5 << QStringList{"A", "N", "C", "X"};
}

void tst_RowBuilding::executionKindFilter()
{
    QFETCH(int, mode);
    QFETCH(QStringList, ids);
    // Every instruction sits at node 3 with a pending status, so only the mode's type filter can
    // remove one.
    const QJsonObject at3{{"nodeType", 3}, {"statusText", "待执行"}};
    // Each detail carries a plan so that mode 5, which drops instructions without a plan, keeps
    // all four.
    const QJsonObject planned{{"planText", "计划"}};
    const QList<Row> rows = load({instruction("A", "ggzl", {detail("600519", "SH", "1", 1, planned)}, at3),
                                  instruction("N", "ggfh", {detail("600519", "SH", "1", 1, planned)}, at3),
                                  instruction("C", "sffh", {detail("600519", "SH", "1", 1, planned)}, at3),
                                  instruction("X", "unconfigured", {detail("600519", "SH", "1", 1, planned)}, at3)},
                                 mode, PresenterClass::nodeForMode(mode));
    QStringList got;
    for (const Row &r : rows)
        got.append(text(r, 1));
    QCOMPARE(got, ids);
    // The detail and content maps must hold exactly one key per kept instruction, which shows that
    // filtered instructions are skipped before they are captured.
    QCOMPARE(m_details.keys().size(), ids.size());
    QCOMPARE(m_contents.keys().size(), ids.size());
    // The last row in review mode is C, of type "sffh", labelled as algorithm review in column 18.
    if (mode == 4)
        QCOMPARE(text(rows.last(), 18), QStringLiteral("算法交易复核"));
}

void tst_RowBuilding::modeColumns_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("nodeType");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("statusCode");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("user");       // column 22
    QTest::addColumn<QVariant>("col27raw");  // column 27 "256", invalid when not written
    QTest::addColumn<QVariant>("col27");     // column 27 "0"
    QTest::addColumn<QVariant>("col24");     // column 24 "0"

    // `none` is an invalid QVariant, expected where the presenter writes nothing under that key.
    const QVariant none;
    QTest::newRow("issue, cancellable") << 0 << 0 << "待流转" << "9" << "r" << "zhangwei" << QVariant(true) << none << QVariant("r");
    QTest::newRow("issue, code 2 not cancellable") << 0 << 3 << "成功" << "2" << "" << "zhangwei" << QVariant(false) << none << QVariant("");
    QTest::newRow("issue, code 10 not cancellable") << 0 << 3 << "失败" << "10" << "" << "zhangwei" << QVariant(false) << none << QVariant("");
    // The planning mode also marks code 1 as cancellable.
    QTest::newRow("planning, code 1") << 5 << 1 << "待审批" << "1" << "" << "zhangwei" << QVariant(true) << none << QVariant("");
    // In approval, column 22 shows the approver, and column 27 is true only while pending. Column
    // 27's display text is the remark, or "--" when it is empty.
    QTest::newRow("approval, pending") << 1 << 1 << "待审批" << "1" << "r" << "wangqiang" << QVariant(true) << QVariant("r") << QVariant("r");
    QTest::newRow("approval, handled") << 1 << 2 << "待分发" << "4" << "" << "wangqiang" << QVariant(false) << QVariant("--") << QVariant("");
    // Distribution writes no "256" flag in column 27, but still shows the remark or "--".
    QTest::newRow("distribution") << 2 << 2 << "待分发" << "4" << "" << "chenjing" << none << QVariant("--") << QVariant("");
    QTest::newRow("distribution, remark") << 2 << 2 << "待分发" << "4" << "r" << "chenjing" << none << QVariant("r") << QVariant("r");
    // The execution modes write nothing in column 24's display entry. Column 27 still shows the
    // remark or "--".
    QTest::newRow("active execution") << 3 << 3 << "待执行" << "5" << "" << "sunli" << none << QVariant("--") << none;
    QTest::newRow("execution review, remark") << 4 << 3 << "待复核" << "6" << "r" << "sunli" << none << QVariant("r") << none;
}

void tst_RowBuilding::modeColumns()
{
    QFETCH(int, mode);
    QFETCH(int, nodeType);
    QFETCH(QString, status);
    QFETCH(QString, statusCode);
    QFETCH(QString, remark);
    QFETCH(QString, user);
    QFETCH(QVariant, col27raw);
    QFETCH(QVariant, col27);
    QFETCH(QVariant, col24);
    // Mode 4 keeps only review types, so the instruction type switches to "ggfh" there; the other
    // modes use "ggzl".
    const QString type = mode == 4 ? QStringLiteral("ggfh") : QStringLiteral("ggzl");
    const QList<Row> rows =
        load({instruction("MC", type, {detail("600519", "SH", "1", 1, {{"planText", "计划"}})},
                          {{"nodeType", nodeType}, {"statusText", status}, {"statusCode", statusCode}, {"remark", remark},
                           {"currentUser", "someone"}})},
             mode, PresenterClass::nodeForMode(mode));
    QCOMPARE(rows.size(), 1);
    const Row r = rows.first();
    QCOMPARE(text(r, 22), user);
    QCOMPARE(text(r, 22, "256"), user);
    // With currentUser set to "someone", column 19 reads 是, whereas it read 否 in
    // ordinaryInstructionRow.
    QCOMPARE(text(r, 19), QStringLiteral("是"));
    QCOMPARE(cell(r, 27, "256"), col27raw);
    QCOMPARE(cell(r, 27), col27);
    QCOMPARE(cell(r, 24), col24);
    // Column 23 "256" and column 17 "262" both echo the instruction's nodeType, and column 23's
    // text is that node's label.
    QCOMPARE(cell(r, 23, "256"), QVariant(nodeType));
    QCOMPARE(text(r, 23), PresenterClass::nodeLabel(nodeType));
    QCOMPARE(cell(r, 17, "262"), QVariant(nodeType));
    // Modes below 3 write no algorithm instance column 35 and no "256" entry in column 24.
    if (mode < 3) {
        QVERIFY(!r.contains(35));
        QVERIFY(!r.value(24).contains(QStringLiteral("256")));
    }
}

void tst_RowBuilding::algorithmInstanceColumns()
{
    const QJsonObject at3{{"nodeType", 3}};
    // Builds a node-3 ordinary instruction with one detail and the given algorithm instance ids in
    // its content.
    auto withIds = [&](const char *id, const QJsonArray &ids) {
        QJsonObject f = at3;
        f.insert(QStringLiteral("algoInstanceIds"), ids);
        return instruction(id, "ggzl", {detail("600519", "SH", "1", 1)}, f);
    };
    // S1 has two ids, S2 one id, S3 none, and S4 an id that the host's instance table does not
    // list.
    const QList<Row> rows = load({withIds("S1", {"OLD", "ALGO1"}), withIds("S2", {"ALGO2"}), withIds("S3", {}),
                                  withIds("S4", {"GONE"})},
                                 InstExcuActive, 3);
    QCOMPARE(rows.size(), 4);
    // With several ids, column 35 takes the last one, ALGO1 and not OLD, and column 24 shows that
    // instance's strategy and status.
    QCOMPARE(text(rows.at(0), 35, "256"), QStringLiteral("ALGO1"));
    QCOMPARE(text(rows.at(0), 24, "256"), QStringLiteral("时间加权运行中"));
    // Column 24 stores the same text under "256" and "257".
    QCOMPARE(text(rows.at(0), 24, "257"), QStringLiteral("时间加权运行中"));
    QCOMPARE(text(rows.at(1), 24, "256"), QStringLiteral("--")); // unknown strategy, unknown status
    // With no ids, column 35 is still written, with an empty "256" entry, and column 24 falls back
    // to "--".
    QCOMPARE(text(rows.at(2), 35, "256"), QString());
    QVERIFY(rows.at(2).value(35).contains(QStringLiteral("256")));
    QCOMPARE(text(rows.at(2), 24, "256"), QStringLiteral("--"));
    QCOMPARE(text(rows.at(3), 24, "257"), QStringLiteral("--")); // not in the instance table
    // An id missing from the instance table is still shown in column 35, even though column 24
    // shows "--".
    QCOMPARE(text(rows.at(3), 35, "256"), QStringLiteral("GONE"));
}

void tst_RowBuilding::priceTypeColumn_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("orderType");
    QTest::addColumn<double>("limitPrice");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("code");
    // The review type "ggfh" with orderType "1" and a positive limit price shows 对手方最优价格 with code
    // "3".
    QTest::newRow("review market order") << "ggfh" << "1" << 10.0 << "对手方最优价格" << "3";
    QTest::newRow("review limit order") << "ggfh" << "2" << 10.0 << "限价" << "0";
    // A limit price of zero or less gives 不限价 with code "-1" and overrides the order type.
    QTest::newRow("review market order without price") << "ggfh" << "1" << 0.0 << "不限价" << "-1";
    // orderType "1" has no effect outside the review type; "ggzl" stays 限价 with code "0".
    QTest::newRow("market order of another type") << "ggzl" << "1" << 10.0 << "限价" << "0";
    QTest::newRow("no price") << "ggzl" << "2" << 0.0 << "不限价" << "-1";
    QTest::newRow("negative price") << "ggzl" << "2" << -1.0 << "不限价" << "-1";
}

void tst_RowBuilding::priceTypeColumn()
{
    QFETCH(QString, type);
    QFETCH(QString, orderType);
    QFETCH(double, limitPrice);
    QFETCH(QString, shown);
    QFETCH(QString, code);
    // Column 7 is read from the only detail's orderType and limitPrice. The priceType "3" is the
    // same in every row.
    const QList<Row> rows = load(
        {instruction("PT", type, {detail("600519", "SH", "1", 1, {{"orderType", orderType}, {"priceType", "3"},
                                                                    {"limitPrice", limitPrice}})})},
        0);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(text(rows.first(), 7), shown);
    QCOMPARE(text(rows.first(), 7, "256"), code);
}

void tst_RowBuilding::unitWords_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("securityId");
    QTest::addColumn<QString>("exchange");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("summary");
    // The unit word follows the security kind: shares 股, bonds and repo 张, funds 份, futures 手.
    QTest::newRow("stock") << "ggzl" << "600519" << "SH" << "2" << "稳健一号 卖出 600519(贵州茅台) 100股";
    QTest::newRow("bond") << "zqzl" << "019666" << "SH" << "1" << "稳健一号 买入 019666(22国债01) 100张";
    QTest::newRow("repo") << "zqzl" << "204001" << "SH" << "2" << "稳健一号 卖出 204001(GC001) 100张";
    QTest::newRow("fund") << "ggzl" << "510300" << "SH" << "1" << "稳健一号 买入 510300(沪深300ETF) 100份";
    QTest::newRow("Shenzhen fund") << "ggzl" << "159915" << "SZ" << "1" << "稳健一号 买入 159915(创业板ETF) 100份";
    QTest::newRow("Hong Kong") << "instructionTypeHKZL" << "00700" << "HK" << "1" << "稳健一号 买入 00700(腾讯控股) 100股";
    QTest::newRow("futures open") << "instructionTypeTLBDZD" << "IF2612" << "KR" << "1" << "稳健一号 买开 IF2612(沪深300指数2612) 100手";
    QTest::newRow("futures close") << "instructionTypeTLPCZD" << "IF2703" << "KR" << "2" << "稳健一号 卖平 IF2703(沪深300指数2703) 100手";
    QTest::newRow("lending portfolio") << "instructionSecurityProFH" << "RQ000001" << "RQT" << "2" << "稳健一号 融入 RQ000001(融券通组合1号) 100份";
    // A security that the host does not know still yields a summary, with empty brackets.
    QTest::newRow("unknown security") << "ggzl" << "999999" << "SH" << "1" << "稳健一号 买入 999999() 100股";
}

void tst_RowBuilding::unitWords()
{
    QFETCH(QString, type);
    QFETCH(QString, securityId);
    QFETCH(QString, exchange);
    QFETCH(QString, side);
    QFETCH(QString, summary);
    // The securityId, exchange and side strings are passed through qPrintable because detail takes
    // C strings.
    const QList<Row> rows = load({instruction("U1", type, {detail(qPrintable(securityId), qPrintable(exchange), qPrintable(side), 100)})},
                                 0);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(text(rows.first(), 29), summary);
}

void tst_RowBuilding::multiSecuritySummaryMergesSameSecurity()
{
    // Two buys of 510300 on different trading accounts, a buy of 600519, and a sell of 600519.
    const QJsonArray details{detail("510300", "SH", "1", 100), detail("600519", "SH", "1", 200),
                             detail("510300", "SH", "1", 300, {{"tradingAccount", "T-SZ"}}), detail("600519", "SH", "2", 50)};
    const QList<Row> rows = load({instruction("MS", "ggzl", details)}, 0);
    QCOMPARE(rows.size(), 1);
    // Column 9 merges details that share security and side: 100 + 300 = 400 for 510300, across
    // trading accounts. The 600519 buy and sell stay separate parts.
    QCOMPARE(text(rows.first(), 9),
             QStringLiteral("稳健一号 买入 510300(沪深300ETF) 400份；买入 600519(贵州茅台) 200股；卖出 600519(贵州茅台) 50股"));
    // Columns 4 and 5 list each security once, in order of first appearance.
    QCOMPARE(text(rows.first(), 4), QStringLiteral("510300,600519"));
    QCOMPARE(text(rows.first(), 5), QStringLiteral("沪深300ETF,贵州茅台"));
    // Merging affects only the summary; every detail still gets its own detail row.
    QCOMPARE(m_details.value(QStringLiteral("KMS")).size(), 4);
}

void tst_RowBuilding::partyIdsAndShenzhenSeat_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("securityId");
    QTest::addColumn<QString>("exchange");
    QTest::addColumn<QJsonArray>("parties");
    QTest::addColumn<QVariant>("col5");
    QTest::addColumn<QVariant>("col25");
    // Role 17 supplies column 25. Role 102 replaces the Shenzhen seat in column 5. Role 5 matches
    // neither.
    const QJsonObject contra{{"PartyRole", 17}, {"PartyID", "PB01"}};
    const QJsonObject trader{{"PartyRole", 102}, {"PartyID", "TR02"}};
    const QJsonObject other{{"PartyRole", 5}, {"PartyID", "XX"}};
    // A Shenzhen block trade puts contraSeat in column 5 and role 17's PartyID in column 25.
    QTest::newRow("Shenzhen seat, contra firm") << "dgfh" << "000001" << "SZ" << QJsonArray{contra} << QVariant("077011") << QVariant("PB01");
    QTest::newRow("Shenzhen seat replaced by role 102") << "dgfh" << "000001" << "SZ" << QJsonArray{trader} << QVariant("TR02") << QVariant();
    // Only the first party is examined: with role 5 first, the later role 17 entry is ignored and
    // the seat stays.
    QTest::newRow("only the first party") << "dgfh" << "000001" << "SZ" << QJsonArray{other, contra} << QVariant("077011") << QVariant();
    // A Shanghai security gets no seat in column 5 but still gets column 25.
    QTest::newRow("Shanghai: no seat") << "dgfh" << "600519" << "SH" << QJsonArray{contra} << QVariant() << QVariant("PB01");
    // "gszl" writes neither column, even on a Shenzhen security.
    QTest::newRow("share transfer: no seat") << "gszl" << "000001" << "SZ" << QJsonArray{} << QVariant() << QVariant();
}

void tst_RowBuilding::partyIdsAndShenzhenSeat()
{
    QFETCH(QString, type);
    QFETCH(QString, securityId);
    QFETCH(QString, exchange);
    QFETCH(QJsonArray, parties);
    QFETCH(QVariant, col5);
    QFETCH(QVariant, col25);
    const QList<Row> rows = load(
        {instruction("SZ1", type,
                     {detail(qPrintable(securityId), qPrintable(exchange), "1", 100,
                             {{"contraSeat", "077011"}, {"noPartyIDs", parties}, {"entrustProp", "c"}})})},
        0);
    QCOMPARE(rows.size(), 1);
    // Comparing the raw cells, not text, tells an unwritten cell (invalid) apart from an empty
    // string.
    QCOMPARE(cell(rows.first(), 5, "256"), col5);
    QCOMPARE(cell(rows.first(), 25, "256"), col25);
}

void tst_RowBuilding::arbitrageLegs()
{
    // Both legs share these arbitrage fields; the second leg differs only in contraFirm.
    const QJsonObject abt{{"entrustProp", "ABT"}, {"contraFirm", "CF1"}, {"contraTrader", "TR1"},
                          {"contactInfo", "021-1"}, {"settleType", "2"}, {"price", 3900.5}};
    QJsonObject second = abt;
    second.insert(QStringLiteral("contraFirm"), QStringLiteral("CF2"));
    const QJsonArray legs{detail("IF2612", "KR", "1", 2, abt), detail("IF2703", "KR", "2", 2, second)};
    // The entrust property "ABT" is set in the instruction content as well as in each leg.
    const QList<Row> rows = load({instruction("TL1", "instructionTypeTLCLZD", legs, {}, {{"委托属性", "ABT"}})}, 0);
    QCOMPARE(rows.size(), 1);
    const Row r = rows.first();
    // Multi-leg types join codes, names and trading accounts with '/' instead of ','.
    QCOMPARE(text(r, 4), QStringLiteral("IF2612/IF2703"));
    QCOMPARE(text(r, 4, "256"), QStringLiteral("IF2612.KR/IF2703.KR"));
    QCOMPARE(text(r, 5), QStringLiteral("沪深300指数2612/沪深300指数2703"));
    QCOMPARE(text(r, 25, "356"), QStringLiteral("T-KR/T-KR"));
    // Column 25 "256" takes the last leg's contra firm, CF2. Columns 38–40 take fields the two
    // legs share.
    QCOMPARE(text(r, 25, "256"), QStringLiteral("CF2"));
    QCOMPARE(text(r, 38, "256"), QStringLiteral("TR1"));
    QCOMPARE(text(r, 39, "256"), QStringLiteral("021-1"));
    QCOMPARE(text(r, 40, "256"), QStringLiteral("2"));
    // Arbitrage shows "--" for the price in both forms.
    QCOMPARE(text(r, 16), QStringLiteral("--"));
    QCOMPARE(text(r, 16, "256"), QStringLiteral("--"));
    // the multi-leg types keep the last leg's summary in column 9
    QCOMPARE(text(r, 9), QStringLiteral("稳健一号 卖开 IF2703(沪深300指数2703) 2手"));
    QCOMPARE(text(r, 6), QStringLiteral("混合"));
    const QList<Row> detailRows = m_details.value(QStringLiteral("KTL1"));
    QCOMPARE(detailRows.size(), 2);
    // Detail rows keep each leg's plain side and show the market as 组合市场.
    QCOMPARE(text(detailRows.at(0), 3), QStringLiteral("买入"));
    QCOMPARE(text(detailRows.at(0), 4), QStringLiteral("组合市场"));

    // an open-position instruction of one leg: its own side label and the price column
    const QList<Row> open = load({instruction("TL2", "instructionTypeTLBDZD", {detail("IF2612", "KR", "2", 3, {{"price", 3900.5}})})}, 0);
    // A one-leg open instruction uses the futures label, here 卖开 for side 2, and stores the detail
    // price as a number.
    QCOMPARE(text(open.first(), 6), QStringLiteral("卖开"));
    QCOMPARE(cell(open.first(), 16, "256").toDouble(), 3900.5);
    QCOMPARE(text(open.first(), 4), QStringLiteral("IF2612"));
    // Without the arbitrage fields, column 39 has an empty "256" entry and column 38 is not
    // written.
    QCOMPARE(text(open.first(), 39, "256"), QString());
    QVERIFY(!open.first().contains(38));
}

void tst_RowBuilding::hongKongPriceIsTheSideRate()
{
    // HK1 is a sell with a detail price and HK2 a buy without one; column 16 ignores the detail
    // price in both.
    const QList<Row> rows = load({instruction("HK1", "instructionTypeHKZL", {detail("00700", "HK", "2", 100, {{"price", 368.4}})}),
                                  instruction("HK2", "instructionTypeHKZL", {detail("00700", "HK", "1", 100)})},
                                 0);
    QCOMPARE(rows.size(), 2);
    // The sell and the buy show different rates, taken from the host's Hong Kong rates: 0.8867 for
    // the sell, 0.9213 for the buy.
    QCOMPARE(cell(rows.at(0), 16, "256").toDouble(), 0.8867);
    QCOMPARE(cell(rows.at(1), 16, "256").toDouble(), 0.9213);
    // the rate with the price precision of the security (3) + 1 decimals
    QCOMPARE(text(rows.at(0), 16), QStringLiteral("0.8867"));
    QCOMPARE(text(rows.at(1), 16), QStringLiteral("0.9213"));
    // The detail row shows the same rate rounded to two decimals.
    QCOMPARE(text(m_details.value(QStringLiteral("KHK1")).first(), 6, "256"), QStringLiteral("0.89"));
}

void tst_RowBuilding::securitiesLendingDashes()
{
    // A securities lending instruction with one lending-portfolio detail on side 2.
    const QList<Row> rows = load({instruction("SL1", "instructionSecurityProFH", {detail("RQ000001", "RQT", "2", 1000)})}, 0);
    QCOMPARE(rows.size(), 1);
    const Row r = rows.first();
    // Price type, limit price and price are all "--" in both display and "256".
    for (int column : {7, 8, 16}) {
        QCOMPARE(text(r, column), QStringLiteral("--"));
        QCOMPARE(text(r, column, "256"), QStringLiteral("--"));
    }
    // The lending label 融入 takes the rise colour although the detail side is 2.
    QCOMPARE(text(r, 6), QStringLiteral("融入"));
    QCOMPARE(cell(r, 6, "9").value<QColor>(), VelaUtils::RiseColor());
    // without details the same three columns are still "--"
    const QList<Row> empty = load({instruction("SL2", "instructionSecurityProFH", {})}, 0);
    QCOMPARE(text(empty.first(), 16, "256"), QStringLiteral("--"));
}

void tst_RowBuilding::beijingShareTransferMarket()
{
    // Two Beijing-exchange details whose codes fall into different markets.
    const QList<Row> rows = load({instruction("BJ1", "gszl", {detail("430047", "BJ", "1", 100, {{"settleType", "1"}}),
                                                             detail("830799", "BJ", "1", 100)})},
                                 0);
    QCOMPARE(rows.size(), 1);
    const QList<Row> detailRows = m_details.value(QStringLiteral("KBJ1"));
    // The market column tells 股转 from 北交所 by security, while detail column 14 names the exchange
    // for both.
    QCOMPARE(text(detailRows.at(0), 4), QStringLiteral("股转"));
    QCOMPARE(text(detailRows.at(1), 4), QStringLiteral("北交所"));
    QCOMPARE(text(detailRows.at(0), 14), QStringLiteral("北交所"));
    QCOMPARE(text(rows.first(), 40, "256"), QString()); // the share-transfer types carry no settlement type
}

void tst_RowBuilding::displayUnitScalesQuantitiesAndAmountsOnly_data()
{
    QTest::addColumn<int>("showType");
    QTest::addColumn<QStringList>("quantities"); // columns 13, 15, detail 8, detail 5
    // Expected texts of instruction column 13, instruction column 15, detail column 8 and detail
    // column 5, in that order.
    QTest::newRow("as given") << 0 << QStringList{"16000/30000", "16000", "14000", "123456.78"};
    // For 万: 16000 / 10000 = 1.60, 30000 gives 3.00, and the remaining 30000 − 16000 = 14000 gives
    // 1.40. The amount 123456.78 gives 12.35.
    QTest::newRow("万") << 1 << QStringList{"1.60万/3.00万", "1.60万", "1.40万", "12.35万"};
    // For 亿 the values get four decimals: 16000 / 100000000 = 0.00016 shows as 0.0002, and 14000
    // as 0.0001.
    QTest::newRow("亿") << 2 << QStringList{"0.0002亿/0.0003亿", "0.0002亿", "0.0001亿", "0.0012亿"};
}

// Regression: the unit conversion rewrote every text with two decimals and divided
// prices, rates and the count of securities by the display unit as well.
void tst_RowBuilding::displayUnitScalesQuantitiesAndAmountsOnly()
{
    QFETCH(int, showType);
    QFETCH(QStringList, quantities);

    // W1 sets quantities, prices and an amount. W2 has two securities so that the count in column
    // 10 is 2. W3 is a Hong Kong instruction for the rate column.
    QJsonObject fixture = withInstructions(
        {instruction("W1", "ggzl",
                     {detail("600519", "SH", "1", 30000,
                             {{"qtyA", 16000}, {"price", 10}, {"limitPrice", 1690.25}, {"avgPrice", 11.25},
                              {"amountA", 123456.78}})}),
         instruction("W2", "ggzl", {detail("600519", "SH", "1", 100), detail("000001", "SZ", "2", 200)}),
         instruction("W3", "instructionTypeHKZL", {detail("00700", "HK", "2", 100)})});
    // The display unit is set in the fixture's workstation object before the fixture is installed,
    // so the presenter built afterwards reads it.
    QJsonObject ws = fixture.value(QStringLiteral("workstation")).toObject();
    ws.insert(QStringLiteral("showType"), showType);
    fixture.insert(QStringLiteral("workstation"), ws);
    QVERIFY(testsupport::load(fixture));
    PresenterPtr p = makePresenter(0); // reads the display unit at construction
    QCOMPARE(p->showType(), showType);
    Capture capture(p.get());
    p->slotGetInstructionByNodeTypet(KrInstructionNode_Issue, QStringLiteral("0"));
    const QList<Row> rows = capture.rows();
    QCOMPARE(rows.size(), 3);
    const Row r = rows.at(0);
    const Row dr = capture.details().value(QStringLiteral("KW1")).first();

    // quantities and amounts follow the display unit
    QCOMPARE(text(r, 13, "256"), QStringLiteral("16000/30000"));
    QCOMPARE(text(r, 13), quantities.at(0));
    QCOMPARE(text(r, 15), quantities.at(1));
    QCOMPARE(text(dr, 8), quantities.at(2));
    QCOMPARE(text(dr, 8, "256"), QStringLiteral("14000"));
    QCOMPARE(text(dr, 5), quantities.at(3));
    // prices (precision 2 + 1 decimals, the limit price with the precision), rates and
    // the count of securities never do
    QCOMPARE(text(r, 16), QStringLiteral("10.000"));
    QCOMPARE(text(r, 8), QStringLiteral("1690.25"));
    QCOMPARE(text(dr, 9), QStringLiteral("11.250"));
    // The detail rate 0.92, the security count in column 10 and the Hong Kong rate 0.8867 are not
    // divided by the unit.
    QCOMPARE(text(dr, 6), QStringLiteral("0.92"));
    QCOMPARE(text(r, 10), QStringLiteral("1"));
    QCOMPARE(text(rows.at(1), 10), QStringLiteral("2"));
    QCOMPARE(text(rows.at(2), 16), QStringLiteral("0.8867"));
}

// ---------------------------------------------------------------------------

void tst_RowBuilding::invalidContentGivesEmptyMap()
{
    // The content "{not json" does not parse as JSON.
    QJsonObject bad = instruction("BAD", "ggzl", {detail("600519", "SH", "1", 100)});
    bad.insert(QStringLiteral("content"), QStringLiteral("{not json"));
    // "[1, 2]" is valid JSON but an array, and it must also give an empty content map.
    QJsonObject array = instruction("ARR", "ggzl", {});
    array.insert(QStringLiteral("content"), QStringLiteral("[1, 2]"));
    const QList<Row> rows = load({bad, array}, 0);
    // Bad content does not drop an instruction; both rows are produced.
    QCOMPARE(rows.size(), 2);
    QVERIFY(m_contents.contains(QStringLiteral("KBAD")));
    // Both keys are present with empty maps, not missing.
    QVERIFY(m_contents.value(QStringLiteral("KBAD")).isEmpty());
    QVERIFY(m_contents.value(QStringLiteral("KARR")).isEmpty());
    const Row r = rows.first();
    QCOMPARE(text(r, 1), QStringLiteral("BAD"));
    // Columns filled from the content (type name, execution kind, raw type) are empty.
    QCOMPARE(text(r, 17), QString());
    QCOMPARE(text(r, 18), QString());
    QCOMPARE(text(r, 20, "258"), QString());
    // Column 10 still shows the detail count "1", while its "256" entry, which comes from the
    // content, is empty.
    QCOMPARE(text(r, 10), QStringLiteral("1"));
    QCOMPARE(text(r, 10, "256"), QString());
    QCOMPARE(text(r, 26), QStringLiteral("--"));
    // Column 36 keeps the raw content text, even when it cannot be parsed.
    QCOMPARE(text(r, 36, "256"), QStringLiteral("{not json"));
    // the side comes from the detail's own entrust property
    QCOMPARE(text(r, 6), QStringLiteral("买入"));
    QCOMPARE(text(m_details.value(QStringLiteral("KBAD")).first(), 3), QStringLiteral("买入"));
}

void tst_RowBuilding::emptyInstructionIdIsLoggedAndKept()
{
    // QtTest fails the test unless this exact warning, which names the instruction key, is
    // emitted.
    QTest::ignoreMessage(QtWarningMsg, "指令ID为空 K ");
    const QList<Row> rows = load({instruction(" ", "ggzl", {detail("600519", "SH", "1", 100)},
                                              {{"instructionKey", "K "}})},
                                 0);
    QCOMPARE(rows.size(), 1);
    // An id of a single space is kept as it is in column 1.
    QCOMPARE(text(rows.first(), 1), QStringLiteral(" "));
    // The detail rows are filed under the instructionKey set in the fixture, "K ", not under a key
    // built from the id.
    QCOMPARE(m_details.value(QStringLiteral("K ")).size(), 1);
}

void tst_RowBuilding::emptyHostLookupsLeaveColumnsEmpty()
{
    // no such accounts, security, exchange or type in the host; no Hong Kong rates
    QJsonObject fixture = withInstructions({instruction("NO", "unknownType",
                                                        {detail("999999", "XX", "1", 100, {{"tradingAccount", "NOPE"}})},
                                                        {{"assetAccount", "NOPE"}})});
    // Replacing the workstation with an empty object leaves the presenter no accounts, securities,
    // exchanges, types or Hong Kong rates to look up.
    fixture.insert(QStringLiteral("workstation"), QJsonObject());
    QVERIFY(testsupport::load(fixture));
    PresenterPtr p = makePresenter(0);
    Capture capture(p.get());
    p->slotGetInstructionByNodeTypet(KrInstructionNode_Issue, QStringLiteral("0"));
    QCOMPARE(capture.rows().size(), 1);
    const Row r = capture.rows().first();
    QCOMPARE(text(r, 2), QString());
    QCOMPARE(text(r, 2, "256"), QString());
    QCOMPARE(text(r, 3), QString());
    QCOMPARE(text(r, 17), QString());
    QCOMPARE(text(r, 18), QString());
    QCOMPARE(text(r, 4, "256"), QString());
    QCOMPARE(text(r, 5), QString());
    // With no product name the summary starts with a space, and the unknown security gives empty
    // brackets.
    QCOMPARE(text(r, 29), QStringLiteral(" 买入 999999() 100股"));
    const Row dr = capture.details().value(QStringLiteral("KNO")).first();
    QCOMPARE(text(dr, 2), QString());
    QCOMPARE(text(dr, 14), QString());
    QCOMPARE(text(dr, 4), QString());
    QCOMPARE(text(dr, 1), QString());
    QCOMPARE(text(dr, 0, "256"), QString());
    // With no rate the detail rate column reads "0.00".
    QCOMPARE(text(dr, 6, "256"), QStringLiteral("0.00"));
}

void tst_RowBuilding::nonNumericStatusFilterIsCodeZero()
{
    // W is pending approval at node 1 and H is pending distribution at node 2; both are queried
    // through the approval node.
    const QJsonArray instructions{
        instruction("W", "ggzl", {}, {{"nodeType", 1}, {"statusText", "待审批"}}),
        instruction("H", "ggzl", {}, {{"nodeType", 2}, {"statusText", "待分发"}}),
    };
    // Status filters "1" and "2" each keep one of the two instructions.
    QCOMPARE(load(instructions, 1, 1, QStringLiteral("1")).size(), 1);
    QCOMPARE(load(instructions, 1, 1, QStringLiteral("2")).size(), 1);
    // Filter "0" keeps both, and so do non-numeric and empty filters, which are treated as code 0.
    QCOMPARE(load(instructions, 1, 1, QStringLiteral("0")).size(), 2);
    QCOMPARE(load(instructions, 1, 1, QStringLiteral("abc")).size(), 2);
    QCOMPARE(load(instructions, 1, 1, QString()).size(), 2);
}

void tst_RowBuilding::hostOrderIsKept()
{
    // Builds 20 instructions with ids in descending order.
    QJsonArray instructions;
    QStringList ids;
    for (int i = 0; i < 20; ++i) {
        // The id pads 19 − i to two digits: i = 0 gives "Z19" and i = 19 gives "Z00". The rows
        // therefore differ from any ascending sort by id.
        const QString id = QStringLiteral("Z%1").arg(19 - i, 2, 10, QLatin1Char('0'));
        ids.append(id);
        instructions.append(instruction(id, "ggzl", {detail("600519", "SH", "1", 100 + i)}));
    }
    const QList<Row> rows = load(instructions, 0);
    QStringList got;
    for (const Row &r : rows)
        got.append(text(r, 1));
    // The rows must follow the host order exactly, and each instruction gets its own detail entry.
    QCOMPARE(got, ids);
    QCOMPARE(m_details.size(), 20);
}

// A GUI-less application is enough, because the presenter is driven only through slots and
// captured signals.
QTEST_GUILESS_MAIN(tst_RowBuilding)
#include "tst_rowbuilding.moc"
