/*
 * Gathers two streams into one capped table: requests from the host journal, turned into one-line
 * calls with named workflow arguments, and Qt log messages caught by a process-wide handler. The
 * handler may run on any thread, so it only queues entries under a mutex; refresh, on the widget's
 * thread, takes the journal entries after m_seen plus the queued lines, sorts the batch by time
 * and appends it to the model, which drops the oldest rows past kMaxEntries. A case-insensitive
 * fixed-string filter over all columns sits between model and view, and the detail pane shows the
 * full text of the current row.
 */
#include "requestlogwidget.h"
#include "hostapi.h"

#include <QHeaderView>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <cstdio>

namespace {
// QJsonDocument holds only arrays and objects, so the value goes into a one-element list and the
// brackets come off: 5 becomes "[5]" then "5", and the string ab becomes "ab" with its quotes.
QString json(const QVariant &value)
{
    const QByteArray text = QJsonDocument::fromVariant(QVariantList{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

QString nodeName(const QVariant &node)
{
    static const char *names[] = {"指令下达", "指令审批", "指令分发", "指令执行"};
    bool ok = false;
    const int n = node.toInt(&ok);
    // Codes 0 to 3 get their name after the number; anything else, such as 7 or a non-numeric
    // text, shows as its JSON form.
    return ok && n >= 0 && n < 4 ? QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(names[n])) : json(node);
}

QString actionName(const QVariant &action)
{
    bool ok = false;
    const int a = action.toInt(&ok);
    // Only actions 1, 2 and 4 have names; 3 or any other code falls back to its JSON form.
    const char *name = a == 1 ? "通过" : a == 2 ? "撤销" : a == 4 ? "拒绝" : nullptr;
    return ok && name ? QStringLiteral("%1 %2").arg(a).arg(QString::fromUtf8(name)) : json(action);
}

// names of the arguments of the workflow calls, so a code reads with its meaning
QStringList describeArgs(const host::Request &r)
{
    QStringList parts;
    const QVariantList &a = r.args;
    // Named forms need their full argument count; a shorter call falls through to the generic list
    // below.
    if (r.name == QLatin1String("InstructionOperator") && a.size() >= 4) {
        parts << QStringLiteral("指令=%1").arg(a.at(0).toString()) << QStringLiteral("节点=%1").arg(nodeName(a.at(1)))
              << QStringLiteral("动作=%1").arg(actionName(a.at(2))) << QStringLiteral("用户=%1").arg(a.at(3).toString());
        return parts;
    }
    if (r.name == QLatin1String("ExcuteInstruction") && a.size() >= 3) {
        parts << QStringLiteral("账户=%1").arg(a.at(0).toString()) << QStringLiteral("指令=%1").arg(a.at(1).toString())
              << QStringLiteral("节点=%1").arg(nodeName(a.at(2)));
        return parts;
    }
    // Each argument as JSON cut to 160 characters; the detail pane keeps the full text.
    for (const QVariant &v : a)
        parts << json(v).left(160);
    return parts;
}

// log lines wait here until the widget takes them; they may come from any thread
struct LogLines {
    QMutex mutex;
    QList<RequestLogModel::Entry> pending;
    // Set by installMessageHandler and read by the handler on every message.
    bool verbose = false;
};

LogLines &logLines()
{
    static LogLines lines;
    return lines;
}

// The page traces its table merges at info level with these tags; they say nothing to a
// user and come with every reload, so they count as debug lines here.
bool isTrace(QtMsgType type, const QString &message)
{
    static const QStringList tags{QStringLiteral("slotGetInstructionByNodeTypet update mid"), QStringLiteral("@fdsafd")};
    if (type == QtDebugMsg)
        return true;
    if (type != QtInfoMsg)
        return false;
    for (const QString &tag : tags)
        if (message.startsWith(tag))
            return true;
    return false;
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogLines &lines = logLines();
    // Warnings and worse always reach stderr, formatted with the pattern installMessageHandler
    // sets; other types only with verbose.
    const bool toTerminal = lines.verbose || type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
    if (toTerminal)
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    // debug lines and the page's traces reach the log with --verbose only
    if (!lines.verbose && isTrace(type, message))
        return;
    RequestLogModel::Entry e;
    e.time = QDateTime::currentDateTime();
    e.log = true;
    // qstrcmp is nonzero when the category differs from "default", so only named categories fill
    // the page column.
    e.page = QString::fromUtf8(context.category && qstrcmp(context.category, "default") ? context.category : "");
    // Critical and fatal messages share the warning prefix.
    e.request = (type == QtDebugMsg ? QStringLiteral("调试 ") : type == QtInfoMsg ? QStringLiteral("日志 ") : QStringLiteral("警告 "))
                + message;
    // The detail holds the message, then file:line and function; a missing file or function
    // becomes empty text.
    e.detail = QStringLiteral("%1\n%2:%3 %4").arg(message, QString::fromUtf8(context.file ? context.file : ""))
                   .arg(context.line)
                   .arg(QString::fromUtf8(context.function ? context.function : ""));
    QMutexLocker locker(&lines.mutex);
    // a flood between two refreshes keeps its newest lines
    if (lines.pending.size() >= RequestLogModel::kMaxEntries)
        lines.pending.removeFirst();
    lines.pending.append(e);
}
} // namespace

// ---- RequestLogModel --------------------------------------------------------------

RequestLogModel::RequestLogModel(QObject *parent) : QAbstractTableModel(parent) {}

int RequestLogModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: valid parents have no children.
    return parent.isValid() ? 0 : m_entries.size();
}

int RequestLogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RequestLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return QVariant();
    const Entry &e = m_entries.at(index.row());
    // Log lines are grey so requests stand out; the colour applies to every column.
    if (role == Qt::ForegroundRole && e.log)
        return QColor(Qt::darkGray);
    // Every column but the time carries the detail as tooltip, cut to 2000 characters.
    if (role == Qt::ToolTipRole && index.column() != Time)
        return e.detail.left(2000);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case Time:
        return e.time.toString(QStringLiteral("HH:mm:ss.zzz"));
    case Page:
        return e.page;
    case Request:
        return e.request;
    case Answer:
        return e.answer;
    }
    return QVariant();
}

QVariant RequestLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const char *titles[] = {"时间", "页面", "请求", "应答"};
    // Sections outside 0..3 get no title.
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

void RequestLogModel::append(const QList<Entry> &entries)
{
    if (entries.isEmpty())
        return;
    // With 9,990 rows and 30 new entries, overflow is 20: the 20 oldest rows go, then 30 are
    // inserted, ending at 10,000.
    const int overflow = m_entries.size() + entries.size() - kMaxEntries;
    if (overflow > 0) {
        // A batch larger than the cap can remove at most the existing rows: with 500 rows and
        // 12,000 new, all 500 go and only the batch's last 10,000 are kept below.
        const int drop = qMin(overflow, m_entries.size());
        if (drop > 0) {
            // Removal is signalled and finished before insertion begins, so attached views and the
            // proxy see each step with a matching row count.
            beginRemoveRows(QModelIndex(), 0, drop - 1);
            m_entries.erase(m_entries.begin(), m_entries.begin() + drop);
            endRemoveRows();
        }
    }
    const QList<Entry> kept = entries.size() > kMaxEntries ? entries.mid(entries.size() - kMaxEntries) : entries;
    beginInsertRows(QModelIndex(), m_entries.size(), m_entries.size() + kept.size() - 1);
    m_entries.append(kept);
    endInsertRows();
}

// ---- RequestLogWidget -------------------------------------------------------------

RequestLogWidget::RequestLogWidget(QWidget *parent)
    : QWidget(parent), m_model(new RequestLogModel(this)), m_filter(new QSortFilterProxyModel(this)),
      m_filterBox(new QLineEdit(this)), m_view(new QTableView(this)), m_detail(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("requestLog"));
    m_filter->setSourceModel(m_model);
    // Column -1 matches the filter text against every column.
    m_filter->setFilterKeyColumn(-1);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_filterBox->setObjectName(QStringLiteral("requestLogFilter"));
    m_filterBox->setPlaceholderText(QStringLiteral("筛选：请求名、指令编号、页面…"));
    m_filterBox->setClearButtonEnabled(true);
    // Each keystroke refilters; the text is matched as a fixed string, not a pattern.
    connect(m_filterBox, &QLineEdit::textChanged, m_filter, &QSortFilterProxyModel::setFilterFixedString);

    m_view->setObjectName(QStringLiteral("requestLogView"));
    m_view->setModel(m_filter);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->setVisible(false);
    m_view->verticalHeader()->setDefaultSectionSize(20);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setColumnWidth(RequestLogModel::Time, 130);
    m_view->setColumnWidth(RequestLogModel::Page, 150);
    m_view->setColumnWidth(RequestLogModel::Request, 640);
    // The selection model exists only after setModel, so this connection must follow it.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &RequestLogWidget::showDetail);

    m_detail->setObjectName(QStringLiteral("requestLogDetail"));
    m_detail->setReadOnly(true);
    m_detail->setPlaceholderText(QStringLiteral("选中一条请求查看完整参数与应答"));

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_view);
    split->addWidget(m_detail);
    // Table and detail share the width three to one.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(m_filterBox);
    layout->addWidget(split, 1);
}

RequestLogModel::Entry RequestLogWidget::describe(const host::Request &r, const QString &page)
{
    RequestLogModel::Entry e;
    // A request without a time takes the time it is shown.
    e.time = r.time.isValid() ? r.time : QDateTime::currentDateTime();
    e.page = page;
    e.request = QStringLiteral("%1(%2)").arg(r.name, describeArgs(r).join(QStringLiteral(", ")));
    // The cell shows at most 300 characters of the answer; the detail keeps all of it.
    e.answer = r.answer.isValid() ? json(r.answer).left(300) : QString();
    QStringList full;
    for (const QVariant &a : r.args)
        full << json(a);
    e.detail = QStringLiteral("%1\n\n参数：\n%2\n\n应答：\n%3").arg(r.name, full.join(QLatin1Char('\n')), json(r.answer));
    return e;
}

void RequestLogWidget::refresh()
{
    // Requests with these names never reach the log.
    static const QStringList quiet{QStringLiteral("FuturesLogicInterface::InitData"), QStringLiteral("BondInfoLogic::init"),
                                   QStringLiteral("SecurityProvideLoanTradeLogic::init")};
    QList<RequestLogModel::Entry> entries;
    const QList<host::Request> all = host::journal();
    // A journal shorter than the count already seen has started over, so reading begins again from
    // its first entry.
    if (all.size() < m_seen)
        m_seen = 0;
    for (int i = m_seen; i < all.size(); ++i) {
        const host::Request &r = all.at(i);
        if (quiet.contains(r.name))
            continue;
        // a request made on a presenter thread names its page by instance id among its arguments
        QString origin = r.origin;
        // SubEvent and PutEvent without an origin carry the page's instance id as first argument,
        // which then stands as origin.
        if (origin.isEmpty() && !r.args.isEmpty() && (r.name == QLatin1String("SubEvent") || r.name == QLatin1String("PutEvent")))
            origin = r.args.first().toString();
        // Without a name lookup, or for an empty origin, the raw origin shows.
        const QString page = m_pageNames && !origin.isEmpty() ? m_pageNames(origin) : origin;
        entries.append(describe(r, page));
    }
    m_seen = all.size();
    {
        LogLines &lines = logLines();
        QMutexLocker locker(&lines.mutex);
        // Pending lines are taken and cleared under the same lock the handler appends under, so no
        // line is lost or taken twice.
        entries.append(lines.pending);
        lines.pending.clear();
    }
    if (entries.isEmpty())
        return;
    // Stable, so entries with equal times keep their order: journal requests first in journal
    // order, then log lines in arrival order. Sorting covers this batch only; earlier rows are not
    // moved.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RequestLogModel::Entry &a, const RequestLogModel::Entry &b) { return a.time < b.time; });
    QScrollBar *bar = m_view->verticalScrollBar();
    // Checked before the append: the view follows the newest rows only when the user was already
    // at the bottom, and stays put when scrolled up.
    const bool atEnd = bar->value() == bar->maximum();
    m_model->append(entries);
    if (atEnd)
        m_view->scrollToBottom();
}

void RequestLogWidget::showDetail()
{
    // The view's index belongs to the filter, so it is mapped to the source row before the entry
    // is read.
    const QModelIndex current = m_filter->mapToSource(m_view->currentIndex());
    m_detail->setPlainText(current.isValid() ? m_model->entry(current.row()).detail : QString());
}

void RequestLogWidget::installMessageHandler(bool verbose)
{
    logLines().verbose = verbose;
    // The category prefix appears in the terminal lines that qFormatLogMessage builds.
    qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));
    qInstallMessageHandler(handleMessage);
}
