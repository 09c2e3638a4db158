// The seams every other test drives the workstation through: the fixture, the
// presenter thread and bus, blocking calls into a presenter, the prompt responder.
#include "cdatabase.h"
#include "hostapi.h"
#include "hosttypes.h"
#include "krdialog.h"
#include "krpresenterclass.h"
#include "krtableview.h"
#include "messagecommon.h"
#include "testsupport.h"
#include "velautils.h"
#include "velabusinessdatainterface.h"
#include "velawidget.h"

#include <QLabel>
#include <QTemporaryFile>
#include <QtTest>

namespace {
// A presenter as the pages use them: slots run in the presenter thread.
class EchoPresenter : public KrPresenterClass {
    Q_OBJECT
public:
    using KrPresenterClass::KrPresenterClass;
    // Each delivered event id is paired with the thread that ran ProcEventMsg, so a test can check
    // where delivery happened. The mutex guards it because appends happen in the presenter thread
    // while the test thread reads.
    QList<QPair<int, QThread *>> events;
    QMutex mutex;

    // Only eventMsg is kept, converted with toInt; the first and third arguments are ignored.
    void ProcEventMsg(QString, QVariant eventMsg, QVariant) override
    {
        QMutexLocker locker(&mutex);
        events.append({eventMsg.toInt(), QThread::currentThread()});
    }
    // Takes the lock so that QTRY_COMPARE can poll this from the test thread while the presenter
    // thread may be appending.
    int eventCount()
    {
        QMutexLocker locker(&mutex);
        return events.size();
    }

public slots:
    // Slot reached only through a BlockingQueuedConnection. It writes through references into the
    // caller's rsp and out, which works because the emitter stays blocked until the slot returns.
    // The text names the running thread, so "order" becomes "order handled in presenter" when the
    // presenter thread is named presenter.
    void fill(QString in, KrNormalRsp &rsp, QString &out)
    {
        rsp.code = 7;
        rsp.text = in + QStringLiteral(" handled in ") + QThread::currentThread()->objectName();
        out = QStringLiteral("written back");
    }
};

// Exists only to emit ask with reference parameters. Connected with a blocking queued connection,
// it hands its caller's own variables to a slot in another thread.
class Caller : public QObject {
    Q_OBJECT
signals:
    void ask(QString in, KrNormalRsp &rsp, QString &out);
};
} // namespace

class tst_HostSeams : public QObject {
    Q_OBJECT

private slots:
    void init();
    void fixtureErrors_data();
    void fixtureErrors();
    void fixtureFileErrorsNameTheFile();
    void fixtureFillsTheServices();
    void blockingQueuedCallReturnsFilled();
    void busDeliversInPresenterThread();
    void eventIdsAreStable();
    void putEventJournalsAndTakesOwnership();
    void packedMessagesRoundTrip();
    void scriptedResponderAnswersAndRecords();
    void modalDialogGoesThroughResponder();
    void storedHeadNamesTheUserValueOfAColumn();
    void storedHeadListOrdersTheColumns();
    void quantityDisplayUnit_data();
    void quantityDisplayUnit();
};

// Runs before every test, so journal counts such as requests("SubEvent") and the loaded fixture
// start empty each time.
void tst_HostSeams::init()
{
    host::clearJournal();
    host::resetWorkstation();
}

// Each row pairs a malformed fixture with the exact message loadFixture must give. Array errors
// name the element: instructions[1] because element 0, {}, is an object and 3 is not.
void tst_HostSeams::fixtureErrors_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");
    QTest::newRow("instructions not an array") << QByteArray(R"({"instructions": {}})") << "section \"instructions\" must be a JSON array";
    QTest::newRow("config not an object") << QByteArray(R"({"config": []})") << "section \"config\" must be a JSON object";
    QTest::newRow("instruction not an object") << QByteArray(R"({"instructions": [{}, 3]})") << "instructions[1] must be a JSON object";
    QTest::newRow("config section not an object") << QByteArray(R"({"config": {"PriceType": 1}})") << "config.PriceType must be a JSON object";
    QTest::newRow("head list not an array") << QByteArray(R"({"headers": {"t": {}}})") << "headers.t must be a JSON array";
}

void tst_HostSeams::fixtureErrors()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    // A valid fixture is loaded first, so the check below can show that a refused one leaves
    // "kept" in place.
    QVERIFY(testsupport::load(QJsonDocument::fromJson(R"({"config": {"A": {"k": "kept"}}})").object()));
    QString message;
    QVERIFY(!host::loadFixture(QJsonDocument::fromJson(json).object(), &message));
    QCOMPARE(message, error);
    // a refused fixture leaves the workstation as it was
    QCOMPARE(CDataBase::GetInstance()->GetStaticCfgValue("A", "k"), QString("kept"));
}

void tst_HostSeams::fixtureFileErrorsNameTheFile()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    // The text is cut off after "[1,", so parsing fails at its end. The text is 20 characters
    // long, hence "at offset 20" in the message.
    file.write("{\"instructions\": [1,");
    file.close();
    QString message;
    QVERIFY(!host::loadFixture(file.fileName(), &message));
    QVERIFY2(message.startsWith(file.fileName() + ": "), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("at offset 20")), qPrintable(message));

    // A missing path fails at opening, and the message still begins with the path.
    QVERIFY(!host::loadFixture(QStringLiteral("/no/such/fixture.json"), &message));
    QVERIFY2(message.startsWith(QStringLiteral("/no/such/fixture.json: cannot open")), qPrintable(message));

    QVERIFY2(host::loadFixture(testsupport::demoFixturePath(), &message), qPrintable(message));
}

void tst_HostSeams::fixtureFillsTheServices()
{
    // One entry per section: securities feed the symbol lookups, config feeds GetStaticCfgValue,
    // and headers feed getPluginHeadDataInfo.
    QVERIFY(testsupport::load(QJsonDocument::fromJson(R"({
        "securities": [{"securityId": "600000", "exchange": "SH", "name": "浦发银行"}],
        "config": {"InstructionType": {"ggzl": "普通股票指令"}},
        "headers": {"T": [{"Head_DisplayRole": "代码"}]}
    })").object()));
    // The symbol joins security id and exchange with a dot. Unknown symbols and unknown config
    // keys give an empty string rather than an error.
    QCOMPARE(VelaBusinessDataInterface::GetSymbolBySecurityIDAndExchange("600000", "SH"), QString("600000.SH"));
    QCOMPARE(VelaBusinessDataInterface::GetSecurityChineseName("600000.SH"), QString("浦发银行"));
    QCOMPARE(VelaBusinessDataInterface::GetSecurityChineseName("nope"), QString());
    QCOMPARE(CDataBase::GetInstance()->GetStaticCfgValue("InstructionType", "ggzl"), QString("普通股票指令"));
    QCOMPARE(CDataBase::GetInstance()->GetStaticCfgValue("InstructionType", "missing"), QString());
    QCOMPARE(CDataBase::GetInstance()->getPluginHeadDataInfo("T").size(), 1);
}

void tst_HostSeams::blockingQueuedCallReturnsFilled()
{
    // The plain type and its reference form are both registered so the queued connection can carry
    // the KrNormalRsp & argument.
    qRegisterMetaType<KrNormalRsp>("KrNormalRsp");
    qRegisterMetaType<KrNormalRsp>("KrNormalRsp &");
    auto *presenter = new EchoPresenter(QStringLiteral("pid"), nullptr);
    // A presenter made with no parent lives in a thread other than the test's, so the call below
    // really crosses threads.
    QVERIFY(presenter->thread() != QThread::currentThread());
    Caller caller;
    QObject::connect(&caller, &Caller::ask, presenter, &EchoPresenter::fill, Qt::BlockingQueuedConnection);
    KrNormalRsp rsp;
    // -100 is the code of a fresh KrNormalRsp, so reading 7 afterwards proves the slot wrote into
    // this object.
    QCOMPARE(rsp.code, -100);
    QString out;
    emit caller.ask(QStringLiteral("order"), rsp, out);
    // no waiting: the emit returns once the slot has run
    QCOMPARE(rsp.code, 7);
    QCOMPARE(rsp.text, QString("order handled in presenter"));
    QCOMPARE(out, QString("written back"));
    // deleteLater lets the presenter's own thread destroy it, since it does not live in the test
    // thread.
    presenter->deleteLater();
}

void tst_HostSeams::busDeliversInPresenterThread()
{
    auto *presenter = new EchoPresenter(QStringLiteral("pid"), nullptr);
    // Event names are turned into integer ids; SubEvent takes the id, publishEvent the name.
    const int id = host::eventId(QStringLiteral("INSTRUCTION_Info_Update"));
    presenter->SubEvent(presenter->pluginPid(), id, 1);
    // Both requests are journaled (2 below), but the second subscription adds no subscriber.
    presenter->SubEvent(presenter->pluginPid(), id, 1); // once is enough
    QCOMPARE(host::subscriberCount(QStringLiteral("INSTRUCTION_Info_Update")), 1);
    host::publishEvent(QStringLiteral("INSTRUCTION_Info_Update"));
    // Nobody subscribed to this name, so it must not reach the presenter and the count stays at 1.
    host::publishEvent(QStringLiteral("SOMETHING_ELSE"));
    // Delivery is queued to the presenter thread, so the count is polled rather than read at once.
    QTRY_COMPARE(presenter->eventCount(), 1);
    QCOMPARE(presenter->events.first().first, id);
    QCOMPARE(presenter->events.first().second, presenter->thread());
    QCOMPARE(testsupport::requests("SubEvent").size(), 2);
    presenter->deleteLater();
    // The subscription is dropped only when the deferred deletion actually runs, hence the
    // polling.
    QTRY_COMPARE(host::subscriberCount(QStringLiteral("INSTRUCTION_Info_Update")), 0);
}

void tst_HostSeams::eventIdsAreStable()
{
    // Ids must be stable across calls, distinct between names, and mappable back to their name
    // through host::eventName.
    const int a = VelaBusinessDataInterface::GetNimboEventMsgIdByStr("INSTRUCTION_DOUBLE_UPDATE");
    QCOMPARE(VelaBusinessDataInterface::GetNimboEventMsgIdByStr("INSTRUCTION_DOUBLE_UPDATE"), a);
    QVERIFY(VelaBusinessDataInterface::GetNimboEventMsgIdByStr("INSTRUCTION_Type_Double") != a);
    QCOMPARE(host::eventName(a), QString("INSTRUCTION_DOUBLE_UPDATE"));
}

void tst_HostSeams::putEventJournalsAndTakesOwnership()
{
    // QScopedPointerDeleteLater destroys the presenter through deleteLater when the scope ends.
    QScopedPointer<EchoPresenter, QScopedPointerDeleteLater> owner(new EchoPresenter(QStringLiteral("pid-1"), nullptr));
    EchoPresenter &presenter = *owner;
    // Allocated with new and handed to PutEvent, which takes ownership; the test never deletes it.
    auto *message = new CEventMessageCommon;
    message->SetSrcid(presenter.pluginPid());
    message->SetType(QVariant(host::eventId("INSTRUCTION_DOUBLE_UPDATE")));
    message->SetMsg(QStringLiteral("row"));
    presenter.PutEvent(presenter.pluginPid(), message); // ASan would report a leak or double free
    const auto sent = testsupport::requests("PutEvent");
    QCOMPARE(sent.size(), 1);
    // The journal records source pid, event id and message text, in that order.
    QCOMPARE(sent.first().args, (QVariantList{"pid-1", host::eventId("INSTRUCTION_DOUBLE_UPDATE"), "row"}));
}

void tst_HostSeams::packedMessagesRoundTrip()
{
    CPackMessageCommon pack;
    // Two rows of tag/value pairs plus one value added outside any row. Tag 35 can still be read
    // while row 1 is current.
    pack.AddRowVaule({{"11", "A"}, {"39", "0"}});
    pack.AddRowVaule({{"11", "B"}, {"39", "8"}});
    pack.AddVaule("35", "261083");
    CUnPackMessageCommon unpack;
    unpack.SetUnPackMsg(pack.GetPackedMsg(true), false);
    QCOMPARE(unpack.GetRowCount(), 2);
    unpack.SetCurrentRow(1);
    QCOMPARE(unpack.GetValue("11", "").toString(), QString("B"));
    QCOMPARE(unpack.GetValue("35", "").toString(), QString("261083"));
    // A tag absent from the row and the message returns the default passed in.
    QCOMPARE(unpack.GetValue("missing", "dflt").toString(), QString("dflt"));

    CUnPackMessageCommon empty;
    // A null QVariant unpacks to zero rows, and lookups give empty values.
    empty.SetUnPackMsg(QVariant(), false);
    QCOMPARE(empty.GetRowCount(), 0);
    QCOMPARE(empty.GetValue("39", "").toString(), QString());
}

void tst_HostSeams::scriptedResponderAnswersAndRecords()
{
    {
        testsupport::ScriptedResponder responder;
        // One answer is queued. The second question finds the queue empty and gets 1.
        responder.answer(0);
        QWidget parent;
        QCOMPARE(VelaWidget::ShowQuestionMsgBox(QStringLiteral("确定审批通过吗?"), &parent, 0), 0);
        QCOMPARE(VelaWidget::ShowQuestionMsgBox(QStringLiteral("again"), &parent, 0), 1); // queue ran dry
        VelaWidget::ShowTipMsgBox(QStringLiteral("成功"), &parent);
        VelaWidget::ShowWarningMsgBox(QStringLiteral("注意"), nullptr);
        // Tip and warning prompts are recorded too, including the warning with a null parent, so
        // four in all.
        QCOMPARE(responder.count(), 4);
        QCOMPARE(responder.prompts().first().kind, host::Prompt::Question);
        QCOMPARE(responder.prompts().first().widget, &parent);
        QCOMPARE(responder.texts(host::Prompt::Tip), QStringList{"成功"});
        QCOMPARE(responder.texts(host::Prompt::Warning), QStringList{"注意"});
    }
    // Leaving the scope uninstalls the responder.
    QVERIFY(!host::hasResponder());
}

void tst_HostSeams::modalDialogGoesThroughResponder()
{
    testsupport::ScriptedResponder responder;
    QLabel *seen = nullptr;
    // An answer given as a callable sees the prompt. Here its widget is the KrDialog, whose
    // content widget is captured before accepting.
    responder.answer([&seen](const host::Prompt &p) {
        auto *dialog = qobject_cast<KrDialog *>(p.widget);
        seen = dialog ? qobject_cast<QLabel *>(dialog->contentWidget()) : nullptr;
        return QDialog::Accepted;
    });
    KrDialog dialog(QStringLiteral("指令审批"), true, nullptr, 2);
    auto *content = new QLabel(QStringLiteral("content"));
    dialog.addWidget(content);
    // exec is answered by the responder instead of a modal loop, so it returns what the callable
    // returned.
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(seen, content);
    QCOMPARE(responder.prompts().first().kind, host::Prompt::Modal);
    // A modal prompt carries the dialog title as its text.
    QCOMPARE(responder.prompts().first().text, QString("指令审批"));
}

void tst_HostSeams::storedHeadNamesTheUserValueOfAColumn()
{
    KrTableView table;
    // Column 25's Head_UserRole "27" names column 27. The view's Qt::UserRole (256) for column 25
    // is taken from column 27's role-256 value.
    table.setHeadList({{{"Head_ColumnIndex", 25}, {"Head_DisplayRole", "操作"}, {"Head_UserRole", "27"},
                        {"Head_FormatRole", "button:撤销"}},
                       {{"Head_ColumnIndex", 27}, {"Head_DisplayRole", "可撤"}, {"Head_UserRole", ""}}});
    // Column 34, role "0", holds the row keys A and B.
    table.setKeyColumn(34);
    KrRecord allowed, refused;
    allowed[34]["0"] = "A";
    // Column 25's own role-256 value is not what the view shows as its user value.
    allowed[25]["256"] = "PB0001"; // a party id: not what enables the operation
    allowed[27]["256"] = true;
    refused[34]["0"] = "B";
    refused[25]["256"] = "PB0002";
    refused[27]["256"] = false;
    table.updateRecordDataList({allowed, refused});
    QCOMPARE(table.index(0, 25).data(Qt::UserRole), QVariant(true));
    QCOMPARE(table.index(1, 25).data(Qt::UserRole), QVariant(false));
    // other roles and the row itself are untouched
    QCOMPARE(table.index(1, 27).data(Qt::UserRole), QVariant(false));
    // The stored record keeps its own value; only the view's role is redirected.
    QCOMPARE(table.getRowData(0).value(25).value("256").toString(), QString("PB0001"));
    QCOMPARE(table.recordModel()->head(25).value("Head_FormatRole").toString(), QString("button:撤销"));
}

void tst_HostSeams::storedHeadListOrdersTheColumns()
{
    KrTableView table;
    // The head with column index -1 is the check box column at view position 0. Record column n is
    // view column n+1, so the stored order 0, 2, 1 puts view column 3 at visual position 2.
    table.setHeadList({{{"Head_ColumnIndex", -1}},
                       {{"Head_ColumnIndex", 0}, {"Head_DisplayRole", "代码"}},
                       {{"Head_ColumnIndex", 2}, {"Head_DisplayRole", "操作"}},
                       {{"Head_ColumnIndex", 1}, {"Head_DisplayRole", "状态"}}});
    QHeaderView *header = table.horizontalHeader();
    // the check box column stays first; the record columns follow the stored order
    QCOMPARE(header->visualIndex(0), 0);
    QCOMPARE(header->visualIndex(1), 1);
    QCOMPARE(header->logicalIndex(2), 3); // record column 2 is view column 3
    QCOMPARE(header->logicalIndex(3), 2);
    QCOMPARE(table.model()->headerData(3, Qt::Horizontal).toString(), QString("操作"));
}

// Units 0 and unknown units pass the text through unchanged. Unit 1 divides by 10^4 with two
// decimals: 12345 gives 1.2345, shown as "1.23万". Unit 2 divides by 10^8 with four decimals:
// 123456789 gives "1.2346亿". Text that is not a number is returned as is.
void tst_HostSeams::quantityDisplayUnit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("showType");
    QTest::addColumn<QString>("shown");
    QTest::newRow("default unit keeps three decimals") << "11.250" << 0 << "11.250";
    QTest::newRow("default unit keeps four decimals") << "0.8867" << 0 << "0.8867";
    QTest::newRow("default unit keeps a whole text") << "10" << 0 << "10";
    QTest::newRow("unknown unit as the default") << "10.000" << 7 << "10.000";
    QTest::newRow("万") << "12345" << 1 << "1.23万";
    QTest::newRow("亿") << "123456789" << 2 << "1.2346亿";
    QTest::newRow("not a number") << "--" << 1 << "--";
}

void tst_HostSeams::quantityDisplayUnit()
{
    QFETCH(QString, text);
    QFETCH(int, showType);
    QFETCH(QString, shown);
    QCOMPARE(VelaUtils::TransQtyShowType(text, showType), shown);
    // For the default unit the double overload must match QString::number, which drops trailing
    // zeros: "11.250" becomes "11.25", unlike the text overload.
    if (showType == 0)
        QCOMPARE(VelaUtils::TransQtyShowType(text.toDouble(), showType), QString::number(text.toDouble()));
}

QTEST_MAIN(tst_HostSeams)
#include "tst_hostseams.moc"
