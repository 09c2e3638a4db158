/*
 * Builds a risk questionnaire dialog with three fixed confirmation check boxes; submit is enabled
 * only while all are checked and accepts, cancel rejects. SetTradingAccount shows the account and
 * SetQuestionnaire sets the id used in the prompt text. exec() hands the dialog to host::ask and
 * records the account, questionnaire id and result through host::record.
 */
#include "velaquestionnairewidget.h"
#include "hostapi.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VelaQuestionnaireWidget::VelaQuestionnaireWidget(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("大宗交易风险问卷"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("下单前请完成以下风险问卷，全部确认后提交。"), this);
    intro->setStyleSheet(QStringLiteral("font-weight:bold;"));
    layout->addWidget(intro);
    m_accountLabel = new QLabel(this);
    m_accountLabel->setObjectName(QStringLiteral("label_account"));
    layout->addWidget(m_accountLabel);
    const QStringList questions{QStringLiteral("我已了解大宗交易的成交价格可能偏离市价"),
                                QStringLiteral("我已了解大宗交易受让股份的减持限制"),
                                QStringLiteral("我确认本次交易的资金来源合法合规")};
    for (int i = 0; i < questions.size(); ++i) {
        auto *box = new QCheckBox(questions.at(i), this);
        // Object names are numbered from 1, checkBox_answer1 to checkBox_answer3.
        box->setObjectName(QStringLiteral("checkBox_answer%1").arg(i + 1));
        connect(box, &QCheckBox::toggled, this, &VelaQuestionnaireWidget::updateSubmit);
        layout->addWidget(box);
        m_answers.append(box);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_submit = new QPushButton(QStringLiteral("提交"), this);
    m_submit->setObjectName(QStringLiteral("btn_submit"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btn_cancel"));
    buttons->addWidget(m_submit);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_submit, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Run once so the button starts disabled while no box is checked.
    updateSubmit();
}

void VelaQuestionnaireWidget::SetTradingAccount(const QString &account)
{
    m_account = account;
    m_accountLabel->setText(QStringLiteral("交易账户：%1").arg(account));
}

// Only stores the id; the questions shown stay the fixed three.
void VelaQuestionnaireWidget::SetQuestionnaire(const QString &questionnaireId)
{
    m_questionnaire = questionnaireId;
}

void VelaQuestionnaireWidget::updateSubmit()
{
    bool all = true;
    for (QCheckBox *box : qAsConst(m_answers))
        all = all && box->isChecked();
    m_submit->setEnabled(all);
}

int VelaQuestionnaireWidget::exec()
{
    // The prompt text names the questionnaire, so SetQuestionnaire belongs before exec().
    const int result = host::ask({host::Prompt::Modal, QStringLiteral("风险问卷:%1").arg(m_questionnaire), this, 0},
                                 [this] { return QDialog::exec(); });
    // Recorded whatever the answer, a cancel included.
    host::record(QStringLiteral("VelaQuestionnaireWidget"), {m_account, m_questionnaire}, result);
    return result;
}
