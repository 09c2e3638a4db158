// Approval and refusal at the approval node, and the trader chooser that the
// batch approval and the batch distribution open.
#include "instructiondistributeview.h"
#include "instructionmanagerpanel.h"
#include "ui_instructionmanagerpanel.h"
#include "workflowrow.h"

#include "instructionbusinessdatainterface.h"
#include "krdialog.h"
#include "velautils.h"
#include "velawidget.h"

using namespace WorkflowRow;

namespace {
const QString kDisplay = QStringLiteral("0");
const QString kUser = QStringLiteral("256");
const QString kWaitingApproval = QStringLiteral("待审批");
} // namespace

bool InstructionManagerPanel::confirmForRow(const Row &record, const QString &question)
{
    if (VelaWidget::ShowQuestionMsgBox(question, this, 0) == 0)
        return false;
    // the question runs a nested event loop: a reload may have dropped the instruction meanwhile
    if (ui->tableView->getRowByKey(rowKey(record)) >= 0)
        return true;
    VelaWidget::ShowTipMsgBox(
        QStringLiteral("指令%1已不在当前列表中，操作未发送").arg(instructionId(record, kDisplay)), this);
    return false;
}

void InstructionManagerPanel::slotOperateAgree(int row)
{
    // taken before asking: the row number may name another instruction once the user answers
    const Row record = ui->tableView->getRowData(row);
    if (record.isEmpty() || !confirmForRow(record, QStringLiteral("是否确认进行审批通过操作?")))
        return;
    const KrNormalRsp rsp = InstructionBusinessDataInterface::InstructionOperator(
        instructionId(record, kDisplay), operatingNode(record), KrInstructionAction_Pass, QString());
    if (rsp.code != 0) {
        VelaWidget::ShowTipMsgBox(QStringLiteral("通过操作失败,失败原因为:\n") + rsp.text, this);
        return;
    }
    if (ui->waitRadioButton->isChecked())
        ui->tableView->deleteRecordData(record);
    VelaWidget::ShowTipMsgBox(QStringLiteral("通过操作成功"), this);
}

void InstructionManagerPanel::slotOperateDisAgree(int row)
{
    const Row record = ui->tableView->getRowData(row);
    if (record.isEmpty() || !confirmForRow(record, QStringLiteral("是否确认进行审批拒绝操作?")))
        return;
    const KrNormalRsp rsp = InstructionBusinessDataInterface::InstructionOperator(
        instructionId(record, kDisplay), operatingNode(record), KrInstructionAction_Refuse, QString());
    if (rsp.code != 0) {
        VelaWidget::ShowTipMsgBox(QStringLiteral("拒绝操作失败,失败原因为:\n") + rsp.text, this);
        return;
    }
    if (ui->waitRadioButton->isChecked())
        ui->tableView->deleteRecordData(record);
    VelaWidget::ShowTipMsgBox(QStringLiteral("拒绝操作成功"), this);
}

void InstructionManagerPanel::on_btn_approval_ok_clicked()
{
    const KrInstructionNodeType node = nodeOfMode(insManType);
    QList<Row> eligible;
    QMap<QString, int> counts; // ascending by user name
    for (int row : ui->tableView->getRowsByCheckStatus(true)) {
        const Row record = ui->tableView->getRowData(row);
        if (rowNode(record) != KrInstructionNode_Approval || statusText(record, kDisplay) != kWaitingApproval)
            continue;
        eligible.append(record);
        const QList<tagInstructionInfo> infos =
            InstructionBusinessDataInterface::GetInstructionByInstructionId(node, instructionId(record, kUser));
        if (infos.isEmpty())
            continue;
        const tagInstructionInfo &info = infos.first();
        const KrInstructionNodeType next = InstructionBusinessDataInterface::GetNextNode(info.workflowKey, node);
        if (next != KrInstructionNode_Distribute && next != KrInstructionNode_Execute)
            continue;
        QStringList users = InstructionBusinessDataInterface::GetForwardUsers(info.workflowKey, KrInstructionNode_Approval);
        // a name listed twice must not count as a second instruction
        users.removeDuplicates();
        if (next == KrInstructionNode_Execute && !info.designatedTrader.isEmpty()
            && users.contains(info.designatedTrader, Qt::CaseSensitive))
            users = QStringList{info.designatedTrader};
        for (const QString &user : qAsConst(users))
            ++counts[user];
    }
    if (eligible.isEmpty()) {
        VelaWidget::ShowTipMsgBox(QStringLiteral("没有可以进行审批通过操作的指令"), this);
        return;
    }
    QStringList offered;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() == eligible.size())
            offered.append(it.key());
    m_pendingForward = eligible;
    openTraderChooser(QStringLiteral("指令审批"), offered);
}

void InstructionManagerPanel::on_btn_approval_cancel_clicked()
{
    QList<Row> eligible;
    QStringList ids;
    for (int row = 0; row < ui->tableView->getRowCount(); ++row) {
        const Row record = ui->tableView->getRowData(row);
        if (rowNode(record) == KrInstructionNode_Approval && statusText(record, kUser) == kWaitingApproval
            && isChecked(record)) {
            eligible.append(record);
            ids.append(instructionId(record, kDisplay));
        }
    }
    if (eligible.isEmpty()) {
        VelaWidget::ShowTipMsgBox(QStringLiteral("没有可以进行审批拒绝操作的指令"), this);
        return;
    }
    const QString question = QStringLiteral("本次将审批拒绝%1条指令：%2，是否继续？")
                                 .arg(QString::number(eligible.size()), ids.join(QStringLiteral("、")));
    if (VelaWidget::ShowQuestionMsgBox(question, this, 0) == 0)
        return;

    QList<Row> refused;
    int failures = 0;
    for (const Row &record : qAsConst(eligible)) {
        const KrNormalRsp rsp = InstructionBusinessDataInterface::InstructionOperator(
            instructionId(record, kDisplay), operatingNode(record), KrInstructionAction_Refuse, QString());
        if (rsp.code == 0)
            refused.append(record);
        else
            ++failures;
    }
    if (ui->waitRadioButton->isChecked() && !refused.isEmpty())
        ui->tableView->deleteRecordDataList(refused);
    VelaWidget::ShowTipMsgBox(QStringLiteral("本次共对%1条指令执行审批拒绝操作，成功%2条，失败%3条！")
                                  .arg(eligible.size())
                                  .arg(refused.size())
                                  .arg(failures),
                              this);
}

void InstructionManagerPanel::openTraderChooser(const QString &title, const QStringList &users)
{
    if (m_distributeDialog)
        closeTraderChooser();
    m_distributeDialog = new KrDialog(title, true, this, 0, true, true, 1);
    m_distributeView = new InstructionDistributeView(m_distributeDialog);
    m_distributeView->setTraderList(users);
    m_distributeDialog->addWidget(m_distributeView);
    m_chooserOkConnection = connect(m_distributeView, &InstructionDistributeView::signalbtnok, this,
                                    &InstructionManagerPanel::slotbtnok);
    m_chooserCancelConnection = connect(m_distributeView, &InstructionDistributeView::signalbtncancel, this,
                                        &InstructionManagerPanel::slotbtncancel);
    m_distributeDialog->move(VelaUtils::GetWidgetPos(m_distributeDialog, 2));
    m_distributeDialog->exec();
    // closed by Escape or the frame's close button: release it as the cancel button would
    if (m_distributeDialog)
        closeTraderChooser();
}

void InstructionManagerPanel::closeTraderChooser()
{
    disconnect(m_chooserOkConnection);
    disconnect(m_chooserCancelConnection);
    if (m_distributeDialog) {
        m_distributeDialog->slotClosePluginWidget();
        m_distributeDialog->deleteLater();
    }
    if (m_distributeView)
        m_distributeView->deleteLater();
    m_distributeDialog = nullptr;
    m_distributeView = nullptr;
}

void InstructionManagerPanel::slotbtnok(QString user)
{
    closeTraderChooser();
    if (insManType == InstDist)
        distributeToTrader(user);
    else
        forwardApproved(user);
}

void InstructionManagerPanel::slotbtncancel()
{
    closeTraderChooser();
}

void InstructionManagerPanel::forwardApproved(const QString &user)
{
    // only the instructions the batch approval found waiting for approval are forwarded
    if (m_pendingForward.isEmpty())
        return;
    QString question = QStringLiteral("是否确认将指令");
    for (const Row &record : qAsConst(m_pendingForward))
        question += instructionId(record, kDisplay) + QStringLiteral("、");
    question.chop(1);
    question += QStringLiteral("流转给") + user + QStringLiteral("？");
    if (VelaWidget::ShowQuestionMsgBox(question, this, 0) == 0)
        return;

    QStringList succeeded;
    QString errors;
    for (const Row &record : qAsConst(m_pendingForward)) {
        const QString id = instructionId(record, kDisplay);
        const KrNormalRsp rsp = InstructionBusinessDataInterface::InstructionOperator(
            id, operatingNode(record), KrInstructionAction_Pass, user);
        if (rsp.code != 0) {
            errors += QStringLiteral("指令%1，审批失败，失败原因：%2\r\n").arg(id, rsp.text);
            continue;
        }
        succeeded.append(id);
        if (ui->waitRadioButton->isChecked())
            ui->tableView->deleteRecordData(record);
    }
    QString message;
    if (!succeeded.isEmpty())
        message = QStringLiteral("指令%1，审批成功，下一节点：%2\r\n").arg(succeeded.join(QStringLiteral(",")), user);
    VelaWidget::ShowTipMsgBox(message + errors, this);
}
