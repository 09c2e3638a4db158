#include "orderticket.h"
#include "hostapi.h"
#include "velawidget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

OrderTicket::OrderTicket(const host::TicketOrder &ticket, QWidget *parent)
    : QDialog(parent), m_ticket(ticket), m_side(new QComboBox(this)), m_quantity(new QSpinBox(this)),
      m_price(new QDoubleSpinBox(this)), m_error(new QLabel(this))
{
    setObjectName(QStringLiteral("OrderTicket"));
    setWindowTitle(QStringLiteral("委托下单 · %1").arg(ticket.instructionId));
    m_side->addItem(QStringLiteral("买入"), QStringLiteral("1"));
    m_side->addItem(QStringLiteral("卖出"), QStringLiteral("2"));
    m_side->setCurrentIndex(m_side->findData(ticket.side));
    m_quantity->setRange(0, 2000000000);
    m_quantity->setSingleStep(100);
    m_quantity->setGroupSeparatorShown(true);
    m_quantity->setValue(int(qBound<qint64>(0, ticket.quantity, 2000000000)));
    m_price->setDecimals(qBound(0, ticket.pricePrecision, 6));
    m_price->setRange(0, 1000000);
    m_price->setValue(ticket.price);
    m_side->setObjectName(QStringLiteral("side"));
    m_quantity->setObjectName(QStringLiteral("quantity"));
    m_price->setObjectName(QStringLiteral("price"));
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setStyleSheet(QStringLiteral("color: #c0392b"));
    m_error->setWordWrap(true);
    m_error->hide();

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("指令"), new QLabel(ticket.instructionId, this));
    form->addRow(QStringLiteral("证券"), new QLabel(QStringLiteral("%1 %2").arg(ticket.symbol, ticket.securityName), this));
    form->addRow(QStringLiteral("交易账户"), new QLabel(ticket.tradingAccount, this));
    form->addRow(QStringLiteral("方向"), m_side);
    form->addRow(QStringLiteral("委托数量"), m_quantity);
    form->addRow(QStringLiteral("委托价格"), m_price);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("下单"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("place"));
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &OrderTicket::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &OrderTicket::reject);
    setMinimumWidth(320);
}

host::TicketOrder OrderTicket::order() const
{
    host::TicketOrder o = m_ticket;
    o.side = m_side->currentData().toString();
    o.quantity = m_quantity->value();
    o.price = m_price->value();
    return o;
}

void OrderTicket::accept()
{
    QString id;
    const KrNormalRsp rsp = host::placeTicketOrder(order(), &id);
    if (rsp.code != 0) {
        m_error->setText(rsp.text);
        m_error->show();
        return;
    }
    m_placed = id;
    QDialog::accept();
}

QString OrderTicket::open(const QString &instructionId, const QString &symbol, QWidget *parent)
{
    const host::TicketOrder ticket = host::ticketFor(instructionId, symbol);
    if (ticket.instructionId.isEmpty()) {
        VelaWidget::ShowTipMsgBox(QStringLiteral("指令%1不存在，无法下单").arg(instructionId), parent);
        return QString();
    }
    OrderTicket dialog(ticket, parent);
    const int answer = host::ask(host::Prompt{host::Prompt::Modal, dialog.windowTitle(), &dialog, 0}, [&] { return dialog.exec(); });
    return answer == QDialog::Accepted ? dialog.placedOrderId() : QString();
}
