// The desk's own entries beside the pages: a new instruction from "下达指令".
#include "hoststore.h"
#include "instructionbusinessdatainterface.h"
#include "instructionissue.h"
#include "instructionticket.h"
#include "issuedialog.h"
#include "orderticket.h"
#include "simulatedmarket.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <cmath>

namespace {

// Builds the one request the test expects to pass; each refusal row and the ticket test change
// only one field of it, so a refusal can be traced to that field. Its quantity 1200 and price
// 1688.5 come back in the ticket test as what is left to order and as the limit.
host::NewInstruction validRequest()
{
    host::NewInstruction r;
    r.tradingAccount = QStringLiteral("T-SH-1001");
    r.symbol = QStringLiteral("600519.SH");
    r.side = QStringLiteral("2");
    r.quantity = 1200;
    r.price = 1688.5;
    r.route = QStringLiteral("desk-a");
    r.designatedTrader = QStringLiteral("zhoujie");
    return r;
}

// Looks the instruction up through the issue node. An id that is not found yields a default-built
// info instead of calling first() on an empty list, so a missing instruction shows up as a failed
// field comparison rather than a crash.
tagInstructionInfo instruction(const QString &id)
{
    const auto found = InstructionBusinessDataInterface::GetInstructionByInstructionId(KrInstructionNode_Issue, id);
    return found.isEmpty() ? tagInstructionInfo() : found.first();
}

} // namespace

// Every slot starts from the demo data reloaded by init, so instructions issued or orders placed
// by one slot never reach the next.
class tst_Desk : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before each slot. Clearing the journal makes the request counts per slot
    // exact: issueEntersTheBook expects exactly two IssueInstruction entries.
    void init()
    {
        QString error;
        QVERIFY2(host::loadFixture(testsupport::demoFixturePath(), &error), qPrintable(error));
        host::clearJournal();
    }
    void issueEntersTheBook();
    void issueRefusals_data();
    void issueRefusals();
    void issueDialog();
    void ticket_data();
    void ticket();
    void ticketOfTwoSecurities();
    void ticketStartsOnTheRelayedSecurity();
    void withdrawalKeepsTheDemoProgressWhole();
    void ticketOfAnUnknownInstruction();
    void renders();
};

void tst_Desk::issueEntersTheBook()
{
    // Counting before and after, rather than checking a fixed total, keeps the check independent
    // of how many instructions the demo data holds.
    const int before = host::snapshot().instructions.size();
    QString first, second;
    // The same request is issued twice on purpose: the ids must differ and both must be stored, so
    // a repeated request is never merged with an earlier one.
    QCOMPARE(host::issueInstruction(validRequest(), &first).code, 0);
    QCOMPARE(host::issueInstruction(validRequest(), &second).code, 0);
    QVERIFY(first != second);
    QCOMPARE(host::snapshot().instructions.size(), before + 2);

    // Although the lookup goes through the issue node, the instruction it returns has already
    // moved on to approval.
    const tagInstructionInfo i = instruction(first);
    // issued and sent on: the route's next node waits for it
    QCOMPARE(i.nodeType, int(KrInstructionNode_Approval));
    QCOMPARE(i.statusText, QStringLiteral("待审批"));
    QCOMPARE(i.statusCode, QStringLiteral("1"));
    QCOMPARE(i.issueUser, QStringLiteral("demo_trader"));
    QCOMPARE(i.workflowKey, QStringLiteral("desk-a"));
    QCOMPARE(i.designatedTrader, QStringLiteral("zhoujie"));
    QCOMPARE(i.instructionType(), QStringLiteral("ggzl"));
    QCOMPARE(i.assetAccount, QStringLiteral("ZC001"));
    QCOMPARE(i.details.size(), 1);
    QCOMPARE(i.details.first().symbol, QStringLiteral("600519.SH"));
    QCOMPARE(i.details.first().exchange, QStringLiteral("SH"));
    QCOMPARE(i.details.first().side, QStringLiteral("2"));
    QCOMPARE(i.details.first().orderQty, 1200);
    QCOMPARE(i.details.first().price, 1688.5);
    // the approval page lists it as waiting
    bool listed = false;
    // The instruction must also appear in the approval node's own list, which is what the approval
    // page reads.
    for (const tagInstructionInfo &w : InstructionBusinessDataInterface::GetInstructionByNodeType(KrInstructionNode_Approval, 1))
        listed = listed || w.instructionId == first;
    QVERIFY(listed);
    // Each issue is expected to record one IssueInstruction and one InstructionOperator request,
    // so two issues give two of each.
    QCOMPARE(host::journal(QStringLiteral("IssueInstruction")).size(), 2);
    QCOMPARE(host::journal(QStringLiteral("InstructionOperator")).size(), 2);
}

// Each row names the one field to spoil, its value and a fragment the refusal text must contain.
// For 1<<60 and NaN only the shared word is checked, because how such a number is printed is left
// open.
void tst_Desk::issueRefusals_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown account") << "account" << QVariant("T-XX-9") << "交易账户T-XX-9不存在";
    QTest::newRow("no account") << "account" << QVariant("") << "交易账户不存在";
    QTest::newRow("unknown security") << "symbol" << QVariant("999999.SH") << "证券999999.SH不存在";
    QTest::newRow("no side") << "side" << QVariant("3") << "买卖方向3无效";
    QTest::newRow("no quantity") << "quantity" << QVariant(0) << "指令数量0无效";
    QTest::newRow("negative quantity") << "quantity" << QVariant(-100) << "指令数量-100无效";
    QTest::newRow("absurd quantity") << "quantity" << QVariant(qint64(1) << 60) << "无效";
    QTest::newRow("no price") << "price" << QVariant(0.0) << "指令价格0无效";
    QTest::newRow("price not a number") << "price" << QVariant(std::nan("")) << "无效";
    QTest::newRow("unknown route") << "route" << QVariant("desk-z") << "流程desk-z不存在";
    QTest::newRow("trader off the route") << "trader" << QVariant("liuyang") << "交易员liuyang不在流程desk-a中";
}

// Spoils one field of the valid request according to the row, then checks that the refusal leaves
// everything untouched.
void tst_Desk::issueRefusals()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, reason);
    host::NewInstruction r = validRequest();
    if (field == "account")
        r.tradingAccount = value.toString();
    else if (field == "symbol")
        r.symbol = value.toString();
    else if (field == "side")
        r.side = value.toString();
    else if (field == "quantity")
        r.quantity = value.toLongLong();
    else if (field == "price")
        r.price = value.toDouble();
    else if (field == "route")
        r.route = value.toString();
    else if (field == "trader")
        r.designatedTrader = value.toString();
    const int before = host::snapshot().instructions.size();
    // Seeding the out parameter shows that a refused issue never writes an id into it.
    QString id = QStringLiteral("untouched");
    const KrNormalRsp rsp = host::issueInstruction(r, &id);
    QVERIFY(rsp.code != 0);
    QVERIFY2(rsp.text.contains(reason), qPrintable(rsp.text));
    QCOMPARE(id, QStringLiteral("untouched"));
    // An unchanged count shows that nothing was stored for the refused request.
    QCOMPARE(host::snapshot().instructions.size(), before);
}

// The scripted responder hands each prompt to the lambda, and the lambda's return value becomes
// the dialog's result. IssueDialog::issue returns the new id, or an empty string when nothing was
// issued.
void tst_Desk::issueDialog()
{
    testsupport::ScriptedResponder responder;
    // the user picks a Shenzhen security and a quantity, and presses 下达
    responder.answer([](const host::Prompt &p) {
        auto *dialog = qobject_cast<IssueDialog *>(p.widget);
        // Prompts other than the issue dialog are answered with 0 and left alone.
        if (!dialog)
            return 0;
        auto *security = dialog->findChild<QComboBox *>("security");
        security->setCurrentIndex(security->findData("000001.SZ"));
        dialog->findChild<QSpinBox *>("quantity")->setValue(3000);
        auto *route = dialog->findChild<QComboBox *>("route");
        route->setCurrentIndex(route->findData("desk-b"));
        dialog->findChild<QPushButton *>("issue")->click();
        // After a successful issue the dialog's own result is passed back, so issue() sees the
        // outcome the button produced.
        return dialog->result();
    });
    const QString id = IssueDialog::issue(nullptr);
    QVERIFY(!id.isEmpty());
    const tagInstructionInfo i = instruction(id);
    QCOMPARE(i.details.first().symbol, QStringLiteral("000001.SZ"));
    QCOMPARE(i.details.first().orderQty, 3000);
    // the account follows the security's exchange; the price starts at the last quote
    QCOMPARE(i.details.first().tradingAccount, QStringLiteral("T-SZ-1001"));
    // No price is typed in the dialog, so the stored price must equal the lastPrice of the
    // security's quote in the snapshot.
    QCOMPARE(i.details.first().price, host::snapshot().quotes.value("000001.SZ").toMap().value("lastPrice").toDouble());
    QCOMPARE(i.workflowKey, QStringLiteral("desk-b"));

    // a refused entry keeps the dialog open and says why
    QVERIFY(testsupport::load(QJsonObject{{"securities", QJsonArray{QJsonObject{{"securityId", "600000"}, {"exchange", "SH"}}}}}));
    QString shown;
    responder.answer([&](const host::Prompt &p) {
        auto *dialog = qobject_cast<IssueDialog *>(p.widget);
        dialog->findChild<QPushButton *>("issue")->click();
        shown = dialog->findChild<QLabel *>("error")->text();
        // A dialog still showing after the click means the issue was refused; the responder then
        // answers Rejected itself, so issue() returns empty instead of waiting.
        return dialog->isVisible() || dialog->result() == QDialog::Rejected ? int(QDialog::Rejected) : dialog->result();
    });
    QVERIFY(IssueDialog::issue(nullptr).isEmpty());
    QCOMPARE(shown, QStringLiteral("交易账户不存在"));
    // The load above replaced the whole store, so there are no instructions left, and the refused
    // entry added none.
    QVERIFY(host::snapshot().instructions.isEmpty());
}

// The codes group the rows: 0 for success, 1 for malformed input or an instruction at the wrong
// node, 2 for a rejection set in the store, 3 for an order that disagrees with its instruction.
// For example, 1201 against the 1200 left gives code 3, and a sale (side "2") at 1688.4 under the
// 1688.5 limit gives code 3 as well.
void tst_Desk::ticket_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("as prefilled") << "" << QVariant() << 0 << "委托成功";
    QTest::newRow("no quantity") << "quantity" << QVariant(0) << 1 << "委托数量0无效";
    QTest::newRow("price not a number") << "price" << QVariant(std::nan("")) << 1 << "无效";
    QTest::newRow("no side") << "side" << QVariant("x") << 1 << "买卖方向x无效";
    QTest::newRow("instruction not at execution") << "instruction" << QVariant("ZL2026121200001") << 1 << "不在指令执行节点";
    QTest::newRow("rejected where the fixture asks") << "rejected" << QVariant("价格超出涨跌幅限制") << 2 << "价格超出涨跌幅限制";
    QTest::newRow("more than is left") << "quantity" << QVariant(1201) << 3 << "委托数量1201超过剩余可下单数量1200";
    QTest::newRow("a sale below the limit") << "price" << QVariant(1688.4) << 3 << "卖出价格1688.40低于指令限价1688.50";
    QTest::newRow("against the instruction's side") << "side" << QVariant("1") << 3 << "委托方向与指令方向（卖出）不符";
    QTest::newRow("a security the instruction lacks") << "symbol" << QVariant("601318.SH") << 3 << "不含证券601318.SH";
    QTest::newRow("another account") << "account" << QVariant("T-SH-2002") << 3 << "交易账户T-SH-2002不是指令的账户T-SH-1001";
}

// Issues an instruction on desk-b and passes its approval so that it waits at execution; the
// ticket is then prefilled, one field is spoiled according to the row, and the order is placed.
void tst_Desk::ticket()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(int, code);
    QFETCH(QString, reason);
    // an instruction waiting for its trader
    QString id;
    host::NewInstruction entry = validRequest();
    entry.route = "desk-b"; // approval hands it straight to execution
    entry.designatedTrader = "zhoujie";
    QCOMPARE(host::issueInstruction(entry, &id).code, 0);
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator(id, KrInstructionNode_Approval, KrInstructionAction_Pass, "").code, 0);
    QCOMPARE(instruction(id).statusText, QStringLiteral("待执行"));

    // With no relayed symbol the ticket prefills from the instruction: all 1200 still left, at the
    // limit price, with bid, ask and last taken from the quote.
    host::TicketOrder order = host::ticketFor(id, QString());
    QCOMPARE(order.instructionId, id);
    QCOMPARE(order.symbol, QStringLiteral("600519.SH"));
    QCOMPARE(order.side, QStringLiteral("2"));
    QCOMPARE(order.quantity, 1200);
    QCOMPARE(order.price, 1688.5);
    QCOMPARE(order.tradingAccount, QStringLiteral("T-SH-1001"));
    QCOMPARE(order.quantityLeft, 1200);
    QCOMPARE(order.limitPrice, 1688.5);
    QCOMPARE(order.bid, 1686.312);
    QCOMPARE(order.ask, 1689.688);
    QCOMPARE(order.last, 1688.0);
    if (field == "symbol")
        order.symbol = value.toString();
    else if (field == "account")
        order.tradingAccount = value.toString();
    else if (field == "quantity")
        order.quantity = value.toLongLong();
    else if (field == "price")
        order.price = value.toDouble();
    else if (field == "side")
        order.side = value.toString();
    else if (field == "instruction")
        order.instructionId = value.toString();
    else if (field == "rejected")
        host::modify([&](host::Store &s) {
            QVariantMap rejections{{"600519.SH", value}};
            s.workstation.insert("orderRejections", rejections);
        });
    QString clOrdID;
    const KrNormalRsp rsp = host::placeTicketOrder(order, &clOrdID);
    QCOMPARE(rsp.code, code);
    QVERIFY2(rsp.text.contains(reason), qPrintable(rsp.text));
    const tagInstructionInfo after = instruction(id);
    // On success the order is recorded under the returned clOrdID, the detail's qtyC rises to the
    // 1200 ordered, and the status becomes "执行".
    if (code == 0) {
        QVERIFY(!clOrdID.isEmpty());
        QCOMPARE(after.orders.last().clOrdID, clOrdID);
        QCOMPARE(after.orders.last().price, 1688.5);
        QCOMPARE(after.details.first().qtyC, 1200);
        QCOMPARE(after.statusText, QStringLiteral("执行"));
        // what is left to order shrinks by what was ordered
        QCOMPARE(host::ticketFor(id, QString()).quantity, 0);
        // and nothing more goes out
        order.quantity = 100;
        // With nothing left, a further order for 100 is refused with a text naming the
        // instruction.
        QCOMPARE(host::placeTicketOrder(order).text, QStringLiteral("指令%1的证券600519.SH已无剩余可下单数量").arg(id));
    } else {
        // Every refusal, including a rejection from the store, leaves no clOrdID behind and takes
        // nothing from the detail's qtyC.
        QVERIFY(clOrdID.isEmpty());
        QCOMPARE(after.details.first().qtyC, 0);
    }
}

// A two-security instruction at execution: the ticket offers both, shows what is left of
// each and holds the box to it, starts from the limit, and keeps a refusal on screen.
void tst_Desk::ticketOfTwoSecurities()
{
    // A demo instruction with two securities at execution.
    const QString id = QStringLiteral("ZL2026121200160");
    QCOMPARE(instruction(id).details.size(), 2);
    // Only 600519.SH is rejected, so the first order is refused and the second security goes
    // through.
    host::modify([&](host::Store &s) {
        s.workstation.insert("orderRejections", QVariantMap{{"600519.SH", QStringLiteral("资金不足")}});
    });
    testsupport::ScriptedResponder responder;
    QStringList securities, lefts, limits, quotes;
    QList<int> maxima;
    QString refusal;
    bool stayedOpen = false;
    responder.answer([&](const host::Prompt &p) {
        auto *ticket = qobject_cast<OrderTicket *>(p.widget);
        if (!ticket)
            return 0;
        auto *security = ticket->findChild<QComboBox *>("security");
        auto *quantity = ticket->findChild<QSpinBox *>("quantity");
        auto *price = ticket->findChild<QDoubleSpinBox *>("price");
        // Records the ticket's shown state each time a security is selected.
        auto read = [&] {
            securities << security->currentData().toString();
            lefts << ticket->findChild<QLabel *>("left")->text();
            limits << ticket->findChild<QLabel *>("limit")->text();
            quotes << ticket->findChild<QLabel *>("quotes")->text();
            maxima << quantity->maximum();
        };
        read();
        // more than is left cannot be typed
        quantity->setValue(quantity->maximum() + 100);
        // QCOMPARE returns from the function it sits in, which must return void. The responder
        // lambda returns an int, so each check is wrapped in a lambda that is called at once.
        [&] { QCOMPARE(quantity->value(), quantity->maximum()); }();
        // The price starts at the limit of the selected security.
        [&] { QCOMPARE(price->value(), 3.873); }();
        security->setCurrentIndex(1);
        read();
        [&] { QCOMPARE(price->value(), 1704.88); }();
        quantity->setValue(300);
        ticket->findChild<QPushButton *>("place")->click();
        refusal = ticket->findChild<QLabel *>("error")->text();
        // A refused order must not accept the ticket, so the dialog stays open for a second try.
        stayedOpen = ticket->result() != QDialog::Accepted;
        // the other security goes through
        security->setCurrentIndex(0);
        quantity->setValue(1000);
        ticket->findChild<QPushButton *>("place")->click();
        // Returns the accepted result so that open() hands back the clOrdID of the order that went
        // through.
        return ticket->result();
    });
    // the page relays no symbol of its own for an instruction of several
    const QString placed = OrderTicket::open(id, QString(), nullptr);
    QCOMPARE(securities, (QStringList{"510300.SH", "600519.SH"}));
    // Amounts left are shown with thousands separators. 510300.SH had 42666 ordered, and 42666 +
    // 37334 makes its instructed 80000; for 600519.SH, 48000 + 42000 makes 90000.
    QCOMPARE(lefts, (QStringList{"37,334", "42,000"}));
    QCOMPARE(limits, (QStringList{"3.873", "1704.88"}));
    QCOMPARE(maxima, (QList<int>{37334, 42000}));
    // Quotes are shown with two decimals, so 1686.312 appears as 1686.31.
    QVERIFY2(quotes.last().contains("1686.31") && quotes.last().contains("1689.69") && quotes.last().contains("1688.00"),
             qPrintable(quotes.last()));
    QCOMPARE(refusal, QStringLiteral("下单失败：资金不足"));
    QVERIFY(stayedOpen);
    QVERIFY(!placed.isEmpty());
    const tagInstructionInfo after = instruction(id);
    QCOMPARE(after.orders.last().clOrdID, placed);
    QCOMPARE(after.orders.last().symbol, QStringLiteral("510300.SH"));
    // Of the 37334 left, 1000 were ordered, leaving 36334.
    QCOMPARE(after.details.at(0).qtyC, 42666 + 1000);
    QCOMPARE(host::ticketFor(id, "510300.SH").quantityLeft, 36334);
    // the rejected order took nothing from what is left
    QCOMPARE(after.details.at(1).qtyC, 48000);
}

// A relayed security the instruction holds is the one the ticket shows first; an instruction
// whose first security is used up starts on the next.
void tst_Desk::ticketStartsOnTheRelayedSecurity()
{
    const QString id = QStringLiteral("ZL2026121200160");
    QCOMPARE(host::ticketFor(id, "600519.SH").symbol, QStringLiteral("600519.SH"));
    // A relayed symbol that the instruction lacks falls back to the first security.
    QCOMPARE(host::ticketFor(id, "000000.XX").symbol, QStringLiteral("510300.SH"));
    host::modify([&](host::Store &s) {
        // Marks the first detail as fully ordered, reaching it through the id-to-index map of the
        // store.
        tagInstructionInfo &i = s.instructions[s.instructionById.value(id)];
        i.details[0].qtyC = i.details[0].orderQty;
    });
    // With the first security used up, the start moves on to the next one that still has something
    // left.
    QCOMPARE(host::ticketFor(id, QString()).symbol, QStringLiteral("600519.SH"));
    // Naming the used-up security explicitly still gives its ticket, with 0 left.
    QCOMPARE(host::ticketFor(id, "510300.SH").quantityLeft, 0);
    // The tickets list keeps the used-up security, so both entries remain.
    QCOMPARE(host::ticketsFor(id).size(), 2);
}

// The demo's cancelled and cancelling instructions: withdrawing their working orders leaves
// every detail's ordered quantity whole (the progress "ordered/instructed" never negative).
void tst_Desk::withdrawalKeepsTheDemoProgressWhole()
{
    // Resets the simulated market and advances it one tick, so that the withdrawals in the demo
    // data have run before the checks.
    host::SimulatedMarket::instance()->reset();
    host::SimulatedMarket::instance()->tick();
    const tagInstructionInfo cancelled = instruction("ZL2026121200162");
    QCOMPARE(cancelled.statusText, QStringLiteral("已撤销"));
    QCOMPARE(cancelled.details.at(0).qtyB, 2000);
    QCOMPARE(cancelled.details.at(1).qtyB, 4000);
    // Checks every detail of every instruction. The sum is formed in double so that large
    // quantities cannot overflow an integer before the comparison.
    for (const tagInstructionInfo &i : host::snapshot().instructions)
        for (const tagInstructionDetail &d : i.details)
            QVERIFY2(double(d.qtyC) + d.qtyD - double(d.qtyB) >= 0,
                     qPrintable(QStringLiteral("%1 %2: %3 + %4 - %5").arg(i.instructionId, d.symbol).arg(d.qtyC).arg(d.qtyD).arg(d.qtyB)));
}

void tst_Desk::ticketOfAnUnknownInstruction()
{
    testsupport::ScriptedResponder responder;
    // An unknown id opens no ticket; it gives one tip prompt with the reason and an empty clOrdID.
    QVERIFY(OrderTicket::open("ZZ404", "600519.SH", nullptr).isEmpty());
    QCOMPARE(responder.texts(), QStringList{"指令ZZ404不存在，无法下单"});
    QCOMPARE(responder.prompts().first().kind, host::Prompt::Tip);
}

// The entry and the ticket as a user meets them; with IM_RENDER_DIR set the pictures are
// written there (the README's renders).
void tst_Desk::renders()
{
    // Without IM_RENDER_DIR the widgets are still shown and exposed, but nothing is written to
    // disk.
    const QString dir = qEnvironmentVariable("IM_RENDER_DIR");
    auto save = [&](QWidget *w, const QString &name) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        if (!dir.isEmpty())
            QVERIFY(w->grab().save(QDir(dir).filePath(name)));
    };
    testsupport::ScriptedResponder responder;
    // Fills the dialog the way a user would and saves the picture, then answers 0 so that nothing
    // is issued.
    responder.answer([&](const host::Prompt &p) {
        auto *dialog = qobject_cast<IssueDialog *>(p.widget);
        if (!dialog)
            return 0;
        auto *security = dialog->findChild<QComboBox *>("security");
        security->setCurrentIndex(security->findData("600036.SH"));
        dialog->findChild<QSpinBox *>("quantity")->setValue(50000);
        auto *route = dialog->findChild<QComboBox *>("route");
        route->setCurrentIndex(route->findData("desk-a"));
        auto *trader = dialog->findChild<QComboBox *>("trader");
        trader->setCurrentIndex(trader->findData("zhoujie"));
        dialog->findChild<QLineEdit *>("remark")->setText(QStringLiteral("午盘前完成"));
        // Widens the dialog to at least 440 pixels while keeping the height its size hint asks
        // for.
        dialog->resize(dialog->sizeHint().expandedTo(QSize(440, 0)));
        save(dialog, "desk-issue.png");
        return 0;
    });
    IssueDialog::issue(nullptr);

    // the second security of a two-security instruction, after the back end refused an order
    host::modify([&](host::Store &s) {
        s.workstation.insert("orderRejections", QVariantMap{{"600519.SH", QStringLiteral("可用资金不足")}});
    });
    responder.answer([&](const host::Prompt &p) {
        auto *ticket = qobject_cast<OrderTicket *>(p.widget);
        if (!ticket)
            return 0;
        // Index 1 is the second of the two securities, 600519.SH, in the order the ticket test saw
        // them.
        ticket->findChild<QComboBox *>("security")->setCurrentIndex(1);
        ticket->findChild<QSpinBox *>("quantity")->setValue(20000);
        ticket->findChild<QPushButton *>("place")->click();
        ticket->resize(ticket->sizeHint().expandedTo(QSize(440, 0)));
        save(ticket, "desk-ticket.png");
        // The same immediately called lambda as before, so the check can sit inside a callback
        // that returns int.
        [&] { QCOMPARE(ticket->findChild<QLabel *>("error")->text(), QStringLiteral("下单失败：可用资金不足")); }();
        return 0;
    });
    OrderTicket::open("ZL2026121200160", QString(), nullptr);
}

QTEST_MAIN(tst_Desk)
#include "tst_desk.moc"
