#pragma once
// "下达指令": the workstation's entry of a new instruction of one security, so that a
// user can watch it travel through the pages.
#include "instructionissue.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QSpinBox;

class IssueDialog : public QDialog {
    Q_OBJECT
public:
    explicit IssueDialog(QWidget *parent = nullptr);

    host::NewInstruction request() const;
    // The id of the instruction added by the last accepted entry.
    QString issuedId() const { return m_issued; }

    // Opens the dialog (through the host's prompt responder); the id added, or empty.
    static QString issue(QWidget *parent);
    // Tells the new id in the window's status bar and, as the pages load it, selects the new
    // row wherever it shows (bringing forward a tab that shows it when the current one does not).
    static void showIssued(QMainWindow *window, const QString &id);

public slots:
    void accept() override;

private:
    void securityChanged();
    void routeChanged();

    QComboBox *m_type;
    QComboBox *m_account;
    QComboBox *m_security;
    QComboBox *m_side;
    QSpinBox *m_quantity;
    QDoubleSpinBox *m_price;
    QComboBox *m_route;
    QComboBox *m_trader;
    QLineEdit *m_remark;
    QLabel *m_error;
    QString m_issued;
};
