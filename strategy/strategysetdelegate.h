#pragma once
// Editors of the legs table of the arbitrage strategy settings, chosen by the
// editor type each cell carries in role 258.
#include "kritemmodeldeletage.h"

class StrategySetdelegate : public KrItemModelDeletage {
    Q_OBJECT
public:
    explicit StrategySetdelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

signals:
    void signalCurrentAccountInfo(QString data, QString text);
    void signalCurrentActivePassive(QString type, int key);
};
