// The live desk in one process: an instruction entered with 下达指令 is approved, forwarded
// and distributed on real pages, double-clicked on the trader's page, ordered on the
// ticket, and filled by the simulated market while the page follows; the book is an
// SQLite file throughout.
#include "../actions/pagefixture.h"
#include "deskactions.h"
#include "instructionbook.h"
#include "instructionbusinessdatainterface.h"
#include "instructiondistributeview.h"
#include "instructionissue.h"
#include "issuedialog.h"
#include "instructionmanagerpanel.h"
#include "krtableview.h"
#include "orderticket.h"
#include "presenterclass.h"
#include "simulatedmarket.h"
#include "testsupport.h"

#include <QComboBox>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// a page as the desk opens it: what a double click hands to the execution view goes out on the bus
struct Page : pagefixture::Page {
    explicit Page(int mode) : pagefixture::Page(mode, QStringLiteral("desk-page-%1"), QSize(1400, 500))
    {
        QObject::connect(panel, &InstructionManagerPanel::signaltabledata, presenter, &PresenterClass::slottabledata);
        open();
    }
    QString cell(const QString &key, int column) const
    {
        const int row = table()->getRowByKey(key);
        return row < 0 ? QString() : table()->getRowData(row).value(column).value("0").toString();
    }
    void checkAndPress(const QString &key, const char *button) const
    {
        table()->setCheckStatusByRow(table()->getRowByKey(key), true);
        press(button);
    }
};

using pagefixture::choose;

const int kStatus = 11;
const int kFilled = 13;

} // namespace

class tst_LiveDesk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<KrInstructionNodeType>("KrInstructionNodeType");
        qRegisterMetaType<QList<QMap<int, QVariantMap>>>("QList<QMap<int, QVariantMap>>");
        qRegisterMetaType<QMap<QString, QList<QMap<int, QVariantMap>>>>("QMap<QString,QList<QMap<int,QVariantMap>>>");
    }
    void cleanup()
    {
        host::SimulatedMarket::stop();
        host::closeBook();
    }
    void issueToFilled();
    void issuedInstructionIsShown();
    void twoSecuritiesReachTheTicket();
    void batchExecutionFromTheButton();
};

void tst_LiveDesk::issueToFilled()
{
    QString error;
    QVERIFY2(host::loadFixture(testsupport::demoFixturePath(), &error), qPrintable(error));
    QTemporaryDir dir;
    QVERIFY2(host::openBook(dir.filePath("desk.sqlite"), true, &error), qPrintable(error));
    host::SimulatedMarket::instance()->reset();
    host::SimulatedMarket::start(150);
    QMainWindow window;
    DeskActions desk(&window);
    testsupport::ScriptedResponder responder;

    Page approver(1), distributor(2), trader(3);
    // 600519.SH quotes 1689.688 to sell: a limit of 1690 buys at once
    host::NewInstruction entry;
    entry.tradingAccount = "T-SH-1001";
    entry.symbol = "600519.SH";
    entry.quantity = 1000;
    entry.price = 1690;
    entry.route = "desk-a";
    QString id;
    QCOMPARE(host::issueInstruction(entry, &id).code, 0);
    const QString key = "K" + id;

    QTRY_COMPARE(approver.cell(key, kStatus), QStringLiteral("待审批"));
    responder.answer(choose("chenjing"));
    approver.checkAndPress(key, "btn_approval_ok");
    QTRY_COMPARE(distributor.cell(key, kStatus), QStringLiteral("待分发"));
    responder.answer(choose("sunli"));
    distributor.checkAndPress(key, "distributePushButton");
    QTRY_COMPARE(trader.cell(key, kStatus), QStringLiteral("待执行"));
    const QString before = trader.cell(key, kFilled);

    // the trader double-clicks the row: the desk's ticket opens, prefilled, and places the order
    host::TicketOrder seen;
    responder.answer([&](const host::Prompt &p) {
        auto *ticket = qobject_cast<OrderTicket *>(p.widget);
        if (!ticket)
            return 0;
        seen = ticket->order();
        ticket->findChild<QPushButton *>("place")->click();
        return ticket->result();
    });
    const int row = trader.table()->getRowByKey(key);
    emit trader.table()->doubleClicked(trader.table()->model()->index(row, 1));
    QTRY_VERIFY(!seen.instructionId.isEmpty());
    QCOMPARE(seen.instructionId, id);
    QCOMPARE(seen.symbol, QStringLiteral("600519.SH"));
    QCOMPARE(seen.side, QStringLiteral("1"));
    QCOMPARE(seen.quantity, 1000);
    QCOMPARE(seen.price, 1690.0);
    QCOMPARE(seen.tradingAccount, QStringLiteral("T-SH-1001"));

    // the market fills it in rounds, and the trader's page shows each step
    QStringList progress{before};
    const bool filled = QTest::qWaitFor([&] {
        const QString now = trader.cell(key, kFilled);
        if (progress.last() != now)
            progress.append(now);
        return trader.cell(key, kStatus) == QStringLiteral("成功");
    }, 20000);
    QVERIFY2(filled, qPrintable(progress.join(" → ")));
    QVERIFY2(progress.size() >= 3, qPrintable(progress.join(" → "))); // at least one partial fill on the way
    const tagInstructionInfo done = InstructionBusinessDataInterface::GetInstructionByInstructionId(KrInstructionNode_Execute, id).first();
    QCOMPARE(done.details.first().qtyA, 1000);
    QVERIFY(done.details.first().avgPrice <= 1690);
    QCOMPARE(done.orders.last().status, QStringLiteral("已成"));
    QCOMPARE(done.executeUser, QStringLiteral("sunli"));
}

// 下达指令 tells the new id and selects the new row on the page that shows it, bringing that
// tab forward when the current one does not show it
void tst_LiveDesk::issuedInstructionIsShown()
{
    QString error;
    QVERIFY2(host::loadFixture(testsupport::demoFixturePath(), &error), qPrintable(error));
    QMainWindow window;
    auto *tabs = new QTabWidget(&window);
    window.setCentralWidget(tabs);
    Page trader(3), approver(1);
    tabs->addTab(trader.panel, QStringLiteral("主动执行"));
    tabs->addTab(approver.panel, QStringLiteral("指令审批"));
    tabs->setCurrentIndex(0);
    window.resize(1400, 600);
    window.show();
    QTRY_VERIFY(approver.table()->getRowCount() > 10);
    approver.table()->setCurrentIndex(approver.table()->model()->index(0, 1));

    host::NewInstruction entry;
    entry.tradingAccount = "T-SH-1001";
    entry.symbol = "600519.SH";
    entry.quantity = 1000;
    entry.price = 1690;
    entry.route = "desk-a";
    QString id;
    QCOMPARE(host::issueInstruction(entry, &id).code, 0);
    IssueDialog::showIssued(&window, id);
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("已下达指令%1").arg(id));
    QTRY_COMPARE(tabs->currentIndex(), 1);
    QTRY_COMPARE(approver.table()->currentIndex().row(), approver.table()->getRowByKey("K" + id));
    QVERIFY(approver.table()->selectionModel()->isRowSelected(approver.table()->getRowByKey("K" + id), QModelIndex()));
}

// A double click on an instruction of two securities opens the ticket with both to choose from
void tst_LiveDesk::twoSecuritiesReachTheTicket()
{
    QString error;
    QVERIFY2(host::loadFixture(testsupport::demoFixturePath(), &error), qPrintable(error));
    QMainWindow window;
    DeskActions desk(&window);
    testsupport::ScriptedResponder responder;
    Page trader(3);
    const QString key = QStringLiteral("KZL2026121200160");
    QTRY_VERIFY(trader.table()->getRowByKey(key) >= 0);
    QStringList offered;
    responder.answer([&](const host::Prompt &p) {
        auto *ticket = qobject_cast<OrderTicket *>(p.widget);
        if (!ticket)
            return 0;
        auto *security = ticket->findChild<QComboBox *>("security");
        for (int i = 0; i < security->count(); ++i)
            offered << security->itemData(i).toString();
        return 0;
    });
    const int row = trader.table()->getRowByKey(key);
    emit trader.table()->doubleClicked(trader.table()->model()->index(row, 1));
    QTRY_COMPARE(offered, (QStringList{"510300.SH", "600519.SH"}));
    QCOMPARE(responder.texts(host::Prompt::Tip), QStringList());
}

// The trader checks H-share full-circulation instructions on 主动执行 and presses 批量执行:
// they go to the workstation's batch order entry together
void tst_LiveDesk::batchExecutionFromTheButton()
{
    QString error;
    QVERIFY2(host::loadFixture(testsupport::demoFixturePath(), &error), qPrintable(error));
    testsupport::ScriptedResponder responder;
    Page trader(3);
    QTRY_VERIFY(trader.table()->getRowByKey("KEX2026121200017") >= 0);
    QVERIFY(trader.panel->findChild<QPushButton *>("pushButton_BatchExecute")->isVisible());
    QSignalSpy batch(trader.panel, &InstructionManagerPanel::signalTableDataBatchExecute);
    trader.table()->setCheckStatusByRow(trader.table()->getRowByKey("KZL2026121200137"), true);
    trader.checkAndPress("KEX2026121200017", "pushButton_BatchExecute");
    QCOMPARE(batch.count(), 1);
    QCOMPARE(responder.texts(host::Prompt::Tip), QStringList{QStringLiteral("选中指令包含2条H股全流通竞价指令，全部添加成功！")});
}

QTEST_MAIN(tst_LiveDesk)
#include "tst_livedesk.moc"
