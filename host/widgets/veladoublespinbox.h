/*
 * Double spin box with a widened range, a stored ShowType, and its value as text at the box's
 * decimals.
 */
#pragma once
// The workstation's decimal spin box.
#include "hosttypes.h"
#include <QDoubleSpinBox>

class VelaDoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit VelaDoubleSpinBox(QWidget *parent = nullptr);
    void SetShowType(ShowType showType);
    ShowType showType() const { return m_showType; }
    QString GetStrValue() const;

private:
    ShowType m_showType = 0;
};
