#pragma once
// The book's connection in the status bar: hidden while all is well, "指令簿离线，正在重连…"
// while the desk has lost its book, and "指令簿已恢复连接" for a few seconds once it is back.
#include <QLabel>

class QStatusBar;
class QTimer;

class BookStatusIndicator : public QLabel {
    Q_OBJECT
public:
    // Adds itself to `bar` as a permanent widget.
    explicit BookStatusIndicator(QStatusBar *bar);

public slots:
    void report(bool online, const QString &text);

private:
    QTimer *m_hide;
};
