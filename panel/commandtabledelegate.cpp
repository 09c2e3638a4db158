/*
 * Paints column 9 of the approval view without the focus state and turns button clicks into row
 * signals: the detail button in column 9, and in column 25 a left and a right rectangle from
 * CellButton with m_gap between them. editorEvent stores the mouse position and resets the states
 * of the column. It picks approve when the mouse lies in the left rectangle and refuse otherwise,
 * then passes mouse events inside the chosen area of an enabled cell to CellButton::track, whose
 * callback emits the matching signal.
 */
#include "commandtabledelegate.h"
#include "cellbutton.h"
#include "krtableview.h"

#include <QMouseEvent>

CommandTableDelegate::CommandTableDelegate(QObject *parent) : KrItemModelDeletage(parent) {}

CommandTableDelegate::~CommandTableDelegate() = default;

void CommandTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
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

bool CommandTableDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    Q_UNUSED(model)
    const int column = KrModelIndex::column(index);
    if (column != 9 && column != 25)
        return false;
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (mouse)
        mousePos = mouse->pos();

    // the approve and refuse buttons keep their own states; an event acts on the one under the mouse
    int *state = &m_detailState;
    QRect area = CellButton::area(option.rect, m_buttonWidth, m_buttonHeight);
    bool agree = false;
    if (column == 25) {
        m_agreeState = -1;
        m_disagreeState = -1;
        const QRect left = CellButton::leftOfPair(option.rect, m_buttonWidth, m_buttonHeight, m_gap);
        const QRect right = CellButton::rightOfPair(option.rect, m_buttonWidth, m_buttonHeight, m_gap);
        // A mouse in neither rectangle selects refuse, whose area then fails the contains check
        // below, so the event is left to the view.
        agree = left.contains(mousePos);
        state = agree ? &m_agreeState : &m_disagreeState;
        area = agree ? left : right;
    } else {
        m_detailState = -1;
    }
    if (!mouse || !CellButton::enabled(index) || !area.contains(mousePos))
        return false;
    return CellButton::track(event, *state, [&] {
        if (column == 9)
            emit signalinstruction(index.row());
        else if (agree)
            emit signalOperateAgree(index.row());
        else
            emit signalOperateDisAgree(index.row());
    });
}
