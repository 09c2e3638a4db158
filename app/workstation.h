#pragma once
// The demo workstation: loads the plug-in file as the real host does and opens
// its pages over one in-process instruction book.
#include <QMainWindow>
#include <QPointer>

class AuditView;
class IPlugin;
class KrPluginBaseWidget;
class QPluginLoader;
class PageStatusBar;
class RequestLogWidget;
class QTabWidget;

class Workstation : public QMainWindow {
    Q_OBJECT
public:
    explicit Workstation(QWidget *parent = nullptr);
    ~Workstation() override;

    // loads and checks the plug-in file; false with the reason
    bool loadPlugin(const QString &path, QString *error);
    // creates a page of the plug-in's page type in `mode` and opens it in a tab
    KrPluginBaseWidget *openPage(int mode);
    QList<KrPluginBaseWidget *> pages() const { return m_pages; }
    QTabWidget *tabs() const { return m_tabs; }
    void switchToPage(const QString &instanceId);

    static QString modeLabel(int mode);
    RequestLogWidget *requestLog() const { return m_journal; }
    AuditView *auditView() const { return m_audit; }
    // the instruction the selected request-log row names; empty when none
    QString instructionOfLogRow() const;
    PageStatusBar *pageStatus() const { return m_status; }

private:
    void refreshJournal();

    QPluginLoader *m_loader = nullptr;
    RequestLogWidget *m_journal = nullptr;
    AuditView *m_audit = nullptr;
    PageStatusBar *m_status = nullptr;
    QPointer<IPlugin> m_plugin;
    int m_pageType = 0;
    QTabWidget *m_tabs;
    QList<KrPluginBaseWidget *> m_pages;
};
