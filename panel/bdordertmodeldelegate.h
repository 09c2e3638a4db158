/*
 * Declares the delegate for the execution views' cell buttons: paint draws them and editorEvent
 * turns clicks into row signals. editorEvent writes mousePos and the two state fields and paint
 * reads them; the width and height pairs size each button within its cell.
 */
#pragma once
// Cell buttons of the execution views: the instruction detail (column 9) and the
// algorithm instance (column 24).
#include "kritemmodeldeletage.h"

#include <QPoint>

class VelaPushButton;

class BDOrdertModelDelegate : public KrItemModelDeletage {
    Q_OBJECT
public:
    explicit BDOrdertModelDelegate(QObject *parent = nullptr);
    ~BDOrdertModelDelegate() override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void signalPushButtonPressed(int row);
    void signalPushButtonPressed_instructioninfo(int row);
    void singalPushButtonPress_algorithm(int row);

private:
    QPoint mousePos;
    VelaPushButton *m_detailButton;
    VelaPushButton *m_secondButton;
    VelaPushButton *m_algorithmButton;
    int m_detailWidth = 400;
    int m_detailHeight = 20;
    int m_algorithmWidth = 180;
    int m_algorithmHeight = 20;
    int m_detailState = -1;
    // -1 is the plain state; paint draws 0 as hovered and 1 as pressed.
    int m_algorithmState = -1;
};
