#include "deskactions.h"
#include "issuedialog.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>

DeskActions::DeskActions(QMainWindow *window) : QObject(window), m_window(window)
{
    QMenu *menu = window->menuBar()->addMenu(QStringLiteral("指令"));
    m_issue = menu->addAction(QStringLiteral("下达指令…"));
    m_issue->setObjectName(QStringLiteral("issueInstruction"));
    m_issue->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(m_issue, &QAction::triggered, this, [this] { IssueDialog::issue(m_window); });
}

DeskActions::~DeskActions() = default;
