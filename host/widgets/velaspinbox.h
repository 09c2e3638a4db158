/*
 * Integer spin box spanning the whole int range, storing a ShowType and giving its value as
 * decimal text.
 */
#pragma once
// The workstation's integer spin box.
#include "hosttypes.h"
#include <QSpinBox>

class VelaSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit VelaSpinBox(QWidget *parent = nullptr);
    void SetShowType(ShowType showType);
    ShowType showType() const { return m_showType; }
    QString GetStrValue() const;

private:
    ShowType m_showType = 0;
};
