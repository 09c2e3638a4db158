#pragma once
// Geometry, enabled rule and label of the buttons the list delegates draw in cells.
#include <QModelIndex>
#include <QRect>
#include <QString>
#include <functional>

class QEvent;

class CellButton {
public:
    // a w x h area centred in the cell
    static QRect area(const QRect &cell, int width, int height);
    // the left of two w x h buttons, `gap` apart, centred together in the cell
    static QRect leftOfPair(const QRect &cell, int width, int height, int gap);
    static QRect rightOfPair(const QRect &cell, int width, int height, int gap);
    // a button reacts only while the cell's user value converts to true
    static bool enabled(const QModelIndex &index);
    // labels past 16 characters keep their first 13 and "..."
    static QString shortened(const QString &text);
    // press, move and release over an enabled button: the button's state follows the
    // mouse and a release runs `released`; the event is consumed
    static bool track(QEvent *event, int &state, const std::function<void()> &released);
};
