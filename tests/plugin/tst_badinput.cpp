// Bad input from outside through the whole page: fixtures the loader must refuse, and
// records it accepts that the row builder and the panel must show without crashing.
// Also the page's lifecycle across the presenter threads at exit.
#include "../presenter/presenterfixture.h"
#include "hostapi.h"
#include "hoststore.h"
#include "instructionmanagerpanel.h"
#include "instructionmanagerwidgetnew.h"
#include "krpresenterclass.h"
#include "testsupport.h"
#include "velatableview.h"

#include <QTemporaryFile>
#include <QtTest>
#include <cmath>
#include <memory>

using namespace presenterfixture;

namespace {

// Returns depth opening brackets followed by as many closing ones, for example nested(2) is
// "[[]]": a valid JSON array nested depth levels deep.
QString nested(int depth)
{
    return QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']'));
}

// a detail with one field replaced
QJsonObject detailWith(const char *key, const QJsonValue &value)
{
    return detail("600519", "SH", "1", 1000, QJsonObject{{QLatin1String(key), value}});
}

} // namespace

// Each test loads a book into the host, opens the page over it and reads what the table shows.
// init and cleanup make every data row start from a reset workstation, an empty journal and no
// page.
class tst_BadInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusedFixtures_data();
    void refusedFixtures();
    void acceptedRecords_data();
    void acceptedRecords();
    void hugePricePrecisionGivesBoundedDecimals_data();
    void hugePricePrecisionGivesBoundedDecimals();

    void pageClosedAfterThePresenterThreadsStopped();

private:
    // The page is held here so cleanup can destroy it after every test and openPage can replace
    // one page with another.
    std::unique_ptr<InstructionManagerWidgetNew> m_page;
    // Looks the table up by object name below the panel; it dereferences m_page, so it is only
    // called after openPage.
    VelaTableView *table() const { return m_page->panel()->findChild<VelaTableView *>(QStringLiteral("tableView")); }
    // opens a page of `mode` over the loaded book and waits for its first load in the table
    bool openPage(int mode, int expectedRows);
};

// The row lists reach the page through queued connections, which need these types registered under
// the exact names the signals spell.
void tst_BadInput::initTestCase()
{
    qRegisterMetaType<QList<QMap<int, QVariantMap>>>("QList<QMap<int, QVariantMap>>");
    qRegisterMetaType<QMap<QString, QList<QMap<int, QVariantMap>>>>("QMap<QString,QList<QMap<int,QVariantMap>>>");
    qRegisterMetaType<QMap<QString, QVariantMap>>("QMap<QString,QVariantMap>");
}

void tst_BadInput::init()
{
    host::resetWorkstation();
    host::clearJournal();
}

void tst_BadInput::cleanup()
{
    m_page.reset();
}

// Replacing m_page destroys any earlier page first. The mode is set before initPluginWidget, so
// the page is built for that mode.
bool tst_BadInput::openPage(int mode, int expectedRows)
{
    m_page.reset(new InstructionManagerWidgetNew(nullptr));
    m_page->setPluginLayoutPropertiesByWidgetName(QStringLiteral("管理模式"), mode);
    m_page->initPluginWidget();
    m_page->resize(1200, 600);
    m_page->show();
    // the first query runs in the presenter's thread; its rows arrive queued
    QElapsedTimer clock;
    clock.start();
    // Polls every 10 ms for up to 10 s. The count must match exactly, so extra rows fail just as
    // missing ones do.
    while (table()->getRowCount() != expectedRows && clock.elapsed() < 10000)
        QTest::qWait(10);
    if (table()->getRowCount() != expectedRows)
        qWarning() << "rows in the table:" << table()->getRowCount() << "expected" << expectedRows;
    return table()->getRowCount() == expectedRows;
}

// The demo fixture is read here so that a truncated copy can be built from its first half; a
// failed open fails the data function and with it every row.
void tst_BadInput::refusedFixtures_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QFile demo(testsupport::demoFixturePath());
    QVERIFY(demo.open(QIODevice::ReadOnly));
    const QByteArray whole = demo.readAll();
    QTest::newRow("malformed JSON") << QByteArray(R"({"instructions": [{"instructionId": "A",, }]})") << "at offset";
    QTest::newRow("truncated demo fixture") << whole.left(whole.size() / 2) << "at offset";
    QTest::newRow("empty file") << QByteArray() << "at offset 0";
    QTest::newRow("not an object") << QByteArray("[1, 2]") << "the fixture must be a JSON object";
    QTest::newRow("instructions of the wrong type") << QByteArray(R"({"instructions": "many"})")
                                                   << "section \"instructions\" must be a JSON array";
    QTest::newRow("securities hold a number") << QByteArray(R"({"securities": [7]})")
                                             << "securities[0] must be a JSON object";
    // 5000 levels of brackets go beyond what the loader accepts, and its message must say so in
    // the words checked.
    QTest::newRow("nesting deeper than the parser takes")
        << (QByteArray(R"({"instructions": )") + nested(5000).toLatin1() + "}") << "too deeply nested";
    QTest::newRow("one id for two instructions")
        << QByteArray(R"({"instructions": [{"instructionId": "A"}, {"instructionId": "A"}]})")
        << "instructions: duplicate instructionId \"A\" (2 times)";
}

void tst_BadInput::refusedFixtures()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    // A good book holding the single instruction KEPT is loaded first, so that after the refused
    // load the page shows whether that book survived.
    QVERIFY(testsupport::load(withInstructions({instruction("KEPT", "ggzl", {detail("600519", "SH", "1", 100)})})));
    QTemporaryFile file;
    QVERIFY(file.open());
    // Closing flushes the bytes before the loader reads the file by name; the temporary file is
    // removed when it goes out of scope.
    file.write(text);
    file.close();
    QString message;
    QVERIFY(!host::loadFixture(file.fileName(), &message));
    // QVERIFY2 prints the loader's whole message when the expected part is missing from it.
    QVERIFY2(message.contains(error), qPrintable(message));
    // the book is as it was: the page shows the instruction loaded before
    QVERIFY(openPage(InstOrder, 1));
}

// Every row here must load, and the row builder must then display something for the odd value.
// Column 1 showing "B1" only proves that the row was built.
void tst_BadInput::acceptedRecords_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<int>("column");  // a column of the instruction row to check, -1 for none
    QTest::addColumn<QString>("shown"); // its display text

    // 1 << 20 is 1,048,576 characters, about a megabyte of text in a single field.
    const QString mega(1 << 20, QLatin1Char('x'));
    // Every row uses instruction B1 of type ggzl and varies only the details and the two extra
    // objects passed on to instruction().
    auto ggzl = [](const QJsonArray &details, const QJsonObject &fields = {}, const QJsonObject &content = {}) {
        return instruction("B1", "ggzl", details, fields, content);
    };
    const QJsonArray one{detail("600519", "SH", "1", 1000)};

    QTest::newRow("content is not JSON") << ggzl(one, {{"content", "{\"clinstructiontype\": \"ggzl\","}}) << 1 << "B1";
    QTest::newRow("content is truncated JSON") << ggzl(one, {{"content", "{\"clinstructiontype\""}}) << 1 << "B1";
    QTest::newRow("content is a number") << ggzl(one, {{"content", 5}}) << 1 << "B1";
    QTest::newRow("content nested 5000 deep") << ggzl(one, {{"content", nested(5000)}}) << 1 << "B1";
    // The 900-deep array is parsed from text first and then stored as a single content value.
    QTest::newRow("content value nested 900 deep")
        << ggzl(one, {}, {{"rateingQty", QJsonDocument::fromJson(nested(900).toLatin1()).array()}}) << 1 << "B1";
    QTest::newRow("1 MB remark") << ggzl(one, {{"remark", mega}}) << 1 << "B1";
    QTest::newRow("1 MB content text") << ggzl(one, {}, {{"strategyName", mega}}) << 1 << "B1";
    QTest::newRow("1 MB security id") << ggzl({detail("600519", "SH", "1", 1000, {{"securityId", mega}})}) << 1 << "B1";
    QTest::newRow("details of the wrong type") << ggzl({}, {{"details", "none"}}) << 1 << "B1";
    QTest::newRow("a detail that is a number") << ggzl({}, {{"details", QJsonArray{3}}}) << 1 << "B1";
    QTest::newRow("node type as text") << ggzl(one, {{"nodeType", "zero"}}) << 1 << "B1";
    QTest::newRow("quantity 0") << ggzl({detailWith("orderQty", 0)}) << 13 << "0/0";
    QTest::newRow("negative quantity") << ggzl({detailWith("orderQty", -500)}) << 1 << "B1";
    QTest::newRow("quantity 1e30") << ggzl({detailWith("orderQty", 1e30)}) << 1 << "B1";
    QTest::newRow("quantity \"NaN\"") << ggzl({detailWith("orderQty", "NaN")}) << 1 << "B1";
    QTest::newRow("filled 1e30") << ggzl({detailWith("qtyD", 1e30)}) << 1 << "B1";
    QTest::newRow("price 1e300") << ggzl({detailWith("price", 1e300)}) << 1 << "B1";
    QTest::newRow("average price \"NaN\"") << ggzl({detailWith("avgPrice", "NaN")}) << 1 << "B1";
    // Columns checked by the data rows are as follows. Column 13 shows "0/0" for a zero quantity,
    // column 11 shows the host's status text for an unknown code, and column 17 is empty for an
    // unknown instruction type.
    QTest::newRow("unknown status code") << ggzl(one, {{"statusCode", "999"}, {"statusText", "未知"}}) << 11 << "未知";
    QTest::newRow("unknown instruction type") << instruction("B1", "nosuchtype", one) << 17 << "";
    QTest::newRow("unknown side") << ggzl({detailWith("side", "9")}) << 1 << "B1";
    QTest::newRow("unknown exchange and security") << ggzl({detail("999999", "XX", "1", 100)}) << 1 << "B1";
    QTest::newRow("unknown account") << ggzl(one, {{"assetAccount", "NOPE"}}) << 1 << "B1";
    QTest::newRow("unknown algorithm instance") << ggzl(one, {{"algoInstanceIds", QJsonArray{"GONE"}}}) << 1 << "B1";
}

void tst_BadInput::acceptedRecords()
{
    QFETCH(QJsonObject, record);
    QFETCH(int, column);
    QFETCH(QString, shown);
    // The record becomes the fixture's only instruction, so the page must show exactly one row.
    QJsonObject fixture = withInstructions({record});
    QString error;
    QVERIFY2(host::loadFixture(fixture, &error), qPrintable(error));
    QVERIFY(openPage(InstOrder, 1));
    // The first row comes back as a map from column to its role map, and role "0" holds the
    // display text.
    const Row row = table()->getRowData(0);
    if (column >= 0)
        QCOMPARE(row.value(column).value(QStringLiteral("0")).toString(), shown);
    // every number shown is a finite one or a "--"
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        // Any cell whose text contains "nan" in any case fails the test. Texts over 1000
        // characters are exempt, which lets the 1 MB values through unchecked.
        const QString text = it.value().value(QStringLiteral("0")).toString();
        QVERIFY2(!text.contains(QLatin1String("nan"), Qt::CaseInsensitive) || text.size() > 1000,
                 qPrintable(QStringLiteral("column %1: %2").arg(it.key()).arg(text.left(80))));
    }
}

// Decimals follow precision + 1 but stay between 1 and 11. So 3 gives 4, a negative precision
// counts as 0 and gives 1, and a million or the largest int both stop at 11.
void tst_BadInput::hugePricePrecisionGivesBoundedDecimals_data()
{
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("decimals"); // of the average price, one more than the precision
    QTest::newRow("largest int") << 2147483647 << 11;
    QTest::newRow("a million") << 1000000 << 11;
    QTest::newRow("negative") << -7 << 1;
    QTest::newRow("three") << 3 << 4;
}

void tst_BadInput::hugePricePrecisionGivesBoundedDecimals()
{
    QFETCH(int, precision);
    QFETCH(int, decimals);
    QJsonObject fixture = withInstructions(
        {instruction("P1", "ggzl", {detail("600519", "SH", "1", 1000, {{"qtyA", 100}, {"avgPrice", 12.5}})})});
    // QJsonObject::value and QJsonArray::at return copies, so the first security is changed and
    // written back into the array, and the array into the fixture.
    QJsonArray securities = fixture.value("securities").toArray();
    QJsonObject first = securities.at(0).toObject();
    first.insert("pricePrecision", precision);
    securities[0] = first;
    fixture.insert("securities", securities);
    QVERIFY(testsupport::load(fixture));
    // the host's model may be filled by other means: the page bounds what it adds to as well
    host::modify([precision](host::Store &s) { s.securities[0].pricePrecision = precision; });
    QElapsedTimer clock;
    clock.start();
    // Opening must finish within 5 s with the precision at its largest, so the time spent
    // formatting must not grow with the precision.
    QVERIFY(openPage(InstOrder, 1));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // the average price of the detail, as the row builder formats it
    PresenterPtr p = makePresenter(InstOrder);
    Capture capture(p.get());
    p->slotGetInstructionByNodeTypet(KrInstructionNode_Issue, QStringLiteral("0"));
    QCOMPARE(capture.count(), 1);
    // The reply maps the instruction key "KP1" to its detail rows; column 9 of the first detail,
    // role "256", holds the average price.
    const QString avg = capture.details().value("KP1").value(0).value(9).value(QStringLiteral("256")).toString();
    // This counts the digits after the point. For "12.5000" the point is at index 2, so 7 - 2 - 1
    // = 4, the decimals expected for precision 3.
    QCOMPARE(avg.size() - avg.indexOf(QLatin1Char('.')) - 1, decimals);
    QVERIFY2(avg.startsWith(QStringLiteral("12.5")), qPrintable(avg));
}

// The host stops the presenter threads while the page is still open. The page must then keep
// answering and close later without its presenter.
void tst_BadInput::pageClosedAfterThePresenterThreadsStopped()
{
    QVERIFY(testsupport::load(withInstructions({instruction("L1", "ggzl", {detail("600519", "SH", "1", 100)})})));
    QVERIFY(openPage(InstOrder, 1));
    // QPointer turns null when the presenter object is destroyed, which the check after
    // stopPresenterThreads relies on.
    QPointer<PresenterClass> presenter = m_page->presenter();
    // the application quits while the page is still open: the host releases its presenter
    host::stopPresenterThreads();
    QVERIFY(presenter.isNull());
    QCOMPARE(host::livePresenterCount(), 0);
    QCOMPARE(host::runningPresenterThreadCount(), 0);
    // an order asked for afterwards returns at once with the record's failure code
    KrNormalRsp rsp;
    QString type = QStringLiteral("dgfh");
    QElapsedTimer clock;
    clock.start();
    // The order signal carries one row map and fills rsp by reference. It must come back within 1
    // s with code -100.
    emit m_page->panel()->signalStockBuyOrder({QVariantMap{{"11", "A"}}}, rsp, type);
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(rsp.code, -100);
    // the page closes later without touching the released presenter
    m_page.reset();
    QCOMPARE(host::livePresenterCount(), 0);
}

QTEST_MAIN(tst_BadInput)
#include "tst_badinput.moc"
