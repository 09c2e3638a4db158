/*
 * Lets the user pick one trader from a combo box filled by setTraderList. The choice is reported
 * through signalbtnok and a cancel through signalbtncancel. Confirming is refused with a tip while
 * no trader is listed.
 */
#include "instructiondistributeview.h"
#include "ui_instructiondistributeview.h"

#include "velawidget.h"

InstructionDistributeView::InstructionDistributeView(QWidget *parent)
    : QWidget(parent), ui(new Ui::InstructionDistributeView)
{
    ui->setupUi(this);
}

InstructionDistributeView::~InstructionDistributeView()
{
    delete ui;
}

void InstructionDistributeView::setTraderList(const QStringList &traders)
{
    if (traders.isEmpty())
        return;
    // Items are appended, so a repeated call keeps the earlier names. An empty list adds nothing.
    ui->comboBox->addItems(traders);
    ui->comboBox->setCurrentIndex(0);
}

void InstructionDistributeView::on_btn_ok_clicked()
{
    const QString user = ui->comboBox->currentText();
    // nobody may receive all the chosen instructions: the chooser stays open
    if (user.isEmpty()) {
        VelaWidget::ShowTipMsgBox(QStringLiteral("没有可分发的交易员"), this);
        return;
    }
    emit signalbtnok(user);
}

void InstructionDistributeView::on_btn_cancel_clicked()
{
    emit signalbtncancel();
}
