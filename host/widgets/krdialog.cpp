/*
 * Frame dialog laid out vertically: a styled title bar with the title and an optional close
 * button, then content widgets added below it. Closing through the bar rejects the dialog. exec()
 * hands host::ask a Modal prompt and a lambda running QDialog::exec. KrWindowPlacement::centre is
 * called once, on the first show.
 */
#include "krdialog.h"
#include "hostapi.h"
#include "krwindowplacement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

KrDialog::KrDialog(const QString &title, bool closeButton, QWidget *parent, int, bool, bool, bool modal) : QDialog(parent)
{
    setWindowTitle(title);
    setModal(modal);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_layout = new QVBoxLayout(this);
    // Zero margins and spacing let the title bar run edge to edge and sit flush on the content.
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("krDialogTitleBar"));
    bar->setStyleSheet(QStringLiteral("#krDialogTitleBar{background:#2b3a4f;}"
                                      "QLabel{color:white;padding:6px;font-weight:bold;}"
                                      "QToolButton{color:white;border:none;padding:2px 8px;font-size:14px;}"
                                      "QToolButton:hover{background:#c0392b;}"));
    // A fixed vertical policy keeps the bar at its own height, so extra space goes to the content.
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 2, 0);
    barLayout->setSpacing(0);
    m_title = new QLabel(title, bar);
    m_title->setObjectName(QStringLiteral("krDialogTitle"));
    // Stretch 1 lets the title take the spare width and pushes the close button to the right end.
    barLayout->addWidget(m_title, 1);
    if (closeButton) {
        auto *close = new QToolButton(bar);
        close->setObjectName(QStringLiteral("krDialogClose"));
        close->setText(QStringLiteral("✕"));
        close->setToolTip(QStringLiteral("关闭"));
        close->setAutoRaise(true);
        // The button calls reject(), so a running exec() returns QDialog::Rejected.
        connect(close, &QToolButton::clicked, this, &KrDialog::slotClosePluginWidget);
        barLayout->addWidget(close);
    }
    m_layout->addWidget(bar);
}

void KrDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // opened over the page's window the first time; later the user's place is kept
    if (!m_placed) {
        m_placed = true;
        KrWindowPlacement::centre(this);
    }
}

KrDialog::~KrDialog() = default;

void KrDialog::addWidget(QWidget *content)
{
    if (!content)
        return;
    // Each call reparents to the dialog and appends below what is there; contentWidget() reports
    // only the last one added.
    content->setParent(this);
    m_layout->addWidget(content);
    m_content = content;
}

void KrDialog::setResizeFlag(bool resizable)
{
    setSizeGripEnabled(resizable);
}

int KrDialog::exec()
{
    return host::ask({host::Prompt::Modal, windowTitle(), this, 0}, [this] { return QDialog::exec(); });
}

void KrDialog::slotClosePluginWidget()
{
    reject();
}
