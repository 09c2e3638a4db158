#pragma once
// The workstation's message boxes. Every one goes through the prompt responder
// (host::setResponder); with none installed a real modal box is shown.
#include <QString>

class QWidget;

class VelaWidget {
public:
    // 0 when the user declines, otherwise confirmed
    static int ShowQuestionMsgBox(const QString &text, QWidget *parent, int flag);
    static int ShowTipMsgBox(const QString &text, QWidget *parent);
    static int ShowWarningMsgBox(const QString &text, QWidget *parent);
};
