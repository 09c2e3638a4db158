/*
 * A dialog with a styled title bar above its content, whose modal run goes through host::ask.
 */
#include "krdialog.h"
#include "hostapi.h"

#include <QLabel>
#include <QVBoxLayout>

KrDialog::KrDialog(const QString &title, bool, QWidget *parent, int, bool, bool, bool modal) : QDialog(parent)
{
    setWindowTitle(title);
    setModal(modal);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("krDialogTitle"));
    m_title->setStyleSheet(QStringLiteral("QLabel{background:#2b3a4f;color:white;padding:6px;font-weight:bold;}"));
    m_layout->addWidget(m_title);
}

KrDialog::~KrDialog() = default;

void KrDialog::addWidget(QWidget *content)
{
    if (!content)
        return;
    // Reparenting gives the content's lifetime to the dialog. A later call adds another widget
    // below it, and m_content keeps only the last one.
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
    // The modal run is handed to host::ask with the title and this dialog, and QDialog::exec is
    // the action it wraps.
    return host::ask({host::Prompt::Modal, windowTitle(), this, 0}, [this] { return QDialog::exec(); });
}

void KrDialog::slotClosePluginWidget()
{
    reject();
}
