#pragma once
// The desk's order ticket: opened when a page relays an instruction to its execution view,
// prefilled from the instruction; "下单" places the order against the instruction's parent order.
#include "instructionticket.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

class OrderTicket : public QDialog {
    Q_OBJECT
public:
    explicit OrderTicket(const host::TicketOrder &ticket, QWidget *parent = nullptr);

    host::TicketOrder order() const;
    QString placedOrderId() const { return m_placed; }

    // Opens the ticket of an instruction's security (through the host's prompt responder);
    // the client order id placed, or empty. An instruction the book does not hold gets a tip.
    static QString open(const QString &instructionId, const QString &symbol, QWidget *parent);

public slots:
    void accept() override;

private:
    host::TicketOrder m_ticket;
    QComboBox *m_side;
    QSpinBox *m_quantity;
    QDoubleSpinBox *m_price;
    QLabel *m_error;
    QString m_placed;
};
