#include "velautils.h"
#include "krwindowplacement.h"
#include "hoststore.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

ShowType VelaUtils::GetCurrentShowType()
{
    return host::snapshot().workstation.value(QStringLiteral("showType")).toInt();
}

QString VelaUtils::TransQtyShowType(const QString &quantity, ShowType showType)
{
    // the default unit shows a text as it was given: its decimals are the caller's choice
    if (showType != 1 && showType != 2)
        return quantity;
    bool ok = false;
    const double value = quantity.toDouble(&ok);
    if (!ok)
        return quantity;
    return TransQtyShowType(value, showType);
}

// 0: the quantity as it is; 1: in ten-thousands ("万"); 2: in hundred-millions ("亿")
QString VelaUtils::TransQtyShowType(double quantity, ShowType showType)
{
    switch (showType) {
    case 1:
        return QString::number(quantity / 1e4, 'f', 2) + QStringLiteral("万");
    case 2:
        return QString::number(quantity / 1e8, 'f', 4) + QStringLiteral("亿");
    default: {
        // whole numbers keep no decimals, other values all the decimals they have (the range check
        // first: converting a value beyond 64 bits is undefined)
        if (std::fabs(quantity) < 9.2e18 && quantity == qint64(quantity))
            return QString::number(qint64(quantity));
        return QString::number(quantity, 'f', QLocale::FloatingPointShortest);
    }
    }
}

QColor VelaUtils::RiseColor()
{
    return QColor(QStringLiteral("#e84c3d"));
}

QColor VelaUtils::DownColor()
{
    return QColor(QStringLiteral("#1aae52"));
}

QColor VelaUtils::GetRiseDownColor(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || v == 0)
        return QColor();
    return v > 0 ? RiseColor() : DownColor();
}

QPoint VelaUtils::GetWidgetPos(QWidget *widget, int position)
{
    Q_UNUSED(position)
    // dialogs open centred over the window of the page they belong to
    return widget ? KrWindowPlacement::centredPosition(widget) : QPoint(0, 0);
}
