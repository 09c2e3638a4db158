// The workflow actions of the panel: approval and refusal, forwarding through the
// trader chooser, distribution, and cancellation. Rows are fed as the presenter
// delivers them, buttons are clicked by object name, prompts are answered by the
// scripted responder and the host's real workflow answers every request.
#include "commandtabledelegate.h"
#include "bdordertmodeldelegateexcution.h"
#include "instructiondistributeview.h"
#include "instructionmanagerpanel.h"
#include "krtableview.h"
#include "testsupport.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <memory>

namespace {

using Row = QMap<int, QVariantMap>;
using Panel = std::unique_ptr<InstructionManagerPanel>;

// Maps a status text to the status code string that both the table rows and the host's book carry,
// so the two always agree. A text not in the table, including an empty one, gives an empty string
// because QHash::value falls back to a default-constructed QString.
QString codeOf(const QString &status)
{
    // Built once on first call; each of the thirteen status texts has its own code, and "成功" gets
    // "2", the code that the cancellation case in nothingEligible relies on.
    static const QHash<QString, QString> codes{
        {"待审批", "1"}, {"成功", "2"}, {"已撤销", "3"}, {"待分发", "4"}, {"待执行", "5"}, {"待复核", "6"}, {"执行", "7"},
        {"已拒绝", "8"}, {"待流转", "9"}, {"失败", "10"}, {"已驳回", "11"}, {"创建", "12"}, {"待撤销", "13"}};
    return codes.value(status);
}

// Rows as the presenter builds them, from "id/node/status" texts. Column 20, the sort
// column, keeps the table in the order given.
QList<Row> rows(const QStringList &shorthands)
{
    // Each shorthand becomes one Row keyed by column number, and each column holds a QVariantMap
    // keyed by role strings.
    QList<Row> result;
    for (int i = 0; i < shorthands.size(); ++i) {
        // Every shorthand needs at least three '/'-separated fields, because f.at(1) and f.at(2)
        // are read without checking.
        const QStringList f = shorthands.at(i).split('/');
        const QString id = f.at(0);
        const int node = f.at(1).toInt();
        const QString status = f.at(2);
        Row r;
        // Column 1 carries the id under roles "0" and "256" and the status code under "258".
        // shownIds reads role "0", and the detail tests' rowOf matches on role "256".
        r[1] = QVariantMap{{"0", id}, {"256", id}, {"258", codeOf(status)}};
        r[2] = QVariantMap{{"0", "F880001"}};
        r[11] = QVariantMap{{"0", status}, {"256", status}};
        r[17] = QVariantMap{{"0", "普通股票指令"}, {"256", "普通股票指令"}, {"262", node}};
        // Worked example: for {"Z/…", "A/…"}, Z gets 900 and A gets 899, so the sort column
        // follows the list order for up to 900 rows.
        r[20] = QVariantMap{{"0", QString::number(900 - i)}, {"258", "ggzl"}};
        // The node goes under role "256" with an empty display text, while column 17 repeats it
        // under role "262".
        r[23] = QVariantMap{{"0", QString()}, {"256", node}};
        // "K" plus the id is the row key that check() looks up through getRowByKey, and it matches
        // the instructionKey that loadBook gives the host.
        r[34] = QVariantMap{{"0", "K" + id}};
        result.append(r);
    }
    return result;
}

// The host's book from "id/node/status/route/designated" texts; the routes are those of
// the workflow test: r-dist {chenjing, zhaolei} then the desk {sunli, zhoujie}, r-exec
// straight to {sunli, zhoujie}, r-b2 to {zhaolei, chenjing, wangqiang}, r-odd to no node.
bool loadBook(const QStringList &shorthands)
{
    QJsonArray instructions;
    // The fourth field picks the route and falls back to "r-dist" when it is absent. The fifth is
    // the designated trader, and QStringList::value gives an empty string when it is missing.
    for (const QString &shorthand : shorthands) {
        const QStringList f = shorthand.split('/');
        instructions.append(QJsonObject{{"instructionId", f.at(0)}, {"instructionKey", "K" + f.at(0)},
                                        {"nodeType", f.at(1).toInt()}, {"statusText", f.at(2)},
                                        {"statusCode", codeOf(f.at(2))}, {"workflowKey", f.value(3, "r-dist")},
                                        {"designatedTrader", f.value(4)}});
    }
    // "forward" lists, per route, the users for node 1. "execute" lists the traders per route.
    // "nextNode" maps node 1 onward only for r-exec (to 3) and r-odd (to 5). r-dup names the same
    // user twice, which chooserOffers depends on.
    const QJsonObject users{
        {"forward", QJsonObject{{"r-dist", QJsonObject{{"1", QJsonArray{"chenjing", "zhaolei"}}}},
                                {"r-b2", QJsonObject{{"1", QJsonArray{"zhaolei", "chenjing", "wangqiang"}}}},
                                {"r-exec", QJsonObject{{"1", QJsonArray{"sunli", "zhoujie"}}}},
                                {"r-odd", QJsonObject{{"1", QJsonArray{"chenjing", "zhaolei"}}}},
                                {"r-dup", QJsonObject{{"1", QJsonArray{"chenjing", "chenjing"}}}}}},
        {"execute", QJsonObject{{"r-dist", QJsonArray{"sunli", "zhoujie"}}, {"r-b2", QJsonArray{"zhoujie", "wufang"}}}},
        {"nextNode", QJsonObject{{"r-exec", QJsonObject{{"1", 3}}}, {"r-odd", QJsonObject{{"1", 5}}}}}};
    // Returns whether the host accepted the book. Every caller wraps it in QVERIFY, so a rejected
    // book stops the row before any panel is built.
    return testsupport::load(QJsonObject{{"instructions", instructions}, {"users", users}});
}

// The mode is set before the panel is shown. These tests use 0 for cancellation, 1 for approval
// and 2 for distribution, which is what decides which buttons and radio buttons they click.
Panel makePanel(int mode)
{
    // The unique_ptr destroys the panel when the test function returns, so each data row starts
    // with a new panel.
    Panel panel(new InstructionManagerPanel);
    panel->setInsManType(mode);
    panel->show();
    return panel;
}

KrTableView *table(InstructionManagerPanel *panel)
{
    return panel->findChild<KrTableView *>("tableView");
}

// Looks a widget up by object name and returns nullptr after a warning when it is missing, so a
// renamed widget shows up in the log with its name.
template <typename T>
T *child(InstructionManagerPanel *panel, const char *name)
{
    T *w = panel->findChild<T *>(name);
    if (!w)
        qWarning("no widget %s", name);
    return w;
}

// Uses the same slot the presenter drives, passing only the rows and empty second and third
// arguments. The panel therefore gets no extra detail or content data from this helper.
void feed(InstructionManagerPanel *panel, const QStringList &shorthands)
{
    panel->slotGetInstructionByNodeTypet(rows(shorthands), {}, {});
}

// Rows are found by their "K"+id key rather than by position, so checking still works whatever
// filter or order the table shows.
void check(InstructionManagerPanel *panel, const QStringList &ids)
{
    KrTableView *t = table(panel);
    for (const QString &id : ids)
        t->setCheckStatusByRow(t->getRowByKey("K" + id), true);
}

// Reads the display id in column 1 for every row in the order the table holds. Nearly every
// assertion about what stays or leaves after an action compares against this list.
QStringList shownIds(InstructionManagerPanel *panel)
{
    QStringList ids;
    KrTableView *t = table(panel);
    for (int r = 0; r < t->getRowCount(); ++r)
        ids.append(t->getRowData(r).value(1).value("0").toString());
    return ids;
}

// Left-clicks the button with this object name as the user would, so the panel runs its own
// handler, including its prompts.
void click(InstructionManagerPanel *panel, const char *button)
{
    QTest::mouseClick(child<QAbstractButton>(panel, button), Qt::LeftButton);
}

// One sent workflow request: "id/node/action/user".
QStringList sent()
{
    // Only requests journalled under "InstructionOperator" count. Each one is rendered from its
    // first four arguments, so an approval with a chosen user reads "A/1/1/<user>" and a refusal
    // without one reads "A/1/4/".
    QStringList result;
    // Every journalled request must carry at least four arguments, because at(0) to at(3) are read
    // without a size check.
    for (const host::Request &r : host::journal(QStringLiteral("InstructionOperator")))
        result.append(QStringLiteral("%1/%2/%3/%4").arg(r.args.at(0).toString(), r.args.at(1).toString(),
                                                         r.args.at(2).toString(), r.args.at(3).toString()));
    return result;
}

// The chooser as the user sees it: records what it offers, then picks `user` and
// presses "确定", or presses "取消" when `user` is empty.
struct Chooser {
    // The prompt's text, which chooserOffers compares against the mode's title.
    QString title;
    // The combo's items in combo order, so a comparison also checks the sort order.
    QStringList offered;
    // A QPointer turns null once the dialog widget is deleted, which is what the QTRY_VERIFY
    // checks at the ends of the tests wait for.
    QPointer<QWidget> dialog;
    QStringList meanwhile; // the host's book changes to this while the chooser is open
    // Set to loadBook's result only when meanwhile is non-empty, so a false value after a reload
    // row means the new book was refused.
    bool reloaded = false;
    // The returned action captures this, so the Chooser must outlive the responder's use of it.
    // Each test keeps both on its stack for that reason.
    testsupport::ScriptedResponder::Action pick(const QString &user)
    {
        return [this, user](const host::Prompt &p) {
            // The book is replaced while the dialog is up but after the panel filled the combo.
            // The requests sent after "确定" therefore meet the new book, as in
            // forwardReportsEachFailure.
            if (!meanwhile.isEmpty())
                reloaded = loadBook(meanwhile);
            title = p.text;
            dialog = p.widget;
            // Takes the first InstructionDistributeView under the prompt's widget, whatever its
            // name, and the combo and buttons are then looked up inside it.
            auto *view = p.widget->findChild<InstructionDistributeView *>();
            auto *box = view->findChild<QComboBox *>("comboBox");
            for (int i = 0; i < box->count(); ++i)
                offered.append(box->itemText(i));
            if (user.isEmpty()) {
                QTest::mouseClick(view->findChild<QPushButton *>("btn_cancel"), Qt::LeftButton);
            } else {
                // findText gives -1 for a name that is not offered, and setCurrentIndex(-1) then
                // leaves the combo with no selection before "确定" is pressed.
                box->setCurrentIndex(box->findText(user));
                QTest::mouseClick(view->findChild<QPushButton *>("btn_ok"), Qt::LeftButton);
            }
            // Both branches return 0, so the outcome of the chooser rests only on which button was
            // clicked above.
            return 0;
        };
    }
};

} // namespace

// Each private slot is one test function. QtTest calls init before every function and before every
// data row of it.
class tst_Actions : public QObject {
    Q_OBJECT
private slots:
    // Clearing the journal first means sent() sees only requests made by the current row.
    void init() { host::clearJournal(); }
    void singleApproval_data();
    void singleApproval();
    void declinedConfirmationSendsNothing_data();
    void declinedConfirmationSendsNothing();
    void nothingEligible_data();
    void nothingEligible();
    void chooserOffers_data();
    void chooserOffers();
    void closingTheChooserSendsNothing_data();
    void closingTheChooserSendsNothing();
    void forwardSendsOnlyTheEligibleInstructions();
    void forwardReportsEachFailure();
    void batchRefusal_data();
    void batchRefusal();
    void distribution_data();
    void distribution();
    void distributionRefusal();
    void singleCancellation_data();
    void singleCancellation();
    void singleActionKeepsItsInstructionAcrossAReload_data();
    void singleActionKeepsItsInstructionAcrossAReload();
    void batchCancellation_data();
    void batchCancellation();
};

// rowStays is false only when the pending view is shown and the host accepts, because only then
// does the row leave the table. The last two rows get their failure from the book: A is already
// refused at the host in one, and absent from it in the other.
void tst_Actions::singleApproval_data()
{
    QTest::addColumn<bool>("pendingView");
    QTest::addColumn<bool>("agree");
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("rowStays");

    QTest::newRow("pass under 待审批") << true << true << "A/1/待审批" << "通过操作成功" << false;
    QTest::newRow("pass under 全部") << false << true << "A/1/待审批" << "通过操作成功" << true;
    QTest::newRow("refuse under 待审批") << true << false << "A/1/待审批" << "拒绝操作成功" << false;
    QTest::newRow("refuse under 全部") << false << false << "A/1/待审批" << "拒绝操作成功" << true;
    QTest::newRow("pass the host refuses") << true << true << "A/1/已拒绝"
                                           << "通过操作失败,失败原因为:\n指令A在指令审批节点的状态为已拒绝，不能流转" << true;
    QTest::newRow("refusal of an unknown id") << true << false << ""
                                              << "拒绝操作失败,失败原因为:\n指令A不存在" << true;
}

void tst_Actions::singleApproval()
{
    QFETCH(bool, pendingView);
    QFETCH(bool, agree);
    QFETCH(QString, book);
    QFETCH(QString, tip);
    QFETCH(bool, rowStays);

    // An empty book string gives an empty book, so the host has no instruction A and reports it as
    // unknown.
    QVERIFY(loadBook(book.isEmpty() ? QStringList() : QStringList{book}));
    Panel panel = makePanel(1);
    // Without a click the panel keeps its starting filter, which these rows treat as the pending
    // view.
    if (!pendingView)
        click(panel.get(), "allRadioButton");
    // Z lands at row 0 and A at row 1, so the signals emitted with 1 below act on A.
    feed(panel.get(), {"Z/1/待审批", "A/1/待审批"});
    testsupport::ScriptedResponder responder;
    QStringList shownAtTip;
    // Answers are used in the order the prompts arrive: the first, a 1, confirms the question, and
    // the lambda answers the following tip.
    responder.answer(1);
    // The table is captured when the tip arrives, which shows whether the row was already removed
    // before the message appeared.
    responder.answer([&](const host::Prompt &) {
        shownAtTip = shownIds(panel.get());
        return 1;
    });
    auto *delegate = panel->findChild<CommandTableDelegate *>();
    QVERIFY(delegate);
    // The delegate's signals are emitted directly with the row number, in place of clicking the
    // button drawn in the cell.
    if (agree)
        emit delegate->signalOperateAgree(1);
    else
        emit delegate->signalOperateDisAgree(1);

    QCOMPARE(responder.texts(host::Prompt::Question),
             QStringList{agree ? "是否确认进行审批通过操作?" : "是否确认进行审批拒绝操作?"});
    QCOMPARE(responder.texts(host::Prompt::Tip), QStringList{tip});
    // An approval sends action 1 and a refusal sends action 4, both with an empty user, for
    // example "A/1/4/" for a refusal.
    QCOMPARE(sent(), QStringList{QStringLiteral("A/1/%1/").arg(agree ? 1 : 4)});
    // under the pending filter the row is gone before the message is shown
    QCOMPARE(shownAtTip, rowStays ? (QStringList{"Z", "A"}) : QStringList{"Z"});
}

// Rows with a chooseUser first pass through the chooser and pick that user, then decline the
// confirmation that follows.
void tst_Actions::declinedConfirmationSendsNothing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("chooseUser");

    QTest::newRow("single approval") << 1 << "agree" << "";
    QTest::newRow("single refusal") << 1 << "disagree" << "";
    QTest::newRow("batch refusal") << 1 << "btn_approval_cancel" << "";
    QTest::newRow("forward after the chooser") << 1 << "btn_approval_ok" << "chenjing";
    QTest::newRow("distribution after the chooser") << 2 << "distributePushButton" << "sunli";
    QTest::newRow("distribution refusal") << 2 << "refusePushButton" << "";
    QTest::newRow("single cancellation") << 0 << "cancel" << "";
    QTest::newRow("batch cancellation") << 0 << "btn_cancel" << "";
}

void tst_Actions::declinedConfirmationSendsNothing()
{
    QFETCH(int, mode);
    QFETCH(QString, action);
    QFETCH(QString, chooseUser);

    // Distribution (mode 2) needs a node 2 instruction waiting for distribution, and the other
    // modes use a node 1 instruction waiting for approval.
    const QString shorthand = mode == 2 ? "A/2/待分发" : "A/1/待审批";
    QVERIFY(loadBook({shorthand}));
    Panel panel = makePanel(mode);
    feed(panel.get(), {shorthand});
    check(panel.get(), {"A"});
    testsupport::ScriptedResponder responder;
    Chooser chooser;
    // The chooser's answer is queued ahead of the 0, so it takes the chooser prompt and the 0
    // declines the question that follows.
    if (!chooseUser.isEmpty())
        responder.answer(chooser.pick(chooseUser));
    responder.answer(0);

    // The action names that are not signals are the object names of the panel's buttons and go
    // through click(). A is row 0 because it is the only row.
    if (action == "agree")
        emit panel->findChild<CommandTableDelegate *>()->signalOperateAgree(0);
    else if (action == "disagree")
        emit panel->findChild<CommandTableDelegate *>()->signalOperateDisAgree(0);
    else if (action == "cancel")
        emit panel->findChild<BDOrdertModelDelegateExcution *>()->signalPushButtonPressed(0);
    else
        click(panel.get(), qPrintable(action));

    QVERIFY(sent().isEmpty());
    // The last prompt being the question shows that no tip or further step followed the refusal.
    QCOMPARE(responder.prompts().last().kind, host::Prompt::Question);
    QVERIFY(responder.texts(host::Prompt::Tip).isEmpty());
    QCOMPARE(shownIds(panel.get()), QStringList{"A"});
}

void tst_Actions::nothingEligible_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("tip");

    // the "全部" views show instructions of other nodes and statuses
    QTest::newRow("approval: refused and distributed rows") << 1 << "btn_approval_ok" << QStringList{"A/1/已拒绝", "B/2/待分发", "C/1/待审批"}
                                                            << QStringList{"A", "B"} << "没有可以进行审批通过操作的指令";
    // Nothing is checked, so the tip must come without any row to examine.
    QTest::newRow("approval refusal: nothing checked") << 1 << "btn_approval_cancel" << QStringList{"C/1/待审批"}
                                                       << QStringList() << "没有可以进行审批拒绝操作的指令";
    QTest::newRow("distribution: a refused row") << 2 << "distributePushButton" << QStringList{"A/2/已拒绝", "C/2/待分发"}
                                                 << QStringList{"A"} << "没有可以进行分发操作的指令";
    QTest::newRow("distribution refusal: a row of execution") << 2 << "refusePushButton" << QStringList{"A/3/待执行"}
                                                              << QStringList{"A"} << "没有一条可分发拒绝操作的指令";
    // "成功" carries code 2 and cannot be cancelled. Mode 0 never clicks allRadioButton (see below),
    // so its rows stay under the starting filter.
    QTest::newRow("cancellation: status code 2") << 0 << "btn_cancel" << QStringList{"A/3/成功", "C/1/待审批"}
                                                 << QStringList{"A"} << "没有可以进行撤销操作的指令！";
}

void tst_Actions::nothingEligible()
{
    QFETCH(int, mode);
    QFETCH(QString, button);
    QFETCH(QStringList, table);
    QFETCH(QStringList, checked);
    QFETCH(QString, tip);

    QVERIFY(loadBook(table));
    Panel panel = makePanel(mode);
    // Modes 1 and 2 switch to "全部" so that rows of other nodes and statuses are shown and can be
    // checked.
    if (mode != 0)
        click(panel.get(), "allRadioButton");
    feed(panel.get(), table);
    check(panel.get(), checked);
    testsupport::ScriptedResponder responder;
    click(panel.get(), qPrintable(button));

    // texts() without a kind returns every prompt, so this also asserts that no question came
    // before the tip.
    QCOMPARE(responder.texts(), QStringList{tip});
    QCOMPARE(responder.prompts().first().kind, host::Prompt::Tip);
    QVERIFY(sent().isEmpty());
}

// Worked example for the first row: r-dist's two users and r-b2's three have two in common,
// offered in ascending order. For the distribution rows, r-dist's traders and r-b2's traders share
// exactly one name.
void tst_Actions::chooserOffers_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("book");
    QTest::addColumn<QStringList>("offered");

    QTest::newRow("approval: users common to {A, B} and {B, C}")
        << 1 << QStringList{"A/1/待审批/r-dist", "B/1/待审批/r-b2"} << QStringList{"chenjing", "zhaolei"};
    QTest::newRow("approval: users in ascending order") << 1 << QStringList{"A/1/待审批/r-b2"}
                                                         << QStringList{"chenjing", "wangqiang", "zhaolei"};
    QTest::newRow("approval: a next node neither 2 nor 3 offers nobody")
        << 1 << QStringList{"A/1/待审批/r-dist", "B/1/待审批/r-odd"} << QStringList();
    QTest::newRow("approval: the designated trader of an execution route")
        << 1 << QStringList{"A/1/待审批/r-exec/zhoujie", "B/1/待审批/r-exec"} << QStringList{"zhoujie"};
    QTest::newRow("approval: a designated trader off the route counts everyone")
        << 1 << QStringList{"A/1/待审批/r-exec/wufang"} << QStringList{"sunli", "zhoujie"};
    QTest::newRow("approval: designation ignored before distribution")
        << 1 << QStringList{"A/1/待审批/r-dist/chenjing"} << QStringList{"chenjing", "zhaolei"};
    // r-dup's only name, listed twice, is not among r-exec's users, so the common set is empty.
    QTest::newRow("approval: a name listed twice counts once")
        << 1 << QStringList{"A/1/待审批/r-dup", "B/1/待审批/r-exec"} << QStringList();
    QTest::newRow("approval: an instruction the host does not know") << 1 << QStringList{"A/1/待审批/r-dist"}
                                                                      << QStringList();
    QTest::newRow("distribution: traders common to two desks")
        << 2 << QStringList{"A/2/待分发/r-dist", "B/2/待分发/r-b2"} << QStringList{"zhoujie"};
    QTest::newRow("distribution: different designated traders offer nobody")
        << 2 << QStringList{"A/2/待分发/r-dist/sunli", "B/2/待分发/r-dist/zhoujie"} << QStringList();
    // B narrows the choice to its designated trader, while A, with no designation, admits all of
    // r-dist's traders, which leaves that one name.
    QTest::newRow("distribution: without designation every trader counts")
        << 2 << QStringList{"A/2/待分发/r-dist", "B/2/待分发/r-dist/zhoujie"} << QStringList{"zhoujie"};
}

void tst_Actions::chooserOffers()
{
    QFETCH(int, mode);
    QFETCH(QStringList, book);
    QFETCH(QStringList, offered);

    QStringList shown;
    // section(0, 2) keeps id/node/status, so the table rows carry no route or designation and only
    // the host's book knows them.
    for (const QString &shorthand : book)
        shown.append(shorthand.section('/', 0, 2));
    // the last row names an instruction that the host does not have
    QVERIFY(loadBook(QString(QTest::currentDataTag()).contains("does not know") ? QStringList() : book));
    Panel panel = makePanel(mode);
    feed(panel.get(), shown);
    // Both A and B are checked even when the book names only A.
    check(panel.get(), {"A", "B"});
    testsupport::ScriptedResponder responder;
    Chooser chooser;
    // An empty user presses "取消", so each row checks only what was offered and that nothing is
    // sent.
    responder.answer(chooser.pick(QString()));
    click(panel.get(), mode == 1 ? "btn_approval_ok" : "distributePushButton");

    QCOMPARE(chooser.title, mode == 1 ? QStringLiteral("指令审批") : QStringLiteral("指令分发"));
    QCOMPARE(chooser.offered, offered);
    QVERIFY(sent().isEmpty());
}

void tst_Actions::closingTheChooserSendsNothing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("escape");

    QTest::newRow("approval, 取消") << 1 << false;
    QTest::newRow("distribution, 取消") << 2 << false;
    QTest::newRow("distribution, closed by Escape") << 2 << true;
    // This row's escape value is not used, because its tag selects the "nobody" branch, which
    // presses "确定".
    QTest::newRow("approval, 确定 with nobody to offer") << 1 << true;
}

void tst_Actions::closingTheChooserSendsNothing()
{
    QFETCH(int, mode);
    QFETCH(bool, escape);

    // The tag decides the branch: a "nobody" row routes A through r-odd, whose next node 5 gives
    // the chooser no names.
    const bool nobody = QString(QTest::currentDataTag()).contains("nobody");
    const QString shorthand = mode == 2 ? "A/2/待分发" : "A/1/待审批";
    QVERIFY(loadBook({shorthand + (nobody ? "/r-odd" : "")}));
    Panel panel = makePanel(mode);
    feed(panel.get(), {shorthand});
    check(panel.get(), {"A"});
    testsupport::ScriptedResponder responder;
    QPointer<QWidget> dialog;
    // The answer closes the chooser itself, and no question is expected afterwards because nothing
    // was chosen.
    responder.answer([&](const host::Prompt &p) {
        dialog = p.widget;
        auto *view = p.widget->findChild<InstructionDistributeView *>();
        if (nobody)
            QTest::mouseClick(view->findChild<QPushButton *>("btn_ok"), Qt::LeftButton);
        else if (!escape)
            QTest::mouseClick(view->findChild<QPushButton *>("btn_cancel"), Qt::LeftButton);
        // Escape rejects the dialog without a button
        return 0;
    });
    click(panel.get(), mode == 1 ? "btn_approval_ok" : "distributePushButton");

    QVERIFY(sent().isEmpty());
    // Pressing "确定" with an empty combo produces only a tip, while "取消" and Escape produce
    // nothing.
    QCOMPARE(responder.texts(host::Prompt::Tip), nobody ? QStringList{"没有可分发的交易员"} : QStringList());
    QVERIFY(responder.texts(host::Prompt::Question).isEmpty());
    QCOMPARE(shownIds(panel.get()), QStringList{"A"});
    // QTRY_VERIFY keeps polling the event loop until the dialog is deleted, because its deletion
    // can be deferred.
    QTRY_VERIFY(dialog.isNull());
}

// Regression: the forward step sent the pass action to every checked row, also to rows
// the batch approval had found ineligible.
void tst_Actions::forwardSendsOnlyTheEligibleInstructions()
{
    // Under "全部", B (already refused) and C (node 2, waiting for distribution) are shown and
    // checked but are not eligible for approval, while A and D are.
    const QStringList table{"A/1/待审批", "B/1/已拒绝", "C/2/待分发", "D/1/待审批"};
    QVERIFY(loadBook(table));
    Panel panel = makePanel(1);
    click(panel.get(), "allRadioButton");
    feed(panel.get(), table);
    check(panel.get(), {"A", "B", "C", "D"});
    testsupport::ScriptedResponder responder;
    Chooser chooser;
    responder.answer(chooser.pick("zhaolei"));
    click(panel.get(), "btn_approval_ok");

    // The question names only A and D, in table order and joined with "、".
    QCOMPARE(responder.texts(host::Prompt::Question), QStringList{"是否确认将指令A、D流转给zhaolei？"});
    QCOMPARE(sent(), (QStringList{"A/1/1/zhaolei", "D/1/1/zhaolei"}));
    // One tip reports every success, with the ids joined by "," and a trailing "\r\n".
    QCOMPARE(responder.texts(host::Prompt::Tip), QStringList{"指令A,D，审批成功，下一节点：zhaolei\r\n"});
    QCOMPARE(shownIds(panel.get()), (QStringList{"A", "B", "C", "D"})); // the "全部" view keeps its rows
    QTRY_VERIFY(chooser.dialog.isNull());
}

void tst_Actions::forwardReportsEachFailure()
{
    const QStringList table{"A/1/待审批", "B/1/待审批"};
    QVERIFY(loadBook(table));
    Panel panel = makePanel(1);
    feed(panel.get(), table);
    check(panel.get(), {"A", "B"});
    testsupport::ScriptedResponder responder;
    Chooser chooser;
    // another approver refuses B while this one chooses
    chooser.meanwhile = QStringList{"A/1/待审批", "B/1/已拒绝"};
    responder.answer(chooser.pick("chenjing"));
    click(panel.get(), "btn_approval_ok");

    // B is sent as well, because eligibility is judged from the table, which still shows B as
    // waiting. The host then refuses it with the reason given in the tip.
    QVERIFY(chooser.reloaded);
    QCOMPARE(chooser.offered, (QStringList{"chenjing", "zhaolei"}));
    QCOMPARE(sent(), (QStringList{"A/1/1/chenjing", "B/1/1/chenjing"}));
    QCOMPARE(responder.texts(host::Prompt::Tip),
             QStringList{"指令A，审批成功，下一节点：chenjing\r\n"
                         "指令B，审批失败，失败原因：指令B在指令审批节点的状态为已拒绝，不能流转\r\n"});
    // The pending view drops A after it succeeds and keeps B, which failed.
    QCOMPARE(shownIds(panel.get()), QStringList{"B"});
}

void tst_Actions::batchRefusal_data()
{
    QTest::addColumn<bool>("pendingView");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("under 待审批") << true << QStringList{"B"};
    QTest::newRow("under 全部") << false << QStringList{"A", "B", "C", "D"};
}

void tst_Actions::batchRefusal()
{
    QFETCH(bool, pendingView);
    QFETCH(QStringList, remaining);

    // B was refused elsewhere meanwhile; D is not checked
    QVERIFY(loadBook({"A/1/待审批", "B/1/已拒绝", "C/1/待审批", "D/1/待审批"}));
    Panel panel = makePanel(1);
    if (!pendingView)
        click(panel.get(), "allRadioButton");
    feed(panel.get(), {"A/1/待审批", "B/1/待审批", "C/1/待审批", "D/1/待审批"});
    check(panel.get(), {"A", "B", "C"});
    testsupport::ScriptedResponder responder;
    click(panel.get(), "btn_approval_cancel");

    QCOMPARE(responder.texts(host::Prompt::Question), QStringList{"本次将审批拒绝3条指令：A、B、C，是否继续？"});
    QCOMPARE(sent(), (QStringList{"A/1/4/", "B/1/4/", "C/1/4/"}));
    QCOMPARE(responder.texts(host::Prompt::Tip), QStringList{"本次共对3条指令执行审批拒绝操作，成功2条，失败1条！"});
    // Worked example under the pending view: A and C leave, B failed and D was never checked,
    // giving {B, D}. Under "全部" all four stay.
    QCOMPARE(shownIds(panel.get()), remaining + (pendingView ? QStringList{"D"} : QStringList()));
}

void tst_Actions::distribution_data()
{
    QTest::addColumn<QStringList>("book");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("every one distributed") << QStringList{"A/2/待分发", "B/2/待分发", "C/2/待分发"}
                                           << "成功将指令A、B、C分发给交易员sunli！" << QStringList();
    QTest::newRow("every one failing") << QStringList{"A/2/已拒绝", "B/2/已拒绝", "C/2/已拒绝"}
                                       << "未能将指令A、B、C分发给交易员sunli!" << QStringList{"A", "B", "C"};
    QTest::newRow("success and failure") << QStringList{"A/2/待分发", "B/2/已拒绝", "C/2/待分发"}
                                         << "成功将指令A、C分发给交易员sunli;\n指令分发失败:B" << QStringList{"B"};
}

void tst_Actions::distribution()
{
    QFETCH(QStringList, book);
    QFETCH(QString, tip);
    QFETCH(QStringList, remaining);

    // the traders are offered from what the host knows before anything failed
    QVERIFY(loadBook({"A/2/待分发", "B/2/待分发", "C/2/待分发"}));
    Panel panel = makePanel(2);
    // D is shown but never checked, and it stays in every case.
    feed(panel.get(), {"A/2/待分发", "B/2/待分发", "C/2/待分发", "D/2/待分发"});
    check(panel.get(), {"A", "B", "C"});
    testsupport::ScriptedResponder responder;
    Chooser chooser;
    // meanwhile another distributor refuses some of them
    chooser.meanwhile = book;
    responder.answer(chooser.pick("sunli"));
    click(panel.get(), "distributePushButton");

    QVERIFY(chooser.reloaded);

    QCOMPARE(chooser.offered, (QStringList{"sunli", "zhoujie"}));
    QCOMPARE(responder.texts(host::Prompt::Question), QStringList{"是否确认将指令A、B、C分配给交易员sunli？"});
    // Distribution sends action 1 from node 2 with the chosen trader for each checked row,
    // including those the new book will refuse.
    QCOMPARE(sent(), (QStringList{"A/2/1/sunli", "B/2/1/sunli", "C/2/1/sunli"}));
    QCOMPARE(responder.texts(host::Prompt::Tip), QStringList{tip});
    // Rows distributed successfully leave, and failed ones stay ahead of D in their table order.
    QCOMPARE(shownIds(panel.get()), remaining + QStringList{"D"});
}

void tst_Actions::distributionRefusal()
{
    QVERIFY(loadBook({"A/2/待分发", "B/2/待分发", "C/2/已拒绝"}));
    Panel panel = makePanel(2);
    click(panel.get(), "allRadioButton");
    // E is a node 3 row waiting for execution, so it is checked but left out. C is still waiting
    // in the table but refused at the host, so it fails.
    feed(panel.get(), {"A/2/待分发", "B/2/待分发", "C/2/待分发", "E/3/待执行"});
    check(panel.get(), {"A", "C", "E"});
    testsupport::ScriptedResponder responder;
    click(panel.get(), "refusePushButton");

    QCOMPARE(responder.texts(host::Prompt::Question), QStringList{"本次将分发拒绝2条指令：A、C，是否继续？"});
    QCOMPARE(sent(), (QStringList{"A/2/4/", "C/2/4/"}));
    QCOMPARE(responder.texts(host::Prompt::Tip), QStringList{"本次共对2条指令执行分发拒绝操作，成功1条，失败1条！"});
    // Under "全部" every row stays after a refusal, whether it succeeded or failed.
    QCOMPARE(shownIds(panel.get()), (QStringList{"A", "B", "C", "E"}));

    // under 待分发 a refused row leaves the table at once
    host::clearJournal();
    responder.clear();
    QVERIFY(loadBook({"B/2/待分发"}));
    // The pending filter has to be chosen again, because the first half left the panel on "全部".
    click(panel.get(), "waitRadioButton");
    feed(panel.get(), {"B/2/待分发"});
    check(panel.get(), {"B"});
    click(panel.get(), "refusePushButton");
    QCOMPARE(sent(), QStringList{"B/2/4/"});
    QVERIFY(shownIds(panel.get()).isEmpty());
}

void tst_Actions::singleCancellation_data()
{
    QTest::addColumn<bool>("cancellableView");
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("under 可撤") << true << "A/1/待审批" << "撤销操作发送成功" << QStringList{"Z"};
    QTest::newRow("under 全部") << false << "A/1/待审批" << "撤销操作发送成功" << QStringList{"Z", "A"};
    // The host already holds A as cancelled, so the request fails with this reason and A stays in
    // every view.
    QTest::newRow("refused by the host") << true << "A/1/已撤销"
                                         << "撤销操作失败,失败原因为:\n指令A在指令审批节点的状态为已撤销，不能撤销"
                                         << QStringList{"Z", "A"};
}

void tst_Actions::singleCancellation()
{
    QFETCH(bool, cancellableView);
    QFETCH(QString, book);
    QFETCH(QString, tip);
    QFETCH(QStringList, shown);

    QVERIFY(loadBook({book}));
    Panel panel = makePanel(0);
    const QStringList load{"Z/1/待审批", "A/1/待审批"};
    feed(panel.get(), load);
    // The cancellable filter is chosen after the load, and both rows still show because both are
    // waiting for approval.
    if (cancellableView)
        click(panel.get(), "radioButton");
    QCOMPARE(shownIds(panel.get()), (QStringList{"Z", "A"}));
    testsupport::ScriptedResponder responder;
    // Row 1 is A, so the cancellation goes to A and sends action 2 with no user.
    emit panel->findChild<BDOrdertModelDelegateExcution *>()->signalPushButtonPressed(1);

    QCOMPARE(responder.texts(host::Prompt::Question), QStringList{"是否确认进行撤销操作?"});
    QCOMPARE(sent(), QStringList{"A/1/2/"});
    QCOMPARE(responder.texts(host::Prompt::Tip), QStringList{tip});
    QCOMPARE(shownIds(panel.get()), shown);
    if (cancellableView && shown.size() == 1) {
        // a load that still reports the old status keeps the cancelled row out once
        feed(panel.get(), load);
        QCOMPARE(shownIds(panel.get()), QStringList{"Z"});
        feed(panel.get(), load);
        QCOMPARE(shownIds(panel.get()), (QStringList{"Z", "A"}));
    }
}

void tst_Actions::singleActionKeepsItsInstructionAcrossAReload_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("reload");
    QTest::addColumn<QStringList>("sentAfter");
    QTest::addColumn<QStringList>("shownAfter");

    // A sits at row 1 when clicked; the reload that arrives while the question is open
    // puts N on top (A moves to row 2, Z to row 1) or drops A altogether
    const QStringList shifted{"N/1/待审批", "Z/1/待审批", "A/1/待审批"};
    const QStringList gone{"N/1/待审批", "Z/1/待审批"};
    QTest::newRow("approval, rows shifted") << 1 << "agree" << shifted << QStringList{"A/1/1/"}
                                            << QStringList{"N", "Z"};
    QTest::newRow("refusal, rows shifted") << 1 << "disagree" << shifted << QStringList{"A/1/4/"}
                                           << QStringList{"N", "Z"};
    QTest::newRow("cancellation under 可撤, rows shifted") << 0 << "cancel" << shifted << QStringList{"A/1/2/"}
                                                         << QStringList{"N", "Z"};
    QTest::newRow("approval, instruction gone") << 1 << "agree" << gone << QStringList() << QStringList{"N", "Z"};
    QTest::newRow("refusal, instruction gone") << 1 << "disagree" << gone << QStringList() << QStringList{"N", "Z"};
    QTest::newRow("cancellation under 可撤, instruction gone") << 0 << "cancel" << gone << QStringList()
                                                             << QStringList{"N", "Z"};
}

// Regression: the single actions read the row by its number after the question, so a
// reload while the question was open sent the action to the instruction that had moved
// into that row.
void tst_Actions::singleActionKeepsItsInstructionAcrossAReload()
{
    QFETCH(int, mode);
    QFETCH(QString, action);
    QFETCH(QStringList, reload);
    QFETCH(QStringList, sentAfter);
    QFETCH(QStringList, shownAfter);

    // N is in the book from the start, so the reload that brings it in agrees with the host.
    QVERIFY(loadBook({"N/1/待审批", "Z/1/待审批", "A/1/待审批"}));
    Panel panel = makePanel(mode);
    // A starts at row 1, which is the row every signal below names.
    feed(panel.get(), {"Z/1/待审批", "A/1/待审批"});
    if (mode == 0)
        click(panel.get(), "radioButton");
    QCOMPARE(shownIds(panel.get()), (QStringList{"Z", "A"}));
    testsupport::ScriptedResponder responder;
    QStringList shownDuringQuestion;
    // The table is reloaded while the question is still open, and the answer 1 then confirms it.
    responder.answer([&](const host::Prompt &) {
        feed(panel.get(), reload);
        shownDuringQuestion = shownIds(panel.get());
        return 1;
    });
    if (action == "agree")
        emit panel->findChild<CommandTableDelegate *>()->signalOperateAgree(1);
    else if (action == "disagree")
        emit panel->findChild<CommandTableDelegate *>()->signalOperateDisAgree(1);
    else
        emit panel->findChild<BDOrdertModelDelegateExcution *>()->signalPushButtonPressed(1);

    // Confirms that the reload had taken effect before the answer returned.
    QCOMPARE(shownDuringQuestion.size(), reload.size());
    QCOMPARE(sent(), sentAfter);
    QCOMPARE(shownIds(panel.get()), shownAfter);
    if (sentAfter.isEmpty()) {
        QCOMPARE(responder.texts(host::Prompt::Tip), QStringList{"指令A已不在当前列表中，操作未发送"});
        return;
    }
    // A single tip with no "失败" in it shows that the host accepted the action on A.
    QCOMPARE(responder.texts(host::Prompt::Tip).size(), 1);
    QVERIFY(!responder.texts(host::Prompt::Tip).first().contains("失败"));
    if (mode == 0) {
        // the next load that still reports A as cancellable keeps exactly A out, once
        feed(panel.get(), reload);
        QCOMPARE(shownIds(panel.get()), (QStringList{"N", "Z"}));
        feed(panel.get(), reload);
        QCOMPARE(shownIds(panel.get()), (QStringList{"N", "Z", "A"}));
    }
}

void tst_Actions::batchCancellation_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shownBefore");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("shownAfter");

    // A cancellable, B finished (code 2), C cancellable but already withdrawn at the host
    QTest::newRow("可撤") << "radioButton" << QStringList{"A", "C"} << "本次将撤销2条指令：A、C，是否继续？"
                        << QStringList{"C"};
    // With no filter, B is shown and checked as well, but code 2 makes it ineligible, so the
    // question still lists only A and C. Rows stay under this view.
    QTest::newRow("全部 with 全部状态") << "" << QStringList{"A", "B", "C"} << "本次将撤销2条指令：A、C，是否继续？"
                                    << QStringList{"A", "B", "C"};
    // Selecting a status in the state combo hides B, which has a different status, just as the
    // cancellable filter does.
    QTest::newRow("全部 with status 待审批") << "待审批" << QStringList{"A", "C"}
                                         << "本次将撤销2条指令：A、C，是否继续？" << QStringList{"C"};
}

void tst_Actions::batchCancellation()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, shownBefore);
    QFETCH(QString, question);
    QFETCH(QStringList, shownAfter);

    // The table shows C as waiting, but the host holds it as cancelled, so of the two requests
    // sent only A's succeeds.
    QVERIFY(loadBook({"A/1/待审批", "B/3/成功", "C/1/已撤销"}));
    Panel panel = makePanel(0);
    feed(panel.get(), {"A/1/待审批", "B/3/成功", "C/1/待审批"});
    if (filter == "radioButton")
        click(panel.get(), "radioButton");
    else if (!filter.isEmpty())
        child<QComboBox>(panel.get(), "comboBox_state")->setCurrentText(filter);
    QCOMPARE(shownIds(panel.get()), shownBefore);
    // Exactly the rows shown are checked, which is B as well in the unfiltered row.
    check(panel.get(), shownBefore);
    testsupport::ScriptedResponder responder;
    click(panel.get(), "btn_cancel");

    QCOMPARE(responder.texts(host::Prompt::Question), QStringList{question});
    QCOMPARE(sent(), (QStringList{"A/1/2/", "C/1/2/"}));
    QCOMPARE(responder.texts(host::Prompt::Tip), QStringList{"本次发送2条指令撤销请求，成功1条，失败1条！"});
    // Under either filter the cancelled A leaves and the failed C stays. With no filter all three
    // stay.
    QCOMPARE(shownIds(panel.get()), shownAfter);
}

QTEST_MAIN(tst_Actions)
#include "tst_actions.moc"
