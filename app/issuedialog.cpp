/*
 * Builds a modal form for entering one new instruction, fills its choices from a single host store
 * snapshot, and sends the filled request to host::issueInstruction when confirmed. securityChanged
 * and routeChanged keep price decimals, last price, a matching account and the route's traders in
 * step with the user's choices. issue runs the dialog through host::ask and returns the new id.
 * showIssued then watches the main window's table pages and selects the new instruction's row on
 * each one as the pages reload.
 */
#include "issuedialog.h"
#include "hostapi.h"
#include "hoststore.h"
#include "krtableview.h"
#include "pagestatusbar.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QSet>
#include <memory>

IssueDialog::IssueDialog(QWidget *parent)
    : QDialog(parent), m_type(new QComboBox(this)), m_account(new QComboBox(this)), m_security(new QComboBox(this)),
      m_side(new QComboBox(this)), m_quantity(new QSpinBox(this)), m_price(new QDoubleSpinBox(this)),
      m_route(new QComboBox(this)), m_trader(new QComboBox(this)), m_remark(new QLineEdit(this)), m_error(new QLabel(this))
{
    setObjectName(QStringLiteral("IssueDialog"));
    setWindowTitle(QStringLiteral("下达指令"));
    // The lists are filled once from this snapshot and do not follow later changes to the store.
    const host::Store s = host::snapshot();

    // the types whose execution the demo carries through: by hand, by built orders, by an algorithm
    for (const QString &type : {QStringLiteral("ggzl"), QStringLiteral("ggfh"), QStringLiteral("sffh")})
        m_type->addItem(s.config.value(QStringLiteral("InstructionType")).value(type, type), type);
    for (const tagUserAccountInfo &a : s.accounts)
        m_account->addItem(QStringLiteral("%1 (%2)").arg(a.tradingAccountName.isEmpty() ? a.fundAccountName : a.tradingAccountName,
                                                         a.tradingAccount),
                           a.tradingAccount);
    for (const tagSecurityInfo &sec : s.securities)
        m_security->addItem(QStringLiteral("%1 %2").arg(sec.symbol, sec.name), sec.symbol);
    // Typed text never adds an item; request instead matches the typed code against the existing
    // items.
    m_security->setEditable(true);
    m_security->setInsertPolicy(QComboBox::NoInsert);
    m_side->addItem(QStringLiteral("买入"), QStringLiteral("1"));
    m_side->addItem(QStringLiteral("卖出"), QStringLiteral("2"));
    // Quantities run from 100 to 2,000,000,000 in steps of 100, starting at 10,000.
    m_quantity->setRange(100, 2000000000);
    m_quantity->setSingleStep(100);
    m_quantity->setValue(10000);
    m_quantity->setGroupSeparatorShown(true);
    // The lowest price is 0.001, so a price of zero cannot be entered.
    m_price->setRange(0.001, 1000000);
    for (const QString &route : host::issueRoutes())
        m_route->addItem(route, route);

    m_type->setObjectName(QStringLiteral("type"));
    m_account->setObjectName(QStringLiteral("account"));
    m_security->setObjectName(QStringLiteral("security"));
    m_side->setObjectName(QStringLiteral("side"));
    m_quantity->setObjectName(QStringLiteral("quantity"));
    m_price->setObjectName(QStringLiteral("price"));
    m_route->setObjectName(QStringLiteral("route"));
    m_trader->setObjectName(QStringLiteral("trader"));
    m_remark->setObjectName(QStringLiteral("remark"));
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setStyleSheet(QStringLiteral("color: #c0392b"));
    m_error->setWordWrap(true);
    m_error->hide();

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("指令类型"), m_type);
    form->addRow(QStringLiteral("交易账户"), m_account);
    form->addRow(QStringLiteral("证券"), m_security);
    form->addRow(QStringLiteral("方向"), m_side);
    form->addRow(QStringLiteral("指令数量"), m_quantity);
    form->addRow(QStringLiteral("指令价格"), m_price);
    form->addRow(QStringLiteral("流程"), m_route);
    form->addRow(QStringLiteral("指定交易员"), m_trader);
    form->addRow(QStringLiteral("备注"), m_remark);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("下达"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("issue"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &IssueDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &IssueDialog::reject);
    connect(m_security, qOverload<int>(&QComboBox::currentIndexChanged), this, &IssueDialog::securityChanged);
    connect(m_route, qOverload<int>(&QComboBox::currentIndexChanged), this, &IssueDialog::routeChanged);
    // The signals were connected after the items were added, so the first security and route are
    // applied here by hand.
    securityChanged();
    routeChanged();
    setMinimumWidth(380);
}

void IssueDialog::securityChanged()
{
    const QString symbol = m_security->currentData().toString();
    const host::Store s = host::snapshot();
    const auto it = s.securityBySymbol.constFind(symbol);
    // Decimals follow the security's price precision clamped to 0..6: precision 3 gives 3,
    // precision 9 gives 6, an unknown symbol gives 2.
    m_price->setDecimals(it == s.securityBySymbol.constEnd() ? 2 : qBound(0, s.securities.at(it.value()).pricePrecision, 6));
    const double last = s.quotes.value(symbol).toMap().value(QStringLiteral("lastPrice")).toDouble();
    // Only a positive last price replaces the price, so a security without a quote keeps the value
    // already in the box.
    if (last > 0)
        m_price->setValue(last);
    // an account that trades on the security's exchange, when the current one does not
    const QString exchange = it == s.securityBySymbol.constEnd() ? QString() : s.securities.at(it.value()).exchange;
    // Keys are "account|exchange": account A1 trading on exchange SH is found under "A1|SH".
    const QVariantMap securityAccounts = s.workstation.value(QStringLiteral("securityAccounts")).toMap();
    auto tradesThere = [&](const QString &account) {
        return securityAccounts.contains(account + QLatin1Char('|') + exchange);
    };
    // The account only moves when the current one cannot trade on this exchange; the first listed
    // account that can is chosen, and if none can, the selection stays.
    if (!exchange.isEmpty() && !tradesThere(m_account->currentData().toString())) {
        for (int i = 0; i < m_account->count(); ++i)
            if (tradesThere(m_account->itemData(i).toString())) {
                m_account->setCurrentIndex(i);
                break;
            }
    }
}

void IssueDialog::routeChanged()
{
    // The first entry carries empty data, which request sends as no designated trader; the route's
    // traders follow it.
    m_trader->clear();
    m_trader->addItem(QStringLiteral("任一交易员"), QString());
    for (const QString &trader : host::routeTraders(m_route->currentData().toString()))
        m_trader->addItem(trader, trader);
}

host::NewInstruction IssueDialog::request() const
{
    host::NewInstruction r;
    r.type = m_type->currentData().toString();
    r.tradingAccount = m_account->currentData().toString();
    // a code typed into the box counts when it names a security
    r.symbol = m_security->currentData().toString();
    // Only the first word of the box text is taken, so "600000 Foo" gives "600000"; it wins only
    // when it is the data of an existing item.
    const QString typed = m_security->currentText().section(QLatin1Char(' '), 0, 0).trimmed();
    if (m_security->findData(typed) >= 0)
        r.symbol = typed;
    r.side = m_side->currentData().toString();
    r.quantity = m_quantity->value();
    r.price = m_price->value();
    r.route = m_route->currentData().toString();
    r.designatedTrader = m_trader->currentData().toString();
    r.remark = m_remark->text().trimmed();
    return r;
}

void IssueDialog::accept()
{
    QString id;
    const KrNormalRsp rsp = host::issueInstruction(request(), &id);
    if (rsp.code != 0) {
        // the dialog stays open with what the user typed
        m_error->setText(rsp.text);
        m_error->show();
        return;
    }
    // The id is stored before closing so issuedId can return it once exec has finished.
    m_issued = id;
    QDialog::accept();
}

QString IssueDialog::issue(QWidget *parent)
{
    IssueDialog dialog(parent);
    // The dialog runs through host::ask, and exec's result decides between the new id and empty.
    const int answer = host::ask(host::Prompt{host::Prompt::Modal, dialog.windowTitle(), &dialog, 0}, [&] { return dialog.exec(); });
    return answer == QDialog::Accepted ? dialog.issuedId() : QString();
}

void IssueDialog::showIssued(QMainWindow *window, const QString &id)
{
    if (!window || id.isEmpty())
        return;
    // Pages find rows by instructionKey, not id; the key is empty when the store does not hold the
    // id.
    const QString key = host::read([&](const host::Store &s) {
        auto it = s.instructionById.constFind(id);
        return it == s.instructionById.constEnd() ? QString() : s.instructions.at(it.value()).instructionKey;
    });
    window->statusBar()->showMessage(QStringLiteral("已下达指令%1").arg(id), 20000);
    auto *tabs = qobject_cast<QTabWidget *>(window->centralWidget());
    // Without a tab widget as central widget or without a key, only the status bar message is
    // given.
    if (!tabs || key.isEmpty())
        return;

    // the pages take the new instruction with their next reload: look after each change of a
    // table (once the page has finished its merge), until every page that shows it has it
    // selected or a while has passed
    struct State {
        QSet<KrTableView *> selected;
        bool tabChosen = false;
    };
    auto *watch = new QObject(window);
    // Deleting watch after 15 seconds ends the search: the connections below use it as context and
    // its pending zero-delay timers are dropped with it.
    QTimer::singleShot(15000, watch, &QObject::deleteLater);
    // The state is shared by every copy of look, so selections made after one signal are
    // remembered on the next.
    auto state = std::make_shared<State>();
    QPointer<QTabWidget> alive(tabs);
    auto look = [alive, key, state, watch] {
        if (!alive)
            return;
        QTabWidget *tabs = alive;
        int showing = -1;
        bool currentShows = false;
        int tables = 0;
        for (int i = 0; i < tabs->count(); ++i) {
            KrTableView *table = PageStatusBar::tableOf(tabs->widget(i));
            if (!table)
                continue;
            ++tables;
            const int row = table->getRowByKey(key);
            if (row < 0)
                continue;
            // Each table is selected at most once, so later reloads do not take the selection away
            // from where the user moved it.
            if (!state->selected.contains(table)) {
                // The row is selected at the first visible data column, or at column 1 when the
                // table reports none.
                const QModelIndex at = table->index(row, table->visibleDataColumns().value(0, 1));
                table->setCurrentIndex(at, true);
                table->scrollTo(at);
                state->selected.insert(table);
            }
            if (showing < 0)
                showing = i;
            currentShows = currentShows || i == tabs->currentIndex();
        }
        // the tab is chosen once, when the row first shows: later the user's choice stands
        if (showing >= 0 && !state->tabChosen) {
            state->tabChosen = true;
            if (!currentShows)
                tabs->setCurrentIndex(showing);
        }
        // The watch ends when every table page has had its row selected; with no table pages both
        // counts are 0 and it ends at once.
        if (state->selected.size() == tables)
            watch->deleteLater();
    };
    // The zero-delay timer runs look after the model signal's other receivers have returned, and
    // never once watch is gone.
    auto later = [watch, look] { QTimer::singleShot(0, watch, look); };
    for (int i = 0; i < tabs->count(); ++i)
        if (KrTableView *table = PageStatusBar::tableOf(tabs->widget(i))) {
            // New rows, reordering and a full reset together cover the ways a reload can bring the
            // new row into a table.
            QObject::connect(table->model(), &QAbstractItemModel::rowsInserted, watch, later);
            QObject::connect(table->model(), &QAbstractItemModel::layoutChanged, watch, later);
            QObject::connect(table->model(), &QAbstractItemModel::modelReset, watch, later);
        }
    // A first look right away catches pages that already hold the row.
    look();
}
