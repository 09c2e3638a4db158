// Cancellation (撤销) of instructions by their issuer while the workflow allows it.
#include "instructionmanagerpanel.h"
#include "ui_instructionmanagerpanel.h"
#include "workflowrow.h"

#include "instructionbusinessdatainterface.h"
#include "velawidget.h"

using namespace WorkflowRow;

namespace {
const QString kDisplay = QStringLiteral("0");
} // namespace

void InstructionManagerPanel::slotOperatePushButtonPressed(int row)
{
    // taken before asking: the row number may name another instruction once the user answers
    const Row record = ui->tableView->getRowData(row);
    if (record.isEmpty() || !confirmForRow(record, QStringLiteral("是否确认进行撤销操作?")))
        return;
    const KrNormalRsp rsp = InstructionBusinessDataInterface::InstructionOperator(
        instructionId(record, kDisplay), operatingNode(record), KrInstructionAction_Cancel, QString());
    if (rsp.code != 0) {
        VelaWidget::ShowTipMsgBox(QStringLiteral("撤销操作失败,失败原因为:\n") + rsp.text, this);
        return;
    }
    if (ui->radioButton->isChecked()) {
        const QString key = rowKey(record);
        ui->tableView->deleteRecordData(record);
        // the next load may still report the old status; keep the row out of the cancellable view
        singleCancelPending = true;
        cancelledId = key;
    }
    VelaWidget::ShowTipMsgBox(QStringLiteral("撤销操作发送成功"), this);
}

void InstructionManagerPanel::on_btn_cancel_clicked()
{
    QList<Row> eligible;
    QStringList ids;
    for (int row = 0; row < ui->tableView->getRowCount(); ++row) {
        const Row record = ui->tableView->getRowData(row);
        if (isCancellableCode(statusCode(record)) && isChecked(record)) {
            eligible.append(record);
            ids.append(instructionId(record, kDisplay));
        }
    }
    if (eligible.isEmpty()) {
        VelaWidget::ShowTipMsgBox(QStringLiteral("没有可以进行撤销操作的指令！"), this);
        return;
    }
    const QString question = QStringLiteral("本次将撤销%1条指令：%2，是否继续？")
                                 .arg(QString::number(eligible.size()), ids.join(QStringLiteral("、")));
    if (VelaWidget::ShowQuestionMsgBox(question, this, 0) == 0)
        return;

    QList<Row> cancelled;
    QStringList failed;
    for (const Row &record : qAsConst(eligible)) {
        const QString id = instructionId(record, kDisplay);
        const KrNormalRsp rsp = InstructionBusinessDataInterface::InstructionOperator(
            id, operatingNode(record), KrInstructionAction_Cancel, QString());
        if (rsp.code == 0)
            cancelled.append(record);
        else
            failed.append(id);
    }
    // rows leave the table only where the visible filter no longer shows them
    const bool cancellableView = ui->radioButton->isChecked();
    const bool statusFiltered = ui->radioButton_2->isChecked()
                                && ui->comboBox_state->currentText() != QStringLiteral("全部状态");
    if (!cancelled.isEmpty() && (cancellableView || statusFiltered))
        ui->tableView->deleteRecordDataList(cancelled);
    if (!cancelled.isEmpty() && cancellableView) {
        batchCancelPending = true;
        batchCancelIds.clear();
        for (const Row &record : qAsConst(cancelled))
            batchCancelIds.append(rowKey(record));
    }
    VelaWidget::ShowTipMsgBox(QStringLiteral("本次发送%1条指令撤销请求，成功%2条，失败%3条！")
                                  .arg(eligible.size())
                                  .arg(cancelled.size())
                                  .arg(failed.size()),
                              this);
}
