#pragma once
// The trader chooser: a combo box of the users who may receive the chosen
// instructions, with confirm and cancel buttons. The panel shows it in a KrDialog.
#include <QStringList>
#include <QWidget>

namespace Ui {
class InstructionDistributeView;
}

class InstructionDistributeView : public QWidget {
    Q_OBJECT
public:
    explicit InstructionDistributeView(QWidget *parent = nullptr);
    ~InstructionDistributeView() override;

    void setTraderList(const QStringList &traders);

signals:
    void signalbtnok(QString user);
    void signalbtncancel();

private slots:
    void on_btn_ok_clicked();
    void on_btn_cancel_clicked();

private:
    Ui::InstructionDistributeView *ui;
};
