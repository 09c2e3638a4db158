/*
 * Paints and handles the distribution view's detail button in column 9. paint passes that column
 * to the base delegate without the focus state and leaves every other column unchanged.
 * editorEvent stores the last mouse position and resets the button state. It returns false for
 * right clicks, non-mouse events and positions outside an enabled cell's button area, and hands
 * the rest to CellButton::track, whose callback emits the row.
 */
#include "bdordertmodeldelegatedistribute.h"
#include "cellbutton.h"
#include "krtableview.h"

#include <QMouseEvent>

BDOrdertModelDelegateDistribute::BDOrdertModelDelegateDistribute(QObject *parent) : KrItemModelDeletage(parent) {}

BDOrdertModelDelegateDistribute::~BDOrdertModelDelegateDistribute() = default;

void BDOrdertModelDelegateDistribute::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    if (KrModelIndex::column(index) != 9) {
        KrItemModelDeletage::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.state &= ~QStyle::State_HasFocus;
    KrItemModelDeletage::paint(painter, opt, index);
}

bool BDOrdertModelDelegateDistribute::editorEvent(QEvent *event, QAbstractItemModel *model,
                                                  const QStyleOptionViewItem &option, const QModelIndex &index)
{
    Q_UNUSED(model)
    if (KrModelIndex::column(index) != 9)
        return false;
    m_detailState = -1;
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (mouse)
        mousePos = mouse->pos();
    if (mouse && mouse->button() == Qt::RightButton)
        return false;
    // The button is m_buttonWidth by m_buttonHeight, 400 by 20 unless changed, placed within the
    // cell rectangle by CellButton::area.
    const QRect area = CellButton::area(option.rect, m_buttonWidth, m_buttonHeight);
    if (!mouse || !CellButton::enabled(index) || !area.contains(mousePos))
        return false;
    return CellButton::track(event, m_detailState, [&] {
        emit signalPushButtonDistributePressed(index.row());
    });
}
