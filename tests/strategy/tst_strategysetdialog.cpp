// The arbitrage strategy settings dialog: its form, reset, showing an instruction's
// strategy map read-only, formula mirroring, leg adding and the legs delegate.
#include "hostapi.h"
#include "krsearchbox.h"
#include "krtableview.h"
#include "strategysetdelegate.h"
#include "strategysetdialog.h"
#include "testsupport.h"
#include "velaformulaprompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimeEdit>
#include <QInputMethodEvent>
#include <QtTest>

namespace {
// Evaluated once, when the program starts. The reset dates checked below are compared against this
// value.
const QDate kToday = QDate::currentDate();

// Loaded before every test. It holds one account, two securities and 17 stored legs table headers.
// legsTableSetUp shows these as 18 columns, the last one with an empty header.
QJsonObject fixture()
{
    QJsonArray heads;
    // Each text's position in this list becomes its Head_ColumnIndex. So "方向" is column 4 and
    // "投保标识" is column 16.
    const QStringList texts{"腿", "交易账户", "合约代码", "合约名称", "方向", "开平", "主被动", "资金比例", "持仓比例",
                            "目标量", "已成量", "剩余量", "委托价格", "超价", "保留", "备注", "投保标识"};
    for (int i = 0; i < texts.size(); ++i)
        heads.append(QJsonObject{{"Head_ColumnIndex", i}, {"Head_DisplayRole", texts.at(i)}});
    return QJsonObject{
        {"accounts", QJsonArray{QJsonObject{{"fundAccount", "F1"}, {"tradingAccount", "T-KR-1"},
                                            {"tradingAccountName", "期货一号"}}}},
        {"securities", QJsonArray{QJsonObject{{"securityId", "IF2612"}, {"exchange", "KR"}, {"symbol", "IF2612.KR"}},
                                  QJsonObject{{"securityId", "IF2703"}, {"exchange", "KR"}, {"symbol", "IF2703.KR"}}}},
        {"headers", QJsonObject{{"nimbo_MultiStraListSettingHead", heads}}}};
}

// Builds one leg in the keys showInstruction reads. The default account T-KR-1 and symbol
// IF2612.KR both exist in fixture(). The fixed ratios 2 and 3 and the over price of 1 reach
// columns 7, 8 and 13.
QVariantMap leg(const QString &num, const QString &side, const QString &activePassive, const QString &insureTag,
                const QString &orderPrice, const QString &account = "T-KR-1", const QString &symbol = "IF2612.KR")
{
    return {{"OrderNum", num}, {"TradingAccount", account}, {"Symbol", symbol}, {"Side", side},
            {"ActivePassive", activePassive}, {"PrincipalRatio", "2"}, {"PositionRatio", "3"},
            {"InsureTag", insureTag}, {"OrderPrice", orderPrice}, {"OrderOverPrice", "1"}};
}

// BasisType chooses which formula field and which threshold checkbox the entry fills. For example,
// ForwardOpen fills tFormula_le and the tOpenComp controls.
QVariantMap basis(const QString &type, const QString &formula, const QString &compare, const QString &value)
{
    return {{"BasisType", type}, {"BasisFormula", formula}, {"BasisCompare", compare}, {"BasisValue", value}};
}

QVariantMap effect(const QString &start, const QString &end)
{
    return {{"EffectTimeStart", start}, {"EffectTimeEnd", end}};
}

// ForwardOpen fills tOpenComp and ReverseClose fills fCloseComp. Sideways matches neither, so
// fOpenComp and tCloseComp stay unchecked. Leg B's account T-NONE is not in fixture(), so its
// account name shows empty. ChaseQty 150 lies beyond the default spin box maximum of 99.
QVariantMap fullMap()
{
    return {{"Basis", QVariantList{basis("ForwardOpen", "A买一价-B卖一价", "GreaterAndEqual", "25.5"),
                                   basis("ReverseClose", "A卖一价-B买一价", "Less", "3"),
                                   basis("Sideways", "X", "Equal", "9")}},
            {"StrategyID", QVariantList{leg("A", "Buy", "Active", "Arbitrage", "opponentFirstLevel"),
                                        leg("B", "Sell", "Passive", "Hedging", "auto", "T-NONE", "IF2703.KR")}},
            {"TotalOrderQty", "20"},
            {"AutoActiveCancel", false},
            {"AutoPassiveCancel", true},
            {"ActiveInterval", 3.0},
            {"PassiveInterval", 5.5},
            {"DemoliOrder", false},
            {"BanOpen", true},
            {"ChaseOrder", true},
            {"Chasetick", -2},
            {"ChaseInterval", 1.5},
            {"ChaseQty", 150},
            {"ChaseType", "marketPrice"},
            {"EffectTime", QVariantList{effect("2026-12-14 09:30:00", "2026-12-18 11:30:00")}}};
}

// Finds a descendant by object name. When none exists it logs the name before returning null, and
// the callers dereference the result directly.
template <typename T> T *child(QObject *parent, const char *name)
{
    T *w = parent->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qWarning("no child %s", name);
    return w;
}
} // namespace

class tst_StrategySetDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void formTexts_data();
    void formTexts();
    void validatorsAndRanges();
    void legsTableSetUp();
    void resetDefaults();
    void showInstruction();
    void legLabels_data();
    void legLabels();
    void noBasisAndMissingKeys();
    void effectTimes_data();
    void effectTimes();
    void formulaMirroring();
    void storedFormulasShownAsStored_data();
    void storedFormulasShownAsStored();
    void addedLegsAreLettered();
    void delegateEditors_data();
    void delegateEditors();
    void delegateWritesModel();
    void skinStyleSheet();
    void rendersDemoStrategy();
};

// Reloads fixture() before each test. legsTableSetUp resets the workstation partway through, and
// this puts the accounts, securities and headers back for the next test.
void tst_StrategySetDialog::init()
{
    QVERIFY(testsupport::load(fixture()));
}

// Maps each widget's object name to the text the form must show. Each row is named after its
// widget.
void tst_StrategySetDialog::formTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const QList<QPair<const char *, const char *>> texts = {
        {"label_account", "策略名称"}, {"label_2", "正向基差公式"}, {"label_3", "反向基差公式"},
        {"tOpenComp_check", "正向开仓基差阀值"}, {"fOpenComp_check", "反向开仓基差阀值"},
        {"tCloseComp_check", "正向平仓基差阀值"}, {"fCloseComp_check", "反向平仓基差阀值"},
        {"validDate_Check", "有效日期"}, {"label_13", "至"}, {"validDate1_Check", "有效时间1"},
        {"validDate2_Check", "有效时间2"}, {"validDate3_Check", "有效时间3"}, {"label_4", "总目标量"},
        {"ActiveCancel_check", "主动腿不追单未成自动撤单间隔（s）"}, {"PassiveCancel_check", "被动腿不追单未成自动撤单间隔（s）"},
        {"proOpen_check", "启用涨跌停禁止开仓"}, {"demoliOrder_check", "启用拆单"}, {"chaseOrder_check", "启用被动追单"},
        {"label_14", "追价类型"}, {"label_8", "追价间隔（s）"}, {"label_9", "追单超价"}, {"label_7", "追价次数"}};
    for (const auto &t : texts)
        QTest::newRow(t.first) << QString::fromLatin1(t.first) << QString::fromUtf8(t.second);
}

void tst_StrategySetDialog::formTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    StrategySetDialog dialog;
    // Any widget type is accepted, and its text is read through the "text" property. This lets
    // labels and checkboxes be checked the same way.
    QWidget *w = dialog.findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->property("text").toString(), text);
}

void tst_StrategySetDialog::validatorsAndRanges()
{
    StrategySetDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("StrategySetDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("BDPortFolioAdd"));
    QVERIFY(dialog.testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(child<QLineEdit>(&dialog, "strategyName_le")->maxLength(), 45);
    QVERIFY(child<VelaFormulaPrompter>(&dialog, "tFormula_le"));
    QVERIFY(child<VelaFormulaPrompter>(&dialog, "fFormula_le"));

    // Only Acceptable counts as accepted. An Intermediate result, as for "2." while someone is
    // still typing, counts as rejected.
    auto accepts = [](QLineEdit *edit, QString text) {
        int pos = 0;
        return edit->validator()->validate(text, pos) == QValidator::Acceptable;
    };
    for (const char *name : {"tOpenComp_lineEdit", "fOpenComp_lineEdit", "tCloseComp_lineEdit", "fCloseComp_lineEdit"}) {
        QLineEdit *edit = child<QLineEdit>(&dialog, name);
        QVERIFY(accepts(edit, "25") && accepts(edit, "25.5"));
        // All four threshold edits reject negative values, a trailing dot and letters, and accept
        // whole and one-decimal numbers.
        QVERIFY(!accepts(edit, "-1") && !accepts(edit, "2.") && !accepts(edit, "a"));
    }
    QLineEdit *qty = child<QLineEdit>(&dialog, "allOrderQty_le");
    // The checks fix that "20" is accepted while "05" and "5" are not.
    QVERIFY(accepts(qty, "20") && !accepts(qty, "05") && !accepts(qty, "5"));

    for (const char *name : {"tCancleinterval_spx", "fCancleinterval_spx"}) {
        auto *spin = child<QDoubleSpinBox>(&dialog, name);
        QCOMPARE(spin->minimum(), 0.0);
        QCOMPARE(spin->singleStep(), 0.5);
    }
    QCOMPARE(child<QDoubleSpinBox>(&dialog, "chaseInterval_spx")->minimum(), 0.5);
    QCOMPARE(child<QDoubleSpinBox>(&dialog, "chaseInterval_spx")->singleStep(), 0.5);
    // The range is symmetric, so negative chase ticks such as the -2 in fullMap() can be shown.
    QCOMPARE(child<QSpinBox>(&dialog, "chaseOrder_spx")->minimum(), -999999999);
    QCOMPARE(child<QSpinBox>(&dialog, "chaseOrder_spx")->maximum(), 999999999);
    QCOMPARE(child<QSpinBox>(&dialog, "chaseQty_spx")->minimum(), 0);
    QCOMPARE(child<QDateTimeEdit>(&dialog, "validDate_start")->displayFormat(), QStringLiteral("yy-MM-dd"));
    QCOMPARE(child<QTimeEdit>(&dialog, "validDate3_end")->displayFormat(), QStringLiteral("HH:mm:ss"));

    // Item order matters. Reset selects index 0, which is ">" with data "Greater". showInstruction
    // finds items by their data.
    const QStringList compareTexts{">", ">=", "<", "<=", "="};
    const QStringList compareData{"Greater", "GreaterAndEqual", "Less", "LessAndEqual", "Equal"};
    for (const char *name : {"tOpenComp_cbx", "fOpenComp_cbx", "tCloseComp_cbx", "fCloseComp_cbx"}) {
        auto *combo = child<QComboBox>(&dialog, name);
        QCOMPARE(combo->count(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(combo->itemText(i), compareTexts.at(i));
            QCOMPARE(combo->itemData(i).toString(), compareData.at(i));
        }
    }
    // Texts and the data stored for each, in index order. showInstruction matches on the data, so
    // "marketPrice" shows as "市价".
    auto *chase = child<QComboBox>(&dialog, "chaseType_cbx");
    const QStringList chaseTexts{"最新价", "对手价", "挂盘价", "市价", "涨跌停价"};
    const QStringList chaseData{"current", "opponentFirstLevel", "auto", "marketPrice", "highLowLimitPrice"};
    QCOMPARE(chase->count(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(chase->itemText(i), chaseTexts.at(i));
        QCOMPARE(chase->itemData(i).toString(), chaseData.at(i));
    }
}

void tst_StrategySetDialog::legsTableSetUp()
{
    StrategySetDialog dialog;
    KrTableView *table = child<KrTableView>(&dialog, "tableView");
    QCOMPARE(table, dialog.tableView());
    // 17 stored headers plus one trailing column with an empty header. showInstruction puts each
    // row's counter in that last column.
    QCOMPARE(table->model()->columnCount(), 18);
    QCOMPARE(table->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("方向"));
    QCOMPARE(table->model()->headerData(17, Qt::Horizontal).toString(), QString());
    for (int column = 0; column < 18; ++column)
        QCOMPARE(table->isColumnHidden(column), QList<int>({5, 9, 10, 11, 14}).contains(column));
    QCOMPARE(table->gridStyle(), Qt::DotLine);
    QVERIFY(qobject_cast<StrategySetdelegate *>(table->itemDelegate()));

    // without stored headers only the trailing empty one is there
    host::resetWorkstation();
    StrategySetDialog bare;
    QCOMPARE(bare.tableView()->model()->columnCount(), 1);
    QCOMPARE(bare.tableView()->model()->headerData(0, Qt::Horizontal).toString(), QString());
}

void tst_StrategySetDialog::resetDefaults()
{
    StrategySetDialog dialog;
    // Fills the dialog first, so that the reset has something to undo.
    dialog.showInstruction(fullMap(), "基差套利一号");
    dialog.resetDialog();
    QCOMPARE(dialog.tableView()->getRowCount(), 0);
    QVERIFY(child<QLineEdit>(&dialog, "strategyName_le")->text().isEmpty());
    QVERIFY(child<QLineEdit>(&dialog, "tFormula_le")->text().isEmpty());
    QVERIFY(child<QLineEdit>(&dialog, "fFormula_le")->text().isEmpty());
    QVERIFY(child<QLineEdit>(&dialog, "tOpenComp_lineEdit")->text().isEmpty());
    QVERIFY(!child<QCheckBox>(&dialog, "tOpenComp_check")->isChecked());
    QCOMPARE(child<QComboBox>(&dialog, "fCloseComp_cbx")->currentIndex(), 0);
    // Reset checks these four boxes and leaves chaseOrder_check unchecked.
    for (const char *name : {"ActiveCancel_check", "proOpen_check", "PassiveCancel_check", "demoliOrder_check"})
        QVERIFY2(child<QCheckBox>(&dialog, name)->isChecked(), name);
    QVERIFY(!child<QCheckBox>(&dialog, "chaseOrder_check")->isChecked());
    QCOMPARE(child<QComboBox>(&dialog, "chaseType_cbx")->currentIndex(), 0);

    auto *dateCheck = child<QCheckBox>(&dialog, "validDate_Check");
    // The date range is always on: checked but disabled, with both dates set to today.
    QVERIFY(dateCheck->isChecked() && !dateCheck->isEnabled());
    QVERIFY(!child<QDateTimeEdit>(&dialog, "validDate_start")->isEnabled());
    QCOMPARE(child<QDateTimeEdit>(&dialog, "validDate_start")->date(), kToday);
    QCOMPARE(child<QDateTimeEdit>(&dialog, "validDate_end")->date(), kToday);
    auto *window1 = child<QCheckBox>(&dialog, "validDate1_Check");
    QVERIFY(window1->isChecked() && !window1->isEnabled());
    // "8:30:00" has a one-digit hour; the window used to stay at the editor's old time
    QCOMPARE(child<QTimeEdit>(&dialog, "validDate1_start")->time(), QTime(8, 30));
    QCOMPARE(child<QTimeEdit>(&dialog, "validDate1_end")->time(), QTime(15, 30));
    QVERIFY(!child<QCheckBox>(&dialog, "validDate2_Check")->isChecked());
    QVERIFY(!child<QCheckBox>(&dialog, "validDate3_Check")->isChecked());
    // Reset leaves the form editable field by field, while isEditable() still reports false.
    QVERIFY(child<QTimeEdit>(&dialog, "validDate1_start")->isEnabled());
    QVERIFY(child<QLineEdit>(&dialog, "strategyName_le")->isEnabled());
    QVERIFY(child<QSpinBox>(&dialog, "chaseQty_spx")->isEnabled());
    QVERIFY(!dialog.isEditable());
}

void tst_StrategySetDialog::showInstruction()
{
    StrategySetDialog dialog;
    dialog.resetDialog();
    dialog.showInstruction(fullMap(), "基差套利一号");
    QVERIFY(!dialog.isEditable());
    QCOMPARE(child<QLineEdit>(&dialog, "strategyName_le")->text(), QStringLiteral("基差套利一号"));
    // Every form control is disabled while the legs table stays enabled.
    for (const char *name : {"strategyName_le", "tFormula_le", "tOpenComp_cbx", "validDate2_end", "allOrderQty_le",
                             "fCancleinterval_spx", "chaseQty_spx", "chaseType_cbx", "validDate1_Check"})
        QVERIFY2(!child<QWidget>(&dialog, name)->isEnabled(), name);
    QVERIFY(dialog.tableView()->isEnabled());

    // thresholds and the formulas as stored
    QVERIFY(child<QCheckBox>(&dialog, "tOpenComp_check")->isChecked());
    // The combo is matched on its data, so "GreaterAndEqual" selects the ">=" item.
    QCOMPARE(child<QComboBox>(&dialog, "tOpenComp_cbx")->currentData().toString(), QStringLiteral("GreaterAndEqual"));
    QCOMPARE(child<QLineEdit>(&dialog, "tOpenComp_lineEdit")->text(), QStringLiteral("25.5"));
    QVERIFY(child<QCheckBox>(&dialog, "fCloseComp_check")->isChecked());
    QCOMPARE(child<QComboBox>(&dialog, "fCloseComp_cbx")->currentText(), QStringLiteral("<"));
    QCOMPARE(child<QLineEdit>(&dialog, "fCloseComp_lineEdit")->text(), QStringLiteral("3"));
    QVERIFY(!child<QCheckBox>(&dialog, "fOpenComp_check")->isChecked());
    QVERIFY(!child<QCheckBox>(&dialog, "tCloseComp_check")->isChecked());
    QCOMPARE(child<QLineEdit>(&dialog, "tFormula_le")->text(), QStringLiteral("A买一价-B卖一价"));
    QCOMPARE(child<QLineEdit>(&dialog, "fFormula_le")->text(), QStringLiteral("A卖一价-B买一价"));

    // legs
    KrTableView *table = dialog.tableView();
    QCOMPARE(table->getRowCount(), 2);
    const KrRecord a = table->getRowData(0);
    const KrRecord b = table->getRowData(1);
    QCOMPARE(a.value(0).value("0").toString(), QStringLiteral("A"));
    QCOMPARE(a.value(1).value("0").toString(), QStringLiteral("期货一号"));
    QCOMPARE(a.value(1).value("256").toString(), QStringLiteral("T-KR-1"));
    QCOMPARE(a.value(1).value("258").toString(), QStringLiteral("combox"));
    // Leg B's account T-NONE is unknown, so its display text is empty.
    QCOMPARE(b.value(1).value("0").toString(), QString()); // unknown account
    QCOMPARE(a.value(2).value("0").toString(), QStringLiteral("IF2612"));
    QCOMPARE(a.value(2).value("256").toString(), QStringLiteral("IF2612.KR"));
    QCOMPARE(a.value(2).value("258").toString(), QStringLiteral("searchBox"));
    QCOMPARE(a.value(7).value("0").toString(), QStringLiteral("2"));
    QCOMPARE(a.value(8).value("256").toString(), QStringLiteral("3"));
    QCOMPARE(a.value(9).value("258").toString(), QStringLiteral("lineEdit"));
    QCOMPARE(a.value(13).value("0").toString(), QStringLiteral("1"));
    // Columns 3, 14 and 15 receive nothing from a stored leg.
    QVERIFY(!a.contains(3) && !a.contains(14) && !a.contains(15));
    // Column 17 role "256" numbers the shown legs 1 and 2 in order.
    QCOMPARE(a.value(17).value("256"), QVariant(1));
    QCOMPARE(b.value(17).value("256"), QVariant(2));

    // scalars
    QCOMPARE(child<QLineEdit>(&dialog, "allOrderQty_le")->text(), QStringLiteral("20"));
    QVERIFY(!child<QCheckBox>(&dialog, "ActiveCancel_check")->isChecked());
    QVERIFY(child<QCheckBox>(&dialog, "PassiveCancel_check")->isChecked());
    QCOMPARE(child<QDoubleSpinBox>(&dialog, "tCancleinterval_spx")->value(), 3.0);
    QCOMPARE(child<QDoubleSpinBox>(&dialog, "fCancleinterval_spx")->value(), 5.5);
    QVERIFY(!child<QCheckBox>(&dialog, "demoliOrder_check")->isChecked());
    QVERIFY(child<QCheckBox>(&dialog, "proOpen_check")->isChecked());
    QVERIFY(child<QCheckBox>(&dialog, "chaseOrder_check")->isChecked());
    QCOMPARE(child<QSpinBox>(&dialog, "chaseOrder_spx")->value(), -2);
    QCOMPARE(child<QDoubleSpinBox>(&dialog, "chaseInterval_spx")->value(), 1.5);
    // a chase count beyond the toolkit's 99 shows as stored
    QCOMPARE(child<QSpinBox>(&dialog, "chaseQty_spx")->value(), 150);
    QCOMPARE(child<QComboBox>(&dialog, "chaseType_cbx")->currentText(), QStringLiteral("市价"));
}

// Each row gives a column, the stored value put into that leg key, and the label expected in role
// "0". Any side other than "Buy" shows "-". An unknown price shows nothing. "Hedge", the value the
// insure tag editor offers, gets no label here, while "Hedging" does.
void tst_StrategySetDialog::legLabels_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("display");
    QTest::newRow("buy") << 4 << "Buy" << "+";
    QTest::newRow("sell") << 4 << "Sell" << "-";
    QTest::newRow("any other side") << 4 << "" << "-";
    QTest::newRow("active") << 6 << "Active" << "主动";
    QTest::newRow("passive") << 6 << "Passive" << "被动";
    QTest::newRow("opponent price") << 12 << "opponentFirstLevel" << "对手价";
    QTest::newRow("latest price") << 12 << "current" << "最新价";
    QTest::newRow("resting price") << 12 << "auto" << "挂单价";
    QTest::newRow("unknown price") << 12 << "market" << "";
    QTest::newRow("speculation") << 16 << "Speculation" << "投机";
    QTest::newRow("hedging") << 16 << "Hedging" << "保值";
    QTest::newRow("arbitrage") << 16 << "Arbitrage" << "套利";
    QTest::newRow("the editor's hedge value") << 16 << "Hedge" << "";
}

void tst_StrategySetDialog::legLabels()
{
    QFETCH(int, column);
    QFETCH(QString, value);
    QFETCH(QString, display);
    QVariantMap l = leg("A", "Buy", "Active", "Speculation", "current");
    // Maps each tested column to the leg key that feeds it. The leg is rebuilt with only that key
    // changed.
    const QHash<int, QString> keys{{4, "Side"}, {6, "ActivePassive"}, {12, "OrderPrice"}, {16, "InsureTag"}};
    l.insert(keys.value(column), value);
    StrategySetDialog dialog;
    dialog.showInstruction({{"StrategyID", QVariantList{l}}}, "x");
    const QVariantMap cell = dialog.tableView()->getRowData(0).value(column);
    QCOMPARE(cell.value("0").toString(), display);
    QCOMPARE(cell.value("256").toString(), value);
    // All four of these columns get a combo box editor, whatever the value is.
    QCOMPARE(cell.value("258").toString(), QStringLiteral("combox"));
}

void tst_StrategySetDialog::noBasisAndMissingKeys()
{
    StrategySetDialog dialog;
    // "Unknown" matches no item's data in the compare combo.
    dialog.showInstruction({{"Basis", QVariantList{basis("ForwardOpen", "A买一价", "Unknown", "1")}}}, "甲");
    // a compare value naming no item leaves the combo without a selection
    QCOMPARE(child<QComboBox>(&dialog, "tOpenComp_cbx")->currentIndex(), -1);

    dialog.resetDialog();
    // An empty map after a reset. Keys that are missing clear the checkboxes reset had set, such
    // as ActiveCancel_check and proOpen_check, and leave the table with no rows.
    dialog.showInstruction(QVariantMap(), "乙");
    QVERIFY(child<QLineEdit>(&dialog, "tFormula_le")->text().isEmpty());
    QVERIFY(child<QLineEdit>(&dialog, "fFormula_le")->text().isEmpty());
    for (const char *name : {"tOpenComp_check", "fOpenComp_check", "tCloseComp_check", "fCloseComp_check",
                             "ActiveCancel_check", "proOpen_check", "chaseOrder_check"})
        QVERIFY2(!child<QCheckBox>(&dialog, name)->isChecked(), name);
    QCOMPARE(dialog.tableView()->getRowCount(), 0);
    QCOMPARE(child<QSpinBox>(&dialog, "chaseQty_spx")->value(), 0);
    // The interval gets 0 when its key is missing, and the spin box clamps that to its minimum of
    // 0.5.
    QCOMPARE(child<QDoubleSpinBox>(&dialog, "chaseInterval_spx")->value(), 0.5); // its minimum
    // With no chase type, the combo is left with no selection.
    QCOMPARE(child<QComboBox>(&dialog, "chaseType_cbx")->currentIndex(), -1);
    QCOMPARE(child<QTimeEdit>(&dialog, "validDate1_start")->time(), QTime(8, 30));
}

void tst_StrategySetDialog::effectTimes_data()
{
    QTest::addColumn<QVariantList>("times");
    QTest::addColumn<QDate>("startDate");
    QTest::addColumn<QDate>("endDate");
    // Six times: the start and end of windows 1, 2 and 3.
    QTest::addColumn<QList<QTime>>("windows"); // start and end of windows 1 to 3

    // A new dialog already shows these times. The effectTimes rows call showInstruction without
    // resetDialog and still expect them.
    const QList<QTime> defaults{QTime(8, 30), QTime(15, 30), QTime(0, 0), QTime(0, 0), QTime(0, 0), QTime(0, 0)};
    QTest::newRow("one entry")
        << QVariantList{effect("2026-12-14 09:30:00", "2026-12-18 11:30:00")} << QDate(2026, 12, 14) << QDate(2026, 12, 18)
        << QList<QTime>{QTime(9, 30), QTime(11, 30), QTime(0, 0), QTime(0, 0), QTime(0, 0), QTime(0, 0)};
    // The first three entries fill windows 1 to 3 with their times. The date range is taken from
    // the last entry, 12-21 to 12-23.
    QTest::newRow("four entries: three windows, dates of the fourth")
        << QVariantList{effect("2026-12-14 09:30:00", "2026-12-14 10:30:00"), effect("2026-12-15 10:45:00", "2026-12-15 11:30:00"),
                        effect("2026-12-16 13:00:00", "2026-12-16 14:00:00"), effect("2026-12-21 14:10:00", "2026-12-23 14:50:00")}
        << QDate(2026, 12, 21) << QDate(2026, 12, 23)
        << QList<QTime>{QTime(9, 30), QTime(10, 30), QTime(10, 45), QTime(11, 30), QTime(13, 0), QTime(14, 0)};
    // A slash date with no seconds, an empty end, an empty map and a plain string are all skipped,
    // so the dates stay at today and the windows at their defaults.
    QTest::newRow("unparsable times change nothing")
        << QVariantList{effect("2026/12/14 09:30", ""), QVariantMap(), QVariant("x")} << kToday << kToday << defaults;
}

void tst_StrategySetDialog::effectTimes()
{
    QFETCH(QVariantList, times);
    QFETCH(QDate, startDate);
    QFETCH(QDate, endDate);
    QFETCH(QList<QTime>, windows);
    StrategySetDialog dialog;
    dialog.showInstruction({{"EffectTime", times}}, "x");
    QCOMPARE(child<QDateTimeEdit>(&dialog, "validDate_start")->date(), startDate);
    QCOMPARE(child<QDateTimeEdit>(&dialog, "validDate_end")->date(), endDate);
    const QList<QTime> shown{child<QTimeEdit>(&dialog, "validDate1_start")->time(), child<QTimeEdit>(&dialog, "validDate1_end")->time(),
                             child<QTimeEdit>(&dialog, "validDate2_start")->time(), child<QTimeEdit>(&dialog, "validDate2_end")->time(),
                             child<QTimeEdit>(&dialog, "validDate3_start")->time(), child<QTimeEdit>(&dialog, "validDate3_end")->time()};
    QCOMPARE(shown, windows);
    // the window boxes are left as reset put them
    QVERIFY(!child<QCheckBox>(&dialog, "validDate2_Check")->isChecked());
}

void tst_StrategySetDialog::formulaMirroring()
{
    StrategySetDialog dialog;
    auto *forward = child<QLineEdit>(&dialog, "tFormula_le");
    auto *reverse = child<QLineEdit>(&dialog, "fFormula_le");
    // Chinese text arrives from the input method as one commit
    QInputMethodEvent typing;
    typing.setCommitString(QStringLiteral("买一价"));
    QApplication::sendEvent(forward, &typing);
    QCOMPARE(forward->text(), QStringLiteral("买一价"));
    // The mirror swaps 买 and 卖. In the example below, 平 also comes out as 卖.
    QCOMPARE(reverse->text(), QStringLiteral("卖一价"));
    forward->setText(QStringLiteral("A买一价-B卖一价+平"));
    QCOMPARE(reverse->text(), QStringLiteral("A卖一价-B买一价+卖"));
    // Writing the mirror does not send a change back that would rewrite the field the user edited.
    QCOMPARE(forward->text(), QStringLiteral("A买一价-B卖一价+平")); // no echo back
    reverse->setText(QStringLiteral("A卖一价-B买一价"));
    QCOMPARE(forward->text(), QStringLiteral("A买一价-B卖一价"));
    // the connections survive the round trips
    forward->setText(QStringLiteral("卖"));
    QCOMPARE(reverse->text(), QStringLiteral("买"));
}

// Each row holds stored conditions and the formulas both fields must show. None of them may be
// rewritten by mirroring.
void tst_StrategySetDialog::storedFormulasShownAsStored_data()
{
    QTest::addColumn<QVariantList>("conditions");
    QTest::addColumn<QString>("forward");
    QTest::addColumn<QString>("reverse");

    QTest::newRow("forward and reverse not mirrors of each other")
        << QVariantList{basis("ForwardOpen", "IC2701-510500", "Greater", "1"),
                        basis("ReverseOpen", "510500-IC2701", "Greater", "1")}
        << "IC2701-510500" << "510500-IC2701";
    QTest::newRow("reverse listed first keeps its factor")
        << QVariantList{basis("ReverseClose", "A卖一价-B买一价*2", "Less", "3"),
                        basis("ForwardOpen", "A买一价-B卖一价", "Greater", "1")}
        << "A买一价-B卖一价" << "A卖一价-B买一价*2";
    QTest::newRow("only a forward formula")
        << QVariantList{basis("ForwardClose", "A买一价-B卖一价", "Less", "2")} << "A买一价-B卖一价" << "";
    QTest::newRow("only a reverse formula")
        << QVariantList{basis("ReverseOpen", "B卖一价-A买一价", "Less", "2")} << "" << "B卖一价-A买一价";
}

// Regression: the formulas were set while mirroring was connected, so each stored
// formula rewrote the other and a missing one was invented.
void tst_StrategySetDialog::storedFormulasShownAsStored()
{
    // Each load must show the stored formulas exactly, including a factor that has no mirror and a
    // field left empty when no condition names it.
    QFETCH(QVariantList, conditions);
    QFETCH(QString, forward);
    QFETCH(QString, reverse);
    StrategySetDialog dialog;
    // a second load after a reset, as the detail widget shows one instruction after another
    for (int load = 0; load < 2; ++load) {
        dialog.resetDialog();
        dialog.showInstruction({{"Basis", conditions}}, "套利");
        QCOMPARE(child<QLineEdit>(&dialog, "tFormula_le")->text(), forward);
        QCOMPARE(child<QLineEdit>(&dialog, "fFormula_le")->text(), reverse);
    }
}

void tst_StrategySetDialog::addedLegsAreLettered()
{
    StrategySetDialog dialog;
    // The shown leg's stored OrderNum "X" is replaced by the letter for its position, so row 0
    // shows "A".
    dialog.showInstruction({{"StrategyID", QVariantList{leg("X", "Buy", "Active", "Arbitrage", "auto")}}}, "x");
    for (int i = 0; i < 27; ++i)
        dialog.slotAddBtnClicked();
    KrTableView *table = dialog.tableView();
    QCOMPARE(table->getRowCount(), 28);
    QCOMPARE(table->getRowData(0).value(0).value("0").toString(), QStringLiteral("A"));
    QCOMPARE(table->getRowData(1).value(0).value("256").toString(), QStringLiteral("B"));
    QCOMPARE(table->getRowData(25).value(0).value("0").toString(), QStringLiteral("Z"));
    QCOMPARE(table->getRowData(26).value(0).value("0").toString(), QString());
    // shown legs take the counter after counting themselves, added ones before
    QCOMPARE(table->getRowData(0).value(17).value("256"), QVariant(1));
    QCOMPARE(table->getRowData(1).value(17).value("256"), QVariant(1));
    QCOMPARE(table->getRowData(2).value(17).value("256"), QVariant(2));
    const KrRecord added = table->getRowData(1);
    // An added row sets its editor kinds: combo boxes, a search box for the security, line edits
    // for the numbers, and nothing for column 5.
    for (int column : {1, 4, 6, 12, 16})
        QCOMPARE(added.value(column).value("258").toString(), QStringLiteral("combox"));
    QCOMPARE(added.value(2).value("258").toString(), QStringLiteral("searchBox"));
    for (int column : {7, 8, 9, 10, 11, 13})
        QCOMPARE(added.value(column).value("258").toString(), QStringLiteral("lineEdit"));
    QVERIFY(!added.value(5).contains("258"));

    // while the dialog is read-only a click opens no editor
    dialog.slotClickedIndexModel(table->index(1, 4));
    QVERIFY(!table->indexWidget(1, 4));
}

void tst_StrategySetDialog::delegateEditors_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("editorClass");
    // Each item is written as "text=data", in combo order. The insure tag editor offers "Hedge",
    // which differs from the stored "Hedging" that showInstruction labels.
    QTest::addColumn<QStringList>("items"); // text=data
    QTest::newRow("side") << 4 << "QComboBox" << QStringList{"+=Buy", "-=Sell"};
    QTest::newRow("active or passive") << 6 << "QComboBox" << QStringList{"主动=Active", "被动=Passive"};
    QTest::newRow("order price") << 12 << "QComboBox" << QStringList{"对手价=opponentFirstLevel", "最新价=current", "挂单价=auto"};
    QTest::newRow("insure tag") << 16 << "QComboBox" << QStringList{"投机=Speculation", "套保=Hedge", "套利=Arbitrage"};
    QTest::newRow("account from the choice map") << 1 << "QComboBox" << QStringList{"期货一号=T-KR-1"};
    QTest::newRow("security") << 2 << "KrSearchBox" << QStringList();
    QTest::newRow("ratio") << 7 << "QLineEdit" << QStringList();
    QTest::newRow("over price") << 13 << "QLineEdit" << QStringList();
}

void tst_StrategySetDialog::delegateEditors()
{
    QFETCH(int, column);
    QFETCH(QString, editorClass);
    QFETCH(QStringList, items);
    StrategySetDialog dialog;
    // Supplies the only entry of the account combo, shown as "期货一号" with data "T-KR-1".
    dialog.setAccountChoiceMap({{"期货一号", "T-KR-1"}});
    dialog.slotAddBtnClicked();
    KrTableView *table = dialog.tableView();
    QStyleOptionViewItem option;
    // The editor is created directly with a default option, as the view would do for row 0 of the
    // one added leg.
    QWidget *editor = table->itemDelegate()->createEditor(table->viewport(), option, table->index(0, column));
    QVERIFY(editor);
    // The exact class name is compared, so a subclass of the expected editor would fail.
    QCOMPARE(QString::fromLatin1(editor->metaObject()->className()), editorClass);
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown.append(combo->itemText(i) + "=" + combo->itemData(i).toString());
        QCOMPARE(shown, items);
    }
    if (column == 7) {
        auto *edit = qobject_cast<QLineEdit *>(editor);
        QString text = "1.5";
        int pos = 0;
        // The ratio editor's validator rejects "1.5" outright as Invalid, not as Intermediate.
        QCOMPARE(edit->validator()->validate(text, pos), QValidator::Invalid);
    }
    if (column == 13)
        QVERIFY(!qobject_cast<QLineEdit *>(editor)->validator());
    // Editors made outside an edit session are deleted here, so none stay behind on the viewport.
    delete editor;

    // cells without an editor type get the base editor
    QWidget *base = table->itemDelegate()->createEditor(table->viewport(), option, table->index(0, 0));
    QVERIFY(!qobject_cast<QComboBox *>(base));
    delete base;
}

void tst_StrategySetDialog::delegateWritesModel()
{
    StrategySetDialog dialog;
    dialog.setAccountChoiceMap({{"期货一号", "T-KR-1"}});
    dialog.slotAddBtnClicked();
    dialog.slotAddBtnClicked();
    KrTableView *table = dialog.tableView();
    auto *delegate = qobject_cast<StrategySetdelegate *>(table->itemDelegate());
    QSignalSpy account(delegate, &StrategySetdelegate::signalCurrentAccountInfo);
    QSignalSpy activePassive(delegate, &StrategySetdelegate::signalCurrentActivePassive);
    QStyleOptionViewItem option;

    // Repeats the view's edit cycle: create the editor, load it from the model, change it, write
    // it back, delete it.
    auto edit = [&](int row, int column, const std::function<void(QWidget *)> &change) {
        QWidget *editor = delegate->createEditor(table->viewport(), option, table->index(row, column));
        delegate->setEditorData(editor, table->index(row, column));
        change(editor);
        delegate->setModelData(editor, table->model(), table->index(row, column));
        delete editor;
    };
    // Index 1 of the active or passive combo is "Passive". The model gets "Passive" in role 256
    // and "被动" for display, and the delegate signals the value together with the row's key.
    edit(1, 6, [](QWidget *e) { qobject_cast<QComboBox *>(e)->setCurrentIndex(1); });
    QCOMPARE(table->getRowData(1).value(6).value("256").toString(), QStringLiteral("Passive"));
    QCOMPARE(table->getRowData(1).value(6).value("0").toString(), QStringLiteral("被动"));
    QCOMPARE(activePassive.count(), 1);
    QCOMPARE(activePassive.at(0).at(0).toString(), QStringLiteral("Passive"));
    QCOMPARE(activePassive.at(0).at(1).toInt(), 1); // the second added leg's key

    // The editor is left unchanged, yet writing back still signals the preselected account and its
    // name.
    edit(0, 1, [](QWidget *) {});
    QCOMPARE(account.count(), 1);
    QCOMPARE(account.at(0).at(0).toString(), QStringLiteral("T-KR-1"));
    QCOMPARE(account.at(0).at(1).toString(), QStringLiteral("期货一号"));

    edit(0, 7, [](QWidget *e) { qobject_cast<QLineEdit *>(e)->setText("4"); });
    QCOMPARE(table->getRowData(0).value(7).value("256").toString(), QStringLiteral("4"));
    // The search box writes the chosen code, not the symbol with its exchange, into role 256.
    edit(0, 2, [](QWidget *e) { qobject_cast<KrSearchBox *>(e)->chooseCode("IF2703"); });
    QCOMPARE(table->getRowData(0).value(2).value("256").toString(), QStringLiteral("IF2703"));
    // a stored value preselects the editor
    QWidget *editor = delegate->createEditor(table->viewport(), option, table->index(1, 6));
    delegate->setEditorData(editor, table->index(1, 6));
    QCOMPARE(qobject_cast<QComboBox *>(editor)->currentData().toString(), QStringLiteral("Passive"));
    delete editor;
}

void tst_StrategySetDialog::skinStyleSheet()
{
    StrategySetDialog dialog;
    dialog.skinStyleSheetChanged(QStringLiteral("QFrame{background:#101820;}"));
    QCOMPARE(dialog.styleSheet(), QStringLiteral("QFrame{background:#101820;}"));
    // An empty QVariant leaves the current style sheet in place.
    dialog.skinStyleSheetChanged(QVariant());
    QCOMPARE(dialog.styleSheet(), QStringLiteral("QFrame{background:#101820;}"));

    // WA_DeleteOnClose makes close() delete the dialog later. QTRY_VERIFY runs the event loop
    // until the QPointer goes null.
    QPointer<StrategySetDialog> closing = new StrategySetDialog;
    closing->show();
    closing->close();
    QTRY_VERIFY(closing.isNull());
}

void tst_StrategySetDialog::rendersDemoStrategy()
{
    QString error;
    // Loads the demo data into the host store, so the accounts and securities the strategy names
    // can be resolved.
    QVERIFY2(host::loadFixture(testsupport::demoFixturePath(), &error), qPrintable(error));
    QVariantMap strategyMap;
    // Reads the same file again as JSON to find strategy "BASIS_ARB". If the file cannot be read,
    // parsing yields no strategies, the map stays empty and the check below fails.
    for (const QJsonValue &s : QJsonDocument::fromJson([] {
             QFile f(testsupport::demoFixturePath());
             f.open(QIODevice::ReadOnly);
             return f.readAll();
         }()).object().value("strategies").toArray())
        if (s.toObject().value("name").toString() == QLatin1String("BASIS_ARB"))
            strategyMap = s.toObject().value("extra").toObject().value("strategyMap").toObject().toVariantMap();
    QVERIFY(!strategyMap.isEmpty());
    StrategySetDialog dialog;
    dialog.resetDialog();
    dialog.showInstruction(strategyMap, "期现基差套利");
    QCOMPARE(dialog.tableView()->getRowCount(), 2);
    // The account display comes from the demo accounts that loadFixture put into the store.
    QCOMPARE(dialog.tableView()->getRowData(0).value(1).value("0").toString(), QStringLiteral("量化对冲2号RQT交易"));
    QCOMPARE(dialog.tableView()->getRowData(1).value(2).value("0").toString(), QStringLiteral("IF2703"));
    // A screenshot is taken only when the variable is set, and the save must then succeed.
    const QString shots = qEnvironmentVariable("IM_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        QVERIFY(dialog.grab().save(shots + "/strategysetdialog.png"));
}

// A full QApplication, because these tests build and show widgets.
QTEST_MAIN(tst_StrategySetDialog)
#include "tst_strategysetdialog.moc"
