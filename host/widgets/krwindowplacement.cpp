/*
 * Computes where a dialog should go to sit centred over its owner's window, falling back to the
 * dialog's screen, then pulls that point onto the screen under the centre; centre() moves the
 * dialog there.
 */
#include "krwindowplacement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

QPoint KrWindowPlacement::centredPosition(const QWidget *dialog)
{
    if (!dialog)
        return QPoint();
    // The owner is the parent's top-level window, or the active window when there is no parent;
    // the dialog itself never counts as its owner.
    const QWidget *owner = dialog->parentWidget() ? dialog->parentWidget()->window() : QApplication::activeWindow();
    if (owner == dialog)
        owner = nullptr;
    QRect area;
    if (owner && owner->isVisible())
        area = owner->frameGeometry();
    else if (QScreen *screen = dialog->screen())
        area = screen->availableGeometry();
    if (area.isEmpty())
        return dialog->pos();
    const QSize size = dialog->frameGeometry().size().isValid() ? dialog->frameGeometry().size() : dialog->sizeHint();
    QPoint topLeft = area.center() - QPoint(size.width() / 2, size.height() / 2);
    // a dialog larger than its page's window still shows its title bar
    if (QScreen *screen = QApplication::screenAt(area.center())) {
        const QRect screenArea = screen->availableGeometry();
        // qMax keeps the bounds ordered when the dialog is wider than the screen, so it is pinned
        // to the left edge.
        topLeft.setX(qBound(screenArea.left(), topLeft.x(), qMax(screenArea.left(), screenArea.right() - size.width())));
        topLeft.setY(qBound(screenArea.top(), topLeft.y(), qMax(screenArea.top(), screenArea.bottom() - size.height())));
    }
    return topLeft;
}

void KrWindowPlacement::centre(QWidget *dialog)
{
    if (dialog)
        dialog->move(centredPosition(dialog));
}
