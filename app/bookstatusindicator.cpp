/*
 * Shows the book's connection state as a status-bar label. report sets the text, a green or bold
 * red colour and a tooltip, then shows the label. An online report hides it again after five
 * seconds; an offline report stays until the next report.
 */
#include "bookstatusindicator.h"
#include "instructionbook.h"

#include <QStatusBar>
#include <QTimer>

BookStatusIndicator::BookStatusIndicator(QStatusBar *bar) : QLabel(bar), m_hide(new QTimer(this))
{
    setObjectName(QStringLiteral("bookStatus"));
    m_hide->setSingleShot(true);
    connect(m_hide, &QTimer::timeout, this, &QLabel::hide);
    bar->addPermanentWidget(this);
    hide();
    // the book reports from its own thread; the label changes in this one
    connect(host::bookStatus(), &host::BookStatus::changed, this, &BookStatusIndicator::report, Qt::QueuedConnection);
    // A book that is already offline at start-up is reported at once instead of waiting for a
    // change.
    if (!host::bookOnline())
        report(false, QStringLiteral("指令簿离线，正在重连…"));
}

void BookStatusIndicator::report(bool online, const QString &text)
{
    setText(text);
    setStyleSheet(online ? QStringLiteral("color: #1a7f37;") : QStringLiteral("color: #c62828; font-weight: bold;"));
    setToolTip(online ? QString() : QStringLiteral("指令簿的连接已断开；恢复前的操作都会被拒绝"));
    QLabel::show();
    // Each online report restarts the five-second hide; an offline report cancels any pending
    // hide.
    if (online)
        m_hide->start(5000);
    else
        m_hide->stop();
}
