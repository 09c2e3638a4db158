// The detail windows as the instruction list opens them: the row's content link and detail
// buttons open the window of the instruction's kind, filled from the row and the host.
#include "bdsecuritydialog.h"
#include "instructionmanagerpanel.h"
#include "krtableview.h"
#include "paramsettinggwidget.h"
#include "presenterclass.h"
#include "scrproloanwgt.h"
#include "strategysetdialog.h"

#include "../presenter/presenterfixture.h"
#include "../detail/detailfixture.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <memory>

using Row = QMap<int, QVariantMap>;

// Each test builds a panel from the demo book through the presenter, then opens a detail window
// from a row and inspects that window inside a scripted prompt answer.
class tst_DetailWindows : public QObject {
    Q_OBJECT

private slots:
    void init();

    void stockInstructionOpensTheDetailDialog_data();
    void stockInstructionOpensTheDetailDialog();
    void detailRecordColumns_data();
    void detailRecordColumns();
    void reportedOrdersPageThroughALongList();
    void hongKongParametersOpenReadOnly();
    void arbitrageSettingsAreTheFirstTab();
    void lendingPortfolioShowsItsComponents();
    void lendingOfOneSecurityShowsOnlyTheDetail();
    void lendingInstructionTheHostNoLongerKnows();
    void lendingComponentsWithoutWeightOrValue();
    void rowIsReadBeforeTheWindowOpens();
    void rowsOutsideTheTableOpenNothing();
    void contentLinkClickOpensTheWindow_data();
    void contentLinkClickOpensTheWindow();

private:
    // a panel of `mode` holding the demo book's rows of that mode's node
    std::unique_ptr<InstructionManagerPanel> panel(int mode);
    static KrTableView *table(InstructionManagerPanel *p);
    static int rowOf(InstructionManagerPanel *p, const QString &id);
    // writes the window to IM_RENDER_DIR when the variable names a folder
    static void render(QWidget *window, const QString &name, int width = 1180);
};

// Every row starts from a reset workstation, an empty journal and the demo book, so tests that
// change the book do not affect the next one.
void tst_DetailWindows::init()
{
    host::resetWorkstation();
    host::clearJournal();
    QVERIFY(detailfixture::loadDemoWith());
}

// A presenter of the same mode loads that mode's node with the argument "0". Its output reaches
// the panel only when exactly one emission was captured; otherwise the panel stays empty and rowOf
// returns -1.
std::unique_ptr<InstructionManagerPanel> tst_DetailWindows::panel(int mode)
{
    auto p = std::make_unique<InstructionManagerPanel>(nullptr);
    p->setInsManType(mode);
    presenterfixture::PresenterPtr presenter = presenterfixture::makePresenter(mode);
    presenterfixture::Capture capture(presenter.get());
    presenter->slotGetInstructionByNodeTypet(PresenterClass::nodeForMode(mode), QStringLiteral("0"));
    if (capture.count() == 1)
        p->slotGetInstructionByNodeTypet(capture.rows(), capture.details(), capture.contents());
    return p;
}

KrTableView *tst_DetailWindows::table(InstructionManagerPanel *p)
{
    return p->findChild<KrTableView *>(QStringLiteral("tableView"));
}

// Matches the id under role "256" of column 1 and returns -1 when no row has it, which the
// callers' QVERIFY(row >= 0) catches.
int tst_DetailWindows::rowOf(InstructionManagerPanel *p, const QString &id)
{
    KrTableView *t = table(p);
    for (int row = 0; row < t->getRowCount(); ++row)
        if (t->getRowData(row).value(1).value(QStringLiteral("256")).toString() == id)
            return row;
    return -1;
}

// Renders only when IM_RENDER_DIR is set. The window is resized to the given width and a height of
// 470, shown, and grabbed once exposed, then hidden again so that the test continues as before.
void tst_DetailWindows::render(QWidget *window, const QString &name, int width)
{
    const QString dir = qEnvironmentVariable("IM_RENDER_DIR");
    if (dir.isEmpty())
        return;
    window->resize(width, 470);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    window->hide();
}

void tst_DetailWindows::stockInstructionOpensTheDetailDialog_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("node");
    QTest::addColumn<QString>("picture");
    QTest::newRow("active execution") << 3 << "ZL2026121290001" << 3 << "detail-stock";
    // The issue page (mode 0) still opens the window with the row's own node 3, not a node taken
    // from the mode.
    QTest::newRow("issue page: the row's node") << 0 << "ZL2026121290002" << 3 << "detail-blocktrade";
}

void tst_DetailWindows::stockInstructionOpensTheDetailDialog()
{
    QFETCH(int, mode);
    QFETCH(QString, id);
    QFETCH(int, node);
    QFETCH(QString, picture);
    auto p = panel(mode);
    const int row = rowOf(p.get(), id);
    QVERIFY(row >= 0);

    testsupport::ScriptedResponder responder;
    BDSecurityWdt *shown = nullptr;
    int ordersShown = 0;
    // Prompts that are not the detail dialog are answered with 0 and ignored.
    responder.answer([&](const host::Prompt &prompt) {
        auto *dialog = qobject_cast<BDSecurityDialog *>(prompt.widget);
        if (!dialog)
            return 0;
        shown = dialog->widget();
        BDSecurityWdt *w = dialog->widget();
        auto *detail = w->findChild<KrTableView *>(QStringLiteral("tableView_detailed"));
        auto *progress = w->findChild<KrTableView *>(QStringLiteral("tableView"));
        // QCOMPARE returns from the enclosing function on failure, which an int-returning answer
        // cannot do. The immediately run void lambda lets a failure end only these checks while
        // the answer still returns.
        [&] {
            QCOMPARE(prompt.text, QStringLiteral("指令状态详情"));
            QCOMPARE(detail->getRowCount(), 1);
            QCOMPARE(detail->getRowData(0).value(0).value("0").toString(), QStringLiteral("F880001"));
            QCOMPARE(detail->getRowData(0).value(1).value("0").toString(), QStringLiteral("稳健增长1号"));
            QVERIFY(progress->getRowCount() >= 1);
            QCOMPARE(w->node, node);
            QCOMPARE(w->instructionId, id);
        }();
        QTabWidget *tabs = w->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        render(dialog, picture + QStringLiteral("-progress"));
        // Tab 2 is rendered as the main picture, and tab 3 holds the reported orders in
        // tableView_2, whose row count is read afterwards.
        tabs->setCurrentIndex(2);
        render(dialog, picture);
        tabs->setCurrentIndex(3);
        ordersShown = w->findChild<KrTableView *>(QStringLiteral("tableView_2"))->getRowCount();
        return 0;
    });
    p->slotPushButtonPressed_instructioninfo(row);
    QVERIFY(shown);
    QVERIFY(ordersShown > 0);
    // Exactly one modal prompt opened, with the detail window's title.
    QCOMPARE(responder.texts(host::Prompt::Modal), QStringList{QStringLiteral("指令状态详情")});
}

void tst_DetailWindows::detailRecordColumns_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("expected");
    // Each row names a column of the record built by getrecord, the role to read in it, and the
    // expected text.
    QTest::newRow("block trade: agreement number") << "ZL2026121290002" << 11 << "0" << "YD880012";
    QTest::newRow("block trade: settlement named") << "ZL2026121290002" << 13 << "0" << "逐笔全额结算";
    QTest::newRow("block trade: side") << "ZL2026121290002" << 4 << "0" << "卖出";
    QTest::newRow("block trade: side code") << "ZL2026121290002" << 4 << "256" << "2";
    QTest::newRow("Hong Kong: strategy alias") << "ZL2026121290003" << 11 << "0" << "TWAP增强";
    QTest::newRow("Hong Kong: strategy name") << "ZL2026121290003" << 11 << "257" << "TWAP_PLUS";
    QTest::newRow("Hong Kong: start time") << "ZL2026121290003" << 15 << "0" << "2026-12-12 09:35:00";
    QTest::newRow("Hong Kong: market") << "ZL2026121290003" << 5 << "0" << "港股通";
    QTest::newRow("Hong Kong: symbol") << "ZL2026121290003" << 2 << "356" << "00700.HK";
    QTest::newRow("share transfer: market") << "ZL2026121200049" << 5 << "0" << "股转";
    QTest::newRow("stock: no strategy") << "ZL2026121290001" << 11 << "0" << "--";
    QTest::newRow("stock: quantity") << "ZL2026121290001" << 8 << "0" << "120000";
    QTest::newRow("stock: trading account behind the fund") << "ZL2026121290001" << 0 << "256" << "T-SH-1001";
}

void tst_DetailWindows::detailRecordColumns()
{
    QFETCH(QString, id);
    QFETCH(int, column);
    QFETCH(QString, role);
    QFETCH(QString, expected);
    auto p = panel(0);
    const int row = rowOf(p.get(), id);
    QVERIFY(row >= 0);
    InstrutionInfoMutiDay multiDay;
    // getrecord builds the record from the row's data and fills multiDay as it goes. Only the
    // block trade instruction is expected to be marked multi-day.
    const Row record = p->getrecord(table(p.get())->getRowData(row), multiDay);
    QCOMPARE(record.value(column).value(role).toString(), expected);
    QCOMPARE(multiDay.isMutiDay, id == QLatin1String("ZL2026121290002"));
}

void tst_DetailWindows::reportedOrdersPageThroughALongList()
{
    auto p = panel(3);
    const int row = rowOf(p.get(), QStringLiteral("ZL2026121290001"));
    QVERIFY(row >= 0);
    testsupport::ScriptedResponder responder;
    bool checked = false;
    responder.answer([&](const host::Prompt &prompt) {
        auto *dialog = qobject_cast<BDSecurityDialog *>(prompt.widget);
        if (!dialog)
            return 0;
        BDSecurityWdt *w = dialog->widget();
        w->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(3);
        auto *label = w->findChild<QLabel *>(QStringLiteral("label_2"));
        auto *field = w->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
        auto *orders = w->findChild<KrTableView *>(QStringLiteral("tableView_2"));
        [&] {
            // "/5" is the page count beside the page field. Entering 3 and pressing Return loads
            // the third page, which holds 50 orders.
            QCOMPARE(label->text(), QStringLiteral("/5"));
            field->setText(QStringLiteral("3"));
            QTest::keyClick(field, Qt::Key_Return);
            QCOMPARE(orders->getRowCount(), 50);
            QCOMPARE(orders->getRowData(0).value(1).value("0").toString(), QStringLiteral("DT01-00101"));
            checked = true;
        }();
        render(dialog, QStringLiteral("detail-orders-page3"));
        return 0;
    });
    p->slotPushButtonPressed_instructioninfo(row);
    QVERIFY(checked);
}

void tst_DetailWindows::hongKongParametersOpenReadOnly()
{
    auto p = panel(4);
    const int row = rowOf(p.get(), QStringLiteral("ZL2026121290003"));
    QVERIFY(row >= 0);
    testsupport::ScriptedResponder responder;
    int parameterRows = -1;
    bool readOnly = false;
    responder.answer([&](const host::Prompt &prompt) {
        auto *dialog = qobject_cast<BDSecurityDialog *>(prompt.widget);
        if (!dialog)
            return 0;
        BDSecurityWdt *w = dialog->widget();
        w->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(2);
        render(dialog, QStringLiteral("detail-hongkong"), 1660);
        auto *detail = w->findChild<KrTableView *>(QStringLiteral("tableView_detailed"));
        [&] {
            QCOMPARE(detail->getRowData(0).value(11).value("256").toString(), QStringLiteral("TWAP增强"));
            QVERIFY(!detail->isColumnHidden(11));
        }();
        // Pressing the cell button inside the open detail window opens the parameter window as a
        // second, nested prompt, which the next answer takes.
        w->slotPushButtonDistributePressed(0);
        return 0;
    });
    responder.answer([&](const host::Prompt &prompt) {
        auto *form = prompt.widget ? prompt.widget->findChild<ParamSettinggWidget *>() : nullptr;
        if (!form)
            return 0;
        auto *rows = form->findChild<KrTableView *>();
        parameterRows = rows ? rows->getRowCount() : -1;
        // The parameter window is judged read-only by its algorithm-type combo being disabled.
        readOnly = !form->findChild<QComboBox *>(QStringLiteral("cbx_algoType"))->isEnabled();
        render(prompt.widget, QStringLiteral("detail-hongkong-parameters"), 560);
        // "确定" closes the window
        form->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        return 0;
    });
    p->slotPushButtonDistributePressed(row);
    // The two modal prompts arrive in order: the detail window first, then the parameter window
    // opened from inside it.
    QCOMPARE(responder.texts(host::Prompt::Modal),
             (QStringList{QStringLiteral("指令状态详情"), QStringLiteral("策略参数查看")}));
    QVERIFY(parameterRows > 0);
    QVERIFY(readOnly);
}

void tst_DetailWindows::arbitrageSettingsAreTheFirstTab()
{
    auto p = panel(3);
    const int row = rowOf(p.get(), QStringLiteral("ZL2026121290005"));
    QVERIFY(row >= 0);
    testsupport::ScriptedResponder responder;
    QString firstTab;
    int tabCount = 0;
    StrategySetDialog *settings = nullptr;
    responder.answer([&](const host::Prompt &prompt) {
        auto *dialog = qobject_cast<BDSecurityDialog *>(prompt.widget);
        if (!dialog)
            return 0;
        QTabWidget *tabs = dialog->widget()->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        firstTab = tabs->tabText(0);
        settings = qobject_cast<StrategySetDialog *>(tabs->widget(0));
        // The first tab counts only when it is a StrategySetDialog and is not editable. An
        // editable one clears settings, so the QVERIFY2 below fails.
        if (settings && settings->isEditable())
            settings = nullptr;
        tabCount = tabs->count();
        render(dialog, QStringLiteral("detail-arbitrage"));
        return 0;
    });
    // The arbitrage instruction is opened through slotinstruction rather than the detail button,
    // and still gets the four-tab detail window.
    p->slotinstruction(row);
    QCOMPARE(firstTab, QStringLiteral("指令明细"));
    QCOMPARE(tabCount, 4);
    QVERIFY2(settings, "the first tab holds the read-only strategy settings");
}

void tst_DetailWindows::lendingPortfolioShowsItsComponents()
{
    auto p = panel(4);
    const int row = rowOf(p.get(), QStringLiteral("ZL2026121290006"));
    QVERIFY(row >= 0);
    testsupport::ScriptedResponder responder;
    bool checked = false;
    responder.answer([&](const host::Prompt &prompt) {
        // Lending instructions open a window that holds a ScrProLoanWgt rather than a
        // BDSecurityDialog, so other prompts are skipped.
        ScrProLoanWgt *w = prompt.widget ? prompt.widget->findChild<ScrProLoanWgt *>() : nullptr;
        if (!w)
            return 0;
        auto *detail = w->findChild<KrTableView *>(QStringLiteral("tab_Detail"));
        auto *components = w->findChild<KrTableView *>(QStringLiteral("tab_Comp"));
        QTabWidget *tabs = w->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        [&] {
            QCOMPARE(prompt.text, QStringLiteral("指令状态详情"));
            QCOMPARE(tabs->count(), 2);
            const Row r = detail->getRowData(0);
            QCOMPARE(r.value(2).value("0").toString(), QStringLiteral("RQ000002"));
            QCOMPARE(r.value(5).value("0").toString(), QStringLiteral("约定申报"));
            QCOMPARE(r.value(7).value("0").toString(), QStringLiteral("3.50"));
            QCOMPARE(components->getRowCount(), 5);
            // The first three columns of the first row span all five component rows, while column
            // 3 and later columns hold each component's own value.
            for (int column = 0; column < 3; ++column)
                QCOMPARE(components->rowSpan(0, column), 5);
            QCOMPARE(components->rowSpan(0, 3), 1);
            QCOMPARE(components->getRowData(0).value(6).value("0").toString(), QStringLiteral("32.00%"));
            checked = true;
        }();
        render(prompt.widget, QStringLiteral("detail-lending"));
        tabs->setCurrentIndex(1);
        render(prompt.widget, QStringLiteral("detail-lending-components"));
        // "关闭" closes the dialog
        w->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
        return 0;
    });
    p->slotPushButtonPressed_instructioninfo(row);
    QVERIFY(checked);
}

void tst_DetailWindows::lendingOfOneSecurityShowsOnlyTheDetail()
{
    auto p = panel(4);
    const int row = rowOf(p.get(), QStringLiteral("ZL2026121290007"));
    QVERIFY(row >= 0);
    testsupport::ScriptedResponder responder;
    QStringList tabTexts;
    QString declaration;
    responder.answer([&](const host::Prompt &prompt) {
        ScrProLoanWgt *w = prompt.widget ? prompt.widget->findChild<ScrProLoanWgt *>() : nullptr;
        if (!w)
            return 0;
        QTabWidget *tabs = w->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        for (int i = 0; i < tabs->count(); ++i)
            tabTexts.append(tabs->tabText(i));
        declaration = w->findChild<KrTableView *>(QStringLiteral("tab_Detail"))->getRowData(0).value(5).value("0").toString();
        return 0;
    });
    p->slotPushButtonPressed_instructioninfo(row);
    // An instruction with a single security gets only the detail tab, without the components tab.
    QCOMPARE(tabTexts, QStringList{QStringLiteral("指令明细")});
    QCOMPARE(declaration, QStringLiteral("非约定申报"));
}

void tst_DetailWindows::lendingInstructionTheHostNoLongerKnows()
{
    QVERIFY(detailfixture::loadDemoWith());
    // The widget is filled directly from a row whose column 0 holds the portfolio code, without
    // any panel.
    ScrProLoanWgt w;
    Row given;
    given[0] = {{"0", "RQ000002"}};
    w.setDisplayData(given, {}, QStringLiteral("ZL2026121290006"), KrInstructionNode_Execute);
    auto *components = w.findChild<KrTableView *>(QStringLiteral("tab_Comp"));
    auto *detail = w.findChild<KrTableView *>(QStringLiteral("tab_Detail"));
    QCOMPARE(components->getRowCount(), 5);
    const Row before = detail->getRowData(0);
    // An id the host does not know leaves both tables exactly as the previous call filled them.
    w.setDisplayData(given, {}, QStringLiteral("NO-SUCH-ID"), KrInstructionNode_Execute);
    QCOMPARE(components->getRowCount(), 5);
    QCOMPARE(detail->getRowCount(), 1);
    QCOMPARE(detail->getRowData(0), before);
    // Worked example: "0.035" becomes "3.50", the rate times 100 with two decimals, and an empty
    // input gives an empty text.
    QCOMPARE(ScrProLoanWgt::rateText(QStringLiteral("0.035")), QStringLiteral("3.50"));
    QCOMPARE(ScrProLoanWgt::rateText(QString()), QString());
}

void tst_DetailWindows::lendingComponentsWithoutWeightOrValue()
{
    QJsonObject fixture = detailfixture::demo();
    QJsonObject portfolios = fixture.value(QStringLiteral("lendingPortfolios")).toObject();
    // The portfolio is replaced by a single component that has a quantity but no weight or value
    // field.
    portfolios.insert(QStringLiteral("RQ000002.RQT"),
                      QJsonArray{QJsonObject{{"securityId", "600519"}, {"exchange", "SH"}, {"qty", 700}}});
    fixture.insert(QStringLiteral("lendingPortfolios"), portfolios);
    QVERIFY(testsupport::load(fixture));
    ScrProLoanWgt w;
    Row given;
    given[0] = {{"0", "RQ000002"}};
    w.setDisplayData(given, {}, QStringLiteral("ZL2026121290006"), KrInstructionNode_Execute);
    auto *components = w.findChild<KrTableView *>(QStringLiteral("tab_Comp"));
    QCOMPARE(components->getRowCount(), 1);
    const Row r = components->getRowData(0);
    QCOMPARE(r.value(3).value("0").toString(), QStringLiteral("600519.SH"));
    QCOMPARE(r.value(4).value("0").toString(), QStringLiteral("贵州茅台"));
    QCOMPARE(r.value(5).value("0").toString(), QStringLiteral("700"));
    // Weight and value stay empty rather than being computed, and a single row spans only itself.
    QCOMPARE(r.value(6).value("0").toString(), QString());
    QCOMPARE(r.value(7).value("0").toString(), QString());
    QCOMPARE(components->rowSpan(0, 0), 1);
}

void tst_DetailWindows::rowIsReadBeforeTheWindowOpens()
{
    auto p = panel(3);
    const int row = rowOf(p.get(), QStringLiteral("ZL2026121290001"));
    QVERIFY(row >= 0);
    testsupport::ScriptedResponder responder;
    QString shownId;
    responder.answer([&](const host::Prompt &prompt) {
        auto *dialog = qobject_cast<BDSecurityDialog *>(prompt.widget);
        if (!dialog)
            return 0;
        // a reload while the window is open empties the table
        table(p.get())->clear();
        shownId = dialog->widget()->findChild<KrTableView *>(QStringLiteral("tableView"))->getRowData(0).value(10).value("0").toString();
        return 0;
    });
    p->slotPushButtonPressed_instructioninfo(row);
    QCOMPARE(shownId, QStringLiteral("ZL2026121290001"));
}

void tst_DetailWindows::rowsOutsideTheTableOpenNothing()
{
    auto p = panel(3);
    testsupport::ScriptedResponder responder;
    // Row -1 and the row one past the last both lie outside the table, and neither may raise a
    // prompt.
    p->slotPushButtonPressed_instructioninfo(-1);
    p->slotinstruction(table(p.get())->getRowCount());
    QCOMPARE(responder.count(), 0);
}

void tst_DetailWindows::contentLinkClickOpensTheWindow_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("id");
    QTest::newRow("active execution") << 3 << "ZL2026121290001";
    QTest::newRow("execution review") << 4 << "ZL2026121290003";
    QTest::newRow("approval") << 1 << "ZL2026121200050";
    QTest::newRow("distribution") << 2 << "ZL2026121200051";
    QTest::newRow("issue") << 0 << "ZL2026121200049";
}

void tst_DetailWindows::contentLinkClickOpensTheWindow()
{
    QFETCH(int, mode);
    QFETCH(QString, id);
    auto p = panel(mode);
    // The panel is sized and shown so that visualRect returns real coordinates for the clicked
    // cell.
    p->resize(1600, 700);
    p->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.get()));
    KrTableView *t = table(p.get());
    const int row = rowOf(p.get(), id);
    QVERIFY(row >= 0);
    // Column 9 is the content link column. scrollTo brings the cell into the viewport before its
    // centre is pressed.
    const QModelIndex cell = t->index(row, 9);
    t->scrollTo(cell);
    testsupport::ScriptedResponder responder;
    QString shownId;
    responder.answer([&](const host::Prompt &prompt) {
        if (auto *dialog = qobject_cast<BDSecurityDialog *>(prompt.widget))
            shownId = dialog->widget()->instructionId;
        return 0;
    });
    const QPoint centre = t->visualRect(cell).center();
    // A separate press and release on the viewport at the cell's centre acts like a real click on
    // the link.
    QTest::mousePress(t->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(t->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(shownId, id);
}

QTEST_MAIN(tst_DetailWindows)
#include "tst_detailwindows.moc"
