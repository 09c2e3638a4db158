/*
 * Keeps a status bar label in step with the current tab's instruction table: rows shown, rows
 * checked and the time its rows last changed. Each table is watched from the moment it is passed
 * to watch until it is destroyed, so its change time exists before its tab is shown. Only the
 * current table's check and data signals, reconnected on each tab switch, trigger repaints, and a
 * zero-interval single-shot timer batches them into one.
 */
#include "pagestatusbar.h"
#include "krtableview.h"

#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

PageStatusBar::PageStatusBar(QStatusBar *bar, QTabWidget *tabs)
    : QObject(bar), m_tabs(tabs), m_label(new QLabel(bar)), m_timer(new QTimer(this))
{
    m_label->setObjectName(QStringLiteral("pageStatus"));
    // Stretch factor 1 lets the label take the free width of the bar.
    bar->addWidget(m_label, 1);
    // many row changes of one load make one update
    m_timer->setSingleShot(true);
    // Interval 0 fires on the next turn of the event loop, after the signals that one load emits
    // in a row have all arrived.
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &PageStatusBar::refresh);
    // m_tabs is a guarded pointer, so a tab widget already gone gives a null page and an empty
    // label.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) { follow(m_tabs ? m_tabs->widget(index) : nullptr); });
    follow(tabs->currentWidget());
}

KrTableView *PageStatusBar::tableOf(QWidget *page)
{
    if (!page)
        return nullptr;
    // A "tableView" that inherits VelaTableView wins over other children of that name; otherwise
    // the first one found, or null.
    for (KrTableView *t : page->findChildren<KrTableView *>(QStringLiteral("tableView")))
        if (t->inherits("VelaTableView"))
            return t;
    return page->findChild<KrTableView *>(QStringLiteral("tableView"));
}

void PageStatusBar::watch(KrTableView *t)
{
    if (!t || m_loaded.contains(t))
        return;
    // An invalid time marks a watched table with no change yet, so lastChange stays invalid and
    // the label shows "--" until the first change; the contains check above keeps a second watch
    // from doubling the connections.
    m_loaded.insert(t, QDateTime());
    QAbstractItemModel *model = t->model();
    // any change of the rows counts: a load, a fill merged into a row, a status pushed into a cell
    auto changed = [this, t] {
        m_loaded.insert(t, QDateTime::currentDateTime());
        if (t == m_table)
            schedule();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    // a check box or an alignment is the user's view, not a change of the data
    connect(model, &QAbstractItemModel::dataChanged, this,
            [changed](const QModelIndex &, const QModelIndex &, const QVector<int> &roles) {
                // Roles {CheckStateRole} alone change nothing; {CheckStateRole, DisplayRole}
                // counts once DisplayRole is reached; an empty role list means every role changed,
                // so it counts too.
                for (int role : roles)
                    if (role != Qt::CheckStateRole && role != Qt::TextAlignmentRole)
                        return changed();
                if (roles.isEmpty())
                    changed();
            });
    // The hash keys are raw pointers, so a destroyed table's entry is removed with it.
    connect(t, &QObject::destroyed, this, [this, t] { m_loaded.remove(t); });
}

void PageStatusBar::follow(QWidget *page)
{
    // Only the previous page's repaint connections go; watch's connections stay, so every table
    // keeps its change time while hidden.
    for (const QMetaObject::Connection &c : qAsConst(m_connections))
        disconnect(c);
    m_connections.clear();
    m_table = tableOf(page);
    if (KrTableView *t = m_table) {
        watch(t);
        m_connections << connect(t->recordModel(), &KrRecordModel::checkedRowsChanged, this, &PageStatusBar::schedule)
                      << connect(t->model(), &QAbstractItemModel::dataChanged, this, &PageStatusBar::schedule);
    }
    // Immediate, so the label never shows the previous tab's numbers.
    refresh();
}

void PageStatusBar::schedule()
{
    // A timer already pending will pick this change up, so one refresh serves any number of
    // signals before it fires.
    if (!m_timer->isActive())
        m_timer->start();
}

QDateTime PageStatusBar::lastChange() const
{
    return m_table ? m_loaded.value(m_table) : QDateTime();
}

QString PageStatusBar::text() const
{
    KrTableView *t = m_table;
    if (!t)
        return QString();
    const QDateTime loaded = m_loaded.value(t);
    return QStringLiteral("显示 %1 行　　勾选 %2 行　　最近刷新 %3")
        .arg(t->getRowCount())
        .arg(t->recordModel()->checkedCount())
        .arg(loaded.isValid() ? loaded.toString(QStringLiteral("HH:mm:ss")) : QStringLiteral("--"));
}

void PageStatusBar::refresh()
{
    // Stopping a pending timer keeps a direct call from being followed by a second, identical
    // update.
    m_timer->stop();
    m_label->setText(text());
}
