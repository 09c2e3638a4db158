#pragma once
// The desk's own actions beside the pages: the "指令" menu with "下达指令", and the order
// ticket that opens when a page relays an instruction to its execution view.
#include <QObject>
#include <QPointer>

class DeskRelay;
class QMainWindow;
class QAction;

class DeskActions : public QObject {
    Q_OBJECT
public:
    explicit DeskActions(QMainWindow *window);
    ~DeskActions() override;

    QAction *issueAction() const { return m_issue; }

    // opens the order ticket of a relayed instruction
    void openTicket(const QString &instructionId, const QString &symbol);

private:
    QMainWindow *m_window;
    QAction *m_issue;
    DeskRelay *m_relay;
};
