// The cell delegates of the instruction table, driven by real mouse presses and
// releases on the table's viewport.
#include "bdordertmodeldelegate.h"
#include "bdordertmodeldelegatedetalied.h"
#include "bdordertmodeldelegatedistribute.h"
#include "bdordertmodeldelegateexcution.h"
#include "cellbutton.h"
#include "commandtabledelegate.h"
#include "instructionmanagermodeldeletage.h"
#include "krtableview.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// Every row gets this fixed height, so row 1 and its button area sit at predictable coordinates
// once the view has scrolled to them.
constexpr int kRowHeight = 30;

// Maps a kind name to one delegate class; any name outside the five listed, such as "plain", falls
// through to InstructionManagerModelDeletage. The table is passed as parent, so the delegate is
// destroyed with it.
QAbstractItemDelegate *makeDelegate(const QString &kind, QObject *parent)
{
    if (kind == "order")
        return new BDOrdertModelDelegate(parent);
    if (kind == "command")
        return new CommandTableDelegate(parent);
    if (kind == "execution")
        return new BDOrdertModelDelegateExcution(parent);
    if (kind == "distribution")
        return new BDOrdertModelDelegateDistribute(parent);
    if (kind == "detail")
        return new BDOrdertModelDelegateDetalied(parent);
    return new InstructionManagerModelDeletage(parent);
}

// name of every signal the delegate emitted, in order
QStringList emitted(const QList<std::shared_ptr<QSignalSpy>> &spies, const QStringList &names)
{
    // Walks the spies in the order given and appends "name(first argument)" for each capture, so
    // spies and names must be parallel lists of equal length; only the first argument of an
    // emission is rendered, through toString.
    QStringList result;
    for (int i = 0; i < spies.size(); ++i)
        for (int n = 0; n < spies.at(i)->count(); ++n)
            result << names.at(i) + "(" + spies.at(i)->at(n).at(0).toString() + ")";
    return result;
}

} // namespace

class tst_PanelDelegates : public QObject {
    Q_OBJECT

private slots:
    // pressX and releaseX count from the button area's left edge, so the area covers 0 to width -
    // 1, and -1 and width are the first pixels outside on either side. The rows show that the
    // release point decides whether a signal fires: a release outside emits nothing, and a press
    // outside with a release inside emits. Only the left button counts, and column 10 carries no
    // button for the execution delegate.
    void clicks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("width");   // the button's width; cells are 60 wider
        QTest::addColumn<QVariant>("value"); // role 256 of the cell
        QTest::addColumn<int>("pressX");  // relative to the button area's left edge
        QTest::addColumn<int>("releaseX");
        QTest::addColumn<int>("buttonValue");
        QTest::addColumn<QString>("expected");
        // Any text that QVariant::toBool reads as true marks the cell as carrying a button. "0",
        // "FALSE" and "" read as false, which the "value" rows rely on. "--" reads as true, even
        // though the detail delegate emits nothing for it.
        const QVariant on(QStringLiteral("x"));
        QTest::newRow("execution detail") << "execution" << 9 << 400 << on << 5 << 395 << int(Qt::LeftButton)
                                          << "signalPushButtonPressed_instructioninfo(1)";
        QTest::newRow("execution cancel") << "execution" << 25 << 400 << on << 0 << 399 << int(Qt::LeftButton)
                                          << "signalPushButtonPressed(1)";
        QTest::newRow("just outside on the left") << "execution" << 25 << 400 << on << -1 << -1 << int(Qt::LeftButton) << "";
        QTest::newRow("just outside on the right") << "execution" << 25 << 400 << on << 400 << 400 << int(Qt::LeftButton)
                                                   << "";
        QTest::newRow("release outside") << "execution" << 25 << 400 << on << 10 << -2 << int(Qt::LeftButton) << "";
        QTest::newRow("press outside, release inside") << "execution" << 25 << 400 << on << -2 << 10 << int(Qt::LeftButton)
                                                       << "signalPushButtonPressed(1)";
        QTest::newRow("value 0") << "execution" << 25 << 400 << QVariant("0") << 10 << 10 << int(Qt::LeftButton) << "";
        QTest::newRow("value false") << "execution" << 25 << 400 << QVariant("FALSE") << 10 << 10 << int(Qt::LeftButton) << "";
        QTest::newRow("value empty") << "execution" << 25 << 400 << QVariant("") << 10 << 10 << int(Qt::LeftButton) << "";
        QTest::newRow("value bool true") << "execution" << 9 << 400 << QVariant(true) << 10 << 10 << int(Qt::LeftButton)
                                         << "signalPushButtonPressed_instructioninfo(1)";
        QTest::newRow("column without button") << "execution" << 10 << 400 << on << 10 << 10 << int(Qt::LeftButton) << "";
        QTest::newRow("order detail") << "order" << 9 << 400 << on << 10 << 10 << int(Qt::LeftButton)
                                      << "signalPushButtonPressed_instructioninfo(1)";
        QTest::newRow("order algorithm") << "order" << 24 << 180 << on << 10 << 170 << int(Qt::LeftButton)
                                         << "singalPushButtonPress_algorithm(1)";
        QTest::newRow("order algorithm, right button") << "order" << 24 << 180 << on << 10 << 10 << int(Qt::RightButton)
                                                       << "";
        QTest::newRow("order algorithm, just outside") << "order" << 24 << 180 << on << 180 << 180 << int(Qt::LeftButton)
                                                       << "";
        QTest::newRow("command detail") << "command" << 9 << 380 << on << 10 << 10 << int(Qt::LeftButton)
                                        << "signalinstruction(1)";
        QTest::newRow("distribution detail") << "distribution" << 9 << 400 << on << 10 << 10 << int(Qt::LeftButton)
                                             << "signalPushButtonDistributePressed(1)";
        QTest::newRow("distribution, right button") << "distribution" << 9 << 400 << on << 10 << 10
                                                    << int(Qt::RightButton) << "";
        QTest::newRow("detail window") << "detail" << 11 << 200 << on << 10 << 10 << int(Qt::LeftButton)
                                       << "signalPushButtonDistributePressed(1)";
        QTest::newRow("detail window, empty value text") << "detail" << 11 << 200 << QVariant("--") << 10 << 10
                                                         << int(Qt::LeftButton) << "";
    }

    void clicks()
    {
        QFETCH(QString, kind);
        QFETCH(int, column);
        QFETCH(int, width);
        QFETCH(QVariant, value);
        QFETCH(int, pressX);
        QFETCH(int, releaseX);
        QFETCH(int, buttonValue);
        const Qt::MouseButton button = Qt::MouseButton(buttonValue);
        QFETCH(QString, expected);

        KrTableView table;
        // Watches the record model for contract breaches while records are added, and reports them
        // as failures of this test; the table owns the tester.
        new QAbstractItemModelTester(table.recordModel(), QAbstractItemModelTester::FailureReportingMode::QtTest, &table);
        // Column 0 is the key column, and each record's column 0 holds its row number, so the
        // three keys are distinct.
        table.setKeyColumn(0);
        QAbstractItemDelegate *delegate = makeDelegate(kind, &table);
        table.setKrTableItemDelegate(delegate);
        // Three rows put the clicked row 1 between two neighbours, so a signal that names the
        // wrong row shows up as an argument other than 1.
        for (int r = 0; r < 3; ++r) {
            KrRecord record;
            record[0]["0"] = QString::number(r);
            for (int c = 1; c < 27; ++c)
                record[c]["0"] = QStringLiteral("text");
            // Only the column under test gets the data row's value in role "256"; every other cell
            // has display text alone.
            record[column]["256"] = value;
            table.addRecordData(record);
        }
        table.verticalHeader()->setDefaultSectionSize(kRowHeight);
        // The clicked column is 60 pixels wider than its button, for example 460 for a 400 button,
        // and every other column is 40. The 27 columns together always exceed the table's width +
        // 600, which is why the cell is scrolled into view below.
        for (int c = 0; c < 27; ++c)
            table.setColumnWidth(c, c == column ? width + 60 : 40);
        table.resize(width + 600, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        table.scrollTo(table.index(1, column));

        QStringList names;
        QList<std::shared_ptr<QSignalSpy>> spies;
        const QMetaObject *mo = delegate->metaObject();
        // Starting at methodOffset keeps only the methods declared by the delegate's own class, so
        // signals inherited from QAbstractItemDelegate and QObject are never spied on and cannot
        // appear in the result.
        for (int m = mo->methodOffset(); m < mo->methodCount(); ++m) {
            if (mo->method(m).methodType() != QMetaMethod::Signal)
                continue;
            names << QString::fromLatin1(mo->method(m).name());
            // The "2" prefix is what the SIGNAL() macro prepends, and it lets QSignalSpy's string
            // constructor accept the plain signature taken from the meta-object.
            spies << std::make_shared<QSignalSpy>(delegate, ("2" + mo->method(m).methodSignature()).constData());
        }

        const QRect cell = table.visualRect(table.index(1, column));
        // This is the button rectangle inside the cell for this row's width, with 20 as the third
        // argument. Press and release share its vertical centre, so only x varies between rows.
        const QRect area = CellButton::area(cell, width, 20);
        const QPoint press(area.left() + pressX, area.center().y());
        const QPoint release(area.left() + releaseX, area.center().y());
        QTest::mousePress(table.viewport(), button, {}, press);
        QTest::mouseRelease(table.viewport(), button, {}, release);
        // An empty expected string means no delegate signal at all; otherwise exactly one emission
        // is allowed, carrying 1 for the clicked row.
        QCOMPARE(emitted(spies, names), expected.isEmpty() ? QStringList() : QStringList{expected});
        // a consumed press leaves the selection alone; one the delegate leaves to the table selects the row
        if (button == Qt::LeftButton && pressX >= 0 && pressX < width && value.toBool() && column != 10)
            QVERIFY(!table.selectionModel()->isSelected(table.index(1, column)));
        // A press outside the button is left to the view, which selects the cell. This holds even
        // in the row where the release then lands inside and the signal is emitted.
        if (pressX < 0 || pressX >= width)
            QVERIFY(table.selectionModel()->isSelected(table.index(1, column)));
    }

    // The command delegate draws two buttons side by side in column 25; a click on each must reach
    // only its own signal.
    void approveAndRefuseAreIndependent()
    {
        KrTableView table;
        table.setKeyColumn(0);
        auto *delegate = new CommandTableDelegate(&table);
        table.setKrTableItemDelegate(delegate);
        KrRecord record;
        record[0]["0"] = QStringLiteral("k");
        record[25]["256"] = QStringLiteral("1");
        table.addRecordData(record);
        // A 900-wide cell holds two 380-wide buttons with a 6-pixel gap, 766 pixels in all.
        table.setColumnWidth(25, 900);
        table.resize(1200, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        table.scrollTo(table.index(0, 25));
        QSignalSpy agree(delegate, &CommandTableDelegate::signalOperateAgree);
        QSignalSpy refuse(delegate, &CommandTableDelegate::signalOperateDisAgree);
        const QRect cell = table.visualRect(table.index(0, 25));
        const QRect left = CellButton::leftOfPair(cell, 380, 20, 6);
        const QRect right = CellButton::rightOfPair(cell, 380, 20, 6);
        // QRect::right() is the last pixel inside, hence the - 1 when measuring the gap. The pair
        // is centred, so its left edge lies (900 - 766) / 2 = 67 pixels into a 900-wide cell.
        QCOMPARE(right.left() - left.right() - 1, 6);
        QCOMPARE(left.left() - cell.left(), (cell.width() - 766) / 2);

        // The right button refuses and the left one agrees. Each count is checked before the next
        // click, so a cross-wired pair fails at the first click.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, right.center());
        QCOMPARE(agree.count(), 0);
        QCOMPARE(refuse.count(), 1);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, left.center());
        QCOMPARE(agree.count(), 1);
        QCOMPARE(refuse.count(), 1);
        // the gap between the two is neither
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, QPoint(left.right() + 3, left.center().y()));
        QCOMPARE(agree.count() + refuse.count(), 2);
    }

    // Labels of up to 16 characters come back whole. Longer ones keep their first 13 characters
    // followed by "...", which makes 16 again. The Chinese row has 20 characters and keeps 13;
    // lengths count QChar units, one per character here.
    void algorithmLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("16 characters stay whole") << "ABCDEFGHIJKLMNOP" << "ABCDEFGHIJKLMNOP";
        QTest::newRow("17 characters are cut to 13") << "ABCDEFGHIJKLMNOPQ" << "ABCDEFGHIJKLM...";
        QTest::newRow("chinese") << "时间加权平均价格算法运行中已暂停再启动了" << "时间加权平均价格算法运行中...";
        QTest::newRow("empty") << "" << "";
    }

    void algorithmLabel()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(CellButton::shortened(text), shown);
    }

    // "plain" matches no name in makeDelegate, so it exercises the fallback delegate.
    void paintsEveryKind_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *k : {"order", "command", "execution", "distribution", "detail", "plain"})
            QTest::newRow(k) << k;
    }

    // every delegate paints its button cells without touching anything it does not own
    void paintsEveryKind()
    {
        QFETCH(QString, kind);
        KrTableView table;
        table.setKrTableItemDelegate(makeDelegate(kind, &table));
        KrRecord record;
        // Every column of the single record carries display text and the same role "256" text, so
        // whichever columns a delegate draws buttons in have something to paint.
        for (int c = 0; c < 27; ++c)
            record[c] = {{"0", QStringLiteral("cell %1").arg(c)}, {"256", QStringLiteral("TWAP运行中很长很长的名字啊")}};
        table.addRecordData(record);
        table.resize(800, 100);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // grab() renders the whole view through the delegate's paint code; the test passes as long
        // as painting completes and yields an image.
        const QImage image = table.grab().toImage();
        QVERIFY(!image.isNull());
    }
};

// QTEST_MAIN provides the application object the widgets need and runs every private slot in turn.
QTEST_MAIN(tst_PanelDelegates)
#include "tst_paneldelegates.moc"
