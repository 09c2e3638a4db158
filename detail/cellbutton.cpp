/*
 * Stateless helpers the cell delegates share to place, enable, label and click buttons drawn
 * inside table cells. The caller keeps the press state that track updates and supplies the release
 * action.
 */
#include "cellbutton.h"

#include <QEvent>
#include <QVariant>

QRect CellButton::area(const QRect &cell, int width, int height)
{
    // Integer halving, e.g. a 31-wide cell and a 20-wide button start the button 5 from the cell's
    // left.
    return QRect(cell.left() + (cell.width() - width) / 2, cell.top() + (cell.height() - height) / 2, width, height);
}

QRect CellButton::leftOfPair(const QRect &cell, int width, int height, int gap)
{
    // For example, a 100-wide cell, 40-wide buttons and a gap of 4 put the left button at 8 and
    // the right one at 52.
    return QRect(cell.left() + (cell.width() - 2 * width - gap) / 2, cell.top() + (cell.height() - height) / 2, width,
                 height);
}

QRect CellButton::rightOfPair(const QRect &cell, int width, int height, int gap)
{
    const QRect left = leftOfPair(cell, width, height, gap);
    return QRect(left.left() + width + gap, left.top(), width, height);
}

bool CellButton::enabled(const QModelIndex &index)
{
    return index.data(Qt::UserRole).toBool();
}

QString CellButton::shortened(const QString &text)
{
    return text.size() > 16 ? text.left(13) + QStringLiteral("...") : text;
}

bool CellButton::track(QEvent *event, int &state, const std::function<void()> &released)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // State is 1 after a press, 0 after a move and -1 after a release; every event, even an
        // ignored one, returns true.
        state = 1;
        break;
    case QEvent::MouseButtonRelease:
        state = -1;
        released();
        break;
    case QEvent::MouseMove:
        state = 0;
        break;
    default:
        break;
    }
    return true;
}
