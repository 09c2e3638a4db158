/*
 * Gives the label its warning text colour through a style sheet.
 */
#include "velawarninglabel.h"

VelaWarningLabel::VelaWarningLabel(QWidget *parent) : QLabel(parent)
{
    setStyleSheet(QStringLiteral("QLabel{color:#e8833a;}"));
}
