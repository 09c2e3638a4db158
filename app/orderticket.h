#pragma once
// The desk's order ticket: opened when a page relays an instruction to its execution view.
// It offers the instruction's securities; for the chosen one it shows side, account, quotes,
// the instruction's limit and the quantity still to order, and limits the quantity to that.
// "下单" places the order against the instruction's parent order; a refusal stays on the
// ticket with its reason.
#include "instructionticket.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

class OrderTicket : public QDialog {
    Q_OBJECT
public:
    // `tickets`: one per security of the instruction (host::ticketsFor); `current` the one shown first
    explicit OrderTicket(const QList<host::TicketOrder> &tickets, int current = 0, QWidget *parent = nullptr);

    host::TicketOrder order() const;
    QString placedOrderId() const { return m_placed; }

    // Opens the ticket of an instruction, on `symbol` when that is one of its securities (through
    // the host's prompt responder); the client order id placed, or empty. An instruction the book
    // does not hold, or one without securities, gets a tip.
    static QString open(const QString &instructionId, const QString &symbol, QWidget *parent);

public slots:
    void accept() override;

private:
    void showTicket(int index);
    void showQuotes();

    QList<host::TicketOrder> m_tickets;
    int m_current = -1;
    QComboBox *m_security;
    QLabel *m_side;
    QLabel *m_account;
    QLabel *m_quotes;
    QLabel *m_limit;
    QLabel *m_left;
    QSpinBox *m_quantity;
    QDoubleSpinBox *m_price;
    QLabel *m_error;
    QPushButton *m_place;
    QTimer *m_quoteTimer;
    QString m_placed;
};
