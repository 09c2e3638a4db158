/*
 * Line edit that accepts an optional minus sign and up to 18 digits, read and written as a 64-bit
 * integer.
 */
#include "velanumlineedit.h"

#include <QRegularExpressionValidator>

VelaNumLineEdit::VelaNumLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,18}")), this));
}

void VelaNumLineEdit::SetShowType(ShowType showType)
{
    m_showType = showType;
}

void VelaNumLineEdit::setValue(qint64 value)
{
    setText(QString::number(value));
}

qint64 VelaNumLineEdit::value() const
{
    // Empty text or a lone minus reads as 0.
    return text().trimmed().toLongLong();
}

QString VelaNumLineEdit::GetStrValue() const
{
    return text().trimmed();
}
