/*
 * Declares the distribution view's delegate. editorEvent writes mousePos and m_detailState and
 * emits signalPushButtonDistributePressed with the row; the width and height fields size the
 * button within column 9.
 */
#pragma once
// Cell button of the distribution view: the instruction detail (column 9).
#include "kritemmodeldeletage.h"

#include <QPoint>

class BDOrdertModelDelegateDistribute : public KrItemModelDeletage {
    Q_OBJECT
public:
    explicit BDOrdertModelDelegateDistribute(QObject *parent = nullptr);
    ~BDOrdertModelDelegateDistribute() override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void signalPushButtonDistributePressed(int row);

private:
    QPoint mousePos;
    int m_buttonWidth = 400;
    int m_buttonHeight = 20;
    int m_detailState = -1;
};
