/*
 * Declares the delegate for the issue and planning views. editorEvent writes mousePos and the
 * detail and cancel states, and its two signals carry the row of a detail or cancel click. Both
 * buttons use the same 400 by 20 size.
 */
#pragma once
// Cell buttons of the issue and planning views: the instruction detail (column 9)
// and the cancellation (column 25).
#include "kritemmodeldeletage.h"

#include <QPoint>

class BDOrdertModelDelegateExcution : public KrItemModelDeletage {
    Q_OBJECT
public:
    explicit BDOrdertModelDelegateExcution(QObject *parent = nullptr);
    ~BDOrdertModelDelegateExcution() override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void signalPushButtonPressed(int row);
    void signalPushButtonPressed_instructioninfo(int row);

private:
    QPoint mousePos;
    int m_buttonWidth = 400;
    int m_buttonHeight = 20;
    int m_detailState = -1;
    int m_cancelState = -1;
};
