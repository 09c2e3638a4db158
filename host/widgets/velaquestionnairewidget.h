#pragma once
// The workstation's risk questionnaire that a trading account completes before a
// kind of order. exec() goes through the prompt responder: 1 completed, 0 not.
#include <QDialog>
#include <QList>

class QCheckBox;
class QLabel;
class QPushButton;

class VelaQuestionnaireWidget : public QDialog {
    Q_OBJECT
public:
    explicit VelaQuestionnaireWidget(QWidget *parent = nullptr);
    void SetTradingAccount(const QString &account);
    void SetQuestionnaire(const QString &questionnaireId);
    QString questionnaire() const { return m_questionnaire; }
    int exec() override;

private:
    void updateSubmit();
    QString m_account;
    QString m_questionnaire;
    QLabel *m_accountLabel = nullptr;
    QList<QCheckBox *> m_answers;
    QPushButton *m_submit = nullptr;
};
