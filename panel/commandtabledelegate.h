#pragma once
// Cell buttons of the approval view: the instruction detail (column 9) and the
// approve and refuse pair (column 25).
#include "kritemmodeldeletage.h"

#include <QPoint>

class CommandTableDelegate : public KrItemModelDeletage {
    Q_OBJECT
public:
    explicit CommandTableDelegate(QObject *parent = nullptr);
    ~CommandTableDelegate() override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void signalOperateAgree(int row);
    void signalOperateDisAgree(int row);
    void signalinstruction(int row);

private:
    QPoint mousePos;
    int m_buttonWidth = 380;
    int m_buttonHeight = 20;
    int m_gap = 6;
    int m_detailState = -1;
    int m_agreeState = -1;
    int m_disagreeState = -1;
};
