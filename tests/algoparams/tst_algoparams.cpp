// The algorithm parameter form and its table: editors per parameter type, the
// values they return, edit and view mode, and what bad descriptions do.
#include "algotradelogicnew.h"
#include "currentinstructioncontext.h"
#include "hostapi.h"
#include "krmulticombobox.h"
#include "krtableview.h"
#include "paramlistwidget.h"
#include "paramlistwidgetdelegate.h"
#include "paramsettinggwidget.h"
#include "testsupport.h"
#include "veladecimallineedit.h"
#include "velanumlineedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace {
// The entries in `extra` are inserted after the base keys, so they replace them; for example
// `{"ui", ...}` in `extra` would override `ui`.
QVariantMap param(const QString &name, const QString &id, const QString &ui, const QVariantMap &extra = {})
{
    // The remark lands in the hidden third column as the name followed by "说明".
    QVariantMap d{{"paramName", name}, {"paramId", id}, {"ui", ui}, {"remark", name + "说明"}};
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        d.insert(it.key(), it.value());
    return d;
}

// `extra` is taken by value, so the caller's map is not modified; strDefault holds a display text
// and a separate value.
QVariantMap withDefault(const QString &display, const QVariant &value, QVariantMap extra = {})
{
    extra.insert("strDefault", QVariantMap{{"display", display}, {"value", value}});
    return extra;
}

// The options are returned as display/value maps, in the order they are given.
QVariantList options(const QList<QPair<QString, QVariant>> &choices)
{
    QVariantList list;
    for (const auto &c : choices)
        list.append(QVariantMap{{"display", c.first}, {"value", c.second}});
    return list;
}

const QVariantList kSides = options({{"买入", "Buy"}, {"卖出", "Sell"}});
// This is the display format the date-time editors must use and that GetParamData formats their
// values with.
const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Strategies carry their parameter descriptions as JSON text, so the variant list is serialised
// compactly into that text.
QString formats(const QVariantList &descriptions)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(descriptions)).toJson(QJsonDocument::Compact));
}

// With the default symbolType of 1, the form's marker reads as a single-symbol strategy.
QJsonObject strategyJson(const QString &name, const QString &alias, int type, const QString &paramFormats,
                         int symbolType = 1)
{
    return QJsonObject{{"name", name},
                       {"alias", alias},
                       {"algoType", type},
                       {"paramFormats", paramFormats},
                       {"extra", QJsonObject{{"symbolType", symbolType}}}};
}

// The names are taken from column 0 under role key "0", in view order.
QStringList rowNames(ParamListWidget *list)
{
    QStringList names;
    for (const KrRecord &r : list->tableView()->getViewData())
        names.append(r.value(0).value("0").toString());
    return names;
}

// The widget placed on the value column of the row, or null when that parameter got no editor.
QWidget *editorOf(ParamListWidget *list, int row)
{
    return list->tableView()->indexWidget(row, 1);
}
} // namespace

class tst_AlgoParams : public QObject {
    Q_OBJECT

private slots:
    void init();
    void tableSetUp();
    void editorPerType_data();
    void editorPerType();
    void startTimeDefaults_data();
    void startTimeDefaults();
    void viewModeShowsStoredValues();
    void contextForcesSideAndEntrustProp();
    void lockedDescriptionsDisableEditors();
    void spinBoxKeepsValuesBeyond99();
    void rowsOnlyForVisibleTypes();
    void getParamDataOnEmptyTable();
    void modelWritesAndEditorGeometry();
    void multipleChoiceKeepsItsTicksThroughCommit();

    void comboListsInstructionStrategiesOnly();
    void selectingStrategyReloadsRows();
    void symbolTypeMarker_data();
    void symbolTypeMarker();
    void badParameterDescriptions_data();
    void badParameterDescriptions();
    void okChecksTimes();
    void viewModeButtonEmitsCancel();
    void formRendersDemoStrategies();

private:
    testsupport::ScriptedResponder *m_responder = nullptr;
};

// Runs before each test. The shared instruction context and the host workstation are reset so that
// a price, side or entrust property set by one test cannot reach the next. AesStrategy is
// registered so signal spies can hold it in a QVariant.
void tst_AlgoParams::init()
{
    CurrentInstructionContext::reset();
    host::resetWorkstation();
    host::clearJournal();
    qRegisterMetaType<AesStrategy>("AesStrategy");
}

void tst_AlgoParams::tableSetUp()
{
    ParamListWidget list;
    QCOMPARE(list.objectName(), QStringLiteral("ParamListWidget"));
    KrTableView *table = list.findChild<KrTableView *>("tableWidget");
    QVERIFY(table);
    QCOMPARE(table->model()->columnCount(), 3);
    QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("参数名"));
    QCOMPARE(table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("参数值"));
    QCOMPARE(table->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("参数说明"));
    QVERIFY(table->isColumnHidden(2));
    QCOMPARE(table->columnWidth(1), 180);
    // Editors come from the list's own delegate, so the table must use exactly that object.
    QCOMPARE(table->itemDelegate(), list.delegate());

    // The two-argument call with `true` is the edit-mode load used throughout; the three-argument
    // call with stored values and `false` is used for view mode.
    list.AddParam(param("备注", "note", "LineEdit", withDefault("无", "none")), true);
    // Role keys "256" and "257" are Qt::UserRole and UserRole+1. Column 1 keeps the value under
    // 256 and the whole description under 257.
    const KrRecord row = table->getRowData(0);
    QCOMPARE(row.value(0).value("0").toString(), QStringLiteral("备注"));
    QCOMPARE(row.value(0).value("256").toString(), QStringLiteral("note"));
    QCOMPARE(row.value(1).value("0").toString(), QStringLiteral("无"));
    QCOMPARE(row.value(1).value("256").toString(), QStringLiteral("none"));
    QCOMPARE(row.value(1).value("257").toMap().value("paramId").toString(), QStringLiteral("note"));
    QCOMPARE(row.value(2).value("0").toString(), QStringLiteral("备注说明"));
}

void tst_AlgoParams::editorPerType_data()
{
    QTest::addColumn<QVariantMap>("description");
    QTest::addColumn<QString>("editorClass");
    // `value` is what GetParamData returns for the parameter's id.
    QTest::addColumn<QVariant>("value");

    QTest::newRow("line edit keeps its text")
        << param("备注", "note", "LineEdit", withDefault("无", "none")) << "QLineEdit" << QVariant("none");
    // "100.7" reads back as "100", so the integer editor truncates rather than rounds.
    QTest::newRow("integer name, default truncated")
        << param("最小委托单位", "minQty", "LineEdit", withDefault("100", "100.7")) << "VelaNumLineEdit" << QVariant("100");
    // a stored number beyond 64 bits is held to the range, never cast out of it
    QTest::newRow("integer name beyond 64 bits")
        << param("单笔最大", "maxQty", "LineEdit", withDefault("1e20", "1e20")) << "VelaNumLineEdit"
        << QVariant("9223372036854775807");
    QTest::newRow("integer name below 64 bits")
        << param("单笔最小", "minQty", "LineEdit", withDefault("-1e20", "-1e20")) << "VelaNumLineEdit"
        << QVariant("-9223372036854775808");
    // A value that is not a number reads back as "0".
    QTest::newRow("integer name, not a number")
        << param("单笔最小", "minQty", "LineEdit", withDefault("nan", "nan")) << "VelaNumLineEdit" << QVariant("0");
    // With no default, the decimal editor shows the context price 12.3456 at 3 decimals, which
    // reads back as "12.346".
    QTest::newRow("decimal name")
        << param("委托限价", "limit", "LineEdit") << "VelaDecimalLineEdit" << QVariant("12.346");
    QTest::newRow("combo box default")
        << param("方向", "dir", "ComboBox", withDefault("卖出", "Sell", {{"options", kSides}})) << "QComboBox" << QVariant("Sell");
    QTest::newRow("combo box without default takes the first")
        << param("方向", "dir", "ComboBox", {{"options", kSides}}) << "QComboBox" << QVariant("Buy");
    QTest::newRow("combo box with numeric values")
        << param("到期", "after", "ComboBox", withDefault("继续", 1, {{"options", options({{"撤单", 0}, {"继续", 1}})}}))
        << "QComboBox" << QVariant(1.0);
    QTest::newRow("combo box without options has no editor")
        << param("方向", "dir", "ComboBox") << "" << QVariant(QString());
    // The default names the second option, but the value read back is the first option's, "opp".
    QTest::newRow("radio matches by text only")
        << param("价格", "price", "Radio", withDefault("本方价", "own", {{"options", options({{"对手价", "opp"}, {"本方价", "own"}})}}))
        << "QComboBox" << QVariant("opp");
    QTest::newRow("spin box")
        << param("参与率", "rate", "SpinBox", withDefault("30", "30")) << "QSpinBox" << QVariant(30);
    // The multiple-choice editor exists, yet GetParamData gives an empty string for it.
    QTest::newRow("multi combo box is not read back")
        << param("时段", "sessions", "MultiComboBox", withDefault("上午", "am", {{"options", options({{"上午", "am"}, {"下午", "pm"}})}}))
        << "KrMultiComboBox" << QVariant(QString());
    // The list does not build a QCheckBox for this type itself; the editor still appears, and its
    // value reads back empty.
    QTest::newRow("other types come from the host factory")
        << param("动态跟价", "track", "CheckBox", withDefault("启用", "true")) << "QCheckBox" << QVariant(QString());
}

void tst_AlgoParams::editorPerType()
{
    QFETCH(QVariantMap, description);
    QFETCH(QString, editorClass);
    QFETCH(QVariant, value);
    // Only the decimal row reads the context price and decimals; the other rows ignore them.
    CurrentInstructionContext::setPrice(12.3456);
    CurrentInstructionContext::setPriceDecimals(3);

    ParamListWidget list;
    list.AddParam(description, true);
    QCOMPARE(list.tableView()->getRowCount(), 1);
    QWidget *editor = editorOf(&list, 0);
    // An empty class name stands for a row with no editor.
    QCOMPARE(editor ? QString::fromLatin1(editor->metaObject()->className()) : QString(), editorClass);
    const QVariantMap data = list.GetParamData();
    // Even with no editor, the parameter's id is the only key returned.
    QCOMPARE(data.keys(), QStringList{description.value("paramId").toString()});
    QCOMPARE(data.value(description.value("paramId").toString()), value);
}

void tst_AlgoParams::startTimeDefaults_data()
{
    QTest::addColumn<QVariantMap>("description");
    QTest::addColumn<bool>("viewMode");
    QTest::addColumn<QString>("stored");
    // An invalid expected value means the editor must show the current time, which is checked
    // within a two-second window.
    QTest::addColumn<QDateTime>("expected"); // invalid: now

    const QDate today = QDate::currentDate();
    QTest::newRow("start time without default is now")
        << param("开始时间", "startTime", "DateTime") << false << QString() << QDateTime();
    QTest::newRow("algorithm start time without default is now")
        << param("算法开始时间", "startTime", "DateTime") << false << QString() << QDateTime();
    // A time-of-day default is combined with today's date.
    QTest::newRow("start time of day default is today at that time")
        << param("开始时间", "startTime", "DateTime", withDefault("09:45:00", "09:45:00")) << false << QString()
        << QDateTime(today, QTime(9, 45));
    QTest::newRow("other date-time with default")
        << param("结束时间", "endTime", "DateTime", withDefault("14:57:00", "14:57:00")) << false << QString()
        << QDateTime(today, QTime(14, 57));
    QTest::newRow("view mode shows the stored date-time")
        << param("开始时间", "startTime", "DateTime") << true << "2026-12-14 10:15:30"
        << QDateTime(QDate(2026, 12, 14), QTime(10, 15, 30));
    // An unparsable stored value leaves QDateTimeEdit at its own initial value, midnight of
    // 2000-01-01.
    QTest::newRow("view mode keeps an unparsable value out")
        << param("结束时间", "endTime", "DateTime") << true << "yesterday" << QDateTime(QDate(2000, 1, 1), QTime(0, 0));
}

void tst_AlgoParams::startTimeDefaults()
{
    QFETCH(QVariantMap, description);
    QFETCH(bool, viewMode);
    QFETCH(QString, stored);
    QFETCH(QDateTime, expected);

    ParamListWidget list;
    // Starting one second early tolerates the editor dropping milliseconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    if (viewMode) {
        // View mode is switched on through both slots before the stored values are added, with
        // `false` as the last argument.
        list.slotDetailClicked(true);
        list.slotDetailClicked_look(true);
        list.AddParam(description, QVariantMap{{description.value("paramId").toString(), stored}}, false);
    } else {
        list.AddParam(description, true);
    }
    auto *edit = qobject_cast<QDateTimeEdit *>(editorOf(&list, 0));
    QVERIFY(edit);
    QCOMPARE(edit->displayFormat(), kFormat);
    // The editor is enabled only in edit mode.
    QCOMPARE(edit->isEnabled(), !viewMode);
    if (expected.isValid()) {
        QCOMPARE(edit->dateTime(), expected);
    } else {
        QVERIFY(edit->dateTime() >= before);
        QVERIFY(edit->dateTime() <= QDateTime::currentDateTime().addSecs(1));
    }
    // The returned value is the editor's date-time formatted with kFormat.
    QCOMPARE(list.GetParamData().value(description.value("paramId").toString()).toString(),
             edit->dateTime().toString(kFormat));
}

void tst_AlgoParams::viewModeShowsStoredValues()
{
    ParamListWidget list;
    list.slotDetailClicked(true);
    list.slotDetailClicked_look(true);
    // All four rows share one value map, and each row reads its own id. "model2" holds "zzz",
    // which matches none of its options.
    const QVariantMap values{{"model", "hist20"}, {"model2", "zzz"}, {"note", "夜盘"}, {"rate", 7}};
    list.AddParam(param("成交量模型", "model", "ComboBox",
                        {{"options", options({{"历史5日", "hist5"}, {"历史20日", "hist20"}})}}), values, false);
    list.AddParam(param("备注", "note", "LineEdit"), values, false);
    list.AddParam(param("参与率", "rate", "SpinBox"), values, false);
    list.AddParam(param("模型2", "model2", "ComboBox", {{"options", options({{"甲", "a"}})}}), values, false);

    const QList<KrRecord> rows = list.tableView()->getViewData();
    QCOMPARE(rows.size(), 4);
    // In view mode, role 256 of the value cell holds the chosen option's display text rather than
    // its value.
    QCOMPARE(rows.at(0).value(1).value("256").toString(), QStringLiteral("历史20日"));
    QCOMPARE(rows.at(1).value(1).value("256").toString(), QStringLiteral("夜盘"));
    QCOMPARE(rows.at(3).value(1).value("256").toString(), QString()); // the stored value names no option

    auto *combo = qobject_cast<QComboBox *>(editorOf(&list, 0));
    QVERIFY(combo);
    QCOMPARE(combo->currentText(), QStringLiteral("历史20日"));
    QCOMPARE(combo->currentData().toString(), QStringLiteral("hist20"));
    QCOMPARE(qobject_cast<QLineEdit *>(editorOf(&list, 1))->text(), QStringLiteral("夜盘"));
    QCOMPARE(qobject_cast<QSpinBox *>(editorOf(&list, 2))->value(), 7);
    // a stored value matching no option leaves the combo without a selection, not on the first option
    QCOMPARE(qobject_cast<QComboBox *>(editorOf(&list, 3))->currentIndex(), -1);
    // Every editor is disabled in view mode.
    for (int row = 0; row < 4; ++row)
        QVERIFY(!editorOf(&list, row)->isEnabled());
    const QVariantMap data = list.GetParamData();
    // The combo with no selection gives no valid value, while the matched combo gives its option
    // value.
    QVERIFY(!data.value("model2").isValid());
    QCOMPARE(data.value("model").toString(), QStringLiteral("hist20"));
}

// The context's side "Sell" and entrust property "0" override both the defaults and the stored
// "Buy"/"R", in both modes, and lock both combos.
void tst_AlgoParams::contextForcesSideAndEntrustProp()
{
    CurrentInstructionContext::setSide("Sell");
    CurrentInstructionContext::setEntrustProp("0");
    const QVariantList props = options({{"融资买入", "R"}, {"普通交易", "0"}});
    for (bool viewMode : {false, true}) {
        ParamListWidget list;
        const QVariantMap values{{"side", "Buy"}, {"prop", "R"}};
        const QVariantMap side = param("买卖方向", "side", "ComboBox", withDefault("买入", "Buy", {{"options", kSides}}));
        const QVariantMap prop = param("委托属性", "prop", "ComboBox", withDefault("融资买入", "R", {{"options", props}}));
        if (viewMode) {
            // This view-mode pass calls only slotDetailClicked, yet the forced combos are still
            // disabled.
            list.slotDetailClicked(true);
            list.AddParam(side, values, false);
            list.AddParam(prop, values, false);
        } else {
            list.AddParam(side, true);
            list.AddParam(prop, true);
        }
        auto *sideBox = qobject_cast<QComboBox *>(editorOf(&list, 0));
        auto *propBox = qobject_cast<QComboBox *>(editorOf(&list, 1));
        QCOMPARE(sideBox->currentData().toString(), QStringLiteral("Sell"));
        QVERIFY(!sideBox->isEnabled());
        QCOMPARE(propBox->currentData().toString(), QStringLiteral("0"));
        QVERIFY(!propBox->isEnabled());
        QCOMPARE(list.GetParamData().value("side").toString(), QStringLiteral("Sell"));
    }

    // another entrust property leaves the choice to the user
    CurrentInstructionContext::setEntrustProp("R");
    ParamListWidget list;
    list.AddParam(param("委托属性", "prop", "ComboBox", withDefault("融资买入", "R", {{"options", props}})), true);
    QVERIFY(editorOf(&list, 0)->isEnabled());
    QCOMPARE(list.GetParamData().value("prop").toString(), QStringLiteral("R"));
}

// A "disabled" value of "true" disables an editor and "false" leaves it enabled. The limit-price
// row is disabled whatever its description says and shows the context price 8.5 at 2 decimals,
// "8.50".
void tst_AlgoParams::lockedDescriptionsDisableEditors()
{
    CurrentInstructionContext::setPrice(8.5);
    CurrentInstructionContext::setPriceDecimals(2);
    ParamListWidget list;
    list.AddParam(param("限价偏离", "dev", "LineEdit", {{"disabled", "true"}}), true);
    list.AddParam(param("单笔最大", "max", "LineEdit", {{"disabled", "false"}}), true);
    list.AddParam(param("委托限价", "limit", "LineEdit"), true);
    list.AddParam(param("时段", "s", "MultiComboBox", {{"disabled", "true"}, {"options", options({{"上午", "am"}})}}), true);
    QVERIFY(!editorOf(&list, 0)->isEnabled());
    QVERIFY(editorOf(&list, 1)->isEnabled());
    auto *limit = qobject_cast<VelaDecimalLineEdit *>(editorOf(&list, 2));
    QVERIFY(limit);
    QVERIFY(!limit->isEnabled()); // the instruction's price is never typed here
    QCOMPARE(limit->decimals(), 2);
    QCOMPARE(limit->text(), QStringLiteral("8.50"));
    QVERIFY(!editorOf(&list, 3)->isEnabled());
}

// A stored 150 used to come back as 99: the spin box had the toolkit's 0..99 range.
void tst_AlgoParams::spinBoxKeepsValuesBeyond99()
{
    ParamListWidget list;
    // The second row checks that negative values are kept as well.
    list.AddParam(param("参与率", "rate", "SpinBox", withDefault("150", "150")), true);
    list.AddParam(param("偏移", "offset", "SpinBox", withDefault("-20", "-20")), true);
    QCOMPARE(qobject_cast<QSpinBox *>(editorOf(&list, 0))->value(), 150);
    const QVariantMap data = list.GetParamData();
    QCOMPARE(data.value("rate"), QVariant(150));
    QCOMPARE(data.value("offset"), QVariant(-20));
}

// Table types, with or without columns, an empty ui, a missing ui, and a Table loaded in view mode
// each add no row; only the LineEdit below does.
void tst_AlgoParams::rowsOnlyForVisibleTypes()
{
    ParamListWidget list;
    list.AddParam(param("分时权重", "weights", "Table", {{"columns", QVariantList{QVariantMap{{"paramName", "时段"}}}}}), true);
    list.AddParam(param("曲线", "curve", "Table"), true);
    list.AddParam(param("版本", "version", ""), true);
    list.AddParam(QVariantMap{{"paramName", "无类型"}, {"paramId", "none"}}, true);
    list.AddParam(param("曲线", "curve", "Table"), QVariantMap{{"curve", "x"}}, false);
    QCOMPARE(list.tableView()->getRowCount(), 0);
    list.AddParam(param("备注", "note", "LineEdit"), true);
    QCOMPARE(rowNames(&list), QStringList{"备注"});
}

// GetParamData returns an empty map both before any row is added and after clear().
void tst_AlgoParams::getParamDataOnEmptyTable()
{
    ParamListWidget list;
    QVERIFY(list.GetParamData().isEmpty());
    list.AddParam(param("备注", "note", "LineEdit"), true);
    list.clear();
    QVERIFY(list.GetParamData().isEmpty());
}

void tst_AlgoParams::modelWritesAndEditorGeometry()
{
    ParamListWidget list;
    list.AddParam(param("方向", "dir", "ComboBox", {{"options", kSides}}), true);
    list.AddParam(param("备注", "note", "LineEdit"), true);
    KrTableView *table = list.tableView();
    auto *combo = qobject_cast<QComboBox *>(editorOf(&list, 0));
    combo->setCurrentIndex(1);
    // setModelData writes the combo's current option value, "Sell", into role 256 of the cell.
    list.delegate()->setModelData(combo, table->model(), table->index(0, 1));
    QCOMPARE(table->getRowData(0).value(1).value("256").toString(), QStringLiteral("Sell"));
    QCOMPARE(combo->currentData().toString(), QStringLiteral("Sell")); // refilled from the model, same choice
    // an open editor stays open after its value is written
    QCOMPARE(editorOf(&list, 0), combo);

    // updateModeData writes a value straight into role 256 of the given cell.
    list.updateModeData(table->index(1, 1), "手工");
    QCOMPARE(table->getRowData(1).value(1).value("256").toString(), QStringLiteral("手工"));

    QStyleOptionViewItem option;
    option.rect = QRect(10, 20, 100, 30);
    QLineEdit probe;
    list.delegate()->updateEditorGeometry(&probe, option, table->index(1, 1));
    // The editor is inset 4 px on every side: (10,20,100,30) becomes x 14, y 24, width 100−8=92
    // and height 30−8=22.
    QCOMPARE(probe.geometry(), QRect(14, 24, 92, 22));
}

// Regression: committing the multiple choice wrote an empty value into the cell, and the
// view refilled the open editor from it with no tick left.
void tst_AlgoParams::multipleChoiceKeepsItsTicksThroughCommit()
{
    const QVariantMap sessions = param("时段", "sessions", "MultiComboBox",
                                       withDefault("上午", "am", {{"options", options({{"上午", "am"}, {"下午", "pm"}, {"夜盘", "night"}})}}));
    ParamListWidget list;
    list.AddParam(sessions, true);
    KrTableView *table = list.tableView();
    auto *multi = qobject_cast<KrMultiComboBox *>(editorOf(&list, 0));
    QVERIFY(multi);

    // The first and third options are ticked.
    multi->setItemChecked(0, true);
    multi->setItemChecked(1, false);
    multi->setItemChecked(2, true);
    list.delegate()->setModelData(multi, table->model(), table->index(0, 1));
    // The cell keeps the ticked options' values joined by commas, in option order.
    QCOMPARE(table->getRowData(0).value(1).value("256").toString(), QStringLiteral("am,night"));
    QCOMPARE(editorOf(&list, 0), multi);
    // checkedTexts reports display texts, not values.
    QCOMPARE(multi->checkedTexts(), (QStringList{"上午", "夜盘"}));

    // an editor opened afresh on the cell shows the same ticks
    table->closePersistentEditor(table->index(0, 1));
    table->openPersistentEditor(table->index(0, 1));
    auto *reopened = qobject_cast<KrMultiComboBox *>(editorOf(&list, 0));
    QVERIFY(reopened);
    QCOMPARE(reopened->checkedTexts(), (QStringList{"上午", "夜盘"}));

    // unticking everything round-trips as well
    reopened->setItemChecked(0, false);
    reopened->setItemChecked(2, false);
    list.delegate()->setModelData(reopened, table->model(), table->index(0, 1));
    // With nothing ticked, the cell holds an empty string.
    QCOMPARE(table->getRowData(0).value(1).value("256").toString(), QString());
    QVERIFY(reopened->checkedTexts().isEmpty());

    // the default names its option by the value, as the cell keeps it
    ParamListWidget fresh;
    fresh.AddParam(sessions, true);
    QCOMPARE(qobject_cast<KrMultiComboBox *>(editorOf(&fresh, 0))->checkedTexts(), QStringList{"上午"});
}

// ---- the form -----------------------------------------------------------------------

void tst_AlgoParams::comboListsInstructionStrategiesOnly()
{
    QVERIFY(testsupport::load(QJsonObject{{"strategies", QJsonArray{
        strategyJson("ICE", "冰山", 0, formats({param("数量", "qty", "LineEdit")})),
        strategyJson("TWAP", "TWAP增强", 1, formats({param("备注", "note", "LineEdit")})),
        strategyJson("VWAP", "VWAP专业", 1, formats({param("模型", "model", "LineEdit")}))}}}));
    ParamSettinggWidget form;
    QCOMPARE(form.objectName(), QStringLiteral("ParamSettinggWidget"));
    auto *combo = form.findChild<QComboBox *>("cbx_algoType");
    auto *marker = form.findChild<QPushButton *>("btn_algoSymbolType");
    QVERIFY(combo && marker);
    QVERIFY(marker->isHidden());
    QSignalSpy changed(&form, &ParamSettinggWidget::signalchangcurrtext);

    // GetAllStrategies(-1) hands over every strategy, and the form does its own filtering.
    form.additemcbx_algoType(AlgoTradeLogicNew::GetInstance()->GetAllStrategies(-1));
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("TWAP增强"));
    QCOMPARE(combo->itemData(1).toString(), QStringLiteral("VWAP"));
    // The first entry becomes current, yet no change signal fires and no rows load until a
    // strategy is selected by name.
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(form.currentStrategyName(), QStringLiteral("TWAP"));
    // After filling, the symbol-type marker is disabled.
    QVERIFY(!marker->isEnabled());
    // filling loads nothing
    QCOMPARE(changed.count(), 0);
    QCOMPARE(form.findChild<ParamListWidget *>("paramList")->tableView()->getRowCount(), 0);

    // unknown names leave the selection alone
    QCOMPARE(form.SetCurrentAlgoTypeByName("NOPE"), 0);
    QCOMPARE(form.currentStrategyName(), QStringLiteral("TWAP"));

    // no instruction strategies: the combo stays empty and the name unchanged
    form.additemcbx_algoType({AesStrategy("ICE", "冰山", 0, "[]")});
    QCOMPARE(combo->count(), 0);
    QCOMPARE(form.currentStrategyName(), QStringLiteral("TWAP"));
    QCOMPARE(changed.count(), 0);
}

void tst_AlgoParams::selectingStrategyReloadsRows()
{
    QVERIFY(testsupport::load(QJsonObject{{"strategies", QJsonArray{
        strategyJson("TWAP", "TWAP增强", 1,
                     formats({param("备注", "note", "LineEdit", withDefault("甲", "a")),
                              param("权重", "w", "Table", {{"columns", QVariantList{QVariantMap{{"paramName", "x"}}}}})})),
        strategyJson("VWAP", "VWAP专业", 1,
                     formats({param("模型", "model", "LineEdit", withDefault("乙", "b")), param("参与率", "rate", "SpinBox")}))}}}));
    ParamSettinggWidget form;
    auto *list = form.findChild<ParamListWidget *>("paramList");
    QSignalSpy changed(&form, &ParamSettinggWidget::signalchangcurrtext);
    form.additemcbx_algoType(AlgoTradeLogicNew::GetInstance()->GetAllStrategies(1));
    // Filling the combo loads no rows, so there is nothing to collect yet.
    QVERIFY(form.GetWidgetData().isEmpty());

    QCOMPARE(form.SetCurrentAlgoTypeByName("VWAP"), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("VWAP"));
    // The selection emits one change signal and loads the VWAP rows; Table descriptions get no
    // row.
    QCOMPARE(rowNames(list), (QStringList{"模型", "参与率"}));
    QCOMPARE(form.currentStrategy().name(), QStringLiteral("VWAP"));
    // A spin box without a default reads back as 0.
    QCOMPARE(form.GetWidgetData(), (QVariantMap{{"model", "b"}, {"rate", 0}}));

    QCOMPARE(form.SetCurrentAlgoTypeByName("TWAP"), 0);
    QCOMPARE(rowNames(list), QStringList{"备注"});
    QCOMPARE(form.GetWidgetData(), (QVariantMap{{"note", "a"}}));
    // The TWAP format list keeps both descriptions, including the Table one that has no row.
    QCOMPARE(form.paramFmtList().size(), 2);
}

void tst_AlgoParams::symbolTypeMarker_data()
{
    // The mapping is symbol type 0, 1, 2 to the "type" property multi, single, no, each with its
    // own marker text.
    QTest::addColumn<int>("symbolType");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");
    QTest::newRow("several symbols") << 0 << "multi" << "多标的";
    QTest::newRow("one symbol") << 1 << "single" << "单标的";
    QTest::newRow("no symbol") << 2 << "no" << "无标的";
}

void tst_AlgoParams::symbolTypeMarker()
{
    QFETCH(int, symbolType);
    QFETCH(QString, property);
    QFETCH(QString, text);
    QVERIFY(testsupport::load(QJsonObject{{"strategies", QJsonArray{strategyJson("S", "S", 1, "[]", symbolType)}}}));
    ParamSettinggWidget form;
    // The style sheet selects on the marker's "type" property, so the property must carry exactly
    // these strings.
    form.setStyleSheet("QPushButton[type=\"multi\"]{color:#ff0000;}");
    AesStrategy strategy = AlgoTradeLogicNew::GetInstance()->GetStrategy("S");
    // InitWidgetByParamFormats returns "0" on success.
    QCOMPARE(form.InitWidgetByParamFormats(strategy, true), QStringLiteral("0"));
    auto *marker = form.findChild<QPushButton *>("btn_algoSymbolType");
    QCOMPARE(marker->property("type").toString(), property);
    QCOMPARE(marker->text(), text);
    QCOMPARE(form.currentStrategy().name(), QStringLiteral("S"));
}

void tst_AlgoParams::badParameterDescriptions_data()
{
    QTest::addColumn<QString>("paramFormats");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("rows");

    // A result of "?" accepts any non-empty answer other than "0". The row counts include the old
    // row added below.
    QTest::newRow("broken JSON") << "[{\"ui\":\"LineEdit\"," << "?" << 1;
    QTest::newRow("empty text") << "" << "?" << 1;
    // A lone object where the list belongs is accepted with "0" but adds no row.
    QTest::newRow("an object where the list belongs") << "{\"ui\":\"LineEdit\",\"paramName\":\"x\"}" << "0" << 1;
    QTest::newRow("scalars and empty objects") << "[1, \"x\", {}, null]" << "0" << 1;
    // Three of these descriptions still produce rows: options that are not a list, and a
    // strDefault that is a plain string, read as empty.
    QTest::newRow("missing keys read as empty")
        << "[{\"ui\":\"LineEdit\"},{\"ui\":\"ComboBox\",\"options\":{}},{\"ui\":\"DateTime\",\"strDefault\":\"09:30\"}]" << "0" << 4;
    // Two rows are added despite a numeric ui, a list as the name and non-string default fields.
    QTest::newRow("wrong value types")
        << "[{\"ui\":5,\"paramName\":[1]},{\"ui\":\"SpinBox\",\"strDefault\":{\"display\":1,\"value\":{}}}]" << "0" << 3;
}

void tst_AlgoParams::badParameterDescriptions()
{
    QFETCH(QString, paramFormats);
    QFETCH(QString, result);
    QFETCH(int, rows);
    ParamSettinggWidget form;
    auto *list = form.findChild<ParamListWidget *>("paramList");
    // a row from earlier stays when the load fails: the caller clears first
    list->AddParam(param("旧参数", "old", "LineEdit"), true);

    AesStrategy strategy("BAD", "坏", 1, paramFormats);
    const QString answer = form.InitWidgetByParamFormats(strategy, true);
    if (result == QLatin1String("?"))
        QVERIFY2(answer != QLatin1String("0") && !answer.isEmpty(), qPrintable(answer));
    else
        QCOMPARE(answer, result);
    QCOMPARE(list->tableView()->getRowCount(), rows);
    // GetWidgetData must read every editor the odd descriptions produced.
    form.GetWidgetData(); // reads every editor without tripping on odd descriptions

    // view mode clears first, so a failed load leaves the table empty
    QVariantMap values{{"old", "x"}};
    QString text = paramFormats;
    const QString viewAnswer = form.InitWidgetByValueAndParam(values, text);
    // View mode gives the same answer for the same text, and its clearing removes the old row,
    // hence one row fewer.
    QCOMPARE(viewAnswer, answer);
    QCOMPARE(list->tableView()->getRowCount(), rows - 1);
}

// The defaults put the start at 14:00 and the end at 10:00, so OK must refuse. Moving the end to
// 15:00 must let the signal through.
void tst_AlgoParams::okChecksTimes()
{
    testsupport::ScriptedResponder responder;
    QVERIFY(testsupport::load(QJsonObject{{"strategies", QJsonArray{strategyJson("TWAP", "TWAP增强", 1,
        formats({param("开始时间", "startTime", "DateTime", withDefault("14:00:00", "14:00:00")),
                 param("结束时间", "endTime", "DateTime", withDefault("10:00:00", "10:00:00"))}))}}}));
    ParamSettinggWidget form;
    QSignalSpy ok(&form, &ParamSettinggWidget::BtnOkClickedSignal);
    form.additemcbx_algoType(AlgoTradeLogicNew::GetInstance()->GetAllStrategies(1));
    AesStrategy strategy = AlgoTradeLogicNew::GetInstance()->GetStrategy("TWAP");
    form.InitWidgetByParamFormats(strategy, true);

    QTest::mouseClick(form.findChild<QPushButton *>("btnOK"), Qt::LeftButton);
    QCOMPARE(ok.count(), 0);
    QCOMPARE(responder.texts(host::Prompt::Warning), QStringList{"开始时间必须早于结束时间"});
    // The warning is shown over the form itself.
    QCOMPARE(responder.prompts().first().widget, &form);

    auto *list = form.findChild<ParamListWidget *>("paramList");
    // Row 1 is the end time; setTime changes only the time and keeps today's date.
    qobject_cast<QDateTimeEdit *>(list->tableView()->indexWidget(1, 1))->setTime(QTime(15, 0));
    QTest::mouseClick(form.findChild<QPushButton *>("btnOK"), Qt::LeftButton);
    QCOMPARE(ok.count(), 1);
    const QVariantMap params = ok.at(0).at(0).toMap();
    // The emitted end time is today's date followed by " 15:00:00", formatted as kFormat.
    QCOMPARE(params.value("endTime").toString(), QDate::currentDate().toString("yyyy-MM-dd") + " 15:00:00");
    QCOMPARE(ok.at(0).at(1).value<AesStrategy>().name(), QStringLiteral("TWAP"));
    // The only prompt is the earlier warning.
    QCOMPARE(responder.count(), 1);
}

void tst_AlgoParams::viewModeButtonEmitsCancel()
{
    ParamSettinggWidget form;
    QSignalSpy ok(&form, &ParamSettinggWidget::BtnOkClickedSignal);
    QSignalSpy cancel(&form, &ParamSettinggWidget::BtnCancelClickedSignal);
    QVariantMap values{{"model", "hist20"}};
    QString text = formats({param("成交量模型", "model", "ComboBox",
                                  {{"options", options({{"历史5日", "hist5"}, {"历史20日", "hist20"}})}})});
    // In view mode the form hides OK, disables the strategy combo and relabels cancel as "确定".
    QCOMPARE(form.InitWidgetByValueAndParam(values, text), QStringLiteral("0"));
    auto *okButton = form.findChild<QPushButton *>("btnOK");
    auto *button = form.findChild<QPushButton *>("btnCancel");
    QVERIFY(okButton->isHidden());
    QVERIFY(!form.findChild<QComboBox *>("cbx_algoType")->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("确定"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(ok.count(), 0);
    QCOMPARE(cancel.count(), 1);
    // view mode never set the format list, so nothing is collected
    QVERIFY(cancel.at(0).at(0).toMap().isEmpty());
}

// The demo fixture is loaded from a file, and the context gives locked rows their values. When
// IM_SCREENSHOT_DIR is set, each rendering is saved there as a PNG.
void tst_AlgoParams::formRendersDemoStrategies()
{
    QString error;
    QVERIFY2(host::loadFixture(testsupport::demoFixturePath(), &error), qPrintable(error));
    CurrentInstructionContext::setSide("Buy");
    CurrentInstructionContext::setPrice(10.25);
    CurrentInstructionContext::setPriceDecimals(2);
    CurrentInstructionContext::setEntrustProp("0");
    const QString shots = qEnvironmentVariable("IM_SCREENSHOT_DIR");

    ParamSettinggWidget form;
    form.resize(520, 520);
    form.additemcbx_algoType(AlgoTradeLogicNew::GetInstance()->GetAllStrategies(-1));
    auto *list = form.findChild<ParamListWidget *>("paramList");
    for (const QString &name : {QStringLiteral("TWAP_PLUS"), QStringLiteral("VWAP_PRO")}) {
        form.SetCurrentAlgoTypeByName(name);
        if (form.currentStrategyName() != name) // the first is already selected
            QFAIL("strategy not selectable");
        // Selecting the entry that is already current loads no rows, so the strategy is then
        // loaded directly.
        if (list->tableView()->getRowCount() == 0) {
            AesStrategy s = AlgoTradeLogicNew::GetInstance()->GetStrategy(name);
            QCOMPARE(form.InitWidgetByParamFormats(s, true), QStringLiteral("0"));
        }
        // Each demo strategy must produce at least eight rows and some collected data.
        QVERIFY(list->tableView()->getRowCount() >= 8);
        QVERIFY(!form.GetWidgetData().isEmpty());
        if (!shots.isEmpty())
            QVERIFY(form.grab().save(shots + "/paramform_" + name + ".png"));
    }

    ParamSettinggWidget view;
    view.resize(520, 520);
    QVariantMap values{{"startTime", "2026-12-14 09:35:00"}, {"endTime", "2026-12-14 14:50:00"}, {"side", "Sell"},
                       {"priceType", "own"}, {"maxParticipation", 150}, {"minOrderQty", "200"}, {"note", "分批"}};
    // The view reuses TWAP_PLUS's own description text, together with the stored values above.
    QString text = AlgoTradeLogicNew::GetInstance()->GetStrategy("TWAP_PLUS").paramFormats();
    QCOMPARE(view.InitWidgetByValueAndParam(values, text), QStringLiteral("0"));
    if (!shots.isEmpty())
        QVERIFY(view.grab().save(shots + "/paramform_view.png"));
}

QTEST_MAIN(tst_AlgoParams)
#include "tst_algoparams.moc"
