#pragma once
#include <QLabel>

// A label in the workstation's warning colour.
class VelaWarningLabel : public QLabel {
    Q_OBJECT
public:
    explicit VelaWarningLabel(QWidget *parent = nullptr);
};
