#pragma once
// The workstation's frame dialog: a title bar over one content widget. exec() goes
// through the prompt responder, which may drive the content before answering.
#include <QDialog>

class QLabel;
class QToolButton;
class QVBoxLayout;

class KrDialog : public QDialog {
    Q_OBJECT
public:
    KrDialog(const QString &title, bool closeButton, QWidget *parent, int style = 0, bool maxButton = false,
             bool minButton = false, bool modal = true);
    ~KrDialog() override;

    void addWidget(QWidget *content);
    QWidget *contentWidget() const { return m_content; }
    void setResizeFlag(bool resizable);
    int exec() override;

public slots:
    void slotClosePluginWidget();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_title = nullptr;
    bool m_placed = false;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
};
