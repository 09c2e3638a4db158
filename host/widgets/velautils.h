#pragma once
#include "hosttypes.h"
#include <QColor>
#include <QPoint>
#include <QString>

class QWidget;

class VelaUtils {
public:
    enum WidgetPosition { Center = 0, BelowLeft = 1, BelowRight = 2 };
    static ShowType GetCurrentShowType();
    // A quantity or amount in the user's display unit: 0 the text as given, 1 in 万, 2 in 亿
    static QString TransQtyShowType(const QString &quantity, ShowType showType);
    static QString TransQtyShowType(double quantity, ShowType showType);
    static QColor RiseColor();
    static QColor DownColor();
    // rise colour for a positive number text, down colour for a negative one, else invalid
    static QColor GetRiseDownColor(const QString &text);
    static QPoint GetWidgetPos(QWidget *widget, int position);
};
