#pragma once
// Cell painting of the detail window's securities table: the price change columns
// take the rise or fall colour.
#include "kritemmodeldeletage.h"

class InstructionManagerModelDeletage : public KrItemModelDeletage {
    Q_OBJECT
public:
    explicit InstructionManagerModelDeletage(QObject *parent = nullptr);
    ~InstructionManagerModelDeletage() override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
