/*
 * Declares the delegate for column 11's button. mousePos and m_buttonState carry the last mouse
 * event from editorEvent to paint, and m_button only lends its style.
 */
#pragma once
// Cell button of the instruction detail window's securities table (column 11).
#include "kritemmodeldeletage.h"

#include <QPoint>

class QPushButton;

class BDOrdertModelDelegateDetalied : public KrItemModelDeletage {
    Q_OBJECT
public:
    explicit BDOrdertModelDelegateDetalied(QObject *parent = nullptr);
    ~BDOrdertModelDelegateDetalied() override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void signalPushButtonDistributePressed(int row);

private:
    QPoint mousePos;
    QPushButton *m_button;
    int m_buttonWidth = 200;
    int m_buttonHeight = 20;
    // -1 means no press state. paint draws 0 as hover and 1 as pressed.
    int m_buttonState = -1;
};
