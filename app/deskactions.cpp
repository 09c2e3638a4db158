/*
 * Adds the "指令" menu, with a Ctrl+N action that issues an instruction and shows the result, to the
 * main window. It also creates a relay whose callback opens the order ticket for a relayed
 * instruction and symbol.
 */
#include "deskactions.h"
#include "deskrelay.h"
#include "issuedialog.h"
#include "orderticket.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>

DeskActions::DeskActions(QMainWindow *window) : QObject(window), m_window(window)
{
    QMenu *menu = window->menuBar()->addMenu(QStringLiteral("指令"));
    m_issue = menu->addAction(QStringLiteral("下达指令…"));
    m_issue->setObjectName(QStringLiteral("issueInstruction"));
    m_issue->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(m_issue, &QAction::triggered, this, [this] { IssueDialog::showIssued(m_window, IssueDialog::issue(m_window)); });
    // This object is the relay's context, so its callback is queued into this object's thread.
    m_relay = new DeskRelay(this, [this](const QString &id, const QString &symbol) { openTicket(id, symbol); });
}

DeskActions::~DeskActions()
{
    // the relay lives in the presenters' thread
    m_relay->deleteLater();
}

void DeskActions::openTicket(const QString &instructionId, const QString &symbol)
{
    OrderTicket::open(instructionId, symbol, m_window);
}
