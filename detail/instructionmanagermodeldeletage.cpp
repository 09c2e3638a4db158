/*
 * Paints cells the base delegate's way, then repaints columns 5 and 6 in tables that a
 * BDSecurityWdt owns. The overlay text takes the rise or down colour given by the cell's
 * Qt::UserRole value. Mouse events are left to the base delegate.
 */
#include "instructionmanagermodeldeletage.h"
#include "krtableview.h"
#include "velautils.h"

#include <QPainter>

InstructionManagerModelDeletage::InstructionManagerModelDeletage(QObject *parent) : KrItemModelDeletage(parent) {}

InstructionManagerModelDeletage::~InstructionManagerModelDeletage() = default;

void InstructionManagerModelDeletage::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    KrItemModelDeletage::paint(painter, option, index);
    const int column = KrModelIndex::column(index);
    // The parent is the widget passed at construction, as setUpTables does; in other owners every
    // column keeps the base painting.
    if (!parent() || !parent()->inherits("BDSecurityWdt") || (column != 5 && column != 6))
        return;
    painter->save();
    painter->setPen(VelaUtils::GetRiseDownColor(index.data(Qt::UserRole).toString()));
    // The Qt::UserRole + 1 text is drawn over the base paint with the cell's own alignment.
    painter->drawText(option.rect, int(index.data(Qt::TextAlignmentRole).toInt()),
                      index.data(Qt::UserRole + 1).toString());
    painter->restore();
}

bool InstructionManagerModelDeletage::editorEvent(QEvent *event, QAbstractItemModel *model,
                                                  const QStyleOptionViewItem &option, const QModelIndex &index)
{
    return KrItemModelDeletage::editorEvent(event, model, option, index);
}
