/*
 * Paints column 9 of the issue and planning views without the focus state, and turns clicks on the
 * column 9 and column 25 buttons into row signals. Both columns share one button size but keep
 * separate states. editorEvent resets the column's state, stores the mouse position, and hands a
 * mouse event inside an enabled cell's button to CellButton::track. The callback emits the detail
 * signal for column 9 and signalPushButtonPressed for column 25.
 */
#include "bdordertmodeldelegateexcution.h"
#include "cellbutton.h"
#include "krtableview.h"

#include <QMouseEvent>

BDOrdertModelDelegateExcution::BDOrdertModelDelegateExcution(QObject *parent) : KrItemModelDeletage(parent) {}

BDOrdertModelDelegateExcution::~BDOrdertModelDelegateExcution() = default;

void BDOrdertModelDelegateExcution::paint(QPainter *painter, const QStyleOptionViewItem &option,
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

bool BDOrdertModelDelegateExcution::editorEvent(QEvent *event, QAbstractItemModel *model,
                                                const QStyleOptionViewItem &option, const QModelIndex &index)
{
    Q_UNUSED(model)
    const int column = KrModelIndex::column(index);
    if (column != 9 && column != 25)
        return false;
    // Only columns 9 and 25 get this far, so any column other than 9 uses the cancel state.
    int *state = column == 9 ? &m_detailState : &m_cancelState;
    *state = -1;
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (mouse)
        mousePos = mouse->pos();
    const QRect area = CellButton::area(option.rect, m_buttonWidth, m_buttonHeight);
    if (!mouse || !CellButton::enabled(index) || !area.contains(mousePos))
        return false;
    return CellButton::track(event, *state, [&] {
        if (column == 9)
            emit signalPushButtonPressed_instructioninfo(index.row());
        else
            emit signalPushButtonPressed(index.row());
    });
}
