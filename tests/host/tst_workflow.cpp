// The host's instruction workflow: what each InstructionOperator call does to the
// instruction book, what it answers, and what it announces.
#include "hostconstants.h"
#include "instructionbusinessdatainterface.h"
#include "krpresenterclass.h"
#include "testsupport.h"

#include <QAtomicInt>
#include <QtTest>

namespace {

// The one instruction id that every transition row loads and operates on; a failed call's answer
// text must contain either this id or the user named in the row.
const QString kInstruction = QStringLiteral("ZL001");

// The host's status codes, as the pages read them.
QString codeOf(const QString &status)
{
    // Maps each status text to the status code string the book stores. Any text that is not listed
    // gives a default-constructed QString, so instruction() and the checks in transition() stay
    // consistent only for these thirteen texts.
    static const QHash<QString, QString> codes{
        {"待审批", "1"}, {"成功", "2"}, {"已撤销", "3"}, {"待分发", "4"}, {"待执行", "5"}, {"待复核", "6"}, {"执行", "7"},
        {"已拒绝", "8"}, {"待流转", "9"}, {"失败", "10"}, {"已驳回", "11"}, {"创建", "12"}, {"待撤销", "13"}};
    // QHash::value returns a default QString for a missing key rather than inserting one, so the
    // shared static table never grows.
    return codes.value(status);
}

// r-dist: issue -> approval -> distribution (desk of sunli and zhoujie);
// r-exec: approval forwards straight to execution; r-odd: approval leads to no known node.
QJsonObject users()
{
    // Routing fixture. "forward" maps route, then node number as a string key, to the users who
    // may receive the instruction at that node. "execute" maps route to its traders. "nextNode"
    // maps route and node to the following node. r-dist has no "nextNode" entry, so routeLookups
    // expects approval to move on to distribution. r-odd sends approval to 5, which personAt
    // treats as the issue user.
    return QJsonObject{
        {"forward", QJsonObject{{"r-dist", QJsonObject{{"0", QJsonArray{"wangqiang"}}, {"1", QJsonArray{"chenjing", "zhaolei"}}}},
                                {"r-exec", QJsonObject{{"1", QJsonArray{"sunli", "zhoujie"}}}},
                                {"r-odd", QJsonObject{{"1", QJsonArray{"chenjing"}}}}}},
        {"execute", QJsonObject{{"r-dist", QJsonArray{"sunli", "zhoujie"}}}},
        {"nextNode", QJsonObject{{"r-exec", QJsonObject{{"1", 3}}}, {"r-odd", QJsonObject{{"1", 5}}}}}};
}

// Builds one book entry. statusCode is derived from statusText through codeOf, so a row never
// pairs a text with a foreign code. issueUser is always "zhangwei", which the "cancel before
// forwarding" row expects back at node 0.
QJsonObject instruction(const QString &id, int node, const QString &status, const QString &route,
                        const QString &designated = QString())
{
    return QJsonObject{{"instructionId", id}, {"nodeType", node},   {"statusText", status},
                       {"statusCode", codeOf(status)}, {"workflowKey", route}, {"designatedTrader", designated},
                       {"issueUser", "zhangwei"}};
}

// Reads the instruction back through the issue node's lookup by id. When nothing is found it
// returns a default tagInstructionInfo, so a lost instruction fails on the field comparisons
// instead of indexing an empty list.
tagInstructionInfo current(const QString &id)
{
    const auto found = InstructionBusinessDataInterface::GetInstructionByInstructionId(KrInstructionNode_Issue, id);
    return found.isEmpty() ? tagInstructionInfo() : found.first();
}

// Picks the field that holds the person responsible at a node: 1 approval, 2 distribution, 3
// execution. Every other node falls to issueUser. Example: the row that cancels at node 0 expects
// "zhangwei".
QString personAt(const tagInstructionInfo &i, int node)
{
    switch (node) {
    case 1:
        return i.approveUser;
    case 2:
        return i.distributeUser;
    case 3:
        return i.executeUser;
    default:
        return i.issueUser;
    }
}

// Presenter that only counts INSTRUCTION_Info_Update events. The count is read with loadAcquire
// under QTRY_COMPARE, which keeps polling until the expected number arrives or the timeout ends.
class UpdateCounter : public KrPresenterClass {
public:
    UpdateCounter() : KrPresenterClass(QStringLiteral("workflow-test"), nullptr) {}
    // Only the event id is examined; the other two arguments are ignored.
    void ProcEventMsg(QString, QVariant eventMsg, QVariant) override
    {
        if (eventMsg.toInt() == host::eventId(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update)))
            updates.ref();
    }
    QAtomicInt updates;
};

} // namespace

class tst_Workflow : public QObject {
    Q_OBJECT
private slots:
    // Clears the host's request journal before each test, so the journal sizes checked later (1 in
    // transition, 5 in unknownInstructionAndAnnouncements) count only that test's calls.
    void init() { host::clearJournal(); }
    void transition_data();
    void transition();
    void unknownInstructionAndAnnouncements();
    void routeLookups();
    void nodeListsFollowTheBook();
    void nodeListsLeaveOutSkippedNodes();
};

// Columns: the loaded instruction's route, designated trader, node and status; the node, action
// and user that the call sends; then the expected answer code and the node, status and person held
// afterwards. The sent node can differ from the loaded node.
void tst_Workflow::transition_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("designated");
    QTest::addColumn<int>("node");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("sentNode");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("toNode");
    QTest::addColumn<QString>("toStatus");
    QTest::addColumn<QString>("toPerson");

    // Action numbers as KrInstructionActionType values. The last row sends 3, which no case
    // handles. Across these rows the answers are 0 success, 1 unknown instruction, 2 sent node not
    // the current node, 3 status forbids the action, 4 user not allowed there, 5 unknown action.
    const int pass = 1, cancel = 2, refuse = 4;
    // pass
    QTest::newRow("issue forwarded to an approver") << "r-dist" << "" << 0 << "待流转" << 0 << pass << "wangqiang" << 0 << 1 << "待审批" << "wangqiang";
    QTest::newRow("approval to a distributor") << "r-dist" << "" << 1 << "待审批" << 1 << pass << "chenjing" << 0 << 2 << "待分发" << "chenjing";
    // An empty user at approval on r-dist still succeeds: the instruction waits at distribution
    // with no distributor recorded.
    QTest::newRow("approval leaving the receiver open") << "r-dist" << "" << 1 << "待审批" << 1 << pass << "" << 0 << 2 << "待分发" << "";
    QTest::newRow("approval straight to a trader") << "r-exec" << "" << 1 << "待审批" << 1 << pass << "sunli" << 0 << 3 << "待执行" << "sunli";
    // With no user named, approval hands the instruction to the designated trader, who is on
    // r-exec's forward list for node 1.
    QTest::newRow("approval handing over to the designated trader") << "r-exec" << "zhoujie" << 1 << "待审批" << 1 << pass << "" << 0 << 3 << "待执行" << "zhoujie";
    // A designated trader who is on the route binds the choice: passing to sunli instead answers 4
    // and changes nothing.
    QTest::newRow("approval past the designated trader") << "r-exec" << "zhoujie" << 1 << "待审批" << 1 << pass << "sunli" << 4 << 1 << "待审批" << "";
    // A designated trader missing from the route's list is ignored, so the named user sunli is
    // accepted.
    QTest::newRow("designated trader not on the route") << "r-exec" << "wufang" << 1 << "待审批" << 1 << pass << "sunli" << 0 << 3 << "待执行" << "sunli";
    QTest::newRow("approval to a user off the route") << "r-dist" << "" << 1 << "待审批" << 1 << pass << "sunli" << 4 << 1 << "待审批" << "";
    // r-odd's next node is 5, which is not a workflow node, so the pass answers 3 and the
    // instruction stays at approval.
    QTest::newRow("approval with no next node") << "r-odd" << "" << 1 << "待审批" << 1 << pass << "" << 3 << 1 << "待审批" << "";
    QTest::newRow("approval of a refused instruction") << "r-dist" << "" << 1 << "已拒绝" << 1 << pass << "" << 3 << 1 << "已拒绝" << "";
    // The call names approval (1) while the instruction already waits at distribution (2): answer
    // 2, book unchanged.
    QTest::newRow("approval sent for a node already left") << "r-dist" << "" << 2 << "待分发" << 1 << pass << "" << 2 << 2 << "待分发" << "";
    QTest::newRow("distribution to a trader") << "r-dist" << "" << 2 << "待分发" << 2 << pass << "zhoujie" << 0 << 3 << "待执行" << "zhoujie";
    // Distribution accepts only the route's "execute" desk (sunli, zhoujie), so wufang and an
    // empty user both answer 4.
    QTest::newRow("distribution to a trader off the desk") << "r-dist" << "" << 2 << "待分发" << 2 << pass << "wufang" << 4 << 2 << "待分发" << "";
    QTest::newRow("distribution naming no trader") << "r-dist" << "" << 2 << "待分发" << 2 << pass << "" << 4 << 2 << "待分发" << "";
    QTest::newRow("distribution past the designated trader") << "r-dist" << "zhoujie" << 2 << "待分发" << 2 << pass << "sunli" << 4 << 2 << "待分发" << "";
    QTest::newRow("distribution to the designated trader") << "r-dist" << "zhoujie" << 2 << "待分发" << 2 << pass << "zhoujie" << 0 << 3 << "待执行" << "zhoujie";
    // Pass has no meaning at execution: answer 3, no person recorded.
    QTest::newRow("pass at execution") << "r-dist" << "" << 3 << "待执行" << 3 << pass << "sunli" << 3 << 3 << "待执行" << "";
    // refuse
    QTest::newRow("approval refused") << "r-dist" << "" << 1 << "待审批" << 1 << refuse << "" << 0 << 1 << "已拒绝" << "";
    QTest::newRow("distribution refused") << "r-dist" << "" << 2 << "待分发" << 2 << refuse << "" << 0 << 2 << "已拒绝" << "";
    // Refusing at review ends the instruction as "失败" at node 3, not as "已拒绝".
    QTest::newRow("review refused") << "r-dist" << "" << 3 << "待复核" << 3 << refuse << "" << 0 << 3 << "失败" << "";
    QTest::newRow("refusal of a running instruction") << "r-dist" << "" << 3 << "执行" << 3 << refuse << "" << 3 << 3 << "执行" << "";
    QTest::newRow("refusal of a refused instruction") << "r-dist" << "" << 1 << "已拒绝" << 1 << refuse << "" << 3 << 1 << "已拒绝" << "";
    // cancel
    QTest::newRow("cancel while waiting for approval") << "r-dist" << "" << 1 << "待审批" << 1 << cancel << "" << 0 << 1 << "已撤销" << "";
    // Cancelling before forwarding keeps node 0, whose person is the issue user, so "zhangwei" is
    // expected.
    QTest::newRow("cancel before forwarding") << "r-dist" << "" << 0 << "待流转" << 0 << cancel << "" << 0 << 0 << "已撤销" << "zhangwei";
    // A running instruction is not cancelled at once; it moves to "待撤销".
    QTest::newRow("cancel of running orders waits") << "r-dist" << "" << 3 << "执行" << 3 << cancel << "" << 0 << 3 << "待撤销" << "";
    QTest::newRow("cancel of a finished instruction") << "r-dist" << "" << 3 << "成功" << 3 << cancel << "" << 3 << 3 << "成功" << "";
    QTest::newRow("cancel of a refused instruction") << "r-dist" << "" << 1 << "已拒绝" << 1 << cancel << "" << 3 << 1 << "已拒绝" << "";
    QTest::newRow("cancel of a cancelled instruction") << "r-dist" << "" << 1 << "已撤销" << 1 << cancel << "" << 3 << 1 << "已撤销" << "";
    // Action 3 falls outside pass, cancel and refuse, so the answer is 5 and nothing changes.
    QTest::newRow("unknown action") << "r-dist" << "" << 1 << "待审批" << 1 << 3 << "" << 5 << 1 << "待审批" << "";
}

void tst_Workflow::transition()
{
    QFETCH(QString, route);
    QFETCH(QString, designated);
    QFETCH(int, node);
    QFETCH(QString, status);
    QFETCH(int, sentNode);
    QFETCH(int, action);
    QFETCH(QString, user);
    QFETCH(int, code);
    QFETCH(int, toNode);
    QFETCH(QString, toStatus);
    QFETCH(QString, toPerson);

    // Replaces the host's data with the routes and this row's single instruction; the call below
    // must find exactly that state.
    QVERIFY(testsupport::load(QJsonObject{{"users", users()},
                                          {"instructions", QJsonArray{instruction(kInstruction, node, status, route, designated)}}}));
    const KrNormalRsp rsp = InstructionBusinessDataInterface::InstructionOperator(
        kInstruction, KrInstructionNodeType(sentNode), KrInstructionActionType(action), user);

    QCOMPARE(rsp.code, code);
    // A success must answer exactly "成功"; a failure's text must name the instruction or the user.
    QVERIFY2(code == 0 ? rsp.text == QStringLiteral("成功") : rsp.text.contains(kInstruction) || rsp.text.contains(user),
             qPrintable(rsp.text));
    // The book is checked through the same lookup the pages use, including that the code still
    // matches the text.
    const tagInstructionInfo after = current(kInstruction);
    QCOMPARE(after.nodeType, toNode);
    QCOMPARE(after.statusText, toStatus);
    QCOMPARE(after.statusCode, codeOf(toStatus));
    QCOMPARE(personAt(after, toNode), toPerson);

    // Exactly one request is journalled, with arguments in the order id, node, action, user, and
    // with the pair (code, text) the caller received.
    const QList<host::Request> sent = host::journal(QStringLiteral("InstructionOperator"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().args, (QVariantList{kInstruction, sentNode, action, user}));
    QCOMPARE(sent.first().answer, QVariant(QVariantList{rsp.code, rsp.text}));
}

void tst_Workflow::unknownInstructionAndAnnouncements()
{
    // Two instructions waiting for approval on r-dist: A is used for the repeated and failing
    // calls, B for the closing success.
    QVERIFY(testsupport::load(QJsonObject{{"users", users()},
                                          {"instructions", QJsonArray{instruction("A", 1, "待审批", "r-dist"),
                                                                      instruction("B", 1, "待审批", "r-dist")}}}));
    auto *counter = new UpdateCounter;
    counter->SubEvent(counter->pluginPid(), host::eventId(QLatin1String(Nimbo_Keys::EventMsgName::INSTRUCTION_Info_Update)), 1);

    // The first refusal of A succeeds and must be announced exactly once.
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator("A", KrInstructionNode_Approval,
                                                                   KrInstructionAction_Refuse, QString()).code, 0);
    QTRY_COMPARE(counter->updates.loadAcquire(), 1);

    // An unknown id and an empty id both answer 1, and the text embeds the id as given.
    for (const QString &id : {QStringLiteral("ZZ9"), QString()}) {
        const KrNormalRsp rsp = InstructionBusinessDataInterface::InstructionOperator(
            id, KrInstructionNode_Approval, KrInstructionAction_Pass, QString());
        QCOMPARE(rsp.code, 1);
        QCOMPARE(rsp.text, QStringLiteral("指令%1不存在").arg(id));
    }
    // A is already refused, so a second refusal answers 3.
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator("A", KrInstructionNode_Approval,
                                                                   KrInstructionAction_Refuse, QString()).code, 3);
    // events arrive in order, so one more success proves the refused calls announced nothing
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator("B", KrInstructionNode_Approval,
                                                                   KrInstructionAction_Refuse, QString()).code, 0);
    QTRY_COMPARE(counter->updates.loadAcquire(), 2);
    // Every call is journalled, failures included: A, ZZ9, the empty id, A again and B make five.
    QCOMPARE(host::journal(QStringLiteral("InstructionOperator")).size(), 5);
    // Deleted through the event loop rather than at once.
    counter->deleteLater();
}

void tst_Workflow::routeLookups()
{
    QVERIFY(testsupport::load(QJsonObject{{"users", users()}}));
    // Route entries come from "nextNode", and 5 is returned as it stands even though it is not a
    // named node.
    QCOMPARE(InstructionBusinessDataInterface::GetNextNode("r-exec", KrInstructionNode_Approval), KrInstructionNode_Execute);
    QCOMPARE(int(InstructionBusinessDataInterface::GetNextNode("r-odd", KrInstructionNode_Approval)), 5);
    // without a route entry the instruction moves to the following node
    QCOMPARE(InstructionBusinessDataInterface::GetNextNode("r-dist", KrInstructionNode_Approval), KrInstructionNode_Distribute);
    // Neither "none" nor execution has an entry, and the instruction stays at execution.
    QCOMPARE(InstructionBusinessDataInterface::GetNextNode("none", KrInstructionNode_Execute), KrInstructionNode_Execute);
    // GetForwardUsers reads forward[route][node] in stored order; GetExcuteUsers reads
    // execute[route]. Unknown or empty routes give empty lists.
    QCOMPARE(InstructionBusinessDataInterface::GetForwardUsers("r-dist", KrInstructionNode_Approval),
             (QStringList{"chenjing", "zhaolei"}));
    QCOMPARE(InstructionBusinessDataInterface::GetExcuteUsers("r-dist"), (QStringList{"sunli", "zhoujie"}));
    QVERIFY(InstructionBusinessDataInterface::GetForwardUsers("none", KrInstructionNode_Approval).isEmpty());
    QVERIFY(InstructionBusinessDataInterface::GetExcuteUsers(QString()).isEmpty());
}

void tst_Workflow::nodeListsFollowTheBook()
{
    QVERIFY(testsupport::load(QJsonObject{{"users", users()},
                                          {"instructions", QJsonArray{instruction("A", 1, "待审批", "r-dist")}}}));
    // Ids that GetInstructionByNodeType returns for a node and a status filter. Here 1 gives those
    // waiting at the node, 2 those already handled there, and 0 all of them.
    auto ids = [](int node, int status) {
        QStringList result;
        for (const tagInstructionInfo &i :
             InstructionBusinessDataInterface::GetInstructionByNodeType(KrInstructionNodeType(node), status))
            result.append(i.instructionId);
        return result;
    };
    QCOMPARE(ids(1, 1), QStringList{"A"});
    QVERIFY(ids(2, 0).isEmpty());
    // After chenjing passes A, it leaves approval's waiting list but appears in approval's handled
    // list, in distribution's waiting list and in the issue node's full list.
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator("A", KrInstructionNode_Approval,
                                                                   KrInstructionAction_Pass, "chenjing").code, 0);
    QVERIFY(ids(1, 1).isEmpty());
    QCOMPARE(ids(1, 2), QStringList{"A"});
    QCOMPARE(ids(2, 1), QStringList{"A"});
    QCOMPARE(ids(0, 0), QStringList{"A"});
}

void tst_Workflow::nodeListsLeaveOutSkippedNodes()
{
    // r-exec forwards from approval straight to execution: distribution never saw B
    QVERIFY(testsupport::load(QJsonObject{{"users", users()},
                                          {"instructions", QJsonArray{instruction("B", 3, "待执行", "r-exec"),
                                                                      instruction("C", 3, "待执行", "r-dist")}}}));
    // Every instruction listed under a node with the status filter 0.
    auto ids = [](int node) {
        QStringList result;
        for (const tagInstructionInfo &i :
             InstructionBusinessDataInterface::GetInstructionByNodeType(KrInstructionNodeType(node), 0))
            result.append(i.instructionId);
        return result;
    };
    // Both instructions passed approval, so both are listed at nodes 1 and 3; only C, on r-dist,
    // went through node 2.
    QCOMPARE(ids(1), (QStringList{"B", "C"}));
    QCOMPARE(ids(2), QStringList{"C"});
    QCOMPARE(ids(3), (QStringList{"B", "C"}));
}

// Runs the tests with a QCoreApplication only, since this file creates no widgets.
QTEST_GUILESS_MAIN(tst_Workflow)
#include "tst_workflow.moc"
