/*
 * Line edit that suggests words from a string list model while typing; setPromptList replaces the
 * suggestions and promptList reads them back.
 */
#include "velaformulaprompter.h"

#include <QCompleter>
#include <QStringListModel>

VelaFormulaPrompter::VelaFormulaPrompter(QWidget *parent)
    : QLineEdit(parent), m_completer(new QCompleter(this)), m_model(new QStringListModel(this))
{
    m_completer->setModel(m_model);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    // Matches anywhere inside a word, ignoring case, not only at its start.
    m_completer->setFilterMode(Qt::MatchContains);
    setCompleter(m_completer);
    setPromptList({QStringLiteral("买一价"), QStringLiteral("卖一价"), QStringLiteral("最新价")});
}

void VelaFormulaPrompter::setPromptList(const QStringList &words)
{
    m_model->setStringList(words);
}

QStringList VelaFormulaPrompter::promptList() const
{
    return m_model->stringList();
}
