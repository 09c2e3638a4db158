#pragma once
// A line edit for whole quantities (shares, order counts).
#include "hosttypes.h"
#include <QLineEdit>

class VelaNumLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit VelaNumLineEdit(QWidget *parent = nullptr);
    void SetShowType(ShowType showType);
    ShowType showType() const { return m_showType; }
    void setValue(qint64 value);
    qint64 value() const;
    // the value as typed, empty when nothing is entered
    QString GetStrValue() const;

private:
    ShowType m_showType = 0;
};
