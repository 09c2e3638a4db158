/*
 * Shows an order ticket for one instruction with one entry per security the host offers, switched
 * through a combo box. It shows quotes refreshed every second, and bounds the quantity box by what
 * is left to order. showTicket loads the chosen entry and sets m_current, which showQuotes, order
 * and accept all read. open gathers the tickets from the host, picks the starting one and runs the
 * dialog through host::ask. accept sends order() to host::placeTicketOrder and keeps the dialog
 * open when it is refused.
 */
#include "orderticket.h"
#include "hostapi.h"
#include "hoststore.h"
#include "velawidget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Quantities left above this are clamped so they fit a QSpinBox's int range.
const int kMaxBox = 2000000000; // what a spin box holds

// Non-positive prices show "--"; 12.3456 with 2 decimals shows "12.35".
QString priceText(double price, int decimals)
{
    return price > 0 ? QString::number(price, 'f', decimals) : QStringLiteral("--");
}

QString sideText(const QString &side)
{
    // Side "2" is a sale; every other value is shown as a purchase.
    return side == QLatin1String("2") ? QStringLiteral("卖出") : QStringLiteral("买入");
}

} // namespace

OrderTicket::OrderTicket(const QList<host::TicketOrder> &tickets, int current, QWidget *parent)
    : QDialog(parent), m_tickets(tickets), m_security(new QComboBox(this)), m_side(new QLabel(this)),
      m_account(new QLabel(this)), m_quotes(new QLabel(this)), m_limit(new QLabel(this)), m_left(new QLabel(this)),
      m_quantity(new QSpinBox(this)), m_price(new QDoubleSpinBox(this)), m_error(new QLabel(this)),
      m_quoteTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("OrderTicket"));
    const QString id = tickets.isEmpty() ? QString() : tickets.first().instructionId;
    setWindowTitle(QStringLiteral("委托下单 · %1").arg(id));
    for (const host::TicketOrder &t : tickets)
        m_security->addItem(QStringLiteral("%1 %2").arg(t.symbol, t.securityName).trimmed(), t.symbol);
    // The security can only be switched when there is more than one ticket.
    m_security->setEnabled(tickets.size() > 1);
    m_quantity->setSingleStep(100);
    m_quantity->setGroupSeparatorShown(true);
    m_price->setRange(0, 1000000);
    m_security->setObjectName(QStringLiteral("security"));
    m_side->setObjectName(QStringLiteral("side"));
    m_account->setObjectName(QStringLiteral("account"));
    m_quotes->setObjectName(QStringLiteral("quotes"));
    m_limit->setObjectName(QStringLiteral("limit"));
    m_left->setObjectName(QStringLiteral("left"));
    m_quantity->setObjectName(QStringLiteral("quantity"));
    m_price->setObjectName(QStringLiteral("price"));
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setStyleSheet(QStringLiteral("color: #c0392b"));
    m_error->setWordWrap(true);
    m_error->hide();
    m_quotes->setTextFormat(Qt::RichText);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("指令"), new QLabel(id, this));
    form->addRow(QStringLiteral("证券"), m_security);
    form->addRow(QStringLiteral("方向"), m_side);
    form->addRow(QStringLiteral("交易账户"), m_account);
    form->addRow(QStringLiteral("行情"), m_quotes);
    form->addRow(QStringLiteral("指令限价"), m_limit);
    form->addRow(QStringLiteral("剩余可下单"), m_left);
    form->addRow(QStringLiteral("委托数量"), m_quantity);
    form->addRow(QStringLiteral("委托价格"), m_price);
    auto *buttons = new QDialogButtonBox(this);
    m_place = buttons->addButton(QStringLiteral("下单"), QDialogButtonBox::AcceptRole);
    m_place->setObjectName(QStringLiteral("place"));
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &OrderTicket::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &OrderTicket::reject);
    connect(m_security, qOverload<int>(&QComboBox::currentIndexChanged), this, &OrderTicket::showTicket);
    // the quotes move while the ticket is open
    m_quoteTimer->setInterval(1000);
    connect(m_quoteTimer, &QTimer::timeout, this, &OrderTicket::showQuotes);
    m_quoteTimer->start();
    setMinimumWidth(420);

    // An out-of-range current falls back to 0. When the combo already sits there, setCurrentIndex
    // would not emit, so showTicket is called directly.
    const int first = current >= 0 && current < tickets.size() ? current : 0;
    if (m_security->currentIndex() == first)
        showTicket(first);
    else
        m_security->setCurrentIndex(first);
}

void OrderTicket::showTicket(int index)
{
    // An invalid index disables placing and stops the quote refresh, since showQuotes returns
    // while m_current is -1.
    if (index < 0 || index >= m_tickets.size()) {
        m_current = -1;
        m_place->setEnabled(false);
        return;
    }
    m_current = index;
    const host::TicketOrder &t = m_tickets.at(index);
    const QLocale locale(QLocale::Chinese, QLocale::China);
    m_side->setText(sideText(t.side));
    m_side->setStyleSheet(t.side == QLatin1String("2") ? QStringLiteral("color: #1e8449") : QStringLiteral("color: #c0392b"));
    m_account->setText(t.tradingAccount);
    m_limit->setText(priceText(t.limitPrice, t.pricePrecision));
    m_left->setText(locale.toString(t.quantityLeft));
    // the box holds no more than is left to order
    const int left = int(qBound<qint64>(0, t.quantityLeft, kMaxBox));
    m_quantity->setRange(0, left);
    m_quantity->setValue(int(qBound<qint64>(0, t.quantity, left)));
    m_price->setDecimals(t.pricePrecision);
    // One step is one unit of the last decimal: precision 2 gives 0.01.
    m_price->setSingleStep(std::pow(10.0, -t.pricePrecision));
    m_price->setValue(t.price);
    m_place->setEnabled(left > 0);
    m_error->setVisible(left <= 0);
    if (left <= 0)
        m_error->setText(QStringLiteral("%1已无剩余可下单数量").arg(t.symbol));
    showQuotes();
}

void OrderTicket::showQuotes()
{
    if (m_current < 0)
        return;
    host::TicketOrder &t = m_tickets[m_current];
    // Quotes are refreshed on the stored current ticket each timer tick, then printed with its
    // price precision.
    host::refreshQuotes(t);
    const int d = t.pricePrecision;
    m_quotes->setText(QStringLiteral("买一 <b>%1</b>　卖一 <b>%2</b>　最新 <b>%3</b>")
                          .arg(priceText(t.bid, d), priceText(t.ask, d), priceText(t.last, d)));
}

host::TicketOrder OrderTicket::order() const
{
    if (m_current < 0)
        return host::TicketOrder();
    // The chosen ticket is sent with the quantity and price from the boxes; with no ticket chosen
    // an empty TicketOrder goes out.
    host::TicketOrder o = m_tickets.at(m_current);
    o.quantity = m_quantity->value();
    o.price = m_price->value();
    return o;
}

void OrderTicket::accept()
{
    QString id;
    const KrNormalRsp rsp = host::placeTicketOrder(order(), &id);
    if (rsp.code != 0) {
        // the ticket stays open with what the user entered, and says why
        m_error->setText(QStringLiteral("下单失败：%1").arg(rsp.text));
        m_error->show();
        return;
    }
    // The order id is kept before closing so placedOrderId can return it after exec.
    m_placed = id;
    QDialog::accept();
}

QString OrderTicket::open(const QString &instructionId, const QString &symbol, QWidget *parent)
{
    const QList<host::TicketOrder> tickets = host::ticketsFor(instructionId);
    if (tickets.isEmpty()) {
        // The message tells an unknown instruction apart from one that has nothing left to order.
        const bool known = host::read([&](const host::Store &s) { return s.instructionById.contains(instructionId); });
        VelaWidget::ShowTipMsgBox((known ? QStringLiteral("指令%1没有可下单的证券") : QStringLiteral("指令%1不存在，无法下单"))
                                      .arg(instructionId),
                                  parent);
        return QString();
    }
    // the relayed security when the instruction holds it, else the first one with something left
    const QString chosen = host::ticketFor(instructionId, symbol).symbol;
    // The dialog starts on the ticket whose symbol matches the chosen one, or on the first ticket
    // when none does.
    int current = 0;
    for (int i = 0; i < tickets.size(); ++i)
        if (tickets.at(i).symbol == chosen) {
            current = i;
            break;
        }
    OrderTicket dialog(tickets, current, parent);
    // Runs through the host's prompt responder like IssueDialog::issue, returning the placed order
    // id or empty.
    const int answer = host::ask(host::Prompt{host::Prompt::Modal, dialog.windowTitle(), &dialog, 0}, [&] { return dialog.exec(); });
    return answer == QDialog::Accepted ? dialog.placedOrderId() : QString();
}
