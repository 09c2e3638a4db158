// The instruction list panel: per-mode set-up, filters, merges of loads into the
// table, execution views, status pushes, check boxes and arrow-key navigation.
#include "instructionmanagerpanel.h"

#include "algotradelogicnew.h"
#include "bdordertmodeldelegate.h"
#include "bdordertmodeldelegatedistribute.h"
#include "bdordertmodeldelegateexcution.h"
#include "commandtabledelegate.h"
#include "testsupport.h"
#include "krsearchbox.h"
#include "velaaccountcombobox.h"
#include "velatableview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QListWidget>
#include <QRadioButton>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using Row = QMap<int, QVariantMap>;
using Rows = QList<Row>;
// Registers Rows with the meta-type system so that it can be held in a QVariant.
Q_DECLARE_METATYPE(Rows)

namespace {

// Each row is described by these fields. The defaults make a "待执行" row (code "5") on account
// F880001, security 600519, node 0, owner alice, type ggzl, so each test sets only the fields it
// varies.
struct RowFields {
    QString key;
    QString statusCode = QStringLiteral("5");
    QString statusText = QStringLiteral("待执行");
    QString account = QStringLiteral("F880001");
    QString code = QStringLiteral("600519");
    int node = 0;
    QString owner = QStringLiteral("alice");
    QString type = QStringLiteral("ggzl");
};

// a row as the presenter builds it, with the columns the panel reads
Row makeRow(const RowFields &s)
{
    // Column 34 holds the row key that shownKeys and getRowByKey read. Column 1 holds "<key>-id",
    // with the status code under "258". The other columns hold account (2), security code (4),
    // status text (11), owner and type (20), and node under "256" (23).
    Row r;
    r[1] = {{"0", s.key + "-id"}, {"256", s.key + "-id"}, {"258", s.statusCode}};
    r[2] = {{"0", s.account}, {"256", s.account}};
    r[4] = {{"0", s.code}};
    r[11] = {{"0", s.statusText}, {"256", s.statusText}};
    r[20] = {{"0", s.owner}, {"258", s.type}};
    r[23] = {{"0", QString()}, {"256", s.node}};
    r[34] = {{"0", s.key}};
    return r;
}

Row row(const QString &key, const QString &code = QStringLiteral("5"), const QString &text = QStringLiteral("待执行"))
{
    RowFields s;
    s.key = key;
    s.statusCode = code;
    s.statusText = text;
    return makeRow(s);
}

// Rows built with every default, keyed in the given order.
Rows rows(const QStringList &keys)
{
    Rows result;
    for (const QString &k : keys)
        result.append(row(k));
    return result;
}

// Keys of the rows the table shows, in view order, read from column 34's "0" entry.
QStringList shownKeys(KrTableView *table)
{
    QStringList keys;
    for (const Row &r : table->getViewData())
        keys.append(r.value(34).value("0").toString());
    return keys;
}

// Sorts a copy of the list, for comparing sets of keys when the order is not under test.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// Book entry for the execution views: always node 3, with the execution kind and the content's
// instruction type. Entries in more are added, and they replace a key of the same name.
QJsonObject instruction(const QString &id, const QString &status, int kind, const QString &type,
                        const QJsonObject &more = {})
{
    QJsonObject o{{"instructionId", id},
                  {"instructionKey", id},
                  {"statusText", status},
                  {"nodeType", 3},
                  {"executionKind", kind},
                  {"content", QJsonObject{{"clinstructiontype", type}}}};
    for (auto it = more.begin(); it != more.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

} // namespace

class tst_InstructionManagerPanel : public QObject {
    Q_OBJECT

private:
    // Built once by initTestCase and loaded again before every test, so each test starts from the
    // same host data unless it loads its own.
    QJsonObject m_fixture;

    // The mode is the value given to setInsManType: 0 issue, 1 approval, 2 distribution, 3 active
    // execution, 4 execution review, 5 automatic planning. A QAbstractItemModelTester is parented
    // to the panel, so every model change in every test is checked and reported as a QtTest
    // failure; it is destroyed with the panel.
    std::unique_ptr<InstructionManagerPanel> makePanel(int mode)
    {
        auto panel = std::make_unique<InstructionManagerPanel>(nullptr);
        panel->setInsManType(mode);
        new QAbstractItemModelTester(table(panel.get())->recordModel(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest, panel.get());
        return panel;
    }
    static VelaTableView *table(InstructionManagerPanel *p) { return p->findChild<VelaTableView *>("tableView"); }
    // Looks up a named child of type T. qFatal stops the whole run when it is missing, so a
    // renamed widget cannot lead to a null dereference.
    template <typename T>
    static T *w(InstructionManagerPanel *p, const char *name)
    {
        T *widget = p->findChild<T *>(name);
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    // Feeds rows to the panel as the answer to its instruction query, with the two further
    // arguments empty.
    static void load(InstructionManagerPanel *p, const Rows &r) { p->slotGetInstructionByNodeTypet(r, {}, {}); }

private slots:
    void init() { QVERIFY(testsupport::load(m_fixture)); }

    void initTestCase()
    {
        // Gives every mode's table 41 shown columns, each headed by its own number. The tables are
        // named InstructionManagerPanelNew0 to 5, which modeSetup checks through tableName.
        QJsonObject heads;
        QJsonArray list;
        for (int c = 0; c < 41; ++c)
            list.append(QJsonObject{{"Head_ColumnIndex", c}, {"Head_DisplayRole", QString::number(c)}, {"Head_ShowRole", true}});
        for (int m = 0; m < 6; ++m)
            heads.insert(QStringLiteral("InstructionManager/InstructionManagerPanelNew%1").arg(m), list);
        // The strategy twap has the alias TWAP and noalias has an empty alias; the instances I1
        // and I2 run them. statusPush relies on both. The instructions cover every case the
        // execution views sort: cancelled and waiting to cancel, algorithmic kinds, orders with
        // and without leaves, two-leg detail text that is and is not JSON, failed, and an unknown
        // kind 7.
        QJsonObject fixture{
            {"headers", heads},
            {"accounts", QJsonArray{QJsonObject{{"fundAccount", "F880001"}, {"fundAccountName", "稳健1号"}, {"fundProp", 1}},
                                    QJsonObject{{"fundAccount", "F880002"}, {"fundAccountName", "量化2号"}, {"fundProp", 1}}}},
            {"config", QJsonObject{{"InstructionMode", QJsonObject{{"ggzl", "active"}, {"ggfh", "normalCheck"},
                                                                   {"sffh", "algoCheck"}, {"instructionTypeTLCLZD", "active"}}}}},
            {"strategies", QJsonArray{QJsonObject{{"name", "twap"}, {"alias", "TWAP"}},
                                      QJsonObject{{"name", "noalias"}, {"alias", ""}}}},
            {"instances", QJsonArray{QJsonObject{{"instanceId", "I1"}, {"strategyName", "twap"}, {"status", "3"}},
                                     QJsonObject{{"instanceId", "I2"}, {"strategyName", "noalias"}, {"status", "3"}}}},
            {"instructions",
             QJsonArray{
                 instruction("cancelled", "已撤销", 0, "ggzl"),
                 instruction("pendingCancel", "待撤销", 1, "ggzl"),
                 instruction("algoDone", "执行", 1, "ggzl"),
                 instruction("algoWaiting", "待执行", 2, "ggzl"),
                 instruction("ordersDone", "执行", 0, "ggzl",
                             {{"orders", QJsonArray{QJsonObject{{"leavesQty", 0.0}}, QJsonObject{{"leavesQty", 5.0}}}}}),
                 instruction("ordersWorking", "执行", 0, "ggzl", {{"orders", QJsonArray{QJsonObject{{"leavesQty", 100.0}}}}}),
                 instruction("noOrders", "执行", 0, "ggzl"),
                 instruction("legsDone", "执行", 0, "instructionTypeTLCLZD",
                             {{"detailText", QString(QJsonDocument(QJsonObject{{"Basis", QJsonArray{1, 2}}}).toJson())},
                              {"details", QJsonArray{QJsonObject{}, QJsonObject{}}}}),
                 instruction("legsOpen", "执行", 0, "instructionTypeTLCLZD",
                             {{"detailText", "not json"}, {"details", QJsonArray{QJsonObject{}}}}),
                 instruction("failed", "失败", 0, "ggzl"),
                 instruction("unknownKind", "成功", 7, "ggzl"),
             }}};
        m_fixture = fixture;
    }

    // Per mode: which of the four bars is visible, columns that must be hidden or shown, the table
    // delegate's class, and whether the header check box appears.
    void modeSetup_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("visibleBars");
        QTest::addColumn<QList<int>>("hiddenColumns");
        QTest::addColumn<QList<int>>("shownColumns");
        QTest::addColumn<QString>("delegateClass");
        QTest::addColumn<bool>("headerBox");
        QTest::newRow("issue") << 0 << QStringList{"widget"} << QList<int>{0, 3, 24, 28, 29} << QList<int>{25}
                               << "BDOrdertModelDelegateExcution" << false;
        QTest::newRow("approval") << 1 << QStringList{"widget_2"} << QList<int>{0, 3, 24, 28, 29} << QList<int>{25}
                                  << "CommandTableDelegate" << false;
        QTest::newRow("distribution") << 2 << QStringList{"widget_2"} << QList<int>{0, 3, 24, 28, 29} << QList<int>{25}
                                      << "BDOrdertModelDelegateDistribute" << true;
        QTest::newRow("active execution") << 3 << QStringList{"excuteWidget"} << QList<int>{0, 3, 28, 29}
                                          << QList<int>{24} << "BDOrdertModelDelegate" << false;
        QTest::newRow("execution review") << 4 << QStringList{"excuteWidget"} << QList<int>{0, 3, 28, 29}
                                          << QList<int>{24} << "BDOrdertModelDelegate" << false;
        QTest::newRow("automatic planning") << 5 << QStringList{"widget"} << QList<int>{24, 25, 28, 29}
                                            << QList<int>{0, 3} << "BDOrdertModelDelegateExcution" << false;
    }

    void modeSetup()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, visibleBars);
        QFETCH(QList<int>, hiddenColumns);
        QFETCH(QList<int>, shownColumns);
        QFETCH(QString, delegateClass);
        QFETCH(bool, headerBox);
        auto panel = makePanel(mode);
        // Shown so that isVisible reflects the panel's own choices; every child of a hidden
        // top-level widget reports false.
        panel->show();
        // Each bar must exist in every mode, and widget_3 is listed in no row, so it must stay
        // hidden throughout.
        for (const char *bar : {"widget", "widget_2", "excuteWidget", "widget_3"}) {
            auto *w = panel->findChild<QWidget *>(bar);
            QVERIFY(w);
            QCOMPARE(w->isVisible(), visibleBars.contains(bar));
        }
        VelaTableView *t = table(panel.get());
        QCOMPARE(t->tableName(), QStringLiteral("InstructionManager/InstructionManagerPanelNew%1").arg(mode));
        // Model columns are mapped to view columns through viewColumn before the hidden state is
        // asked for.
        for (int c : hiddenColumns)
            QVERIFY2(t->isColumnHidden(t->recordModel()->viewColumn(c)), qPrintable(QString::number(c)));
        for (int c : shownColumns)
            QVERIFY2(!t->isColumnHidden(t->recordModel()->viewColumn(c)), qPrintable(QString::number(c)));
        QCOMPARE(QString(t->itemDelegate()->metaObject()->className()), delegateClass);
        QCOMPARE(t->getKrTableHorizontalHeader()->checkBoxShown(), headerBox);
        // hidden in every mode
        QVERIFY(!w<QPushButton>(panel.get(), "pushButton_query")->isVisible());
        QVERIFY(!w<QPushButton>(panel.get(), "checkPushButton")->isVisible());
        // batch execution and its hint in the execution view only
        QCOMPARE(w<QPushButton>(panel.get(), "pushButton_BatchExecute")->isVisible(), mode == 3);
        QCOMPARE(panel->findChild<QWidget *>("label_BatchExecuteHint")->isVisible(), mode == 3);
        QCOMPARE(w<QPushButton>(panel.get(), "pushButton_ExceutePass")->isVisible(), mode == 4);
        QCOMPARE(w<QPushButton>(panel.get(), "pushButton_Exceuterefuse")->isVisible(), mode == 4);
        QCOMPARE(w<QPushButton>(panel.get(), "btn_cancel")->isVisible(), mode == 0 || mode == 5);
        if (mode == 2)
            QCOMPARE(w<QRadioButton>(panel.get(), "waitRadioButton")->text(), QStringLiteral("待分发"));
    }

    // An empty button means the general query is run; otherwise the named radio button is clicked.
    // Node and status are the arguments expected in the query signal. The execution "finished"
    // filter sends an empty status.
    void queries_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("status");
        QTest::newRow("issue query") << 0 << "" << 0 << "0";
        QTest::newRow("planning query") << 5 << "" << 0 << "0";
        QTest::newRow("approval query") << 1 << "" << 1 << "1";
        QTest::newRow("distribution query") << 2 << "" << 2 << "1";
        QTest::newRow("execution query") << 3 << "" << 3 << "0";
        QTest::newRow("approval handled") << 1 << "checkedRadioButton" << 1 << "2";
        QTest::newRow("distribution all") << 2 << "allRadioButton" << 2 << "0";
        QTest::newRow("distribution waiting") << 2 << "waitRadioButton" << 2 << "1";
        QTest::newRow("execution finished") << 3 << "excuteFinishedRadioButton" << 3 << "";
    }

    void queries()
    {
        QFETCH(int, mode);
        QFETCH(QString, button);
        QFETCH(int, node);
        QFETCH(QString, status);
        auto panel = makePanel(mode);
        panel->show();
        // A row is loaded first so the count at the end shows whether the query emptied the table.
        load(panel.get(), rows({"a"}));
        QSignalSpy spy(panel.get(), &InstructionManagerPanel::signalGetInstructionByNodeTypet);
        if (button.isEmpty())
            panel->InitQueryCallBack(1, &InstructionManagerPanel::slotQuery);
        else
            QTest::mouseClick(panel->findChild<QRadioButton *>(button), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(int(spy.at(0).at(0).value<KrInstructionNodeType>()), node);
        QCOMPARE(spy.at(0).at(1).toString(), status);
        // every query but the execution filter starts from an empty table
        QCOMPARE(table(panel.get())->getRowCount(), mode >= 3 && !button.isEmpty() ? 1 : 0);
    }

    // The state "全部状态" and node -1 mean no filter. A code must match the whole security code, and
    // blanks count as no code. The cancellable view keeps a, c and e (codes 1, 5, 7) and nothing
    // in state "成功". Filters combine: F880002 at node 3 leaves only f.
    void filters_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("cancellable");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"a", "b", "c", "d", "e", "f"};
        QTest::newRow("at rest") << "" << "全部状态" << -1 << "" << false << all;
        QTest::newRow("account") << "F880002" << "全部状态" << -1 << "" << false << QStringList{"c", "f"};
        QTest::newRow("state") << "" << "成功" << -1 << "" << false << QStringList{"b"};
        QTest::newRow("node") << "" << "全部状态" << 3 << "" << false << QStringList{"d", "e", "f"};
        QTest::newRow("code whole") << "" << "全部状态" << -1 << "000001" << false << QStringList{"c"};
        QTest::newRow("code prefix does not match") << "" << "全部状态" << -1 << "0000" << false << QStringList{};
        QTest::newRow("code blanks are no code") << "" << "全部状态" << -1 << "   " << false << all;
        QTest::newRow("cancellable at rest") << "" << "全部状态" << -1 << "" << true << QStringList{"a", "c", "e"};
        QTest::newRow("cancellable with state of an ended code")
            << "" << "成功" << -1 << "" << true << QStringList{};
        QTest::newRow("account and node") << "F880002" << "全部状态" << 3 << "" << false << QStringList{"f"};
        QTest::newRow("account, cancellable") << "F880002" << "全部状态" << -1 << "" << true << QStringList{"c"};
    }

    void filters()
    {
        QFETCH(QString, account);
        QFETCH(QString, state);
        QFETCH(int, node);
        QFETCH(QString, code);
        QFETCH(bool, cancellable);
        QFETCH(QStringList, expected);
        auto panel = makePanel(0);
        // This lambda hides the namespace's row helper inside filters.
        auto row = [](QString key, QString sc, QString st, QString acc, QString code, int node) {
            RowFields s;
            s.key = key;
            s.statusCode = sc;
            s.statusText = st;
            s.account = acc;
            s.code = code;
            s.node = node;
            return makeRow(s);
        };
        const Rows book{row("a", "1", "待审批", "F880001", "600519", 1), row("b", "2", "成功", "F880001", "600519", 0),
                        row("c", "5", "待执行", "F880002", "000001", 0), row("d", "3", "已撤销", "F880001", "600036", 3),
                        row("e", "7", "执行", "F880001", "600036", 3), row("f", "8", "已拒绝", "F880002", "300750", 3)};
        load(panel.get(), book);
        QCOMPARE(sorted(shownKeys(table(panel.get()))), sorted(QStringList{"a", "b", "c", "d", "e", "f"}));

        // setChecked emits toggled, not clicked, so the click handler is called directly.
        if (cancellable) {
            w<QRadioButton>(panel.get(), "radioButton")->setChecked(true);
            panel->on_radioButton_clicked();
        }
        if (!account.isEmpty())
            w<VelaAccountComboBox>(panel.get(), "comboBox_account")->SetCurFundAccount(account);
        w<QComboBox>(panel.get(), "comboBox_state")->setCurrentText(state);
        // The node entry is found by its item data. setCurrentIndex does not emit activated, so
        // the handler is called with the entry's text.
        w<QComboBox>(panel.get(), "comboBox_node")->setCurrentIndex(w<QComboBox>(panel.get(), "comboBox_node")->findData(node));
        panel->on_comboBox_node_activated(w<QComboBox>(panel.get(), "comboBox_node")->currentText());
        if (!code.isEmpty()) {
            w<KrSearchBox>(panel.get(), "codeNumber")->setText(code);
            // Called as though the code had been chosen from the search box.
            panel->slotChangeCode(code);
        }
        QCOMPARE(sorted(shownKeys(table(panel.get()))), sorted(expected));
        // a reload applies the same filters
        load(panel.get(), book);
        QCOMPARE(sorted(shownKeys(table(panel.get()))), sorted(expected));
    }

    // A code that matches nothing empties the table. Cutting it down to blanks must bring the rows
    // back through the filters without a model reset, and typed text alone must not filter.
    void filtersRestoreWithoutClearing()
    {
        auto panel = makePanel(0);
        load(panel.get(), rows({"a", "b", "c"}));
        w<KrSearchBox>(panel.get(), "codeNumber")->setText("600519x");
        panel->slotChangeCode("600519x");
        QCOMPARE(table(panel.get())->getRowCount(), 0);
        QSignalSpy resets(table(panel.get())->recordModel(), &QAbstractItemModel::modelReset);
        // deleting the code down to blanks re-applies the remaining filters, which are at rest
        w<KrSearchBox>(panel.get(), "codeNumber")->setText("  ");
        QCOMPARE(resets.count(), 0);
        QCOMPARE(sorted(shownKeys(table(panel.get()))), sorted(QStringList{"a", "b", "c"}));
        // typing a code filters nothing until it is chosen
        w<KrSearchBox>(panel.get(), "codeNumber")->setText("600");
        QCOMPARE(table(panel.get())->getRowCount(), 3);
    }

    void codeFilterUsesTheChosenCode_data()
    {
        QTest::addColumn<QString>("chosen");   // chosen from the search box first, if any
        QTest::addColumn<QString>("typed");    // then typed into the box ("" clears it)
        QTest::addColumn<QString>("then");     // "reload" or "state": what applies the filters again
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"a", "b", "c", "d"};
        QTest::newRow("typed, then a reload") << "" << "600" << "reload" << all;
        QTest::newRow("typed, then another filter") << "" << "600" << "state" << QStringList{"a", "c"};
        QTest::newRow("chosen and typed over, then a reload") << "000001" << "600" << "reload" << QStringList{"c"};
        QTest::newRow("chosen and typed over, then another filter")
            << "600519" << "6000" << "state" << QStringList{"a"};
        QTest::newRow("chosen, then cleared, then a reload") << "000001" << "" << "reload" << all;
    }

    // Regression: reloads and other filter changes applied the box's half-typed text.
    void codeFilterUsesTheChosenCode()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, typed);
        QFETCH(QString, then);
        QFETCH(QStringList, expected);
        auto panel = makePanel(0);
        panel->show();
        auto make = [](QString key, QString status, QString code) {
            RowFields s;
            s.key = key;
            s.statusText = status;
            s.code = code;
            return makeRow(s);
        };
        const Rows book{make("a", "待执行", "600519"), make("b", "成功", "600519"), make("c", "待执行", "000001"),
                        make("d", "成功", "600036")};
        load(panel.get(), book);
        auto *box = w<KrSearchBox>(panel.get(), "codeNumber");
        // Picks a code as the search box's list would, which sets the chosen code, unlike typing.
        if (!chosen.isEmpty())
            box->chooseCode(chosen);
        if (typed.isEmpty()) {
            box->clear();
        } else {
            // typing over the whole text, as a user does, never leaves the box empty
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, typed);
        }
        // The box shows exactly the typed text, so any difference in the result comes from the
        // chosen code. Example: 600519 chosen, then 6000 typed, then state "待执行" leaves only a.
        QCOMPARE(box->text(), typed);
        if (then == "reload")
            load(panel.get(), book);
        else
            w<QComboBox>(panel.get(), "comboBox_state")->setCurrentText("待执行");
        QCOMPARE(sorted(shownKeys(table(panel.get()))), sorted(expected));
    }

    // Whether a row missing from a later load stays: the "all" and handled views of approval and
    // distribution keep such rows; every other view drops them.
    void merges_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("goneRowStays");
        QTest::newRow("issue, all") << 0 << "radioButton_2" << false;
        QTest::newRow("issue, cancellable") << 0 << "radioButton" << false;
        QTest::newRow("planning") << 5 << "radioButton_2" << false;
        QTest::newRow("approval, waiting") << 1 << "waitRadioButton" << false;
        QTest::newRow("approval, all") << 1 << "allRadioButton" << true;
        QTest::newRow("approval, handled") << 1 << "checkedRadioButton" << true;
        QTest::newRow("distribution, waiting") << 2 << "waitRadioButton" << false;
        QTest::newRow("distribution, all") << 2 << "allRadioButton" << true;
        QTest::newRow("execution, all") << 3 << "excuteAllRadioButton" << false;
    }

    void merges()
    {
        QFETCH(int, mode);
        QFETCH(QString, view);
        QFETCH(bool, goneRowStays);
        auto panel = makePanel(mode);
        panel->findChild<QRadioButton *>(view)->setChecked(true);
        VelaTableView *t = table(panel.get());
        load(panel.get(), rows({"a", "b", "c"}));
        QCOMPARE(sorted(shownKeys(t)), sorted(QStringList{"a", "b", "c"}));

        // The second load changes a's status text, drops b and brings d.
        Rows second = rows({"a", "c", "d"});
        second[0][11]["0"] = QStringLiteral("changed");
        load(panel.get(), second);
        QStringList expected{"a", "c", "d"};
        if (goneRowStays)
            expected << "b";
        QCOMPARE(sorted(shownKeys(t)), sorted(expected));
        // a must still be found by key and show the new text, proving it was updated in place.
        const int a = t->getRowByKey("a");
        QVERIFY(a >= 0);
        QCOMPARE(t->getRowData(a).value(11).value("0").toString(), QStringLiteral("changed"));
        // the key index follows every change
        for (int r = 0; r < t->getRowCount(); ++r)
            QCOMPARE(t->getRowByKey(t->getRowData(r).value(34).value("0").toString()), r);
    }

    // A load that brings new rows and drops others keeps the selection, the current row and the
    // user's sort, and puts the new rows where that sort puts them
    void newAndGoneRowsKeepSelectionAndSort()
    {
        auto panel = makePanel(0);
        VelaTableView *t = table(panel.get());
        t->resize(800, 400);
        Rows first;
        const QStringList keys{"a", "b", "c", "d", "e", "f", "g", "h"};
        // Owners cycle through owner0, owner1 and owner2; the sort under test uses column 1,
        // "<key>-id".
        for (int i = 0; i < keys.size(); ++i) {
            RowFields f;
            f.key = keys.at(i);
            f.owner = QStringLiteral("owner%1").arg(i % 3);
            first.append(makeRow(f));
        }
        load(panel.get(), first);
        // the user sorts by the id column, smallest first
        const int section = t->recordModel()->viewColumn(1);
        // The sort indicator is set first, then sectionClicked is emitted by hand to reach the
        // panel as a header click would.
        t->horizontalHeader()->setSortIndicator(section, Qt::AscendingOrder);
        emit t->horizontalHeader()->sectionClicked(section);
        QVERIFY(t->userSorted());
        QCOMPARE(shownKeys(t), keys);
        QItemSelectionModel *selection = t->selectionModel();
        for (const QString &k : {"c", "f"})
            selection->select(t->recordModel()->index(t->getRowByKey(k), 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // f becomes current without changing the selection, so the check below tells current and
        // selected apart.
        selection->setCurrentIndex(t->recordModel()->index(t->getRowByKey("f"), 0), QItemSelectionModel::NoUpdate);

        // b and g gone, "bb" and "0" new; the other rows as the presenter hands them out again
        Rows second{first.at(0), row("0"), first.at(2), first.at(3), first.at(4), first.at(5), row("bb"), first.at(7)};
        QSignalSpy inserted(t->recordModel(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(t->recordModel(), &QAbstractItemModel::rowsRemoved);
        load(panel.get(), second);
        QCOMPARE(shownKeys(t), (QStringList{"0", "a", "bb", "c", "d", "e", "f", "h"}));
        QCOMPARE(inserted.count() + removed.count(), 0); // one layout change
        QVERIFY(t->userSorted());
        QStringList selected;
        // The selection is read back by key, since row numbers change with the merge.
        for (const QModelIndex &i : selection->selectedRows())
            selected.append(t->getRowData(i.row()).value(34).value("0").toString());
        QCOMPARE(sorted(selected), (QStringList{"c", "f"}));
        QCOMPARE(t->getRowData(selection->currentIndex().row()).value(34).value("0").toString(), QStringLiteral("f"));
        for (int r = 0; r < t->getRowCount(); ++r)
            QCOMPARE(t->getRowByKey(t->getRowData(r).value(34).value("0").toString()), r);
    }

    // The keys and order the presenter makes for a query leave the table as the panel's own
    // merge and sort would, in one insert; made for other rows or another sort they are not used
    void preparedQueryRows_data()
    {
        QTest::addColumn<bool>("userSort");
        QTest::addColumn<bool>("sameList");
        QTest::newRow("page order") << false << true;
        QTest::newRow("user's sort") << true << true;
        QTest::newRow("other rows") << false << false;
    }

    void preparedQueryRows()
    {
        QFETCH(bool, userSort);
        QFETCH(bool, sameList);
        Rows list;
        for (int i = 0; i < 9; ++i) {
            RowFields f;
            f.key = QStringLiteral("k%1").arg(i);
            // k0, k4 and k8 get the owner "--" and the others owner0 to owner2, so column 20,
            // which prepare sorts by, has ties and repeated values.
            f.owner = i % 4 ? QStringLiteral("owner%1").arg(i % 3) : QStringLiteral("--");
            list.append(makeRow(f));
        }
        QStringList expected;
        // The pass without prepared rows runs first and records the panel's own result, which the
        // prepared pass must match.
        for (bool prepared : {false, true}) {
            auto panel = makePanel(0);
            VelaTableView *t = table(panel.get());
            if (userSort) {
                load(panel.get(), list);
                const int section = t->recordModel()->viewColumn(1);
                t->horizontalHeader()->setSortIndicator(section, Qt::DescendingOrder);
                emit t->horizontalHeader()->sectionClicked(section);
                panel->slotQuery(); // empties the table
            }
            // Only prepared rows made from the same list are adopted; rows made for x and y must
            // leave the normal merge in charge.
            const Rows given = sameList ? list : rows({"x", "y"});
            if (prepared)
                panel->slotRowsPrepared(KrPreparedRows::prepare(given, 34, 20, Qt::DescendingOrder));
            QSignalSpy layout(t->recordModel(), &QAbstractItemModel::layoutChanged);
            load(panel.get(), list);
            if (!prepared) {
                expected = shownKeys(t);
                continue;
            }
            QCOMPARE(shownKeys(t), expected);
            // adopted in order: no sort after the insert (the panel's own merge inserts these
            // rows in another order and sorts them)
            if (!userSort && sameList)
                QCOMPARE(layout.count(), 0);
            for (int r = 0; r < t->getRowCount(); ++r)
                QCOMPARE(t->getRowByKey(t->getRowData(r).value(34).value("0").toString()), r);
            // the next load merges against it as against any other
            Rows next = list;
            // Removing k3 and adding "new" keeps the count at 9, which the size check relies on.
            next.removeAt(3);
            next.append(row("new"));
            load(panel.get(), next);
            QCOMPARE(t->getRowByKey("k3"), -1);
            QVERIFY(t->getRowByKey("new") >= 0);
            QCOMPARE(t->getRowCount(), list.size());
        }
    }

    void distributionPositions()
    {
        auto panel = makePanel(2);
        w<QRadioButton>(panel.get(), "allRadioButton")->setChecked(true);
        VelaTableView *t = table(panel.get());
        // the same type everywhere: rows that tie on the sort column stand newest key first,
        // and the "全部" view keeps the rows a later load leaves out
        load(panel.get(), rows({"b", "d"}));
        load(panel.get(), rows({"a", "b", "c", "d", "e"}));
        // All rows tie on the type, so keys stand newest first: e, d, c, b, a.
        QCOMPARE(shownKeys(t), (QStringList{"e", "d", "c", "b", "a"}));
        load(panel.get(), rows({"x", "y", "b"}));
        // x and y go on top, y first; a, c, d and e stay although the load leaves them out.
        QCOMPARE(shownKeys(t), (QStringList{"y", "x", "e", "d", "c", "b", "a"}));
    }

    // regression: a load of the same size with another set of keys left a stale row in "待分发"
    void distributionWaitingDropsStaleRowsOfEqualCount()
    {
        auto panel = makePanel(2);
        VelaTableView *t = table(panel.get());
        load(panel.get(), rows({"a", "b", "c"}));
        load(panel.get(), rows({"a", "c", "z"}));
        // Same count, different keys: b must go and z must come in.
        QCOMPARE(sorted(shownKeys(t)), sorted(QStringList{"a", "c", "z"}));
        load(panel.get(), rows({"q"}));
        QCOMPARE(shownKeys(t), QStringList{"q"});
    }

    void cancelSuppressionLastsOneLoad_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::newRow("single") << false;
        QTest::newRow("batch") << true;
    }

    void cancelSuppressionLastsOneLoad()
    {
        QFETCH(bool, batch);
        auto panel = makePanel(0);
        w<QRadioButton>(panel.get(), "radioButton")->setChecked(true);
        VelaTableView *t = table(panel.get());
        // In the cancellable view, a (code 5) and b (code 1) are shown and c, which is finished,
        // is not.
        const Rows book{row("a", "5"), row("b", "1"), row("c", "2", "成功")};
        load(panel.get(), book);
        QCOMPARE(sorted(shownKeys(t)), sorted(QStringList{"a", "b"}));
        // The pending flags and ids are set directly, as a cancel request would leave them.
        if (batch) {
            panel->batchCancelPending = true;
            panel->batchCancelIds = QStringList{"a", "b"};
        } else {
            panel->singleCancelPending = true;
            panel->cancelledId = "a";
        }
        load(panel.get(), book);
        // The next load hides the cancelled ids, then clears the flags and ids, so the third load
        // shows a and b again.
        QCOMPARE(shownKeys(t), batch ? QStringList{} : QStringList{"b"});
        QVERIFY(!panel->singleCancelPending && !panel->batchCancelPending);
        QVERIFY(panel->cancelledId.isEmpty() && panel->batchCancelIds.isEmpty());
        load(panel.get(), book);
        QCOMPARE(sorted(shownKeys(t)), sorted(QStringList{"a", "b"}));
    }

    void executionViews_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("cancelled") << "excuteCancelRadioButton" << QStringList{"cancelled", "pendingCancel"};
        QTest::newRow("finished") << "excuteFinishedRadioButton"
                                  << QStringList{"algoDone", "failed", "legsDone", "ordersDone"};
        QTest::newRow("unfinished") << "excuteUnfinishRadioButton"
                                    << QStringList{"algoWaiting", "legsOpen", "ordersWorking"};
    }

    void executionViews()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, expected);
        auto panel = makePanel(3);
        VelaTableView *t = table(panel.get());
        const QStringList ids{"cancelled", "pendingCancel", "algoDone", "algoWaiting", "ordersDone", "ordersWorking",
                              "noOrders", "legsDone", "legsOpen", "failed", "unknownKind", "notInTheBook"};
        Rows book;
        // Column 1's text is set to the bare id so that the panel can match each row to the book's
        // instructionId.
        for (const QString &id : ids) {
            Row r = row(id);
            r[1]["0"] = id;
            book.append(r);
        }
        load(panel.get(), book);
        // The default view shows all twelve rows, including one not in the book; the filters apply
        // only on the reload after the switch.
        QCOMPARE(t->getRowCount(), ids.size());
        panel->findChild<QRadioButton *>(button)->setChecked(true);
        load(panel.get(), book);
        // noOrders, unknownKind and notInTheBook fall into none of the three views.
        QCOMPARE(sorted(shownKeys(t)), sorted(expected));
    }

    void executionKeepsCurrentAndCheckedRows()
    {
        auto panel = makePanel(4);
        VelaTableView *t = table(panel.get());
        t->setCheckBoxShow(true);
        Rows book;
        for (const QString &k : {"a", "b", "c", "d"}) {
            RowFields s;
            s.key = k;
            s.owner = k; // sorted descending by owner: d, c, b, a
            // ggfh rows belong in review; the ggzl row loaded later is left out.
            s.type = "ggfh";
            book.append(makeRow(s));
        }
        load(panel.get(), book);
        QCOMPARE(shownKeys(t), (QStringList{"d", "c", "b", "a"}));
        t->setCurrentIndex(t->index(t->getRowByKey("b"), 0), true);
        t->setCheckStatusByRow(t->getRowByKey("c"), true);
        t->setCheckStatusByRow(t->getRowByKey("a"), true);

        // "e" arrives on top of the order, "a" leaves, "ggzl" rows are not for review
        RowFields e;
        e.key = "e";
        e.owner = "e";
        e.type = "ggfh";
        RowFields active;
        active.key = "z";
        active.type = "ggzl";
        load(panel.get(), Rows{makeRow(e), book.at(1), book.at(2), book.at(3), makeRow(active)});
        // a left and took its check mark with it; e, with the largest owner, comes first.
        QCOMPARE(shownKeys(t), (QStringList{"e", "d", "c", "b"}));
        // The current row follows b's key, not its old row number.
        QCOMPARE(t->currentIndex().row(), t->getRowByKey("b"));
        QList<int> checked = t->getRowsByCheckStatus(true);
        QCOMPARE(checked, QList<int>{t->getRowByKey("c")});
    }

    void headerCheckBox_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("checkedKey"); // waitCheckedId / allCheckedId
        QTest::addColumn<QStringList>("expected");
        // checkedKey is the row stored as waitCheckedId in the "待分发" view, or as allCheckedId
        // otherwise. Issue and planning check the cancellable rows p and q; approval checks only
        // p, waiting at node 1; distribution checks only the stored row, and nothing in the
        // handled view; execution checks nothing.
        QTest::newRow("issue: cancellable rows") << 0 << "" << "" << QStringList{"p", "q"};
        QTest::newRow("planning: cancellable rows") << 5 << "" << "" << QStringList{"p", "q"};
        QTest::newRow("approval: waiting at the approval node") << 1 << "" << "" << QStringList{"p"};
        QTest::newRow("distribution, waiting, none chosen") << 2 << "waitRadioButton" << "" << QStringList{};
        QTest::newRow("distribution, waiting, chosen row") << 2 << "waitRadioButton" << "q" << QStringList{"q"};
        QTest::newRow("distribution, all, chosen row") << 2 << "allRadioButton" << "r" << QStringList{"r"};
        QTest::newRow("distribution, handled") << 2 << "checkedRadioButton" << "r" << QStringList{};
        QTest::newRow("execution: nothing") << 3 << "" << "" << QStringList{};
    }

    void headerCheckBox()
    {
        QFETCH(int, mode);
        QFETCH(QString, view);
        QFETCH(QString, checkedKey);
        QFETCH(QStringList, expected);
        auto panel = makePanel(mode);
        panel->show();
        VelaTableView *t = table(panel.get());
        t->setCheckBoxShow(true);
        if (!view.isEmpty())
            panel->findChild<QRadioButton *>(view)->setChecked(true);
        RowFields p;
        p.key = "p";
        p.statusCode = "1";
        p.statusText = "待审批";
        p.node = 1;
        RowFields q = p;
        q.key = "q";
        q.statusCode = "4";
        q.statusText = "待审批";
        q.node = 2;
        RowFields r = p;
        r.key = "r";
        r.statusCode = "2";
        r.statusText = "成功";
        load(panel.get(), Rows{makeRow(p), makeRow(q), makeRow(r)});
        if (!checkedKey.isEmpty()) {
            panel->waitCheckedId = view == "waitRadioButton" ? checkedKey : QString();
            panel->allCheckedId = view != "waitRadioButton" ? checkedKey : QString();
        }
        // a stale check mark that the header box must clear where it decides
        t->setCheckStatusByRow(t->getRowByKey("r"), mode < 3);
        // the table's own header box reaches the panel
        QTest::mouseClick(t->getKrTableHorizontalHeader()->viewport(), Qt::LeftButton, {},
                          t->getKrTableHorizontalHeader()->checkBoxRect().center());
        QStringList checked;
        for (int row : t->getRowsByCheckStatus(true))
            checked << t->getRowData(row).value(34).value("0").toString();
        QCOMPARE(sorted(checked), sorted(expected));
    }

    void distributionChecksOneRow()
    {
        auto panel = makePanel(2);
        VelaTableView *t = table(panel.get());
        panel->show();
        Rows book{row("a", "4", "待分发"), row("b", "4", "待分发"), row("c", "2", "成功")};
        load(panel.get(), book);
        // Works out the check indicator's rectangle for the row's first cell through the style, so
        // the click hits the box itself.
        auto clickBox = [&](const QString &key) {
            QStyleOptionViewItem item;
            item.initFrom(t->viewport());
            item.rect = t->visualRect(t->recordModel()->index(t->getRowByKey(key), 0));
            item.features = QStyleOptionViewItem::HasCheckIndicator;
            const QRect indicator = t->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &item, t);
            QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, indicator.center());
        };
        auto checkedKeys = [&] {
            QStringList keys;
            for (int row : t->getRowsByCheckStatus(true))
                keys << t->getRowData(row).value(34).value("0").toString();
            return keys;
        };
        // Only one row stays checked at a time; c, in state "成功", cannot be checked; clicking the
        // checked row again unchecks it and clears waitCheckedId.
        clickBox("a");
        QCOMPARE(checkedKeys(), QStringList{"a"});
        QCOMPARE(panel->waitCheckedId, QStringLiteral("a"));
        clickBox("b");
        QCOMPARE(checkedKeys(), QStringList{"b"});
        clickBox("c"); // not waiting for distribution
        QCOMPARE(checkedKeys(), QStringList{"b"});
        clickBox("b");
        QCOMPARE(checkedKeys(), QStringList{});
        QVERIFY(panel->waitCheckedId.isEmpty());
        // in the handled view no check mark stays
        w<QRadioButton>(panel.get(), "checkedRadioButton")->setChecked(true);
        clickBox("a");
        QCOMPARE(checkedKeys(), QStringList{});
    }

    void unchangedReloadTouchesNoRow_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("issue") << 0;
        QTest::newRow("approval") << 1;
        QTest::newRow("distribution") << 2;
        QTest::newRow("active execution") << 3;
    }

    void unchangedReloadTouchesNoRow()
    {
        QFETCH(int, mode);
        auto panel = makePanel(mode);
        KrRecordModel *model = table(panel.get())->recordModel();
        const Rows book = rows({"a", "b", "c", "d"});
        load(panel.get(), book);
        QCOMPARE(model->rowCount(), 4);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy layout(model, &QAbstractItemModel::layoutChanged);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        // The same shared rows and equal rows built anew must both leave the model alone.
        load(panel.get(), book);                  // the same shared rows
        load(panel.get(), rows({"a", "b", "c", "d"})); // equal rows built anew
        QCOMPARE(changed.count() + inserted.count() + removed.count() + layout.count() + reset.count(), 0);
        // the table still holds the rows of the first load
        for (const Row &r : book)
            QVERIFY(model->records().at(model->rowOfKey(r.value(34).value("0").toString())).isSharedWith(r));
        // one changed row: one signal for it, nothing else
        Rows next = book;
        next[2][11]["0"] = QStringLiteral("执行");
        load(panel.get(), next);
        QCOMPARE(changed.count(), 1);
        // The single dataChanged spans c's row alone, from first index to last.
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), model->rowOfKey("c"));
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), model->rowOfKey("c"));
        QCOMPARE(inserted.count() + removed.count() + layout.count() + reset.count(), 0);
    }

    // A reload merges only the rows whose data changed while the table is as the last load left it;
    // anything else that wrote the table in between makes the reload bring it in line again.
    void reloadAfterTheTableChanged_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("change");
        for (int mode : {0, 1, 2, 3})
            for (const char *change : {"cell written", "row removed", "table cleared", "row added"})
                QTest::addRow("mode %d, %s", mode, change) << mode << QString::fromLatin1(change);
    }

    void reloadAfterTheTableChanged()
    {
        QFETCH(int, mode);
        QFETCH(QString, change);
        auto panel = makePanel(mode);
        VelaTableView *t = table(panel.get());
        KrRecordModel *model = t->recordModel();
        const Rows book = rows({"a", "b", "c", "d"});
        load(panel.get(), book);
        // Two loads, so that the table matches the last load before it is written outside the
        // panel.
        load(panel.get(), book);
        QCOMPARE(model->rowCount(), 4);
        // Each branch changes the model without going through a load.
        if (change == QLatin1String("cell written"))
            model->setCell(model->rowOfKey("b"), 11, QStringLiteral("0"), QStringLiteral("写过"));
        else if (change == QLatin1String("row removed"))
            model->removeRows(QList<int>{model->rowOfKey("c")});
        else if (change == QLatin1String("table cleared"))
            t->clear();
        else
            t->insertRecordDataList(0, rows({"x"}));
        load(panel.get(), book); // the very same list as before
        // The reload must notice the change and restore exactly the four rows, with their status
        // text from the book and the added x gone.
        QCOMPARE(model->rowCount(), 4);
        for (const Row &r : book) {
            const int row = model->rowOfKey(r.value(34).value("0").toString());
            QVERIFY(row >= 0);
            QCOMPARE(model->records().at(row).value(11), r.value(11));
        }
    }

    void statusPushFollowsTheInstanceAcrossLoads()
    {
        auto panel = makePanel(3);
        VelaTableView *t = table(panel.get());
        Rows book = rows({"a", "b", "c"});
        // Column 35, entry "256", names the algorithm instance a row shows; status pushes write
        // column 24.
        book[1][35]["256"] = QStringLiteral("I1");
        load(panel.get(), book);
        emit AlgoTradeLogicNew::GetInstance()->signalStatusUpdated("I1", "0");
        // I1 runs twap, whose alias is TWAP, and status "0" adds "运行中".
        QCOMPARE(t->getRowData(t->getRowByKey("b")).value(24).value("256").toString(), QStringLiteral("TWAP运行中"));
        // the next load shows the instance on another row
        book[1][35]["256"] = QString();
        book[0][35]["256"] = QStringLiteral("I1");
        load(panel.get(), book);
        emit AlgoTradeLogicNew::GetInstance()->signalStatusUpdated("I1", "1");
        QCOMPARE(t->getRowData(t->getRowByKey("a")).value(24).value("256").toString(), QStringLiteral("TWAP已暂停"));
        // After the reload b no longer shows I1, so the earlier push text is gone from it.
        QVERIFY(t->getRowData(t->getRowByKey("b")).value(24).value("256").isNull());
    }

    void statusPush_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        // The text is the alias plus the state's text. A code with no text gives the alias alone;
        // no alias and no text gives "--"; an instance the manager does not know gives the state's
        // text alone.
        QTest::newRow("alias and running") << "I1" << "0" << "TWAP运行中";
        QTest::newRow("alias and finished") << "I1" << "5" << "TWAP已完成";
        QTest::newRow("unknown code shows the alias") << "I1" << "9" << "TWAP";
        QTest::newRow("no alias, unknown code") << "I2" << "9" << "--";
        QTest::newRow("instance the manager does not know") << "I3" << "1" << "已暂停";
    }

    void statusPush()
    {
        QFETCH(QString, instance);
        QFETCH(QString, status);
        QFETCH(QString, text);
        auto panel = makePanel(3);
        VelaTableView *t = table(panel.get());
        Rows book = rows({"a", "b", "c"});
        book[1][35]["256"] = instance;
        book[2][35]["256"] = instance;
        load(panel.get(), book);
        // Both b and c show the instance; only the upper of the two rows receives the push.
        const int first = t->getRowByKey("b") < t->getRowByKey("c") ? t->getRowByKey("b") : t->getRowByKey("c");
        const int second = first == t->getRowByKey("b") ? t->getRowByKey("c") : t->getRowByKey("b");
        emit AlgoTradeLogicNew::GetInstance()->signalStatusUpdated(instance, status);
        QCOMPARE(t->getRowData(first).value(24).value("256").toString(), text);
        // The push writes the same text under "256" and "257".
        QCOMPARE(t->getRowData(first).value(24).value("257").toString(), text);
        QVERIFY(t->getRowData(second).value(24).value("256").isNull());
        // an instance no row shows changes nothing
        const QList<Row> before = t->getViewData();
        emit AlgoTradeLogicNew::GetInstance()->signalStatusUpdated("nobody", "0");
        QCOMPARE(t->getViewData(), before);
    }

    // Mode, widget holding focus, arrow key, widget expected to get focus, and number of queries
    // the move must send. Left from the account box wraps to radioButton_2. Moving to an execution
    // radio button checks it and queries once. Distribution has no arrow ring, so focus stays.
    void arrowRings_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("queries");
        QTest::newRow("issue: right from the account box") << 0 << "comboBox_account" << int(Qt::Key_Right)
                                                           << "comboBox_state" << 0;
        QTest::newRow("issue: left wraps to 全部") << 0 << "comboBox_account" << int(Qt::Key_Left) << "radioButton_2" << 0;
        QTest::newRow("issue: right onto the code box") << 0 << "comboBox_node" << int(Qt::Key_Right) << "codeNumber" << 0;
        QTest::newRow("execution: right wraps and re-queries") << 3 << "excuteAllRadioButton" << int(Qt::Key_Right)
                                                               << "excuteUnfinishRadioButton" << 1;
        QTest::newRow("review: left") << 4 << "excuteFinishedRadioButton" << int(Qt::Key_Left)
                                      << "excuteUnfinishRadioButton" << 1;
        QTest::newRow("distribution: nothing") << 2 << "waitRadioButton" << int(Qt::Key_Right) << "waitRadioButton" << 0;
    }

    void arrowRings()
    {
        QFETCH(int, mode);
        QFETCH(QString, start);
        QFETCH(int, key);
        QFETCH(QString, target);
        QFETCH(int, queries);
        auto panel = makePanel(mode);
        panel->show();
        // The window must be active for focus and key events to reach the panel's widgets.
        QApplication::setActiveWindow(panel.get());
        QVERIFY(QTest::qWaitForWindowActive(panel.get()));
        auto *from = panel->findChild<QWidget *>(start);
        from->setFocus();
        QTRY_VERIFY(from->hasFocus());
        QSignalSpy spy(panel.get(), &InstructionManagerPanel::signalGetInstructionByNodeTypet);
        QTest::keyClick(from, Qt::Key(key));
        auto *to = panel->findChild<QWidget *>(target);
        QTRY_VERIFY(to->hasFocus());
        // A radio button reached by the arrows must also be checked, except in distribution, where
        // focus never moves.
        if (auto *radio = qobject_cast<QRadioButton *>(to); radio && mode != 2)
            QVERIFY(radio->isChecked());
        QCOMPARE(spy.count(), queries);
    }

    // Regression: the shortcuts had the window's scope, so with two pages in one window
    // the arrow keys were ambiguous or moved the other page's focus.
    void arrowKeysStayInTheirPanel()
    {
        // Two issue panels in one window, to check that each panel's arrow keys act only on its
        // own widgets.
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *left = new InstructionManagerPanel(&window);
        auto *right = new InstructionManagerPanel(&window);
        left->setInsManType(0);
        right->setInsManType(0);
        layout->addWidget(left);
        layout->addWidget(right);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        for (InstructionManagerPanel *panel : {right, left}) {
            InstructionManagerPanel *other = panel == left ? right : left;
            auto *from = w<QWidget>(panel, "comboBox_account");
            from->setFocus();
            QTRY_VERIFY(from->hasFocus());
            QTest::keyClick(from, Qt::Key_Right);
            QTRY_VERIFY(w<QWidget>(panel, "comboBox_state")->hasFocus());
            QTest::keyClick(w<QWidget>(panel, "comboBox_state"), Qt::Key_Left);
            QTRY_VERIFY(from->hasFocus());
            // The other panel's state box must not take focus.
            QVERIFY(!w<QWidget>(other, "comboBox_state")->hasFocus());
        }
    }

    void codeBoxArrows()
    {
        auto panel = makePanel(0);
        panel->show();
        QApplication::setActiveWindow(panel.get());
        QVERIFY(QTest::qWaitForWindowActive(panel.get()));
        load(panel.get(), Rows{row("a", "5"), row("b", "2", "成功")});
        w<KrSearchBox>(panel.get(), "codeNumber")->setFocus();
        QTRY_VERIFY(w<KrSearchBox>(panel.get(), "codeNumber")->hasFocus());
        QTest::keyClick(w<KrSearchBox>(panel.get(), "codeNumber"), Qt::Key_Right);
        // Right from the code box lands on the cancellable view and checks it, which leaves only a
        // (code 5).
        QTRY_VERIFY(w<QRadioButton>(panel.get(), "radioButton")->hasFocus());
        QVERIFY(w<QRadioButton>(panel.get(), "radioButton")->isChecked());
        QCOMPARE(shownKeys(table(panel.get())), QStringList{"a"});
        w<KrSearchBox>(panel.get(), "codeNumber")->setFocus();
        QTRY_VERIFY(w<KrSearchBox>(panel.get(), "codeNumber")->hasFocus());
        QTest::keyClick(w<KrSearchBox>(panel.get(), "codeNumber"), Qt::Key_Left);
        QTRY_VERIFY(w<QComboBox>(panel.get(), "comboBox_state")->hasFocus());
    }

    void traderListOfDistribution()
    {
        // Its own fixture: desk-a lists sunli, an empty name and zhoujie, so the empty name must
        // not become an entry.
        QJsonObject fixture{{"users", QJsonObject{{"execute", QJsonObject{{"desk-a", QJsonArray{"sunli", "", "zhoujie"}}}}}},
                            {"instructions", QJsonArray{QJsonObject{{"instructionId", "T1"},
                                                                    {"statusText", "待分发"},
                                                                    {"nodeType", 2},
                                                                    {"executeUserGroup", "desk-a"}}}}};
        QVERIFY(testsupport::load(fixture));
        auto panel = makePanel(2);
        Row r = row("T1", "4", "待分发");
        // Column 1 "256" is set to T1 so that the clicked row matches the book's instruction.
        r[1]["256"] = "T1";
        load(panel.get(), Rows{r, row("unknown", "4", "待分发")});
        QListWidget *list = w<QListWidget>(panel.get(), "listWidget");
        // The click slot is called with a column 1 index of T1's row.
        panel->slotclicked(table(panel.get())->index(table(panel.get())->getRowByKey("T1"), 1));
        QCOMPARE(list->count(), 2);
        auto *first = qobject_cast<QRadioButton *>(list->itemWidget(list->item(0)));
        QVERIFY(first && first->isChecked());
        QCOMPARE(first->text(), QStringLiteral("sunli"));
        panel->slotclicked(table(panel.get())->index(table(panel.get())->getRowByKey("unknown"), 1));
        // A row with no instruction in the book leaves the trader list empty.
        QCOMPARE(list->count(), 0);
    }
};

// QTEST_MAIN creates a QApplication, which the panels' widgets need.
QTEST_MAIN(tst_InstructionManagerPanel)
#include "tst_instructionmanagerpanel.moc"
