// The instruction detail widget: header sets by type, the detail record and the values it
// leaves for the parameter editors, the reported orders with their paging.
#include "bdsecuritydialog.h"
#include "bdsecuritywdt.h"
#include "currentinstructioncontext.h"
#include "detailfixture.h"
#include "krtableview.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>
#include <algorithm>

using Row = QMap<int, QVariantMap>;
using namespace detailfixture;

// Drives BDSecurityWdt directly against the demo book loaded through detailfixture. Each test
// builds its own widget, and init clears the host and the shared CurrentInstructionContext first,
// so no state carries over between tests or data rows.
class tst_BDSecurity : public QObject {
    Q_OBJECT

private slots:
    void init();

    void formAndTabs();
    void detailHeaderByType_data();
    void detailHeaderByType();
    void hkdTextsForHStockCirculationBlockTrades_data();
    void hkdTextsForHStockCirculationBlockTrades();
    void updatetableWritesTheContext_data();
    void updatetableWritesTheContext();
    void bookTabTitleByMultiDay();
    void pageCount_data();
    void pageCount();
    void nextAndPrevious();
    void pageFieldReturn_data();
    void pageFieldReturn();
    void ordersAreQueriedOnceAndAgainForANewPageSize();
    void unknownInstructionShowsNoOrders();
    void orderRowTexts();
    void closeButtonClosesTheDialog();

private:
    // the form's widgets, by their object names
    struct Form {
        // A renamed widget leaves its pointer null here, and the test then crashes on first use
        // instead of failing a comparison.
        explicit Form(BDSecurityWdt &w)
        {
            tabWidget = w.findChild<QTabWidget *>("tabWidget");
            tab_22 = w.findChild<QWidget *>("tab_22");
            tableView = w.findChild<KrTableView *>("tableView");
            tableView_2 = w.findChild<KrTableView *>("tableView_2");
            tableView_3 = w.findChild<KrTableView *>("tableView_3");
            tableView_detailed = w.findChild<KrTableView *>("tableView_detailed");
            comboBox = w.findChild<QComboBox *>("comboBox");
            lineEdit = w.findChild<QLineEdit *>("lineEdit");
            label_2 = w.findChild<QLabel *>("label_2");
            pushButton = w.findChild<QPushButton *>("pushButton");
            pushButton_2 = w.findChild<QPushButton *>("pushButton_2");
            pushButton_3 = w.findChild<QPushButton *>("pushButton_3");
        }
        QTabWidget *tabWidget;
        QWidget *tab_22;
        KrTableView *tableView, *tableView_2, *tableView_3, *tableView_detailed;
        QComboBox *comboBox;
        QLineEdit *lineEdit;
        QLabel *label_2;
        QPushButton *pushButton, *pushButton_2, *pushButton_3;
    };
    // A fresh Form is built on each call, so every use looks the widgets up again.
    static Form ui(BDSecurityWdt &w) { return Form(w); }
    // Texts come from the record model's header list, in that list's order, not from the view.
    static QStringList headTexts(KrTableView *table);
    // Each record column is mapped through viewColumn before the view is asked, so results are
    // record indexes even when view columns are moved.
    static QList<int> hiddenColumns(KrTableView *table);
    // The text is replaced before Return is sent, so the widget's return handling reads the new
    // value.
    static void pressReturn(QLineEdit *edit, const QString &text);
};

void tst_BDSecurity::init()
{
    host::resetWorkstation();
    // updatetable writes into this shared context, and the tests read it back from there.
    CurrentInstructionContext::reset();
}

QStringList tst_BDSecurity::headTexts(KrTableView *table)
{
    QStringList texts;
    for (const QVariantMap &h : table->recordModel()->headList())
        texts.append(h.value(QStringLiteral("Head_DisplayRole")).toString());
    return texts;
}

QList<int> tst_BDSecurity::hiddenColumns(KrTableView *table)
{
    QList<int> hidden;
    for (int c = 0; c < table->recordModel()->recordColumnCount(); ++c)
        if (table->isColumnHidden(table->recordModel()->viewColumn(c)))
            hidden.append(c);
    return hidden;
}

void tst_BDSecurity::pressReturn(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Checks the fixed form: four named tabs with their texts, three page sizes with 200 last, the
// close button and the page field validator.
void tst_BDSecurity::formAndTabs()
{
    QVERIFY(loadDemoWith());
    BDSecurityWdt w(nullptr, QStringLiteral("ggzl"));
    QCOMPARE(w.objectName(), QStringLiteral("BDSecurityWdt"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Form"));
    QTabWidget *tabs = ui(w).tabWidget;
    QCOMPARE(tabs->count(), 4);
    const QStringList names{"tab_11", "tab_22", "tab_33", "tab_44"};
    const QStringList texts{QStringLiteral("指令进度"), QStringLiteral("指令薄记"), QStringLiteral("指令明细"),
                            QStringLiteral("已报委托")};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(tabs->widget(i)->objectName(), names.at(i));
        QCOMPARE(tabs->tabText(i), texts.at(i));
    }
    QCOMPARE(ui(w).comboBox->count(), 3);
    QCOMPARE(ui(w).comboBox->itemText(2), QStringLiteral("200"));
    QCOMPARE(ui(w).pushButton->text(), QStringLiteral("关闭"));
    QVERIFY(ui(w).lineEdit->validator());
    // the progress table reads its stored header set; columns 4 and 6 stay hidden for stocks
    QCOMPARE(headTexts(ui(w).tableView).value(0), QStringLiteral("证券代码"));
    QVERIFY(ui(w).tableView->isColumnHidden(4));
    QVERIFY(ui(w).tableView->isColumnHidden(6));
    // Checks that the meta-type QList<AesStrategy> is registered once the widget exists.
    QVERIFY(QMetaType::type("QList<AesStrategy>") != QMetaType::UnknownType);
}

// Each row gives an instruction type, the first progress header text, the detail columns that type
// hides, and whether progress columns 4 and 6 are shown.
void tst_BDSecurity::detailHeaderByType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("firstProgressText");
    QTest::addColumn<QList<int>>("hiddenDetail");
    QTest::addColumn<bool>("marketShown");
    QTest::addColumn<bool>("rateShown");
    QTest::newRow("share transfer") << "gszl" << "证券代码" << QList<int>{5, 10, 13} << true << false;
    // An ordinary stock hides detail columns 5 and 11 to 16 and shows neither progress column; a
    // bond hides the same detail columns but shows column 4.
    QTest::newRow("ordinary stock") << "ggzl" << "证券代码" << QList<int>{5, 11, 12, 13, 14, 15, 16} << false << false;
    QTest::newRow("bond") << "zqzl" << "证券代码" << QList<int>{5, 11, 12, 13, 14, 15, 16} << true << false;
    QTest::newRow("block trade") << "dzzl" << "证券代码" << QList<int>{5} << true << false;
    QTest::newRow("algorithmic review") << "sffh" << "证券代码" << QList<int>{5} << false << false;
    QTest::newRow("arbitrage open") << "instructionTypeTLBDZD" << "证券代码" << QList<int>{5} << false << true;
    QTest::newRow("Hong Kong connect") << "instructionTypeHKZL" << "证券代码" << QList<int>{} << true << true;
    QTest::newRow("H-share review") << "instructionTypeHKShareSFFH" << "证券代码" << QList<int>{} << true << true;
}

void tst_BDSecurity::detailHeaderByType()
{
    QFETCH(QString, type);
    QFETCH(QString, firstProgressText);
    QFETCH(QList<int>, hiddenDetail);
    QFETCH(bool, marketShown);
    QFETCH(bool, rateShown);
    QVERIFY(loadDemoWith());
    BDSecurityWdt w(nullptr, type);
    w.setheadlist(type, {}, QStringLiteral("ID1"), QStringLiteral("KID1"));
    QCOMPARE(headTexts(ui(w).tableView).value(0), firstProgressText);
    // the type's hidden columns beside those the stored configuration leaves out
    QList<int> expected = hiddenDetail;
    for (const QVariantMap &head : ui(w).tableView_detailed->recordModel()->headList())
        if (!head.value(QStringLiteral("Head_ShowRole")).toBool())
            expected.append(head.value(QStringLiteral("Head_ColumnIndex")).toInt());
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    QCOMPARE(hiddenColumns(ui(w).tableView_detailed), expected);
    QCOMPARE(!ui(w).tableView->isColumnHidden(4), marketShown);
    QCOMPARE(!ui(w).tableView->isColumnHidden(6), rateShown);
    QVERIFY(!headTexts(ui(w).tableView_detailed).isEmpty());
}

// An H-share symbol turns the amount and price headers into their HKD texts, while a Shanghai
// symbol keeps the plain texts.
void tst_BDSecurity::hkdTextsForHStockCirculationBlockTrades_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("amountText");
    QTest::addColumn<QString>("priceText");
    QTest::newRow("H-share full circulation") << "09988.HK" << "累计交易金额(HKD)" << "指令价格(HKD)";
    QTest::newRow("Shanghai stock") << "600036.SH" << "累计交易金额" << "指令价格";
}

void tst_BDSecurity::hkdTextsForHStockCirculationBlockTrades()
{
    QFETCH(QString, symbol);
    QFETCH(QString, amountText);
    QFETCH(QString, priceText);
    QVERIFY(loadDemoWith());
    const QString type = QStringLiteral("instructionTypeStockDZFH");
    BDSecurityWdt w(nullptr, type);
    // The symbol passed to setheadlist already sets the amount header at column 14; updatetable
    // below must keep it and also set the price header at column 7.
    w.setheadlist(type, {{"55", symbol}}, QStringLiteral("ID1"), QStringLiteral("KID1"));
    QCOMPARE(headTexts(ui(w).tableView_detailed).value(14), amountText);
    Row record;
    // Column 2 shows the code before the dot, so 09988.HK is shown as 09988 and keeps the full
    // symbol beside it.
    record[2] = {{"0", symbol.section('.', 0, 0)}, {"356", symbol}};
    record[4] = {{"0", QStringLiteral("卖出")}, {"256", "2"}};
    w.updatetable(record, {});
    QCOMPARE(headTexts(ui(w).tableView_detailed).value(7), priceText);
    QCOMPARE(headTexts(ui(w).tableView_detailed).value(14), amountText);
    QCOMPARE(hiddenColumns(ui(w).tableView_detailed), QList<int>{5});
}

// The side code decides the context's side text (1 gives Buy, 2 and 3 give Sell) and the symbol
// decides price decimals (2 for 600519.SH, 3 for 204001.SH). A known account turns the entrust
// property into "0", while the unknown T-NONE keeps the instruction's own "R".
void tst_BDSecurity::updatetableWritesTheContext_data()
{
    QTest::addColumn<QString>("tradingAccount");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("entrustProp");
    QTest::addColumn<QString>("expectedSide");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expectedEntrustProp");
    QTest::newRow("buy stock, ordinary account") << "T-SH-1001" << "600519.SH" << "1" << "R" << "Buy" << 2 << "0";
    QTest::newRow("sell repo") << "T-SH-1001" << "204001.SH" << "2" << "R" << "Sell" << 3 << "0";
    QTest::newRow("unknown account keeps the instruction's property") << "T-NONE" << "600519.SH" << "3" << "R"
                                                                     << "Sell" << 2 << "R";
}

void tst_BDSecurity::updatetableWritesTheContext()
{
    QFETCH(QString, tradingAccount);
    QFETCH(QString, symbol);
    QFETCH(QString, side);
    QFETCH(QString, entrustProp);
    QFETCH(QString, expectedSide);
    QFETCH(int, decimals);
    QFETCH(QString, expectedEntrustProp);
    QVERIFY(loadDemoWith());
    // Because the value is first set to "stale", a row passes only if updatetable writes the
    // entrust property itself.
    CurrentInstructionContext::setEntrustProp(QStringLiteral("stale"));
    BDSecurityWdt w(nullptr, QStringLiteral("ggzl"));
    Row record;
    record[0] = {{"0", "F880001"}, {"256", tradingAccount}};
    record[2] = {{"0", symbol.section('.', 0, 0)}, {"356", symbol}};
    record[4] = {{"0", "x"}, {"256", side}, {"258", entrustProp}};
    // The context keeps the price 12.345 unrounded, even in rows where only 2 decimals are shown.
    record[7] = {{"0", "12.345"}, {"256", "12.345"}};
    w.updatetable(record, {});
    QCOMPARE(CurrentInstructionContext::side(), expectedSide);
    QCOMPARE(CurrentInstructionContext::priceDecimals(), decimals);
    QCOMPARE(CurrentInstructionContext::price(), 12.345);
    QCOMPARE(CurrentInstructionContext::entrustProp(), expectedEntrustProp);
    QCOMPARE(ui(w).tableView_detailed->getRowCount(), 1);
}

// The multi-day flag changes only the title of the second tab, 指令簿记 when true and 指令薄记 when false.
// The tab stays at index 1 and the count stays 4, so no tab is added or removed.
void tst_BDSecurity::bookTabTitleByMultiDay()
{
    QVERIFY(loadDemoWith());
    BDSecurityWdt w(nullptr, QStringLiteral("dzzl"));
    InstrutionInfoMutiDay multiDay;
    multiDay.isMutiDay = true;
    w.updatetable({}, multiDay);
    const int at = ui(w).tabWidget->indexOf(ui(w).tab_22);
    QCOMPARE(at, 1);
    QCOMPARE(ui(w).tabWidget->tabText(at), QStringLiteral("指令簿记"));
    multiDay.isMutiDay = false;
    w.updatetable({}, multiDay);
    QCOMPARE(ui(w).tabWidget->tabText(ui(w).tabWidget->indexOf(ui(w).tab_22)), QStringLiteral("指令薄记"));
    QCOMPARE(ui(w).tabWidget->count(), 4);
}

// Each row gives the number of orders, the page size index (0 is 50, 1 is 100, 2 is 200), the page
// count label, the rows on page 1 and whether Next is enabled. For example, 120 orders at 50 per
// page round up to "/3" with 50 rows on page 1, and 236 at 200 give "/2" with 200 rows.
void tst_BDSecurity::pageCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("sizeIndex");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("nextEnabled");
    QTest::newRow("120 at 50") << 120 << 0 << "/3" << 50 << true;
    QTest::newRow("100 at 50") << 100 << 0 << "/2" << 50 << true;
    QTest::newRow("50 at 50") << 50 << 0 << "/1" << 50 << false;
    // With no orders the label reads "/0", yet the page field still shows 1.
    QTest::newRow("none") << 0 << 0 << "/0" << 0 << false;
    QTest::newRow("236 at 200") << 236 << 2 << "/2" << 200 << true;
    QTest::newRow("120 at 100") << 120 << 1 << "/2" << 100 << true;
}

void tst_BDSecurity::pageCount()
{
    QFETCH(int, count);
    QFETCH(int, sizeIndex);
    QFETCH(QString, label);
    QFETCH(int, shown);
    QFETCH(bool, nextEnabled);
    QVERIFY(loadDemoWith({instruction("P1", "ggzl", orders(count))}));
    BDSecurityWdt w(nullptr, QStringLiteral("ggzl"));
    // The node argument 3 matches the nodeType of the instructions built by detailfixture; query
    // then loads the orders and shows page 1 at the chosen size.
    w.setinstructionIdAndCurrNode(QStringLiteral("P1"), 3);
    w.query(sizeIndex);
    QCOMPARE(ui(w).label_2->text(), label);
    QCOMPARE(ui(w).tableView_2->getRowCount(), shown);
    QCOMPARE(ui(w).lineEdit->text(), QStringLiteral("1"));
    QVERIFY(!ui(w).pushButton_2->isEnabled());
    QCOMPARE(ui(w).pushButton_3->isEnabled(), nextEnabled);
    // The page field is read-only exactly when there is no second page to go to.
    QCOMPARE(ui(w).lineEdit->isReadOnly(), !nextEnabled);
    QCOMPARE(ui(w).comboBox->currentIndex(), sizeIndex);
}

// 120 orders at 50 per page: page 2 starts at O0051, and page 3 holds the remaining 120 − 100 = 20
// rows.
void tst_BDSecurity::nextAndPrevious()
{
    QVERIFY(loadDemoWith({instruction("P1", "ggzl", orders(120))}));
    BDSecurityWdt w(nullptr, QStringLiteral("ggzl"));
    w.setinstructionIdAndCurrNode(QStringLiteral("P1"), 3);
    w.query(0);
    auto firstShown = [&] { return ui(w).tableView_2->getRowData(0).value(1).value("0").toString(); };
    QTest::mouseClick(ui(w).pushButton_3, Qt::LeftButton);
    QCOMPARE(firstShown(), QStringLiteral("O0051"));
    QCOMPARE(ui(w).lineEdit->text(), QStringLiteral("2"));
    QVERIFY(ui(w).pushButton_2->isEnabled());
    QTest::mouseClick(ui(w).pushButton_3, Qt::LeftButton);
    QCOMPARE(ui(w).tableView_2->getRowCount(), 20);
    QVERIFY(!ui(w).pushButton_3->isEnabled());
    // a disabled button's slot run anyway stays on the last page
    w.on_pushButton_3_clicked();
    QCOMPARE(ui(w).lineEdit->text(), QStringLiteral("3"));
    QTest::mouseClick(ui(w).pushButton_2, Qt::LeftButton);
    QTest::mouseClick(ui(w).pushButton_2, Qt::LeftButton);
    QCOMPARE(firstShown(), QStringLiteral("O0001"));
    QVERIFY(!ui(w).pushButton_2->isEnabled());
    // Running the Previous slot on page 1 keeps page 1 as well.
    w.on_pushButton_2_clicked();
    QCOMPARE(firstShown(), QStringLiteral("O0001"));
    QCOMPARE(ui(w).lineEdit->text(), QStringLiteral("1"));
}

// A typed page is kept within 1 and the last page: 9 becomes 3, and 0 or empty becomes 1. Page 3
// of 120 orders at 50 per page starts at O0101 and holds orders 101 to 120.
void tst_BDSecurity::pageFieldReturn_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("firstShown");
    QTest::addColumn<bool>("previousEnabled");
    QTest::addColumn<bool>("nextEnabled");
    QTest::newRow("beyond the last page") << "9" << "3" << "O0101" << true << false;
    QTest::newRow("the last page") << "3" << "3" << "O0101" << true << false;
    QTest::newRow("zero") << "0" << "1" << "O0001" << false << true;
    QTest::newRow("empty") << "" << "1" << "O0001" << false << true;
    QTest::newRow("a middle page") << "2" << "2" << "O0051" << true << true;
}

void tst_BDSecurity::pageFieldReturn()
{
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(QString, firstShown);
    QFETCH(bool, previousEnabled);
    QFETCH(bool, nextEnabled);
    QVERIFY(loadDemoWith({instruction("P1", "ggzl", orders(120))}));
    BDSecurityWdt w(nullptr, QStringLiteral("ggzl"));
    w.setinstructionIdAndCurrNode(QStringLiteral("P1"), 3);
    w.query(0);
    pressReturn(ui(w).lineEdit, typed);
    QCOMPARE(ui(w).lineEdit->text(), field);
    QCOMPARE(ui(w).tableView_2->getRowData(0).value(1).value("0").toString(), firstShown);
    QCOMPARE(ui(w).pushButton_2->isEnabled(), previousEnabled);
    QCOMPARE(ui(w).pushButton_3->isEnabled(), nextEnabled);
    // the buttons go on from the page shown
    if (nextEnabled) {
        QTest::mouseClick(ui(w).pushButton_3, Qt::LeftButton);
        QCOMPARE(ui(w).lineEdit->text(), QString::number(field.toInt() + 1));
    }
}

// The orders are fetched once, the first time the 已报委托 tab (index 3) is shown. Later tab changes
// reuse them, and only a new page size fetches them again from the book.
void tst_BDSecurity::ordersAreQueriedOnceAndAgainForANewPageSize()
{
    QVERIFY(loadDemoWith({instruction("P1", "ggzl", orders(120))}));
    BDSecurityWdt w(nullptr, QStringLiteral("ggzl"));
    w.setinstructionIdAndCurrNode(QStringLiteral("P1"), 3);
    QTabWidget *tabs = ui(w).tabWidget;
    tabs->setCurrentIndex(3);
    // Showing the tab runs the first fetch: 120 orders at 50 per page give "/3".
    QCOMPARE(ui(w).label_2->text(), QStringLiteral("/3"));
    QTest::mouseClick(ui(w).pushButton_3, Qt::LeftButton);

    // the host's book changes: the window keeps what it loaded
    QVERIFY(loadDemoWith({instruction("P1", "ggzl", orders(260))}));
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(3);
    tabs->setCurrentIndex(1);
    // The book now holds 260 orders, which at 50 per page would be "/6"; "/3" and page 2 prove
    // nothing was fetched again.
    QCOMPARE(ui(w).label_2->text(), QStringLiteral("/3"));
    QCOMPARE(ui(w).lineEdit->text(), QStringLiteral("2"));

    // a new page size asks again and starts at page 1
    ui(w).comboBox->setCurrentIndex(1);
    // At 100 per page, the 260 orders in the book now give "/3", where the 120 loaded earlier
    // would give "/2"; this shows the size change fetched the orders again.
    QCOMPARE(ui(w).label_2->text(), QStringLiteral("/3"));
    QCOMPARE(ui(w).tableView_2->getRowCount(), 100);
    QCOMPARE(ui(w).lineEdit->text(), QStringLiteral("1"));
    QVERIFY(!ui(w).pushButton_2->isEnabled());
}

// An unknown id gives "/0" and two empty tables. Typing a page number and running Next and
// Previous must leave the tables empty, and the test only needs these calls to return.
void tst_BDSecurity::unknownInstructionShowsNoOrders()
{
    QVERIFY(loadDemoWith());
    BDSecurityWdt w(nullptr, QStringLiteral("ggzl"));
    w.setinstructionIdAndCurrNode(QStringLiteral("NO-SUCH-ID"), 3);
    ui(w).tabWidget->setCurrentIndex(3);
    QCOMPARE(ui(w).label_2->text(), QStringLiteral("/0"));
    QCOMPARE(ui(w).tableView_2->getRowCount(), 0);
    QCOMPARE(ui(w).tableView_3->getRowCount(), 0);
    pressReturn(ui(w).lineEdit, QStringLiteral("5"));
    QCOMPARE(ui(w).tableView_2->getRowCount(), 0);
    w.on_pushButton_3_clicked();
    w.on_pushButton_2_clicked();
}

void tst_BDSecurity::orderRowTexts()
{
    QVERIFY(loadDemoWith());
    const QVariantMap order{{"11", "C1"}, {"55", "600519.SH"}, {"48", "600519"}, {"1", "T-SH-1001"}, {"54", "2"},
                            {"44", 1688.5}, {"38", 30000.0}, {"14", 10000.0}, {"6", 1688.4}, {"151", 0.0},
                            {"84", 20000.0}, {"39", "5"}, {"60", "2026-12-12 10:01:02"}, {"58", ""}};
    // orderRow builds one table row from a single order map; its second argument is 1 here.
    const Row r = BDSecurityWdt::orderRow(order, 1);
    // Only the time part of the transaction time is shown.
    QCOMPARE(r.value(0).value("0").toString(), QStringLiteral("10:01:02"));
    QCOMPARE(r.value(4).value("0").toString(), QStringLiteral("贵州茅台"));
    QCOMPARE(r.value(5).value("0").toString(), QStringLiteral("卖出"));
    QCOMPARE(r.value(6).value("0").toString(), QStringLiteral("1688.50"));
    // A quantity of 30000 is shown in units of ten thousand with two decimals: 30000 / 10000 =
    // 3.00, giving 3.00万.
    QCOMPARE(r.value(7).value("0").toString(), QStringLiteral("3.00万"));
    QCOMPARE(r.value(12).value("0").toString(), QStringLiteral("部成部撤"));
    // The empty text field is shown as "--".
    QCOMPARE(r.value(13).value("0").toString(), QStringLiteral("--"));
}

// The dialog holds a BDSecurityWdt, reached through widget(). Pressing that widget's close button
// must emit signalClose exactly once and hide the dialog.
void tst_BDSecurity::closeButtonClosesTheDialog()
{
    QVERIFY(loadDemoWith());
    BDSecurityDialog dialog(QStringLiteral("ggzl"), QStringLiteral("指令状态详情"), true, nullptr, 2);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("指令状态详情"));
    QCOMPARE(dialog.instructionType(), QStringLiteral("ggzl"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy closed(dialog.widget(), &BDSecurityWdt::signalClose);
    QTest::mouseClick(dialog.widget()->findChild<QPushButton *>(QStringLiteral("pushButton")), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(tst_BDSecurity)
#include "tst_bdsecurity.moc"
