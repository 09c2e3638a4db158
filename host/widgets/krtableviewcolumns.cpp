// KrTableView as a desk user handles it: sorting by header clicks, the columns the user
// shows, moves and widens (kept per table name), the header menu, copying and exporting,
// tooltips for cut-off cells, the empty-table text and the focused row.
#include "hostapi.h"
#include "krtableexport.h"
#include "krtableview.h"
#include "krusersettings.h"
#include "velawidget.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QTabWidget>
#include <QToolTip>

namespace {
// Prefix of the user-settings key: the table's settings name is appended to it, so each named
// table keeps one JSON entry of its own.
const QString kSettingsGroup = QStringLiteral("TableColumns/");

// A column counts as a button column when its stored head's "Head_FormatRole" text starts with
// "button". A column with no head gets an empty map and so is not one. visibleDataColumns leaves
// these columns out.
bool isButtonColumn(const KrRecordModel *model, int column)
{
    return model->head(column).value(QStringLiteral("Head_FormatRole")).toString().startsWith(QLatin1String("button"));
}

// a list of codes or names ("600519,601318") reads better one per line
QString tooltipText(const QString &text)
{
    // Text with no comma is returned as it is. Otherwise each part must be non-empty, contain no
    // space and be at most 24 characters: "600519,601318" becomes two lines, while "a, b" stays as
    // it is because " b" holds a space.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 2)
        return text;
    for (const QString &p : parts)
        if (p.trimmed().isEmpty() || p.contains(QLatin1Char(' ')) || p.size() > 24)
            return text;
    return parts.join(QLatin1Char('\n'));
}
} // namespace

// ---- columns ----------------------------------------------------------------------

bool KrTableView::columnHiddenFor(int column) const
{
    // A column is hidden when either the page or the user hides it, so showing it through the user
    // menu never overrides the page's hiding.
    return m_hiddenColumns.contains(column) || m_userHidden.contains(column);
}

// Walks view columns first..last, clamped to 0 and to the model's column count. View columns
// before the offset are the check box column, which is always shown and 32 px wide. For a record
// column, a user width beats the page width; with neither, the current width is left alone.
void KrTableView::applyColumns(int first, int last)
{
    for (int c = qMax(first, 0); c <= last && c < m_model->columnCount(); ++c) {
        if (c < m_model->columnOffset()) {
            setColumnHidden(c, false);
            QTableView::setColumnWidth(c, 32);
            continue;
        }
        const int column = m_model->recordColumn(c);
        setColumnHidden(c, columnHiddenFor(column));
        if (m_userWidths.contains(column))
            QTableView::setColumnWidth(c, m_userWidths.value(column));
        else if (m_widths.contains(column))
            QTableView::setColumnWidth(c, m_widths.value(column));
    }
}

// The user's order, when there is one, wholly replaces the head-list order. Each listed record
// column moves to the next visual slot, and unlisted columns keep their relative order behind the
// listed ones. Example: with offset 1 and order [3,0], view column 4 goes to visual 1 and view
// column 1 to visual 2.
void KrTableView::applyColumnOrder()
{
    // the check box column always leads
    if (m_model->hasCheckColumn() && m_header->visualIndex(0) != 0)
        m_header->moveSection(m_header->visualIndex(0), 0);
    const QList<int> &order = m_userOrder.isEmpty() ? m_headOrder : m_userOrder;
    if (order.isEmpty())
        return;
    // Counting starts after the check box column so that column stays first; skipped entries take
    // no slot.
    int visual = m_model->columnOffset();
    for (int column : order) {
        const int logical = m_model->viewColumn(column);
        if (column < 0 || logical >= m_model->columnCount())
            continue;
        const int from = m_header->visualIndex(logical);
        if (from != visual)
            m_header->moveSection(from, visual);
        ++visual;
    }
}

// Scans from the rightmost visual section leftward, skipping hidden sections and stopping at the
// check box column. The first record column with neither a page nor a user width becomes the
// target. When every visible column has a width, the target is -1 and no column stretches.
void KrTableView::updateStretch()
{
    int target = -1;
    for (int v = m_header->count() - 1; v >= 0; --v) {
        const int logical = m_header->logicalIndex(v);
        if (logical < m_model->columnOffset())
            break;
        if (m_header->isSectionHidden(logical))
            continue;
        // a width the page or the user gave holds; the spare room goes to the nearest column without one
        const int column = m_model->recordColumn(logical);
        if (!m_widths.contains(column) && !m_userWidths.contains(column)) {
            target = logical;
            break;
        }
    }
    // When the same column stays the stretch column nothing is touched, so repeated calls do not
    // reset any widths.
    if (target == m_stretchColumn)
        return;
    const int released = m_stretchColumn;
    m_stretchColumn = target;
    // The old index is checked against the header count because the header may now hold fewer
    // sections than when the index was chosen. Its width falls back from the user width to the
    // page width to the default section size.
    if (released >= 0 && released < m_header->count()) {
        // the column gets back the width it had before it took the spare room
        m_header->setSectionResizeMode(released, QHeaderView::Interactive);
        const int column = m_model->recordColumn(released);
        m_header->resizeSection(released, m_userWidths.value(column, m_widths.value(column, m_header->defaultSectionSize())));
    }
    if (target >= 0)
        m_header->setSectionResizeMode(target, QHeaderView::Stretch);
}

// Iterates visual positions, so the list follows the order the user sees rather than the model's
// column order.
QList<int> KrTableView::visibleDataColumns() const
{
    QList<int> columns;
    for (int v = 0; v < m_header->count(); ++v) {
        const int logical = m_header->logicalIndex(v);
        if (logical < m_model->columnOffset() || m_header->isSectionHidden(logical))
            continue;
        const int column = m_model->recordColumn(logical);
        if (!isButtonColumn(m_model, column))
            columns.append(column);
    }
    return columns;
}

// headerData takes view columns, so the record column is shifted past the check box column first.
QString KrTableView::columnTitle(int column) const
{
    return m_model->headerData(m_model->viewColumn(column), Qt::Horizontal, Qt::DisplayRole).toString();
}

// Same shift as columnTitle; `row` is a model row, and the text is the DisplayRole value.
QString KrTableView::cellText(int row, int column) const
{
    return m_model->data(m_model->index(row, m_model->viewColumn(column)), Qt::DisplayRole).toString();
}

// Updates the user set, then recomputes visibility from both sets, so a column the page hides
// stays hidden. A column beyond the model's current count is only recorded. In both cases the
// stretch column is reassigned and the settings are saved at once.
void KrTableView::setUserColumnShown(int column, bool shown)
{
    if (shown)
        m_userHidden.remove(column);
    else
        m_userHidden.insert(column);
    const int view = m_model->viewColumn(column);
    if (view < m_model->columnCount())
        setColumnHidden(view, columnHiddenFor(column));
    updateStretch();
    saveColumnSettings();
}

// Naming the table loads that name's stored layout straight away.
void KrTableView::setColumnSettingsName(const QString &name)
{
    m_settingsName = name;
    restoreColumnSettings();
}

// Stores a compact JSON object: "order" is a list of record columns, "widths" maps a column-number
// string to pixels, and "hidden" is a sorted list, so the same set always gives the same text.
// Without a name, nothing is stored.
void KrTableView::saveColumnSettings() const
{
    if (m_settingsName.isEmpty())
        return;
    QJsonObject widths;
    for (auto it = m_userWidths.constBegin(); it != m_userWidths.constEnd(); ++it)
        widths.insert(QString::number(it.key()), it.value());
    QJsonArray order, hidden;
    for (int c : m_userOrder)
        order.append(c);
    QList<int> hiddenColumns = m_userHidden.values();
    std::sort(hiddenColumns.begin(), hiddenColumns.end());
    for (int c : hiddenColumns)
        hidden.append(c);
    const QJsonObject state{{QStringLiteral("order"), order}, {QStringLiteral("widths"), widths}, {QStringLiteral("hidden"), hidden}};
    KrUserSettings::setValue(kSettingsGroup + m_settingsName,
                             QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)));
}

// With no name or no stored text the current layout stays. Otherwise the user state is cleared
// before reading, and only sane values come back. Order entries must be numbers in [0, 10000) and
// not repeated. Widths need numeric keys of 0 or more and 1..4999 px. Example:
// {"widths":{"2":120,"x":80,"3":0}} keeps only column 2 at 120.
void KrTableView::restoreColumnSettings()
{
    if (m_settingsName.isEmpty())
        return;
    const QString stored = KrUserSettings::value(kSettingsGroup + m_settingsName).toString();
    if (stored.isEmpty())
        return;
    const QJsonObject state = QJsonDocument::fromJson(stored.toUtf8()).object();
    // a damaged entry is ignored: the table keeps the page's layout
    m_userOrder.clear();
    m_userWidths.clear();
    m_userHidden.clear();
    for (const QJsonValue &v : state.value(QStringLiteral("order")).toArray())
        if (v.isDouble() && v.toInt() >= 0 && v.toInt() < 10000 && !m_userOrder.contains(v.toInt()))
            m_userOrder.append(v.toInt());
    const QJsonObject widths = state.value(QStringLiteral("widths")).toObject();
    for (auto it = widths.constBegin(); it != widths.constEnd(); ++it) {
        bool ok = false;
        const int column = it.key().toInt(&ok);
        const int width = it.value().toInt();
        if (ok && column >= 0 && width > 0 && width < 5000)
            m_userWidths.insert(column, width);
    }
    for (const QJsonValue &v : state.value(QStringLiteral("hidden")).toArray())
        if (v.isDouble() && v.toInt() >= 0)
            m_userHidden.insert(v.toInt());
    // Widths and visibility come first, then order, then stretch, because updateStretch reads the
    // final visual order and widths.
    applyColumns(0, m_model->columnCount() - 1);
    applyColumnOrder();
    updateStretch();
}

// Drops the user's layout in memory and in the settings. Every section returns to visual position
// = logical index, and record columns return to the default width, before the page's widths,
// hiding, order and stretch are applied again.
void KrTableView::resetColumnSettings()
{
    m_userOrder.clear();
    m_userWidths.clear();
    m_userHidden.clear();
    if (!m_settingsName.isEmpty())
        KrUserSettings::remove(kSettingsGroup + m_settingsName);
    for (int logical = 0; logical < m_header->count(); ++logical) {
        // Going in ascending order: once sections 0..logical-1 sit at visuals 0..logical-1, this
        // section's visual is at least `logical`, so moving it never displaces the ones already
        // placed.
        m_header->moveSection(m_header->visualIndex(logical), logical);
        if (logical >= m_model->columnOffset())
            m_header->resizeSection(logical, m_header->defaultSectionSize());
    }
    applyColumns(0, m_model->columnCount() - 1);
    applyColumnOrder();
    updateStretch();
}

// ---- sorting ----------------------------------------------------------------------

void KrTableView::applySort()
{
    // With no sort column, neither the rows nor the header change.
    if (m_sortColumn < 0)
        return;
    const int section = m_model->viewColumn(m_sortColumn);
    m_header->setSortArrowShown(true);
    // The model is sorted directly only when sorting is disabled, or when the indicator already
    // shows this section and order. Then setting the indicator would trigger no sort, so reloaded
    // rows would otherwise stay unsorted.
    if (isSortingEnabled() && (m_header->sortIndicatorSection() != section || m_header->sortIndicatorOrder() != m_sortOrder)) {
        // the view sorts the model when the indicator moves
        m_header->setSortIndicator(section, m_sortOrder);
        return;
    }
    m_model->sortByColumn(m_sortColumn, m_sortOrder);
    m_header->setSortIndicator(section, m_sortOrder);
}

// Ignores clicks while sorting is disabled or on the check box column. Column and order are read
// back from the header's indicator rather than from the clicked section.
void KrTableView::onSectionClicked(int section)
{
    if (!isSortingEnabled() || section < m_model->columnOffset())
        return;
    // the view has sorted by the clicked column already; from now on reloads keep it
    m_userSort = true;
    m_header->setSortArrowShown(true);
    m_sortColumn = m_model->recordColumn(m_header->sortIndicatorSection());
    m_sortOrder = m_header->sortIndicatorOrder();
}

// Returns to the page's sort column and order. With none, the indicator is cleared and the arrow
// hidden, and the rows keep their current order.
void KrTableView::clearUserSort()
{
    m_userSort = false;
    m_sortColumn = m_pageSortColumn;
    m_sortOrder = m_pageSortOrder;
    if (m_sortColumn < 0) {
        m_header->setSortIndicator(-1, Qt::DescendingOrder);
        m_header->setSortArrowShown(false);
        return;
    }
    applySort();
}

// ---- header menu, copy and export -------------------------------------------------

void KrTableView::showHeaderMenu(const QPoint &pos)
{
    // The menu lives on the stack; exec at the end blocks until it closes, so the lambdas never
    // outlive it.
    QMenu menu(this);
    QMenu *columns = menu.addMenu(QStringLiteral("显示列"));
    // Counts the visible record columns so the menu can refuse to hide the last one.
    int shown = 0;
    for (int v = 0; v < m_header->count(); ++v) {
        const int logical = m_header->logicalIndex(v);
        if (logical >= m_model->columnOffset() && !m_header->isSectionHidden(logical))
            ++shown;
    }
    for (int v = 0; v < m_header->count(); ++v) {
        const int logical = m_header->logicalIndex(v);
        if (logical < m_model->columnOffset())
            continue;
        const int column = m_model->recordColumn(logical);
        // columns the page keeps to itself are not offered
        if (m_hiddenColumns.contains(column))
            continue;
        QString title = columnTitle(column);
        // A column without a title is offered as "第N列" with its record column number.
        if (title.isEmpty())
            title = QStringLiteral("第%1列").arg(column);
        QAction *action = columns->addAction(title);
        action->setCheckable(true);
        action->setChecked(!m_userHidden.contains(column));
        // the last visible column stays
        action->setEnabled(m_userHidden.contains(column) || shown > 1);
        // Each action captures its record column; toggling it saves the layout at once through
        // setUserColumnShown.
        connect(action, &QAction::toggled, this, [this, column](bool on) { setUserColumnShown(column, on); });
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("导出CSV…"), this, &KrTableView::exportWithDialog);
    QAction *copy = menu.addAction(QStringLiteral("复制选中行"), this, [this] {
        QApplication::clipboard()->setText(selectedRowsText());
    });
    // The item shows the Copy shortcut; both it and Ctrl+C in keyPressEvent put selectedRowsText
    // on the clipboard.
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(selectionModel() && selectionModel()->hasSelection());
    menu.addSeparator();
    menu.addAction(QStringLiteral("恢复默认列"), this, &KrTableView::resetColumnSettings);
    // The sort reset is offered only once a header click has made the sort the user's.
    if (m_userSort)
        menu.addAction(QStringLiteral("恢复默认排序"), this, &KrTableView::clearUserSort);
    menu.exec(m_header->mapToGlobal(pos));
}

// Collects each selected row once, whatever cells of it are selected. With no selection it falls
// back to the current row. Rows are passed in ascending order, whatever order they were selected
// in.
QString KrTableView::selectedRowsText() const
{
    QList<int> rows;
    if (selectionModel()) {
        for (const QModelIndex &i : selectionModel()->selectedIndexes())
            if (!rows.contains(i.row()))
                rows.append(i.row());
        if (rows.isEmpty() && currentIndex().isValid())
            rows.append(currentIndex().row());
    }
    std::sort(rows.begin(), rows.end());
    return KrTableExport::tabSeparated(this, rows);
}

bool KrTableView::exportCsv(const QString &path, QString *error) const
{
    return KrTableExport::writeCsv(this, path, error);
}


// Walks from the table up to its window. For each QTabWidget on the way, the tab holding the table
// is prepended, so outer tabs come first. The window title is prepended when no tab was found or
// when the window is a dialog, unless the table is itself the window. Empty parts fall back to the
// last '/' section of the settings name, then to "表格".
QStringList KrTableView::exportNameParts() const
{
    // the tabs that hold the table in its window, outermost first: the desk names its pages there
    QStringList parts;
    // isWindow ends the walk once the window has been visited, so parents beyond it are never
    // read.
    for (const QWidget *w = this; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        const auto *tabs = qobject_cast<const QTabWidget *>(w);
        if (!tabs)
            continue;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i) && tabs->widget(i)->isAncestorOf(this)) {
                parts.prepend(KrTableExport::fileNamePart(tabs->tabText(i)));
                break;
            }
    }
    // a dialog's title says what the table is part of
    if (parts.isEmpty() || qobject_cast<const QDialog *>(window()))
        if (window() != this)
            parts.prepend(KrTableExport::fileNamePart(window()->windowTitle()));
    parts.removeAll(QString());
    if (parts.isEmpty())
        parts << KrTableExport::fileNamePart(m_settingsName.section(QLatin1Char('/'), -1));
    parts.removeAll(QString());
    if (parts.isEmpty())
        parts << QStringLiteral("表格");
    return parts;
}

QString KrTableView::defaultExportPath(const QDateTime &at) const
{
    return KrTableExport::defaultPath(exportNameParts(), at);
}

void KrTableView::exportWithDialog()
{
    KrTableExport::saveWithDialog(this, exportNameParts(), getRowCount(),
                                  [this](const QString &path, QString *error) { return exportCsv(path, error); });
}

void KrTableView::keyPressEvent(QKeyEvent *event)
{
    // The copy shortcut is handled and accepted here, so the event goes no further; every other
    // key goes to the base class.
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(selectedRowsText());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---- tooltips, empty text, focused row --------------------------------------------

bool KrTableView::viewportEvent(QEvent *event)
{
    // Only tooltip events are handled here; a cell that supplies its own ToolTipRole keeps the
    // base behaviour.
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    if (!index.isValid() || index.data(Qt::ToolTipRole).isValid())
        return QTableView::viewportEvent(event);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect rect = visualRect(index);
    // The room for text is the cell width minus a margin on each side, the focus-frame margin plus
    // 1. Example: a 100 px cell with margin 3 shows no tip for text up to 94 px. The cell's
    // FontRole font is measured when it has one.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    QFont font = this->font();
    const QVariant cellFont = index.data(Qt::FontRole);
    if (cellFont.canConvert<QFont>())
        font = cellFont.value<QFont>();
    // only a cell whose text is cut off explains itself
    if (text.isEmpty() || QFontMetrics(font).horizontalAdvance(text) <= rect.width() - 2 * margin) {
        QToolTip::hideText();
        event->ignore();
        // hideText closes a tip still showing for another cell, and returning true keeps the base
        // from showing its own.
        return true;
    }
    // Passing the cell rect makes the tip close once the mouse leaves that cell.
    QToolTip::showText(help->globalPos(), tooltipText(text), viewport(), rect);
    return true;
}

// Draws 1 px lines in the style's grid colour, clipped to `area`.
void KrTableView::paintGrid(QPainter *painter, const QRect &area)
{
    // where the base draws its grid: the last pixel row and column of each cell, within the
    // rows and columns there are
    QHeaderView *rows = verticalHeader();
    QHeaderView *columns = horizontalHeader();
    if (rows->count() == 0 || columns->count() == 0)
        return;
    // length - offset - 1 is the viewport coordinate of the last pixel of the last section; empty
    // space past it gets no lines.
    const int right = qMin(area.right(), columns->length() - columns->offset() - 1);
    const int bottom = qMin(area.bottom(), rows->length() - rows->offset() - 1);
    if (right < area.left() || bottom < area.top())
        return;
    QStyleOptionViewItem option = viewOptions();
    const QColor color = QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    // visualIndexAt answers -1 outside the sections: the first index is clamped to 0, and the last
    // falls back to the final section.
    const int firstRow = qMax(0, rows->visualIndexAt(area.top()));
    int lastRow = rows->visualIndexAt(bottom);
    if (lastRow < 0)
        lastRow = rows->count() - 1;
    for (int v = firstRow; v <= lastRow; ++v) {
        const int logical = rows->logicalIndex(v);
        if (rows->isSectionHidden(logical))
            continue;
        const int y = rows->sectionViewportPosition(logical) + rows->sectionSize(logical) - 1;
        painter->fillRect(QRect(area.left(), y, right - area.left() + 1, 1), color);
    }
    const int firstColumn = qMax(0, columns->visualIndexAt(area.left()));
    int lastColumn = columns->visualIndexAt(right);
    if (lastColumn < 0)
        lastColumn = columns->count() - 1;
    for (int v = firstColumn; v <= lastColumn; ++v) {
        const int logical = columns->logicalIndex(v);
        if (columns->isSectionHidden(logical))
            continue;
        const int x = columns->sectionViewportPosition(logical) + columns->sectionSize(logical) - 1;
        painter->fillRect(QRect(x, area.top(), 1, bottom - area.top() + 1), color);
    }
}

void KrTableView::paintEvent(QPaintEvent *event)
{
    // The base paints first; everything below is drawn over the viewport. The grid is drawn by
    // hand only when the base's own grid is off.
    QTableView::paintEvent(event);
    QPainter painter(viewport());
    if (!QTableView::showGrid())
        paintGrid(&painter, event->rect());
    // An empty table shows a centred placeholder in the disabled text colour and no focus frame.
    if (m_model->rowCount() == 0) {
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        painter.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("暂无数据"));
        return;
    }
    // the current row stays visible while the arrow keys move it, whatever the cell delegates paint
    const QModelIndex current = currentIndex();
    // The frame is drawn only while the table has focus and a valid current cell; a row wholly
    // outside the viewport is skipped.
    if (!current.isValid() || !hasFocus())
        return;
    const int y = rowViewportPosition(current.row());
    const int h = rowHeight(current.row());
    if (y + h < 0 || y > viewport()->height())
        return;
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidth(2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The frame ends at the last column or at the viewport edge, whichever comes first, inset 1 px
    // for the 2 px pen.
    const int right = qMin(viewport()->width(), horizontalHeader()->length() - horizontalHeader()->offset());
    painter.drawRect(QRect(1, y + 1, right - 2, h - 2));
}
