#pragma once
// The request log (请求日志): what the pages sent to the workstation, newest last, with
// the time, the page, node and action names beside their codes, and the answer; a filter
// box, the last 10,000 entries, and the page's info-level log lines among them.
#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QSortFilterProxyModel;
class QTableView;

namespace host {
struct Request;
}

class RequestLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Page, Request, Answer, ColumnCount };
    struct Entry {
        QDateTime time;
        QString page;
        QString request; // one line: name(arguments with names)
        QString answer;
        QString detail;  // everything, for the detail pane
        bool log = false;
    };
    static constexpr int kMaxEntries = 10000;

    explicit RequestLogModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // appends in one step, dropping the oldest beyond kMaxEntries
    void append(const QList<Entry> &entries);
    const Entry &entry(int row) const { return m_entries.at(row); }

private:
    QList<Entry> m_entries;
};

class RequestLogWidget : public QWidget {
    Q_OBJECT
public:
    explicit RequestLogWidget(QWidget *parent = nullptr);

    // page instance id -> the name the log shows for it
    void setPageNames(const std::function<QString(const QString &)> &names) { m_pageNames = names; }
    // takes the journal entries and log lines that arrived since the last call
    void refresh();
    RequestLogModel *model() const { return m_model; }
    QSortFilterProxyModel *filtered() const { return m_filter; }
    QLineEdit *filterBox() const { return m_filterBox; }

    // one journal request as the log shows it
    static RequestLogModel::Entry describe(const host::Request &request, const QString &page);
    // info-level lines go to the log, debug lines and the page's trace lines nowhere, and
    // warnings to the terminal too; with `verbose` every line goes to the log and the terminal
    static void installMessageHandler(bool verbose);

private:
    void showDetail();

    RequestLogModel *m_model;
    QSortFilterProxyModel *m_filter;
    QLineEdit *m_filterBox;
    QTableView *m_view;
    QPlainTextEdit *m_detail;
    int m_seen = 0;
    std::function<QString(const QString &)> m_pageNames;
};
