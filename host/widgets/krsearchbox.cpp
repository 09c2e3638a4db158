/*
 * Turns a list of market symbols into entries of code, symbol and name, looked up in the business
 * database, and lets the user find one by typing. Each edit runs matches, which lists code or
 * symbol prefix hits first and then name hits, up to m_maxShow. showSuggestions fills the item
 * model from those hits and opens the completer popup. A choice from the popup, or Enter while the
 * popup is closed, goes through chooseCode, which sets the text, hides the popup and emits
 * selectStockCodeChange.
 */
#include "krsearchbox.h"
#include "cbusinessdatabase.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QScrollBar>
#include <QStandardItemModel>

namespace {
// Each popup item carries its entry's code under this role; the activated handler reads it back,
// so a choice yields the code rather than the shown "symbol  name" text.
constexpr int kCodeRole = Qt::UserRole + 1;
}

KrSearchBox::KrSearchBox(QWidget *parent)
    : QLineEdit(parent), m_completer(new QCompleter(this)), m_model(new QStandardItemModel(this))
{
    m_completer->setModel(m_model);
    // the box filters itself (code prefix or name); the popup shows what it found
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCompletionRole(kCodeRole);
    m_completer->setMaxVisibleItems(12);
    m_completer->setWidget(this);
    connect(m_completer, qOverload<const QModelIndex &>(&QCompleter::activated), this,
            [this](const QModelIndex &index) { chooseCode(index.data(kCodeRole).toString()); });
    connect(this, &QLineEdit::textEdited, this, &KrSearchBox::showSuggestions);
    // Enter is handled only while the popup is closed.
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (m_completer->popup()->isVisible())
            return; // the popup's own Enter chooses the highlighted entry
        const QString typed = text().trimmed();
        // Enter takes the code of an exact match, else the only suggestion, else the text as typed
        const QVector<int> found = matches(typed);
        for (int i : found)
            if (m_entries.at(i).code.compare(typed, Qt::CaseInsensitive) == 0
                || m_entries.at(i).symbol.compare(typed, Qt::CaseInsensitive) == 0) {
                chooseCode(m_entries.at(i).code);
                return;
            }
        chooseCode(found.size() == 1 ? m_entries.at(found.first()).code : typed);
    });
}

void KrSearchBox::setSecurityList(const QStringList &symbols)
{
    m_symbols = symbols;
    m_entries.clear();
    m_entries.reserve(symbols.size());
    CBusinessDataBase *data = CBusinessDataBase::GetInstance();
    for (const QString &symbol : symbols) {
        // Blank symbols get no entry, so m_entries can be shorter than m_symbols.
        if (symbol.trimmed().isEmpty())
            continue;
        Entry e;
        e.symbol = symbol.trimmed();
        e.code = data->getSecurityIDBySymbol(e.symbol);
        // When the database gives no id, the part before the first dot stands in as the code:
        // "510300.SH" gives "510300".
        if (e.code.isEmpty())
            e.code = e.symbol.section(QLatin1Char('.'), 0, 0);
        // An empty name means the entry is found only by code or symbol, and the popup shows the
        // symbol alone.
        e.name = data->GetSecurityChineseName(e.symbol);
        m_entries.append(e);
    }
}

void KrSearchBox::setMaxFilterShowSize(int size)
{
    // Sizes below 1 become 1, so a match always shows at least one suggestion.
    m_maxShow = qMax(1, size);
}

QVector<int> KrSearchBox::matches(const QString &typed) const
{
    QVector<int> byCode, byName;
    const QString t = typed.trimmed();
    // Blank input gives no matches, and showSuggestions then hides the popup.
    if (t.isEmpty())
        return {};
    // The scan stops once m_maxShow code matches are found. An entry matching both code and name
    // counts once, as a code match. Example: with a cap of 3, code hits at 5 and 9 and name hits
    // at 1 and 2 give 5, 9, 1.
    for (int i = 0; i < m_entries.size() && byCode.size() < m_maxShow; ++i) {
        const Entry &e = m_entries.at(i);
        if (e.code.startsWith(t, Qt::CaseInsensitive) || e.symbol.startsWith(t, Qt::CaseInsensitive))
            byCode.append(i);
        else if (!e.name.isEmpty() && e.name.contains(t, Qt::CaseInsensitive))
            byName.append(i);
    }
    for (int i : qAsConst(byName)) {
        if (byCode.size() >= m_maxShow)
            break;
        byCode.append(i);
    }
    return byCode;
}

QStringList KrSearchBox::suggestions(const QString &typed) const
{
    QStringList codes;
    for (int i : matches(typed))
        codes.append(m_entries.at(i).code);
    return codes;
}

void KrSearchBox::showSuggestions(const QString &typed)
{
    // The model is rebuilt on every edit.
    m_model->clear();
    const QVector<int> found = matches(typed);
    if (found.isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    for (int i : found) {
        const Entry &e = m_entries.at(i);
        auto *item = new QStandardItem(e.name.isEmpty() ? e.symbol : QStringLiteral("%1  %2").arg(e.symbol, e.name));
        item->setData(e.code, kCodeRole);
        item->setEditable(false);
        m_model->appendRow(item);
    }
    // wide enough for the code and the whole name
    QAbstractItemView *popup = m_completer->popup();
    // Widest item plus the scroll bar plus a 12-pixel margin; the popup is never narrower than the
    // box.
    const int wanted = popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width() + 12;
    m_completer->complete(QRect(0, 0, qMax(width(), wanted), height()));
}

void KrSearchBox::chooseCode(const QString &code)
{
    m_symbol = code;
    // setText does not emit textEdited, so setting the chosen code does not reopen the
    // suggestions.
    if (text() != code)
        setText(code);
    if (m_completer->popup()->isVisible())
        m_completer->popup()->hide();
    // Emitted even when the code equals the previous choice.
    emit selectStockCodeChange(code);
}
