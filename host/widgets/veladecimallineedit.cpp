/*
 * Line edit restricted by a C-locale double validator to a set number of decimals; setDecimals
 * keeps the validator and the formatting in setValue in step.
 */
#include "veladecimallineedit.h"

#include <QDoubleValidator>
#include <QLocale>

VelaDecimalLineEdit::VelaDecimalLineEdit(QWidget *parent) : QLineEdit(parent), m_validator(new QDoubleValidator(this))
{
    m_validator->setNotation(QDoubleValidator::StandardNotation);
    // prices are typed with a dot whatever the system locale says
    m_validator->setLocale(QLocale::c());
    m_validator->setDecimals(m_decimals);
    setValidator(m_validator);
}

void VelaDecimalLineEdit::SetShowType(ShowType showType)
{
    m_showType = showType;
}

void VelaDecimalLineEdit::setDecimals(int decimals)
{
    // Clamped to 0..10, so 12 becomes 10 and -1 becomes 0.
    m_decimals = qBound(0, decimals, 10);
    m_validator->setDecimals(m_decimals);
}

void VelaDecimalLineEdit::setValue(double value)
{
    setText(QString::number(value, 'f', m_decimals));
}

double VelaDecimalLineEdit::value() const
{
    // Empty or unparsable text reads as 0.0.
    return text().trimmed().toDouble();
}

QString VelaDecimalLineEdit::GetStrValue() const
{
    return text().trimmed();
}
