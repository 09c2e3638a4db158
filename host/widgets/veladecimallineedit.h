#pragma once
// A line edit for decimal values (prices, ratios) with a fixed number of decimals.
#include "hosttypes.h"
#include <QLineEdit>

class QDoubleValidator;

class VelaDecimalLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit VelaDecimalLineEdit(QWidget *parent = nullptr);
    void SetShowType(ShowType showType);
    ShowType showType() const { return m_showType; }
    void setDecimals(int decimals);
    int decimals() const { return m_decimals; }
    void setValue(double value);
    double value() const;
    // the value as typed, empty when nothing is entered
    QString GetStrValue() const;

private:
    QDoubleValidator *m_validator;
    ShowType m_showType = 0;
    int m_decimals = 2;
};
