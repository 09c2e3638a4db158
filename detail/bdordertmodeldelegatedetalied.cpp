/*
 * Paints column 11 as a flat push button whose caption is the cell's Qt::UserRole text, and turns
 * a click on it into signalPushButtonDistributePressed with the row. Every other column goes to
 * the base delegate unchanged. editorEvent stores the mouse position and the button state in
 * members that paint reads to draw hover or pressed looks. The hidden QPushButton only supplies a
 * styled widget to draw with, and CellButton supplies the button rectangle, the enabled test and
 * the press tracking.
 */
#include "bdordertmodeldelegatedetalied.h"
#include "cellbutton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

// The button has no parent and is deleted in the destructor. Its style sheet makes it borderless
// and transparent with blue text.
BDOrdertModelDelegateDetalied::BDOrdertModelDelegateDetalied(QObject *parent)
    : KrItemModelDeletage(parent), m_button(new QPushButton)
{
    m_button->setStyleSheet(QStringLiteral("QPushButton{border: none; background-color: transparent;color:#2191ec}"));
}

BDOrdertModelDelegateDetalied::~BDOrdertModelDelegateDetalied()
{
    delete m_button;
}

void BDOrdertModelDelegateDetalied::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    if (index.column() != 11) {
        KrItemModelDeletage::paint(painter, option, index);
        return;
    }
    // The copy clears the focus state so that no focus frame is drawn under the button.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.state &= ~QStyle::State_HasFocus;
    KrItemModelDeletage::paint(painter, opt, index);

    QStyleOptionButton button;
    // The rectangle comes from the untouched option.rect, the same one editorEvent uses for
    // hit-testing, so drawing and clicking agree.
    button.rect = CellButton::area(option.rect, m_buttonWidth, m_buttonHeight);
    button.text = index.data(Qt::UserRole).toString();
    button.state = QStyle::State_Enabled;
    // The look changes only under the mouse: state 0 draws as hover, 1 as pressed, and -1 as
    // plain.
    if (button.rect.contains(mousePos)) {
        if (m_buttonState == 0)
            button.state |= QStyle::State_MouseOver;
        else if (m_buttonState == 1)
            button.state |= QStyle::State_Sunken;
    }
    // Drawing through m_button's style applies its style sheet to the button.
    m_button->style()->drawControl(QStyle::CE_PushButton, &button, painter, m_button);
}

bool BDOrdertModelDelegateDetalied::editorEvent(QEvent *event, QAbstractItemModel *model,
                                                const QStyleOptionViewItem &option, const QModelIndex &index)
{
    Q_UNUSED(model)
    if (index.column() != 11)
        return false;
    // Resetting on every event means a state is only seen if this event sets it through
    // CellButton::track.
    m_buttonState = -1;
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    // The position is stored even for right-button events, so paint's hover follows the mouse.
    // Right clicks are not consumed and go on to the view.
    if (mouse)
        mousePos = mouse->pos();
    if (mouse && mouse->button() == Qt::RightButton)
        return false;
    const QRect area = CellButton::area(option.rect, m_buttonWidth, m_buttonHeight);
    // Non-mouse events, disabled cells and clicks outside the button rectangle are not consumed.
    if (!mouse || !CellButton::enabled(index) || !area.contains(mousePos))
        return false;
    return CellButton::track(event, m_buttonState, [&] {
        // "--" is the row builders' text for an empty value: there is nothing to open
        if (index.data(Qt::UserRole).toString() != QLatin1String("--"))
            emit signalPushButtonDistributePressed(index.row());
    });
}
