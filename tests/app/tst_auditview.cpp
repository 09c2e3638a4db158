// The workstation's audit view: the rows the filters ask for, an instruction's whole history,
// and the CSV export.
#include "auditview.h"
#include "hostconstants.h"
#include "instructionbusinessdatainterface.h"
#include "testsupport.h"
#include "userrights.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

class tst_AuditView : public QObject {
    Q_OBJECT
private slots:
    void filtersHistoryAndExport();
};

void tst_AuditView::filtersHistoryAndExport()
{
    QString error;
    // Loads the demo fixture, and stops the test with the loader's error text if it fails.
    QVERIFY2(host::loadFixture(testsupport::demoFixturePath(), &error), qPrintable(error));
    // Empties the in-memory audit log so that the row counts below see only the three actions made
    // here.
    host::audit::clearMemory();
    // desk-b: zhangwei issued; wangqiang approves it to a trader, zhangwei may not; zhangwei cancels
    const QString id = "ZL2026121200002";
    host::setSignedInUser("zhangwei");
    // zhangwei issued this instruction, so approving it is expected to fail with code 6, while
    // wangqiang's approval returns 0.
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator(id, KrInstructionNode_Approval, KrInstructionAction_Pass, "zhoujie").code, 6);
    host::setSignedInUser("wangqiang");
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator(id, KrInstructionNode_Approval, KrInstructionAction_Pass, "zhoujie").code, 0);
    host::setSignedInUser("zhangwei");
    QCOMPARE(InstructionBusinessDataInterface::InstructionOperator(id, KrInstructionNode_Execute, KrInstructionAction_Cancel, "").code, 0);

    AuditView view;
    view.resize(1400, 300);
    view.showHistory(id);
    QTableWidget *table = view.table();
    // The history holds one row per call, the refused attempt included, newest first: cancel at
    // row 0 and zhangwei's refusal at row 2.
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("cancel"));
    QCOMPARE(table->item(2, 1)->text(), QStringLiteral("zhangwei"));
    // Column 9 carries the reason, and a refused action's reason starts with the permission-denied
    // prefix.
    QVERIFY(table->item(2, 9)->text().startsWith(QStringLiteral("无权限：")));

    // showHistory fills the instruction filter, so it is cleared here to let the user filter work
    // alone.
    view.findChild<QLineEdit *>("auditInstruction")->clear();
    view.findChild<QLineEdit *>("auditUser")->setText("wangqiang");
    view.refresh();
    QCOMPARE(table->rowCount(), 1);
    // Column 5 holds the instruction's status as it stood after wangqiang's approval.
    QCOMPARE(table->item(0, 5)->text(), QStringLiteral("待执行"));
    auto *action = view.findChild<QComboBox *>("auditAction");
    view.findChild<QLineEdit *>("auditUser")->clear();
    action->setCurrentIndex(action->findData("approve"));
    view.refresh();
    // Both approval attempts match the filter: zhangwei's refused one and wangqiang's accepted
    // one.
    QCOMPARE(table->rowCount(), 2);

    QTemporaryDir dir;
    const QString path = dir.filePath("audit.csv");
    QVERIFY2(view.writeCsv(path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The export must begin with the UTF-8 byte-order mark.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes);
    // Each record, the header included, ends in CRLF.
    QCOMPARE(text.count("\r\n"), 3); // the header and two rows
    QVERIFY(text.contains(QStringLiteral("无权限：")));

    view.showHistory(id);
    // A screenshot of the history is saved only when IM_AUDIT_PNG names a file.
    if (!qEnvironmentVariableIsEmpty("IM_AUDIT_PNG"))
        view.grab().save(qEnvironmentVariable("IM_AUDIT_PNG"));
    // Signs the user out so later tests do not inherit zhangwei.
    host::setSignedInUser(QString());
}

QTEST_MAIN(tst_AuditView)
#include "tst_auditview.moc"
