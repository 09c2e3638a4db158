#pragma once
// Where the workstation opens its dialogs: centred over the window of the widget they
// belong to (the page's window), kept on that window's screen.
#include <QPoint>

class QWidget;

class KrWindowPlacement {
public:
    // the top-left corner that centres `dialog` over its parent's window
    static QPoint centredPosition(const QWidget *dialog);
    static void centre(QWidget *dialog);
};
