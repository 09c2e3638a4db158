// The host's record table as a desk user handles it: header sorting, the header box,
// columns kept per table name, copy and CSV export, cut-off cells, and the column
// set-up calls of the pages (alignment, hidden columns, titles, widths).
#include "kritemmodeldeletage.h"
#include "krtableview.h"
#include "krusersettings.h"
#include "velatableview.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>
#include <memory>

namespace {
// Exercises KrTableView and VelaTableView as a desk user would. rec builds three-column records,
// makeTable loads them into a table keyed on column 0, and keys() reads them back in view order.
// Each table from makeTable carries a QAbstractItemModelTester, so every insertion, removal and
// sort also checks the record model's change signals. initTestCase points KrUserSettings at a
// temporary file, so column settings stored under a table name last only for the run. The cases
// cover sorting by the page and by header clicks, the header check box, stored column layouts, CSV
// and clipboard output, tooltips on cut-off cells, alignment, hidden columns, widths, repaint
// regions and the key index.
KrRecord rec(const QString &key, const QVariant &value, const QString &text = QString())
{
    KrRecord r;
    r[0]["0"] = key;
    r[1]["0"] = value;
    r[2]["0"] = text.isEmpty() ? QStringLiteral("名称") + key : text;
    return r;
}

// Builds a header entry in the map form setHeadList takes. Only the display title is set.
QVariantMap head(const QString &title)
{
    return {{QStringLiteral("Head_DisplayRole"), title}};
}

std::unique_ptr<KrTableView> makeTable()
{
    auto t = std::make_unique<KrTableView>();
    t->setHeadList({head("键"), head("值"), head("名称")});
    // Column 0 holds the key that getRowByKey, deleteRecordData and deleteRecordDataList match on.
    t->setKeyColumn(0);
    // The tester is parented to the table, so it is deleted along with it. The QtTest reporting
    // mode turns any breach of the model contract into a failure of the running test.
    new QAbstractItemModelTester(t->recordModel(), QAbstractItemModelTester::FailureReportingMode::QtTest, t.get());
    return t;
}

QStringList keys(const KrTableView *t)
{
    QStringList k;
    for (int r = 0; r < t->getRowCount(); ++r)
        k << t->getRowData(r).value(0).value("0").toString();
    return k;
}

void clickSection(KrTableView *t, int recordColumn)
{
    QHeaderView *h = t->horizontalHeader();
    // Header sections are addressed in view columns, so the record column is mapped to its view
    // column before its position is measured.
    const int section = t->recordModel()->viewColumn(recordColumn);
    // Clicks the middle of the section, away from the edges where a press would grab a section
    // border.
    const QPoint at(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}
} // namespace

class tst_KrTableView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sorting_data();
    void sorting();
    void userSortOutlivesThePagesSort();
    void headerBoxFollowsTheRows();
    void columnSettingsSurviveANewTable();
    void csvExportReadsBack();
    void copyPutsSelectedRowsOnTheClipboard();
    void cutOffCellsExplainThemselves();
    void alignmentIsDrawn();
    void hiddenColumnsStayHiddenWhenColumnsAppear();
    void explicitWidthHoldsAgainstTheStretch();
    void changedRowsRepaintWhereSeen();
    void keyLookupFollowsEveryChange();

private:
    // Holds the settings file and the CSV export. QTemporaryDir removes it when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

void tst_KrTableView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // This runs before any table reads its settings, so stored column layouts go to the temporary
    // file and not to the user's own settings.
    KrUserSettings::setFileName(m_dir.filePath("usersettings.ini"));
}

void tst_KrTableView::sorting_data()
{
    QTest::addColumn<QVariantList>("values"); // keys k1.. in order
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");
    // Numbers stored as text compare as numbers, and the thousands separator is read. The
    // ascending order is -2.5, 9, 10, 100, 1,000, so 1,000 lands after 100.
    QTest::newRow("numbers as numbers, ascending")
        << QVariantList{"10", "9", "100", "-2.5", "1,000"} << int(Qt::AscendingOrder)
        << QStringList{"k4", "k2", "k1", "k3", "k5"};
    QTest::newRow("numbers as numbers, descending")
        << QVariantList{"10", "9", "100", "-2.5", "1,000"} << int(Qt::DescendingOrder)
        << QStringList{"k5", "k3", "k1", "k2", "k4"};
    QTest::newRow("stored doubles") << QVariantList{2.5, 10.0, 3.0} << int(Qt::AscendingOrder)
                                    << QStringList{"k1", "k3", "k2"};
    QTest::newRow("texts as texts") << QVariantList{"b", "A", "c"} << int(Qt::AscendingOrder)
                                    << QStringList{"k2", "k1", "k3"};
    // Numbers stay ahead of texts in both directions: 1 then 5 ascending, 5 then 1 descending.
    // After them comes 混合, and "--" is last both ways.
    QTest::newRow("numbers before texts either way, ascending")
        << QVariantList{"混合", "5", "--", "1"} << int(Qt::AscendingOrder) << QStringList{"k4", "k2", "k1", "k3"};
    QTest::newRow("numbers before texts either way, descending")
        << QVariantList{"混合", "5", "--", "1"} << int(Qt::DescendingOrder) << QStringList{"k2", "k4", "k1", "k3"};
    // Both the empty string and "--" sort after every value in either direction. Between the two,
    // the newer key k3 comes first, which is the same newest-first rule the tie rows show.
    QTest::newRow("missing values last either way, ascending")
        << QVariantList{"--", "5", "", "1"} << int(Qt::AscendingOrder) << QStringList{"k4", "k2", "k3", "k1"};
    QTest::newRow("missing values last either way, descending")
        << QVariantList{"--", "5", "", "1"} << int(Qt::DescendingOrder) << QStringList{"k2", "k4", "k3", "k1"};
    // Equal values keep the newest key first whatever the direction. The three x rows come out as
    // k4, k2, k1 both ascending and descending, and only the position of a moves.
    QTest::newRow("ties newest key first, ascending")
        << QVariantList{"x", "x", "a", "x"} << int(Qt::AscendingOrder) << QStringList{"k3", "k4", "k2", "k1"};
    QTest::newRow("ties newest key first, descending")
        << QVariantList{"x", "x", "a", "x"} << int(Qt::DescendingOrder) << QStringList{"k4", "k2", "k1", "k3"};
}

void tst_KrTableView::sorting()
{
    QFETCH(QVariantList, values);
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    // the page's call and the header clicks sort the same way, and the arrow says how
    for (bool byClick : {false, true}) {
        auto t = makeTable();
        t->resize(500, 300);
        t->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.get()));
        for (int i = 0; i < values.size(); ++i)
            t->addRecordData(rec(QStringLiteral("k%1").arg(i + 1), values.at(i)));
        if (byClick) {
            // The first click on a section sorts ascending, and a second click on the same section
            // turns the order descending.
            clickSection(t.get(), 1);
            if (order == Qt::DescendingOrder)
                clickSection(t.get(), 1);
            // Header clicks must mark the sort as the user's. userSortOutlivesThePagesSort relies
            // on this flag.
            QVERIFY(t->userSorted());
        } else {
            t->setSortIndicator(1, Qt::SortOrder(order));
        }
        QCOMPARE(keys(t.get()), expected);
        // The indicator is compared in view columns, because record column 1 need not be header
        // section 1.
        QCOMPARE(t->horizontalHeader()->sortIndicatorSection(), t->recordModel()->viewColumn(1));
        QCOMPARE(int(t->horizontalHeader()->sortIndicatorOrder()), order);
        QVERIFY(t->getKrTableHorizontalHeader()->sortArrowShown());
        // the key index follows the new order
        for (int r = 0; r < t->getRowCount(); ++r)
            QCOMPARE(t->getRowByKey(keys(t.get()).at(r)), r);
    }
}

void tst_KrTableView::userSortOutlivesThePagesSort()
{
    auto t = makeTable();
    t->resize(500, 300);
    t->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.get()));
    t->addRecordData(rec("k1", "3", "乙"));
    t->addRecordData(rec("k2", "1", "甲"));
    t->addRecordData(rec("k3", "2", "丙"));
    // The page sorts by name descending first. The click that follows, on the value column,
    // replaces that sort with an ascending one.
    t->setSortIndicator(2, Qt::DescendingOrder);
    clickSection(t.get(), 1); // ascending by value
    QCOMPARE(keys(t.get()), (QStringList{"k2", "k3", "k1"}));
    // a reload brings a row and the page sorts again: the user's column stays in charge
    t->insertRecordData(0, rec("k4", "0"));
    // The page repeats its sort call after the insert, but rows stay ordered by value. k4 (value
    // 0) goes first, and the indicator stays on the value column.
    t->setSortIndicator(2, Qt::DescendingOrder);
    QCOMPARE(keys(t.get()), (QStringList{"k4", "k2", "k3", "k1"}));
    QCOMPARE(t->horizontalHeader()->sortIndicatorSection(), t->recordModel()->viewColumn(1));
    // clearUserSort gives control back to the column the page last asked for, 2. Both sortColumn
    // and the header indicator then show it.
    t->clearUserSort();
    QCOMPARE(t->sortColumn(), 2);
    QCOMPARE(t->horizontalHeader()->sortIndicatorSection(), t->recordModel()->viewColumn(2));
}

void tst_KrTableView::headerBoxFollowsTheRows()
{
    auto t = makeTable();
    // Turns on the header check box. Its state is derived from the rows' check states and is
    // updated as rows are added, checked or removed.
    t->setCheckBoxShow(true);
    t->resize(500, 300);
    t->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.get()));
    KrHeaderView *h = t->getKrTableHorizontalHeader();
    QSignalSpy states(t.get(), &KrTableView::signalHeadCheckStateChanged);
    for (const QString &k : {"a", "b", "c"})
        t->addRecordData(rec(k, 1));
    QCOMPARE(h->checkState(), Qt::Unchecked);
    t->setCheckStatusByRow(1, true);
    // One row checked out of three gives PartiallyChecked, and all three checked gives Checked.
    QCOMPARE(h->checkState(), Qt::PartiallyChecked);
    for (int r = 0; r < 3; ++r)
        t->setCheckStatusByRow(r, true);
    QCOMPARE(h->checkState(), Qt::Checked);
    // a new unchecked row makes it partial again; removing it makes it whole
    t->addRecordData(rec("d", 1));
    QCOMPARE(h->checkState(), Qt::PartiallyChecked);
    // Removing the only unchecked row brings the header back to Checked.
    t->deleteRecordData(rec("d", 1));
    QCOMPARE(h->checkState(), Qt::Checked);

    // unchecking the box clears every row and tells the owner 0
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, h->checkBoxRect().center());
    QCOMPARE(states.takeFirst().at(0).toInt(), 0);
    QCOMPARE(t->getRowsByCheckStatus(true), QList<int>{});
    QCOMPARE(h->checkState(), Qt::Unchecked);

    // checking asks the owner (state 2), who may check only some rows: partly checked;
    // the next click clears what the owner checked
    connect(t.get(), &KrTableView::signalHeadCheckStateChanged, t.get(), [&](int state) {
        // State 2 is what the table emits when the header asks for a check. The owner decides
        // which rows to check, and here it checks only row 0. The spy was connected earlier, so it
        // still records the signal first.
        if (state == 2)
            t->setCheckStatusByRow(0, true);
    });
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, h->checkBoxRect().center());
    QCOMPARE(states.takeFirst().at(0).toInt(), 2);
    QCOMPARE(h->checkState(), Qt::PartiallyChecked);
    // From partly checked, a click goes to unchecked rather than checked, and it clears the row
    // the owner set.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, h->checkBoxRect().center());
    QCOMPARE(states.takeFirst().at(0).toInt(), 0);
    QCOMPARE(h->checkState(), Qt::Unchecked);
    // a header click on the box never sorts
    QVERIFY(!t->userSorted());
}

void tst_KrTableView::columnSettingsSurviveANewTable()
{
    // Any layout left under this name from an earlier run is removed first, so the stored values
    // come only from this case.
    const QString name = QStringLiteral("Tests/ColumnSettings");
    KrUserSettings::remove(QStringLiteral("TableColumns/") + name);
    {
        // The first table lives only inside this block. After it is destroyed, only the stored
        // settings remain for the second table to read.
        VelaTableView t;
        t.setHeadList({head("键"), head("值"), head("名称"), head("备注")});
        t.SetTableName(name);
        t.resize(700, 300);
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        // the user drags column 1 narrower and column 2 to the front
        QTest::mousePress(t.horizontalHeader()->viewport(), Qt::LeftButton);
        t.horizontalHeader()->resizeSection(1, 155);
        t.horizontalHeader()->moveSection(t.horizontalHeader()->visualIndex(2), 0);
        QTest::mouseRelease(t.horizontalHeader()->viewport(), Qt::LeftButton);
        emit t.getKrTableHorizontalHeader()->userLayoutChanged();
        // The user hides column 3, and that choice is stored together with the widths and the
        // order.
        t.setUserColumnShown(3, false);
    }
    // the same table name after a restart: widths, order and visibility come back,
    // even though the table's rows (and columns) arrive later
    VelaTableView t;
    // Only three head entries are given this time. Column 3 first appears with the record added
    // below, and its stored hidden state must still apply to it.
    t.setHeadList({head("键"), head("值"), head("名称")});
    t.SetTableName(name);
    t.resize(700, 300);
    t.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t));
    // The record has data in columns 0 and 3 only, and it brings column 3 into the model.
    t.addRecordData(KrRecord{{0, {{"0", "k"}}}, {3, {{"0", "备注"}}}});
    QCOMPARE(t.columnWidth(1), 155);
    QCOMPARE(t.horizontalHeader()->logicalIndex(0), 2);
    QVERIFY(t.isColumnHidden(3));
    // visibleDataColumns lists record columns in view order and leaves out the hidden one. Column
    // 2 was moved to the front, so the list is 2, 0, 1.
    QCOMPARE(t.visibleDataColumns(), (QList<int>{2, 0, 1}));
    // clearing the rows keeps the user's arrangement
    t.clear();
    QCOMPARE(t.horizontalHeader()->logicalIndex(0), 2);
    QCOMPARE(t.columnWidth(1), 155);
    // back to the page's layout, and nothing stored any more
    t.resetColumnSettings();
    QCOMPARE(t.visibleDataColumns(), (QList<int>{0, 1, 2, 3}));
    QVERIFY(!KrUserSettings::contains(QStringLiteral("TableColumns/") + name));
}

void tst_KrTableView::csvExportReadsBack()
{
    auto t = makeTable();
    t->setHeadList({head("键"), head("值"), head("名称"), head("内部")});
    // Column 3 is hidden, so its value "hidden" must not reach the file.
    t->setColumnShow(3, false);
    KrRecord quoted = rec("k2", "2", QStringLiteral("招商银行, \"A\"股"));
    quoted[3]["0"] = "hidden";
    t->addRecordData(rec("k1", "10", QStringLiteral("贵州茅台")));
    t->addRecordData(quoted);
    t->addRecordData(rec("k3", "--", QStringLiteral("多行\n备注")));
    // Sorting by value ascending gives 2, 10 and then "--" last. The file must follow this row
    // order, not the order of insertion.
    t->setSortIndicator(1, Qt::AscendingOrder);
    const QString path = m_dir.filePath("export.csv");
    QString error;
    QVERIFY2(t->exportCsv(path, &error), qPrintable(error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file starts with the UTF-8 byte order mark, and the text after it is compared from
    // offset 3.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // view order, visible columns, quoted where a spreadsheet needs it
    QCOMPARE(QString::fromUtf8(bytes.mid(3)),
             QStringLiteral("键,值,名称\r\n"
                            "k2,2,\"招商银行, \"\"A\"\"股\"\r\n"
                            "k1,10,贵州茅台\r\n"
                            "k3,--,\"多行\n备注\"\r\n"));
    // Writing into a folder that does not exist fails, and the error text names the file.
    QVERIFY(!t->exportCsv(m_dir.filePath("no/such/folder/x.csv"), &error));
    QVERIFY(error.contains("x.csv"));
}

void tst_KrTableView::copyPutsSelectedRowsOnTheClipboard()
{
    auto t = makeTable();
    // Selection covers whole rows and can be extended. Row 2 and then row 0 are selected, yet the
    // clipboard must list them top to bottom.
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->addRecordData(rec("k1", "1", QStringLiteral("甲\t乙")));
    t->addRecordData(rec("k2", "2"));
    t->addRecordData(rec("k3", "3"));
    t->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.get()));
    t->selectRow(2);
    t->selectionModel()->select(t->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keySequence(t.get(), QKeySequence::Copy);
    // Cells are joined by tabs and rows by newlines, so a tab inside a cell becomes a space to
    // keep the columns apart.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("k1\t1\t甲 乙\nk3\t3\t名称k3"));
}

void tst_KrTableView::cutOffCellsExplainThemselves()
{
    auto t = makeTable();
    // Column 2 is only 60 wide. That is too narrow for the four codes in row 0 but wide enough for
    // the single character in row 1.
    t->setColumnWidth(2, 60);
    t->addRecordData(rec("k1", "1", QStringLiteral("600519,601318,600036,000001")));
    t->addRecordData(rec("k2", "2", QStringLiteral("短")));
    t->resize(500, 300);
    t->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.get()));
    auto tipAt = [&](int row) {
        // Any tip from the previous call is hidden and waited out first, so a stale tip cannot be
        // read as the new one.
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
            return QStringLiteral("tooltip stuck");
        const QRect cell = t->visualRect(t->index(row, 2));
        // A ToolTip help event at the cell's centre carries both the local and the global
        // position, as a real mouse hover would.
        QHelpEvent help(QEvent::ToolTip, cell.center(), t->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(t->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The cut-off comma list comes back with one code per line. The short cell shows no tip at
    // all.
    QCOMPARE(tipAt(0), QStringLiteral("600519\n601318\n600036\n000001"));
    QCOMPARE(tipAt(1), QString());
}

void tst_KrTableView::alignmentIsDrawn()
{
    // what the page asks for is drawn: 0x81 left, 0x84 centred
    KrTableView t;
    t.setHeadList({head("参数名"), head("参数值")});
    t.setKrTableItemDelegate(new KrItemModelDeletage(&t));
    t.setColumnTextAlignment(0, Qt::Alignment(0x81));
    t.setColumnTextAlignment(1, Qt::Alignment(0x84));
    t.setColumnWidth(0, 300);
    t.setColumnWidth(1, 300);
    t.addRecordData(KrRecord{{0, {{"0", "WW"}}}, {1, {{"0", "WW"}}}});
    t.resize(700, 200);
    t.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t));
    const QImage image = t.viewport()->grab().toImage();
    // Scans a cell's inner area column by column, from left to right, for the first dark pixel and
    // returns its offset from the cell's left edge. The border pixels are skipped; -1 means no ink
    // was found.
    auto firstInk = [&](int column) {
        const QRect cell = t.visualRect(t.index(0, column));
        for (int x = cell.left() + 1; x < cell.right(); ++x)
            for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
                if (qGray(image.pixel(x, y)) < 100)
                    return x - cell.left();
        return -1;
    };
    const int left = firstInk(0), centred = firstInk(1);
    QVERIFY2(left >= 0 && left < 20, qPrintable(QString::number(left)));
    // In a 300-wide cell, left-aligned text must start within 20 pixels, and centred two-letter
    // text must start well past 120.
    QVERIFY2(centred > 120, qPrintable(QString::number(centred)));
}

void tst_KrTableView::hiddenColumnsStayHiddenWhenColumnsAppear()
{
    // a short stored head list: the page hides columns the table does not have yet
    KrTableView t;
    // There are only three titles, the third of them empty, while the records carry 18 columns (0
    // to 17).
    t.setHeadList({head("腿"), head("账户"), head("")});
    // These columns are hidden before they exist. The hidden state must still hold once the record
    // creates them.
    for (int column : {5, 9, 10, 11, 14})
        t.setColumnShow(column, false);
    KrRecord leg;
    for (int c = 0; c <= 17; ++c)
        leg[c]["0"] = QString::number(c);
    t.addRecordData(leg);
    for (int column : {5, 9, 10, 11, 14})
        QVERIFY2(t.isColumnHidden(t.recordModel()->viewColumn(column)), qPrintable(QString::number(column)));
    // Column 6 was never hidden and must show. Hiding therefore applies column by column and does
    // not cover everything past the head list.
    QVERIFY(!t.isColumnHidden(t.recordModel()->viewColumn(6)));
    // a column without a stored title has an empty header, not its number
    QCOMPARE(t.columnTitle(2), QString());
    QCOMPARE(t.columnTitle(12), QString());
    QCOMPARE(t.columnTitle(1), QStringLiteral("账户"));
}

void tst_KrTableView::explicitWidthHoldsAgainstTheStretch()
{
    // the parameter list: column 1 is 180 wide and, with column 2 hidden, the last one shown
    KrTableView t;
    t.setHeadList({head("参数名"), head("参数值"), head("参数说明")});
    // With column 2 hidden, column 1 is the last visible column. Its set width of 180 must hold
    // against the stretch of the last section.
    t.setColumnWidth(1, 180);
    t.setColumnShow(2, false);
    t.addRecordData(KrRecord{{0, {{"0", "a"}}}, {1, {{"0", "b"}}}, {2, {{"0", "c"}}}});
    t.resize(600, 200);
    t.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t));
    QCOMPARE(t.columnWidth(1), 180);
    // the spare room goes to the column without a width
    QVERIFY(t.columnWidth(0) > 300);
}

namespace {
// the regions a widget was asked to paint
class PaintLog : public QObject {
public:
    // Records paint events without consuming them. Returning false lets each paint go ahead as
    // usual.
    explicit PaintLog(QWidget *w) { w->installEventFilter(this); }
    QList<QRegion> regions;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(e)->region());
        return false;
    }
};
} // namespace

void tst_KrTableView::changedRowsRepaintWhereSeen()
{
    // a reload that changes rows out of view paints nothing; a changed row in view
    // repaints its own band; a change of many rows repaints the viewport
    auto t = makeTable();
    QList<KrRecord> rows;
    // 300 rows are far more than a 300-pixel viewport shows, so row 250 starts out of view.
    for (int i = 0; i < 300; ++i)
        rows.append(rec(QString::number(i), i));
    t->insertRecordDataList(0, rows);
    t->resize(500, 300);
    t->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.get()));
    // Flushes the paints caused by showing the table before the log starts. The log then holds
    // only paints caused by the updates.
    QCoreApplication::processEvents();
    PaintLog log(t->viewport());
    // The row under the middle of the viewport is certain to be on screen.
    const int seen = t->rowAt(t->viewport()->height() / 2);
    QVERIFY(seen >= 0);

    // Updating a row that is out of view changes its data but must not cause any paint.
    t->updataRecordData(rec("250", -250));
    QCoreApplication::processEvents();
    QCOMPARE(log.regions.size(), 0);
    QCOMPARE(t->cellText(250, 1), QStringLiteral("-250"));

    t->updataRecordData(rec(QString::number(seen), -1, QStringLiteral("新名称")));
    // Updating a visible row paints one band, exactly as tall as that row and as wide as the
    // viewport.
    QTRY_COMPARE(log.regions.size(), 1);
    const QRect band = log.regions.first().boundingRect();
    QCOMPARE(band.top(), t->rowViewportPosition(seen));
    QCOMPARE(band.height(), t->rowHeight(seen));
    QCOMPARE(band.width(), t->viewport()->width());

    log.regions.clear();
    QList<KrRecord> many;
    for (int i = 0; i < 200; ++i)
        many.append(rec(QString::number(i), i + 1000));
    // Two hundred changed rows lead to a single repaint of the whole viewport, not one band per
    // row.
    t->updateRecordDataList(many);
    QTRY_COMPARE(log.regions.size(), 1);
    QCOMPARE(log.regions.first().boundingRect(), t->viewport()->rect());
}

void tst_KrTableView::keyLookupFollowsEveryChange()
{
    // inserts at the top and in the middle, scattered removals, sorts, a key edited in place
    // and a repeated key: every key leads to a row that holds it
    auto t = makeTable();
    KrRecordModel *m = t->recordModel();
    // For every row, looking up its key must lead back to a row that holds the same key. An absent
    // key must give -1.
    auto check = [&](const char *step) {
        for (int r = 0; r < t->getRowCount(); ++r) {
            const QString key = t->getRowData(r).value(0).value("0").toString();
            const int found = t->getRowByKey(key);
            QVERIFY2(found >= 0 && t->getRowData(found).value(0).value("0").toString() == key,
                     qPrintable(QStringLiteral("%1: key %2 at row %3 found at %4").arg(step, key).arg(r).arg(found)));
        }
        QCOMPARE(t->getRowByKey(QStringLiteral("none")), -1);
    };
    QList<KrRecord> rows;
    for (int i = 0; i < 40; ++i)
        rows.append(rec(QString::number(i), (i * 7) % 40));
    t->insertRecordDataList(0, rows);
    check("first load");
    t->setSortIndicator(1, Qt::AscendingOrder);
    check("sorted");
    t->insertRecordDataList(0, {rec("a", 100), rec("b", -1)});
    check("inserted at the top");
    t->insertRecordDataList(17, {rec("c", 5)});
    check("inserted in the middle");
    // Removal matches by key only, since the values here differ from the rows' own. 40 + 2 + 1 =
    // 43 rows, minus these five, leaves 38.
    t->deleteRecordDataList({rec("3", 0), rec("a", 0), rec("39", 0), rec("20", 0), rec("21", 0)});
    check("removed");
    QCOMPARE(t->getRowByKey("3"), -1);
    QCOMPARE(t->getRowCount(), 38);
    t->setSortIndicator(1, Qt::DescendingOrder);
    check("sorted again");
    // Editing the key cell through the model must update the index too, so the row at 5 is then
    // found under "renamed".
    m->setData(m->index(5, m->viewColumn(0)), QStringLiteral("renamed"), Qt::DisplayRole);
    QCOMPARE(t->getRowByKey("renamed"), 5);
    check("key edited");
    // Adds a second row with key b, and the lookup must still reach some row that holds it.
    t->insertRecordDataList(2, {rec("b", 7)}); // a second row of key "b"
    QVERIFY(t->getRowByKey("b") >= 0);
    // After a delete by key b and a new sort, every remaining row must still map back correctly.
    t->deleteRecordDataList({rec("b", 0)});
    t->setSortIndicator(1, Qt::AscendingOrder);
    check("after a repeated key");
}

QTEST_MAIN(tst_KrTableView)
#include "tst_krtableview.moc"
