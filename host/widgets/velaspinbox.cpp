#include "velaspinbox.h"

#include <limits>

VelaSpinBox::VelaSpinBox(QWidget *parent) : QSpinBox(parent)
{
    // quantities and counts go well beyond the toolkit's 0 to 99
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

void VelaSpinBox::SetShowType(ShowType showType)
{
    m_showType = showType;
}

QString VelaSpinBox::GetStrValue() const
{
    return QString::number(value());
}
