// Three pages over one instruction book: an approver forwards an instruction, a
// distributor hands it to a trader, and every page follows the others' changes
// through the host's INSTRUCTION_Info_Update.
#include "pagefixture.h"
#include "commandtabledelegate.h"
#include "instructiondistributeview.h"
#include "instructionbusinessdatainterface.h"
#include "instructionmanagerpanel.h"
#include "krtableview.h"
#include "presenterclass.h"
#include "testsupport.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

namespace {

// a page whose rows are read by instruction id
struct Page : pagefixture::Page {
    // The page is opened as it is built, so it already follows the host's updates before the test
    // changes anything.
    explicit Page(int mode) : pagefixture::Page(mode) { open(); }
    // the status text of the instruction's row, or "" when the page does not show it
    QString status(const QString &id) const
    {
        // Rows are keyed "K" plus the instruction id, which matches the instructionKey values the
        // fixtures give.
        const int row = table()->getRowByKey("K" + id);
        // Column 11 holds the status, read under role key "0". A negative row means the page does
        // not list the instruction, and the empty result lets tests assert that a row is gone.
        return row < 0 ? QString() : table()->getRowData(row).value(11).value("0").toString();
    }
};

using pagefixture::choose;

} // namespace

// Each test loads its own book with testsupport::load before it builds pages, so the pages start
// from that book.
class tst_WorkflowPages : public QObject {
    Q_OBJECT
private slots:
    // the types that cross to the presenter's thread, registered as the page registers them
    void initTestCase()
    {
        // Queued connections find argument types by their registered name, so these strings must
        // be spelled exactly as the signals declare them.
        qRegisterMetaType<KrInstructionNodeType>("KrInstructionNodeType");
        qRegisterMetaType<QList<QMap<int, QVariantMap>>>("QList<QMap<int, QVariantMap>>");
        qRegisterMetaType<QMap<QString, QList<QMap<int, QVariantMap>>>>("QMap<QString,QList<QMap<int,QVariantMap>>>");
    }
    void approvalForwardingAndDistribution();
    void singleApprovalAcrossABusReload_data();
    void singleApprovalAcrossABusReload();
};

void tst_WorkflowPages::approvalForwardingAndDistribution()
{
    // The instruction sits at node 1 for workflow "desk-a", which is where the forward and execute
    // candidates below are keyed.
    const QJsonObject instruction{{"instructionId", "ZL1"},     {"instructionKey", "KZL1"}, {"nodeType", 1},
                                  {"statusText", "待审批"},     {"statusCode", "1"},        {"workflowKey", "desk-a"},
                                  {"issueUser", "zhangwei"},    {"approveUser", "wangqiang"},
                                  {"content", QJsonObject{{"clinstructiontype", "ggzl"}}}};
    // Forward candidates are keyed by workflow key and then by node "1", and execute candidates by
    // workflow key. The answers given to the choosers below pick one name from each list.
    const QJsonObject users{{"forward", QJsonObject{{"desk-a", QJsonObject{{"1", QJsonArray{"chenjing", "zhaolei"}}}}}},
                            {"execute", QJsonObject{{"desk-a", QJsonArray{"sunli", "zhoujie"}}}}};
    // The journal is cleared after loading, so the final count of two holds only the approval and
    // the distribution.
    QVERIFY(testsupport::load(QJsonObject{{"instructions", QJsonArray{instruction}}, {"users", users}}));
    host::clearJournal();

    // All three pages read the same book, but the distributor page does not list the instruction
    // until it has been forwarded.
    Page issuer(0), approver(1), distributor(2);
    // The pages fill asynchronously, so their first contents are awaited with QTRY rather than
    // read at once.
    QTRY_COMPARE(issuer.status("ZL1"), QStringLiteral("待审批"));
    QTRY_COMPARE(approver.status("ZL1"), QStringLiteral("待审批"));
    QCOMPARE(distributor.status("ZL1"), QString());

    testsupport::ScriptedResponder responder;
    // The approval button acts on checked rows, so the row is ticked first.
    approver.table()->setCheckStatusByRow(approver.table()->getRowByKey("KZL1"), true);
    // The chooser opens inside the press, so its answer is queued before the button is pressed.
    responder.answer(choose("chenjing"));
    approver.press("btn_approval_ok");
    QCOMPARE(responder.texts(host::Prompt::Question), QStringList{"是否确认将指令ZL1流转给chenjing？"});
    QCOMPARE(responder.texts(host::Prompt::Tip), QStringList{"指令ZL1，审批成功，下一节点：chenjing\r\n"});
    QCOMPARE(approver.status("ZL1"), QString()); // gone from the pending view at once

    // The other pages learn of the forward only through the update bus, so these checks wait.
    QTRY_COMPARE(distributor.status("ZL1"), QStringLiteral("待分发"));
    QTRY_COMPARE(issuer.status("ZL1"), QStringLiteral("待分发"));

    // Clearing the recorded prompts leaves only the distribution's question and tip for the checks
    // below.
    responder.clear();
    distributor.table()->setCheckStatusByRow(distributor.table()->getRowByKey("KZL1"), true);
    responder.answer(choose("sunli"));
    distributor.press("distributePushButton");
    QCOMPARE(responder.texts(host::Prompt::Question), QStringList{"是否确认将指令ZL1分配给交易员sunli？"});
    QCOMPARE(responder.texts(host::Prompt::Tip), QStringList{"成功将指令ZL1分发给交易员sunli！"});

    // After distribution, the issuer shows the instruction as waiting for execution and the
    // distributor page drops it.
    QTRY_COMPARE(issuer.status("ZL1"), QStringLiteral("待执行"));
    QTRY_COMPARE(distributor.status("ZL1"), QString());
    // The book records both the trader the instruction was distributed to and "chenjing", the user
    // it was forwarded to at approval.
    const auto book = InstructionBusinessDataInterface::GetInstructionByInstructionId(KrInstructionNode_Execute, "ZL1");
    QCOMPARE(book.first().executeUser, QStringLiteral("sunli"));
    QCOMPARE(book.first().distributeUser, QStringLiteral("chenjing"));
    QCOMPARE(host::journal(QStringLiteral("InstructionOperator")).size(), 2);
}

// `refusedElsewhere` is the instruction another approver refuses while the confirmation is open.
// `approved` is the id expected in the last request, or empty when no approval may be sent.
void tst_WorkflowPages::singleApprovalAcrossABusReload_data()
{
    QTest::addColumn<QString>("refusedElsewhere");
    QTest::addColumn<QString>("approved");

    // another approver refuses an instruction while this one's question is open
    QTest::newRow("the row above: rows shift") << "B" << "A";
    QTest::newRow("the clicked one: it is gone") << "A" << "";
}

void tst_WorkflowPages::singleApprovalAcrossABusReload()
{
    QFETCH(QString, refusedElsewhere);
    QFETCH(QString, approved);

    QJsonArray instructions;
    // Three pending instructions are loaded in the order Z, A, B.
    for (const QString id : {"Z", "A", "B"})
        instructions.append(QJsonObject{{"instructionId", id}, {"instructionKey", "K" + id}, {"nodeType", 1},
                                        {"statusText", "待审批"}, {"statusCode", "1"}, {"workflowKey", "desk-a"},
                                        {"content", QJsonObject{{"clinstructiontype", "ggzl"}}}});
    QVERIFY(testsupport::load(QJsonObject{{"instructions", instructions}}));
    Page approver(1);
    // The rows come from the asynchronous load, so the count is awaited.
    QTRY_COMPARE(approver.table()->getRowCount(), 3);
    // The clicked row is captured as a row number before the reload, so the page must resolve it
    // to instruction A rather than reuse the stale index.
    const int clicked = approver.table()->getRowByKey("KA");
    // The rows read B 0, A 1, Z 2. Refusing B leaves A 0, Z 1, so the stale index 1 would now
    // point at Z.
    QCOMPARE(approver.table()->getRowByKey("KB"), clicked - 1); // the newest on top
    // The journal is cleared after loading, so it records only the refusal and any approval.
    host::clearJournal();

    testsupport::ScriptedResponder responder;
    bool reloaded = false;
    // The answer callback runs while the confirmation question is open, so the refusal and the
    // reload land between the question and the request it guards.
    responder.answer([&](const host::Prompt &) {
        InstructionBusinessDataInterface::InstructionOperator(refusedElsewhere, KrInstructionNode_Approval,
                                                              KrInstructionAction_Refuse, QString());
        // the bus reload reaches the table while the question is still open
        reloaded = QTest::qWaitFor([&] { return approver.table()->getRowCount() == 2; });
        // Returning 1 answers the question so that the approval goes ahead; the "approved" row
        // expects a Pass request.
        return 1;
    });
    // Emitting the delegate's signal with the row number stands in for pressing agree in that row
    // of the table.
    emit approver.panel->findChild<CommandTableDelegate *>()->signalOperateAgree(clicked);
    // `reloaded` shows that the table had already shrunk to two rows before the page acted on the
    // answer.
    QVERIFY(reloaded);

    const QList<host::Request> sent = host::journal(QStringLiteral("InstructionOperator"));
    // The refusal is always one request. The approval adds a second only when A is still listed.
    QCOMPARE(sent.size(), approved.isEmpty() ? 1 : 2);
    if (approved.isEmpty()) {
        QCOMPARE(responder.texts(host::Prompt::Tip), QStringList{"指令A已不在当前列表中，操作未发送"});
    } else {
        // In a request, argument 0 is the instruction id and argument 2 is the action.
        QCOMPARE(sent.last().args.at(0).toString(), approved);
        QCOMPARE(sent.last().args.at(2).toInt(), int(KrInstructionAction_Pass));
        QCOMPARE(responder.texts(host::Prompt::Tip), QStringList{"通过操作成功"});
    }
    // Z stays pending in both cases, which shows the stale row index never approved it.
    QTRY_COMPARE(approver.status("Z"), QStringLiteral("待审批"));
    QCOMPARE(approver.status("A"), QString());
}

QTEST_MAIN(tst_WorkflowPages)
#include "tst_workflowpages.moc"
