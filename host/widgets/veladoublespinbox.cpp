#include "veladoublespinbox.h"

VelaDoubleSpinBox::VelaDoubleSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    // prices and amounts go well beyond the toolkit's 0 to 99.99
    setRange(-1e12, 1e12);
}

void VelaDoubleSpinBox::SetShowType(ShowType showType)
{
    m_showType = showType;
}

QString VelaDoubleSpinBox::GetStrValue() const
{
    return QString::number(value(), 'f', decimals());
}
