#pragma once
// The status bar line of the current tab: rows shown, rows checked and the time the
// page's rows last changed (a load, a fill, a status).
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>

class KrTableView;
class QLabel;
class QStatusBar;
class QTabWidget;
class QTimer;

class PageStatusBar : public QObject {
    Q_OBJECT
public:
    PageStatusBar(QStatusBar *bar, QTabWidget *tabs);

    // the instruction table of a page: its "tableView"
    static KrTableView *tableOf(QWidget *page);
    // keeps the time of the table's last change, from its page's opening on
    void watch(KrTableView *table);
    QString text() const;
    // when the current tab's rows last changed; invalid before the first change
    QDateTime lastChange() const;
    // updates at once instead of with the next turn of the event loop
    void refresh();

private:
    void follow(QWidget *page);
    void schedule();

    QPointer<QTabWidget> m_tabs;
    QLabel *m_label;
    QTimer *m_timer;
    QPointer<KrTableView> m_table;
    QHash<KrTableView *, QDateTime> m_loaded;
    QList<QMetaObject::Connection> m_connections;
};
