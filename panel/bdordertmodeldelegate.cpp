/*
 * Paints and handles the two cell buttons of the execution views. Column 9 goes through the base
 * delegate without the focus state. Column 24 also gets a push button, drawn with the style of
 * m_algorithmButton, with the shortened UserRole data as its text and a look taken from the state
 * and the last mouse position that editorEvent stores. editorEvent picks the column's state and
 * button area, resets the state, and hands mouse events inside an enabled cell's button to
 * CellButton::track, whose callback emits the detail or algorithm signal for the row.
 */
#include "bdordertmodeldelegate.h"
#include "cellbutton.h"
#include "krtableview.h"
#include "velapushbutton.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

BDOrdertModelDelegate::BDOrdertModelDelegate(QObject *parent)
    : KrItemModelDeletage(parent), m_detailButton(new VelaPushButton), m_secondButton(new VelaPushButton),
      m_algorithmButton(new VelaPushButton)
{
    m_detailButton->setStyleType(VelaPushButton::BtnStyleType::Highlight);
    m_secondButton->setStyleType(VelaPushButton::BtnStyleType::Highlight);
    m_algorithmButton->setStyleType(VelaPushButton::BtnStyleType::Normal);
}

BDOrdertModelDelegate::~BDOrdertModelDelegate()
{
    delete m_detailButton;
    delete m_secondButton;
    delete m_algorithmButton;
}

void BDOrdertModelDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int column = KrModelIndex::column(index);
    if (column != 9 && column != 24) {
        KrItemModelDeletage::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // Clearing HasFocus keeps the base paint from drawing focus on the button cells.
    opt.state &= ~QStyle::State_HasFocus;
    KrItemModelDeletage::paint(painter, opt, index);
    if (column != 24)
        return;

    QStyleOptionButton button;
    button.rect = CellButton::area(option.rect, m_algorithmWidth, m_algorithmHeight);
    button.text = CellButton::shortened(index.data(Qt::UserRole).toString());
    button.state = QStyle::State_Enabled;
    // mousePos is the last position editorEvent saw; m_algorithmState 0 draws the button hovered,
    // 1 draws it pressed, and any other value draws it plain.
    if (button.rect.contains(mousePos)) {
        if (m_algorithmState == 0)
            button.state |= QStyle::State_MouseOver;
        else if (m_algorithmState == 1)
            button.state |= QStyle::State_Sunken;
    }
    m_algorithmButton->style()->drawControl(QStyle::CE_PushButton, &button, painter, m_algorithmButton);
}

bool BDOrdertModelDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    Q_UNUSED(model)
    const int column = KrModelIndex::column(index);
    int *state = nullptr;
    QRect area;
    if (column == 9) {
        state = &m_detailState;
        area = CellButton::area(option.rect, m_detailWidth, m_detailHeight);
    } else if (column == 24) {
        state = &m_algorithmState;
        area = CellButton::area(option.rect, m_algorithmWidth, m_algorithmHeight);
    } else {
        qDebug() << "ruturn false";
        return false;
    }
    *state = -1;
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (mouse)
        mousePos = mouse->pos();
    // A right click is returned unhandled, leaving it to the view.
    if (mouse && mouse->button() == Qt::RightButton)
        return false;
    if (!mouse || !CellButton::enabled(index) || !area.contains(mousePos))
        return false;
    // track receives the event and the column's state, and its result tells the view whether the
    // event was taken.
    return CellButton::track(event, *state, [&] {
        if (column == 9) {
            emit signalPushButtonPressed_instructioninfo(index.row());
        } else {
            qDebug() << "BDOrdertModelDelegate::editorEvent"
                     << "##tag-clicked: "
                     << "index.row" << index.row();
            emit singalPushButtonPress_algorithm(index.row());
        }
    });
}
