// Distribution of approved instructions to an executing trader, and its refusal.
#include "instructionmanagerpanel.h"
#include "ui_instructionmanagerpanel.h"
#include "workflowrow.h"

#include "instructionbusinessdatainterface.h"
#include "velawidget.h"

using namespace WorkflowRow;

namespace {
const QString kDisplay = QStringLiteral("0");
const QString kUser = QStringLiteral("256");
const QString kWaitingDistribution = QStringLiteral("待分发");
} // namespace

void InstructionManagerPanel::slotdistributePushButton()
{
    m_pendingDistribution.clear();
    for (int row = 0; row < ui->tableView->getRowCount(); ++row) {
        const Row record = ui->tableView->getRowData(row);
        if (rowNode(record) == KrInstructionNode_Distribute && statusText(record, kUser) == kWaitingDistribution
            && isChecked(record))
            m_pendingDistribution.append(record);
    }
    if (m_pendingDistribution.isEmpty()) {
        VelaWidget::ShowTipMsgBox(QStringLiteral("没有可以进行分发操作的指令"), this);
        return;
    }

    const KrInstructionNodeType node = nodeOfMode(insManType);
    QMap<QString, int> counts; // ascending by trader name
    for (const Row &record : qAsConst(m_pendingDistribution)) {
        const QList<tagInstructionInfo> infos =
            InstructionBusinessDataInterface::GetInstructionByInstructionId(node, instructionId(record, kUser));
        if (infos.isEmpty())
            continue;
        const tagInstructionInfo &info = infos.first();
        QStringList traders = InstructionBusinessDataInterface::GetExcuteUsers(info.workflowKey);
        // a name listed twice must not count as a second instruction
        traders.removeDuplicates();
        if (!info.designatedTrader.isEmpty() && traders.contains(info.designatedTrader, Qt::CaseSensitive))
            traders = QStringList{info.designatedTrader};
        for (const QString &trader : qAsConst(traders))
            ++counts[trader];
    }
    QStringList offered;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() == m_pendingDistribution.size())
            offered.append(it.key());
    openTraderChooser(QStringLiteral("指令分发"), offered);
}

void InstructionManagerPanel::distributeToTrader(const QString &trader)
{
    if (m_pendingDistribution.isEmpty())
        return;
    QString question = QStringLiteral("是否确认将指令");
    for (const Row &record : qAsConst(m_pendingDistribution))
        question += instructionId(record, kDisplay) + QStringLiteral("、");
    question.chop(1);
    question += QStringLiteral("分配给交易员") + trader + QStringLiteral("？");
    if (VelaWidget::ShowQuestionMsgBox(question, this, 0) == 0)
        return;

    QStringList succeeded;
    QStringList failed;
    for (const Row &record : qAsConst(m_pendingDistribution)) {
        const QString id = instructionId(record, kDisplay);
        const KrNormalRsp rsp = InstructionBusinessDataInterface::InstructionOperator(
            id, operatingNode(record), KrInstructionAction_Pass, trader);
        if (rsp.code != 0) {
            failed.append(id);
            continue;
        }
        succeeded.append(id);
        if (ui->waitRadioButton->isChecked())
            ui->tableView->deleteRecordData(record);
    }
    const QString separator = QStringLiteral("、");
    QString message;
    if (failed.isEmpty())
        message = QStringLiteral("成功将指令") + succeeded.join(separator) + QStringLiteral("分发给交易员") + trader
                  + QStringLiteral("！");
    else if (succeeded.isEmpty())
        message = QStringLiteral("未能将指令") + failed.join(separator) + QStringLiteral("分发给交易员") + trader
                  + QStringLiteral("!");
    else
        message = QStringLiteral("成功将指令") + succeeded.join(separator) + QStringLiteral("分发给交易员") + trader
                  + QStringLiteral(";") + QStringLiteral("\n") + QStringLiteral("指令分发失败:") + failed.join(separator);
    VelaWidget::ShowTipMsgBox(message, this);
}

void InstructionManagerPanel::slotrefusePushButton()
{
    QList<Row> eligible;
    QStringList ids;
    for (int row = 0; row < ui->tableView->getRowCount(); ++row) {
        const Row record = ui->tableView->getRowData(row);
        if (rowNode(record) == KrInstructionNode_Distribute && statusText(record, kDisplay) == kWaitingDistribution
            && isChecked(record)) {
            eligible.append(record);
            ids.append(instructionId(record, kDisplay));
        }
    }
    if (eligible.isEmpty()) {
        VelaWidget::ShowTipMsgBox(QStringLiteral("没有一条可分发拒绝操作的指令"), this);
        return;
    }
    const QString question = QStringLiteral("本次将分发拒绝%1条指令：%2，是否继续？")
                                 .arg(QString::number(eligible.size()), ids.join(QStringLiteral("、")));
    if (VelaWidget::ShowQuestionMsgBox(question, this, 0) == 0)
        return;

    int successes = 0;
    int failures = 0;
    for (const Row &record : qAsConst(eligible)) {
        const KrNormalRsp rsp = InstructionBusinessDataInterface::InstructionOperator(
            instructionId(record, kDisplay), operatingNode(record), KrInstructionAction_Refuse, QString());
        if (rsp.code != 0) {
            ++failures;
            continue;
        }
        ++successes;
        if (ui->waitRadioButton->isChecked()) {
            ui->tableView->deleteRecordData(record);
            ui->tableView->update();
        }
    }
    VelaWidget::ShowTipMsgBox(QStringLiteral("本次共对%1条指令执行分发拒绝操作，成功%2条，失败%3条！")
                                  .arg(eligible.size())
                                  .arg(successes)
                                  .arg(failures),
                              this);
}
