/*
 * Push button with a style type: styleType() reports the last one set, Normal until setStyleType
 * is first called.
 */
#pragma once
#include <QPushButton>

class VelaPushButton : public QPushButton {
    Q_OBJECT
public:
    enum class BtnStyleType { Normal, Highlight, Framed };
    explicit VelaPushButton(QWidget *parent = nullptr);
    explicit VelaPushButton(const QString &text, QWidget *parent = nullptr);
    void setStyleType(BtnStyleType type);
    void setStyleType(const QString &type);
    BtnStyleType styleType() const { return m_type; }

private:
    BtnStyleType m_type = BtnStyleType::Normal;
};
