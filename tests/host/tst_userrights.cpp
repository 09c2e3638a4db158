// Who may do what: the signed-in user's rights per node (and fund), four eyes, and whose
// instructions a trader's execution pages list, all answered by the instruction service.
#include "cbusinessdatabase.h"
#include "hostconstants.h"
#include "hoststore.h"
#include "instructionbusinessdatainterface.h"
#include "testsupport.h"
#include "userrights.h"

#include <QtTest>

namespace {

// One instruction whose route names both the workflow key and the execute user group. It has a
// single 100-share detail line, so the account given decides which fund it belongs to.
QJsonObject instruction(const QString &id, int node, const QString &status, const QString &code,
                        const QString &issuer, const QString &account, const QString &route = "r")
{
    return QJsonObject{{"instructionId", id},
                       {"nodeType", node},
                       {"statusText", status},
                       {"statusCode", code},
                       {"workflowKey", route},
                       {"executeUserGroup", route},
                       {"issueUser", issuer},
                       {"details", QJsonArray{QJsonObject{{"tradingAccount", account}, {"symbol", "600000.SH"}, {"orderQty", 100}}}}};
}

// Links a trading account to a fund; the fund-limited rights below are checked through this link.
// The asset account is derived by prefixing the fund.
QJsonObject account(const QString &trading, const QString &fund)
{
    return QJsonObject{{"fundAccount", fund}, {"tradingAccount", trading}, {"assetAccount", "ZC-" + fund}};
}

// route r: issue -> approval (appr) -> distribution (dist) -> traders; r-same lets one person
// issue and approve, and approve and execute
QJsonObject fixture(bool withPeople = true)
{
    // forward lists, per route and per step, who may receive the instruction next, and execute
    // lists each route's traders. rules waive two four-eyes checks for r-same only.
    QJsonObject users{
        {"forward", QJsonObject{{"r", QJsonObject{{"0", QJsonArray{"appr", "apprF1"}}, {"1", QJsonArray{"dist"}}}},
                                {"r-same", QJsonObject{{"0", QJsonArray{"boss"}}, {"1", QJsonArray{"dist"}}}}}},
        {"execute", QJsonObject{{"r", QJsonArray{"trader", "trader2"}}, {"r-same", QJsonArray{"boss"}}}},
        {"rules", QJsonObject{{"r-same", QJsonObject{{"issuerMayApprove", true}, {"approverMayExecute", true}}}}}};
    // fixture(false) leaves out people entirely, the case withoutPeopleEveryoneMay covers.
    if (withPeople)
        users.insert("people", QJsonObject{
                                   {"issuer", QJsonObject{{"rights", QJsonArray{"issue", "cancel"}}}},
                                   {"appr", QJsonObject{{"rights", QJsonArray{"approve"}}}},
                                   {"apprF1", QJsonObject{{"rights", QJsonObject{{"approve", QJsonArray{"F1"}}}}}},
                                   {"dist", QJsonObject{{"rights", QJsonArray{"distribute"}}}},
                                   {"trader", QJsonObject{{"rights", QJsonArray{"execute", "review"}}}},
                                   {"trader2", QJsonObject{{"rights", QJsonArray{"execute"}}}},
                                   {"boss", QJsonObject{{"rights", QJsonArray{"*"}}, {"allTraders", true}}},
                               });
    // E1 is assigned to trader and E2 to trader2. R1 is waiting for review with no executeUser
    // set.
    QJsonObject executing = instruction("E1", 3, "待执行", "5", "issuer", "T-1");
    executing.insert("executeUser", "trader");
    QJsonObject otherTrader = instruction("E2", 3, "待执行", "5", "issuer", "T-1");
    otherTrader.insert("executeUser", "trader2");
    // boss is the workstation login, the user in effect until setSignedInUser names another. T-1
    // belongs to F1 and T-2 to F2, so A2 is an F2 instruction.
    return QJsonObject{
        {"workstation", QJsonObject{{"loginAccount", "boss"}}},
        {"accounts", QJsonArray{account("T-1", "F1"), account("T-2", "F2")}},
        {"users", users},
        {"instructions", QJsonArray{instruction("I0", 0, "待流转", "9", "issuer", "T-1"),
                                    instruction("A1", 1, "待审批", "1", "issuer", "T-1"),
                                    instruction("A2", 1, "待审批", "1", "issuer", "T-2"),
                                    instruction("A3", 1, "待审批", "1", "boss", "T-1"),
                                    instruction("A4", 1, "待审批", "1", "boss", "T-1", "r-same"),
                                    instruction("D1", 2, "待分发", "4", "issuer", "T-1"), executing, otherTrader,
                                    instruction("R1", 3, "待复核", "6", "issuer", "T-2")}}};
}

tagInstructionInfo current(const QString &id)
{
    // Used to read an instruction's state before and after an action. It returns a default record
    // when nothing is found.
    const auto found = InstructionBusinessDataInterface::GetInstructionByInstructionId(KrInstructionNode_Issue, id);
    return found.isEmpty() ? tagInstructionInfo() : found.first();
}

QStringList listedAtExecution()
{
    QStringList ids;
    // Lists the execution node's first page for whoever is signed in. The order of the IDs matters
    // to the comparisons.
    for (const tagInstructionInfo &i : InstructionBusinessDataInterface::GetInstructionByNodeType(KrInstructionNode_Execute, 0))
        ids.append(i.instructionId);
    return ids;
}

} // namespace

class tst_UserRights : public QObject {
    Q_OBJECT
private slots:
    // Reloads the book before every test; cleanup clears the signed-in user so the next test
    // starts as boss again.
    void init() { QVERIFY(testsupport::load(fixture())); }
    void cleanup() { host::setSignedInUser(QString()); }
    void signedInUser();
    void rights_data();
    void rights();
    void fourEyesAcrossTheWorkflow();
    void executionPagesListTheTradersOwn();
    void withoutPeopleEveryoneMay();
};

void tst_UserRights::signedInUser()
{
    QCOMPARE(CBusinessDataBase::GetInstance()->GetLoginAccount(), QStringLiteral("boss"));
    // The surrounding spaces are trimmed before the name is used.
    host::setSignedInUser(" trader ");
    QCOMPARE(CBusinessDataBase::GetInstance()->GetLoginAccount(), QStringLiteral("trader"));
}

void tst_UserRights::rights_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("node");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    // Expected codes: 0 done, 6 no right, 7 four eyes, 2 wrong node. text is matched as a prefix
    // of the reply.
    const int pass = KrInstructionAction_Pass, cancel = KrInstructionAction_Cancel, refuse = KrInstructionAction_Refuse;
    QTest::newRow("issuer sends its instruction on") << "issuer" << "I0" << 0 << pass << "appr" << 0 << "";
    QTest::newRow("approver cannot issue") << "appr" << "I0" << 0 << pass << "appr" << 6 << "无权限：用户appr没有下达权限（指令I0）";
    QTest::newRow("approver approves") << "appr" << "A1" << 1 << pass << "dist" << 0 << "";
    QTest::newRow("approver refuses") << "appr" << "A1" << 1 << refuse << "" << 0 << "";
    QTest::newRow("issuer cannot approve") << "issuer" << "A1" << 1 << pass << "dist" << 6 << "无权限：用户issuer没有审批权限（指令A1）";
    // A1's account T-1 belongs to F1, which apprF1 may approve; A2 on T-2 falls outside its fund.
    QTest::newRow("approver of one fund, its fund") << "apprF1" << "A1" << 1 << pass << "" << 0 << "";
    QTest::newRow("approver of one fund, another fund") << "apprF1" << "A2" << 1 << pass << "" << 6 << "无权限：用户apprF1没有基金F2的审批权限（指令A2）";
    QTest::newRow("a stranger") << "nobody" << "A1" << 1 << pass << "" << 6 << "无权限：用户nobody不是指令簿的用户（指令A1）";
    QTest::newRow("distributor distributes") << "dist" << "D1" << 2 << pass << "trader" << 0 << "";
    QTest::newRow("approver cannot distribute") << "appr" << "D1" << 2 << pass << "trader" << 6 << "无权限：用户appr没有分发权限（指令D1）";
    QTest::newRow("trader refuses what it executes") << "trader" << "E1" << 3 << refuse << "" << 0 << "";
    QTest::newRow("reviewer refuses a review") << "trader" << "R1" << 3 << refuse << "" << 0 << "";
    QTest::newRow("trader without review") << "trader2" << "R1" << 3 << refuse << "" << 6 << "无权限：用户trader2没有复核权限（指令R1）";
    QTest::newRow("issuer cancels") << "issuer" << "A1" << 1 << cancel << "" << 0 << "";
    QTest::newRow("trader cannot cancel") << "trader" << "A1" << 1 << cancel << "" << 6 << "无权限：用户trader没有撤销权限（指令A1）";
    QTest::newRow("four eyes: the issuer approves") << "boss" << "A3" << 1 << pass << "dist" << 7 << "四眼原则：指令A3由boss下达，下达人不能审批";
    // The four-eyes rule stops the issuer from refusing as well, with a shorter text.
    QTest::newRow("four eyes: the issuer refuses") << "boss" << "A3" << 1 << refuse << "" << 7 << "四眼原则：指令A3由boss下达";
    // A4 goes by route r-same, whose issuerMayApprove waives the check A3 fails.
    QTest::newRow("four eyes waived by the route") << "boss" << "A4" << 1 << pass << "dist" << 0 << "";
    // A1 sits at approval but node 2 is given. The node mismatch answers first, before trader's
    // missing approve right would.
    QTest::newRow("the node is checked first") << "trader" << "A1" << 2 << pass << "trader" << 2 << "指令A1当前在指令审批节点";
}

void tst_UserRights::rights()
{
    QFETCH(QString, user);
    QFETCH(QString, id);
    QFETCH(int, node);
    QFETCH(int, action);
    QFETCH(QString, receiver);
    QFETCH(int, code);
    QFETCH(QString, text);
    host::setSignedInUser(user);
    const tagInstructionInfo before = current(id);
    const KrNormalRsp rsp = InstructionBusinessDataInterface::InstructionOperator(
        id, KrInstructionNodeType(node), KrInstructionActionType(action), receiver);
    QCOMPARE(rsp.code, code);
    if (code != 0) {
        // On refusal the status and node must be unchanged. On success the status text must
        // differ, so every passing row has to move the instruction.
        QVERIFY2(rsp.text.startsWith(text), qPrintable(rsp.text));
        // a refusal leaves the book as it was
        QCOMPARE(current(id).statusText, before.statusText);
        QCOMPARE(current(id).nodeType, before.nodeType);
    } else {
        QVERIFY(current(id).statusText != before.statusText);
    }
}

void tst_UserRights::fourEyesAcrossTheWorkflow()
{
    // boss approves issuer's A1 (allowed), then may not execute it: the approver does not execute
    host::setSignedInUser("boss");
    // boss did not issue A1, so approving is allowed, and the approver is recorded in extra as
    // approvedBy.
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator("A1", KrInstructionNode_Approval, KrInstructionAction_Pass, "dist").code, 0);
    QCOMPARE(current("A1").extra.value("approvedBy").toString(), QStringLiteral("boss"));
    host::setSignedInUser("dist");
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator("A1", KrInstructionNode_Distribute, KrInstructionAction_Pass, "trader").code, 0);

    int code = -1;
    host::setSignedInUser("boss");
    QString answer = InstructionBusinessDataInterface::ExcuteInstruction("T-1", "A1", KrInstructionNode_Execute, code);
    // Having approved A1, boss may not execute it on route r.
    QCOMPARE(code, 7);
    QCOMPARE(answer, QStringLiteral("四眼原则：指令A1由boss审批，审批人不能执行"));
    // the refusal is journalled as the page's answer
    QCOMPARE(testsupport::requests("ExcuteInstruction").last().answer.toList().value(1).toString(), answer);

    host::setSignedInUser("trader2");
    InstructionBusinessDataInterface::ExcuteInstruction("T-2", "R1", KrInstructionNode_Execute, code);
    // R1 is waiting for review, so executing it needs the review right, which trader2 lacks.
    QCOMPARE(code, 6); // R1 waits for review: executing it is reviewing
    host::setSignedInUser("trader");
    // trader neither issued nor approved A1, so a parent order POA1-… is opened.
    answer = InstructionBusinessDataInterface::ExcuteInstruction("T-1", "A1", KrInstructionNode_Execute, code);
    QCOMPARE(code, 0);
    QVERIFY(answer.startsWith("POA1-"));

    // the route r-same lets boss issue, approve and execute
    host::setSignedInUser("boss");
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator("A4", KrInstructionNode_Approval, KrInstructionAction_Pass, "dist").code, 0);
    // Moves A4 straight to execution, skipping distribution. approverMayExecute on r-same then
    // lets boss, its approver, execute it.
    host::modify([](host::Store &s) {
        auto &i = s.instructions[s.instructionById.value("A4")];
        i.nodeType = KrInstructionNode_Execute;
        i.statusText = "待执行";
        i.statusCode = "5";
    });
    InstructionBusinessDataInterface::ExcuteInstruction("T-1", "A4", KrInstructionNode_Execute, code);
    QCOMPARE(code, 0);
}

void tst_UserRights::executionPagesListTheTradersOwn()
{
    host::setSignedInUser("trader");
    // E1 is handed to trader, R1 to the route's traders while no one took it, E2 to trader2
    QCOMPARE(listedAtExecution(), (QStringList{"E1", "R1"}));
    host::setSignedInUser("trader2");
    QCOMPARE(listedAtExecution(), (QStringList{"E2", "R1"}));
    host::setSignedInUser("boss");
    // allTraders lets boss see every trader's instructions.
    QCOMPARE(listedAtExecution(), (QStringList{"E1", "E2", "R1"}));
    // the other nodes are not narrowed
    host::setSignedInUser("trader");
    // The approval node lists all four A instructions for trader, so only the execution pages are
    // narrowed.
    QCOMPARE(InstructionBusinessDataInterface::GetInstructionByNodeType(KrInstructionNode_Approval, 1).size(), 4);
}

void tst_UserRights::withoutPeopleEveryoneMay()
{
    QVERIFY(testsupport::load(fixture(false)));
    host::setSignedInUser("nobody");
    // Without people, even a user absent from the book may approve. The listing is not narrowed
    // either.
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator("A3", KrInstructionNode_Approval, KrInstructionAction_Pass, "dist").code, 0);
    QCOMPARE(listedAtExecution(), (QStringList{"E1", "E2", "R1"}));
}

QTEST_GUILESS_MAIN(tst_UserRights)
#include "tst_userrights.moc"
