#pragma once
#include <QStyledItemDelegate>

// Base of every cell delegate of the workstation's tables.
class KrItemModelDeletage : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit KrItemModelDeletage(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
