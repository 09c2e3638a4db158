/*
 * Gives push buttons one of three fixed style sheets: a filled Highlight, an outlined Framed and a
 * grey Normal. setStyleType records the type and applies its sheet; the string overload maps a
 * name to a type so a form can set it by text.
 */
#include "velapushbutton.h"

namespace {
QString sheet(VelaPushButton::BtnStyleType type)
{
    switch (type) {
    case VelaPushButton::BtnStyleType::Highlight:
        return QStringLiteral("QPushButton{background:#2191ec;color:white;border:none;border-radius:2px;padding:2px 10px;}"
                              "QPushButton:hover{background:#3aa2f0;}QPushButton:pressed{background:#1877c6;}"
                              "QPushButton:disabled{background:#9cc9ee;}");
    case VelaPushButton::BtnStyleType::Framed:
        return QStringLiteral("QPushButton{background:white;color:#2191ec;border:1px solid #2191ec;border-radius:2px;"
                              "padding:2px 12px;min-height:20px;}QPushButton:hover{background:#eaf4fd;}"
                              "QPushButton:pressed{background:#d3e8fa;}QPushButton:disabled{color:#aaa;border-color:#ccc;}");
    case VelaPushButton::BtnStyleType::Normal:
    // Normal and any value outside the enum share the grey sheet.
    default:
        return QStringLiteral("QPushButton{background:#f2f2f2;color:#333;border:1px solid #c8c8c8;border-radius:2px;"
                              "padding:2px 10px;}QPushButton:hover{background:#e6e6e6;}");
    }
}
} // namespace

// Constructors apply no sheet, so a new button keeps the application style until setStyleType is
// called.
VelaPushButton::VelaPushButton(QWidget *parent) : QPushButton(parent) {}

VelaPushButton::VelaPushButton(const QString &text, QWidget *parent) : QPushButton(text, parent) {}

void VelaPushButton::setStyleType(BtnStyleType type)
{
    m_type = type;
    setStyleSheet(sheet(type));
}

void VelaPushButton::setStyleType(const QString &type)
{
    // Names match exactly and case-sensitively; any other string gives Normal.
    if (type == QLatin1String("Highlight"))
        setStyleType(BtnStyleType::Highlight);
    else if (type == QLatin1String("Framed"))
        setStyleType(BtnStyleType::Framed);
    else
        setStyleType(BtnStyleType::Normal);
}
