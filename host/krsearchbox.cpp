/*
 * A line edit that suggests codes from a settable list. Suggestions match anywhere in the code and
 * ignore case. Picking a suggestion or pressing Enter stores the code, puts it in the field and
 * emits selectStockCodeChange.
 */
#include "krsearchbox.h"

#include <QCompleter>
#include <QStringListModel>

KrSearchBox::KrSearchBox(QWidget *parent)
    : QLineEdit(parent), m_completer(new QCompleter(this)), m_model(new QStringListModel(this))
{
    m_completer->setModel(m_model);
    m_completer->setFilterMode(Qt::MatchContains);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    setCompleter(m_completer);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &text) {
        // Only the text before the first dot is taken as the code, so "600000.SH" chooses
        // "600000"; a suggestion without a dot is kept whole.
        chooseCode(text.section(QLatin1Char('.'), 0, 0));
    });
    connect(this, &QLineEdit::returnPressed, this, [this] { chooseCode(text().trimmed()); });
}

void KrSearchBox::setSecurityList(const QStringList &symbols)
{
    m_symbols = symbols;
    m_model->setStringList(symbols);
}

void KrSearchBox::setMaxFilterShowSize(int size)
{
    m_maxShow = size;
    // The stored limit is kept as given, but the popup shows at most 20 rows, so the default 100
    // shows 20.
    m_completer->setMaxVisibleItems(qMin(size, 20));
}

void KrSearchBox::chooseCode(const QString &code)
{
    m_symbol = code;
    // The field is rewritten only when it differs, but the signal is emitted either way.
    if (text() != code)
        setText(code);
    emit selectStockCodeChange(code);
}
