/*
 * An item delegate that draws every cell centred and leaves the rest of the painting to the
 * standard delegate.
 */
#include "kritemmodeldeletage.h"

KrItemModelDeletage::KrItemModelDeletage(QObject *parent) : QStyledItemDelegate(parent) {}

void KrItemModelDeletage::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    opt.displayAlignment = Qt::AlignCenter;
    QStyledItemDelegate::paint(painter, opt, index);
}
