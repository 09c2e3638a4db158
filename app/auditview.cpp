/*
 * Builds a filter bar over a read-only table of audit entries. The filter fields become a
 * host::AuditFilter, refresh asks host::auditEntries for the matching rows and fills one text cell
 * per column, and a summary label reports either the count or the read error. Double-clicking a
 * row narrows the filters to that row's instruction and reads again. Export writes exactly what
 * the table shows, under the column titles, through KrTableExport. columnTitles and cells must
 * keep the same order, because refresh places cells by index and the double-click reads the
 * instruction number from column 3.
 */
#include "auditview.h"
#include "hostapi.h"
#include "krtableexport.h"
#include "velawidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Built once, on the first call. Each name is used both as the combo text and as its data, so
// filter() sends the name itself.
const QStringList &auditActions()
{
    static const QStringList names{QStringLiteral("issue"),        QStringLiteral("forward"),     QStringLiteral("approve"),
                                   QStringLiteral("refuse"),       QStringLiteral("distribute"),  QStringLiteral("cancel"),
                                   QStringLiteral("execute"),      QStringLiteral("order"),       QStringLiteral("order cancel"),
                                   QStringLiteral("fill"),         QStringLiteral("review pass"), QStringLiteral("review refuse"),
                                   QStringLiteral("sign-in"),      QStringLiteral("change")};
    return names;
}
} // namespace

AuditView::AuditView(QWidget *parent)
    : QWidget(parent),
      m_instruction(new QLineEdit(this)),
      m_user(new QLineEdit(this)),
      m_action(new QComboBox(this)),
      m_timed(new QCheckBox(QStringLiteral("时间"), this)),
      m_from(new QDateTimeEdit(QDateTime(QDate::currentDate(), QTime(0, 0)), this)),
      m_to(new QDateTimeEdit(QDateTime(QDate::currentDate(), QTime(23, 59, 59)), this)),
      m_table(new QTableWidget(this)),
      m_summary(new QLabel(this))
{
    setObjectName(QStringLiteral("auditView"));
    m_instruction->setObjectName(QStringLiteral("auditInstruction"));
    m_instruction->setPlaceholderText(QStringLiteral("指令编号"));
    m_user->setObjectName(QStringLiteral("auditUser"));
    m_user->setPlaceholderText(QStringLiteral("用户"));
    m_action->setObjectName(QStringLiteral("auditAction"));
    // This first entry carries an empty string as data, which filter() passes on as the action;
    // showHistory selects it by index 0.
    m_action->addItem(QStringLiteral("全部操作"), QString());
    for (const QString &a : auditActions())
        m_action->addItem(a, a);
    // The range defaults to today from 00:00 to 23:59:59 and stays disabled until the check box
    // enables it through the connections below.
    for (QDateTimeEdit *edit : {m_from, m_to}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setCalendarPopup(true);
        edit->setEnabled(false);
    }
    connect(m_timed, &QCheckBox::toggled, m_from, &QWidget::setEnabled);
    connect(m_timed, &QCheckBox::toggled, m_to, &QWidget::setEnabled);
    auto *query = new QPushButton(QStringLiteral("查询"), this);
    query->setObjectName(QStringLiteral("auditQuery"));
    auto *exportButton = new QPushButton(QStringLiteral("导出"), this);
    exportButton->setObjectName(QStringLiteral("auditExport"));
    // Only the query button and Enter in either text field read again; changing the action or the
    // times does not.
    connect(query, &QPushButton::clicked, this, &AuditView::refresh);
    connect(m_instruction, &QLineEdit::returnPressed, this, &AuditView::refresh);
    connect(m_user, &QLineEdit::returnPressed, this, &AuditView::refresh);
    connect(exportButton, &QPushButton::clicked, this, &AuditView::exportCsv);

    auto *filters = new QHBoxLayout;
    filters->addWidget(m_instruction);
    filters->addWidget(m_user);
    filters->addWidget(m_action);
    filters->addWidget(m_timed);
    filters->addWidget(m_from);
    filters->addWidget(new QLabel(QStringLiteral("至"), this));
    filters->addWidget(m_to);
    filters->addWidget(query);
    filters->addWidget(exportButton);
    filters->addStretch();

    // The column count comes from the titles, so cells() must return exactly as many texts (13).
    m_table->setColumnCount(columnTitles().size());
    m_table->setHorizontalHeaderLabels(columnTitles());
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // a double-clicked row shows its instruction's whole history
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // Column 3 holds 指令编号 in both columnTitles and cells. A row with no item there, or an
        // empty number, triggers nothing.
        if (QTableWidgetItem *item = m_table->item(row, 3))
            if (!item->text().isEmpty())
                showHistory(item->text());
    });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_table);
    layout->addWidget(m_summary);
}

QStringList AuditView::columnTitles()
{
    return {QStringLiteral("时间"),     QStringLiteral("用户"),     QStringLiteral("操作"),     QStringLiteral("指令编号"),
            QStringLiteral("原状态"),   QStringLiteral("新状态"),   QStringLiteral("原版本"),   QStringLiteral("新版本"),
            QStringLiteral("结果代码"), QStringLiteral("结果"),     QStringLiteral("数据库用户"), QStringLiteral("进程"),
            QStringLiteral("序号")};
}

QStringList AuditView::cells(const host::AuditEntry &e)
{
    return {e.time,
            e.user,
            e.action,
            e.instructionId,
            e.statusBefore,
            e.statusAfter,
            QString::number(e.versionBefore),
            QString::number(e.versionAfter),
            QString::number(e.code),
            e.text,
            e.sessionUser,
            e.process,
            QString::number(e.seq)};
}

host::AuditFilter AuditView::filter() const
{
    host::AuditFilter f;
    f.instructionId = m_instruction->text().trimmed();
    f.user = m_user->text().trimmed();
    f.action = m_action->currentData().toString();
    // Times are applied only while the box is checked; otherwise from and to stay as a
    // default-constructed filter leaves them.
    if (m_timed->isChecked()) {
        f.from = m_from->dateTime();
        f.to = m_to->dateTime();
    }
    return f;
}

void AuditView::refresh()
{
    bool ok = false;
    QString error;
    const QList<host::AuditEntry> rows = host::auditEntries(filter(), &ok, &error);
    // The table is emptied before the result is checked, so a failed read leaves an empty table
    // with the error shown in the summary.
    m_table->setRowCount(0);
    if (!ok) {
        m_summary->setText(QStringLiteral("读取审计记录失败：%1").arg(error));
        return;
    }
    // Rows are sized first and then filled cell by cell; for example, 2 entries give 2 × 13 items.
    m_table->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList texts = cells(rows.at(r));
        for (int c = 0; c < texts.size(); ++c)
            m_table->setItem(r, c, new QTableWidgetItem(texts.at(c)));
    }
    m_table->resizeColumnsToContents();
    m_summary->setText(QStringLiteral("共%1条").arg(rows.size()));
}

void AuditView::showHistory(const QString &instructionId)
{
    // The other filters are reset so the query returns every row of that instruction. Unchecking
    // the time box also disables the date edits through the toggled connections.
    m_instruction->setText(instructionId);
    m_user->clear();
    m_action->setCurrentIndex(0);
    m_timed->setChecked(false);
    refresh();
}

bool AuditView::writeCsv(const QString &path, QString *error) const
{
    QList<QStringList> rows;
    // The rows are read back from the table, not from the host, so the file matches the current
    // view, including an empty table after a failed read.
    rows.reserve(m_table->rowCount());
    for (int r = 0; r < m_table->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m_table->columnCount(); ++c)
            row.append(m_table->item(r, c) ? m_table->item(r, c)->text() : QString());
        rows.append(row);
    }
    return KrTableExport::writeCsv(columnTitles(), rows, path, error);
}

void AuditView::exportCsv()
{
    // The dialog is given a name list, the row count and a writer callback that calls writeCsv
    // with the path the user picks.
    KrTableExport::saveWithDialog(this, {QStringLiteral("审计记录")}, m_table->rowCount(),
                                  [this](const QString &path, QString *error) { return writeCsv(path, error); });
}
