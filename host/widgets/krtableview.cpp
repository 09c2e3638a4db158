#include "krtableview.h"
#include "krrecordsort.h"
#include "krrelease.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QRegion>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {
const QString kCheckRole = QStringLiteral("256");
const QString kDisplayRole = QStringLiteral("0");

QString roleKey(int role)
{
    return QString::number(role);
}

// Equal records, the table's check entry (-1) aside. Records still sharing their data, and
// cells still sharing their role maps, compare in constant time.
bool sameData(const KrRecord &stored, const KrRecord &incoming)
{
    if (stored.isSharedWith(incoming))
        return true;
    auto a = stored.cbegin(), b = incoming.cbegin();
    const auto aEnd = stored.cend(), bEnd = incoming.cend();
    for (;;) {
        if (a != aEnd && a.key() == -1)
            ++a;
        if (b != bEnd && b.key() == -1)
            ++b;
        if (a == aEnd || b == bEnd)
            return a == aEnd && b == bEnd;
        if (a.key() != b.key() || !(a.value() == b.value()))
            return false;
        ++a;
        ++b;
    }
}
} // namespace

// ---- KrRecordModel ----------------------------------------------------------------

KrRecordModel::KrRecordModel(QObject *parent) : QAbstractTableModel(parent)
{
    auto changed = [this] { ++m_revision; };
    connect(this, &QAbstractItemModel::dataChanged, this, changed);
    connect(this, &QAbstractItemModel::rowsInserted, this, changed);
    connect(this, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(this, &QAbstractItemModel::modelReset, this, changed);
    connect(this, &QAbstractItemModel::columnsInserted, this, changed);
    connect(this, &QAbstractItemModel::columnsRemoved, this, changed);
}

int KrRecordModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int KrRecordModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_recordColumns + columnOffset();
}

QVariant KrRecordModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    if (role == RecordColumnRole)
        return recordColumn(index.column());
    const KrRecord &row = m_rows.at(index.row());
    if (m_checkColumn && index.column() == 0) {
        if (role == Qt::CheckStateRole)
            return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    }
    int column = recordColumn(index.column());
    // a stored head may name the column whose user value stands behind this one
    // (an operation column is enabled by the row's permission flag)
    if (role == Qt::UserRole) {
        auto source = m_userRoleSource.constFind(column);
        if (source != m_userRoleSource.constEnd())
            column = source.value();
    }
    auto cell = row.constFind(column);
    if (role == Qt::TextAlignmentRole && (cell == row.constEnd() || !cell->contains(roleKey(role)))) {
        auto alignment = m_alignments.constFind(column);
        return alignment == m_alignments.constEnd() ? QVariant() : QVariant(int(alignment.value()));
    }
    if (cell == row.constEnd())
        return QVariant();
    const QVariant v = cell->value(roleKey(role));
    if (role == Qt::ForegroundRole && v.type() == QVariant::String)
        return QColor(v.toString());
    if (role == Qt::DisplayRole && v.type() == QVariant::Double)
        return QString::number(v.toDouble(), 'f', 2);
    return v;
}

bool KrRecordModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return false;
    if (m_checkColumn && index.column() == 0 && role == Qt::CheckStateRole) {
        const bool checked = value.toInt() == Qt::Checked;
        setChecked(index.row(), checked);
        emit rowCheckStateChanged(index.row(), checked ? 1 : 0);
        return true;
    }
    setCell(index.row(), recordColumn(index.column()), roleKey(role), value);
    return true;
}

QVariant KrRecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (role != Qt::DisplayRole)
        return QVariant();
    if (m_checkColumn && section == 0)
        return QString();
    const int column = recordColumn(section);
    // a column without a stored title has an empty header
    return m_headTitles.value(column);
}

Qt::ItemFlags KrRecordModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (m_selectable)
        f |= Qt::ItemIsSelectable;
    if (m_checkColumn && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void KrRecordModel::setHeadList(const QList<QVariantMap> &heads)
{
    beginResetModel();
    m_heads = heads;
    m_headTitles.clear();
    m_headByColumn.clear();
    m_userRoleSource.clear();
    int columns = m_recordColumns;
    for (int i = 0; i < heads.size(); ++i) {
        const QVariantMap &h = heads.at(i);
        const int column = h.contains(QStringLiteral("Head_ColumnIndex")) ? h.value(QStringLiteral("Head_ColumnIndex")).toInt() : i;
        m_headTitles.insert(column, h.value(QStringLiteral("Head_DisplayRole")).toString());
        m_headByColumn.insert(column, h);
        bool ok = false;
        const int source = h.value(QStringLiteral("Head_UserRole")).toString().toInt(&ok);
        if (ok && source >= 0)
            m_userRoleSource.insert(column, source);
        columns = qMax(columns, column + 1);
    }
    m_recordColumns = columns;
    endResetModel();
}

void KrRecordModel::setRecordColumnCount(int count)
{
    if (count <= m_recordColumns)
        return;
    beginInsertColumns(QModelIndex(), m_recordColumns + columnOffset(), count + columnOffset() - 1);
    m_recordColumns = count;
    endInsertColumns();
}

void KrRecordModel::setCheckColumn(bool shown)
{
    if (shown == m_checkColumn)
        return;
    beginResetModel();
    m_checkColumn = shown;
    endResetModel();
}

void KrRecordModel::setKeyColumns(const QList<int> &columns)
{
    m_keyColumns = columns;
    m_indexDirty = true;
}

QString KrRecordModel::keyOf(const KrRecord &record) const
{
    if (m_keyColumns.size() == 1)
        return record.value(m_keyColumns.first()).value(kDisplayRole).toString();
    QStringList parts;
    for (int c : m_keyColumns)
        parts.append(record.value(c).value(kDisplayRole).toString());
    return parts.join(QLatin1Char('|'));
}

void KrRecordModel::reindex() const
{
    m_keyIndex.reset(m_rows.size());
    if (!m_keyColumns.isEmpty())
        for (int i = 0; i < m_rows.size(); ++i)
            m_keyIndex.insert(keyOf(m_rows.at(i)), i);
    m_indexDirty = false;
}

// An index that holds every row under its own key (no two rows share one) can follow inserts,
// removals and sorts by moving row numbers; on a long table that saves reading every row's
// key again, which walks the whole table's memory on the GUI thread.
// (rowsOutside: how many more rows the index should hold than the table: the rows just
// removed, or minus the rows just inserted)
bool KrRecordModel::indexExact(int rowsOutside) const
{
    return !m_indexDirty && !m_keyColumns.isEmpty() && m_keyIndex.keyCount() == m_rows.size() + rowsOutside;
}

void KrRecordModel::permuteRows(QVector<int> dest)
{
    // each swap puts one row where it ends: at most one pass over the list's slots
    for (int i = 0; i < dest.size(); ++i) {
        while (dest.at(i) != i) {
            const int j = dest.at(i);
            m_rows.swapItemsAt(i, j);
            std::swap(dest[i], dest[j]);
        }
    }
}

void KrRecordModel::shiftIndexForInsert(int row, int count)
{
    // (m_rows already holds the new rows at row .. row + count - 1)
    if (!indexExact(-count)) {
        m_indexDirty = true;
        return;
    }
    QVector<int> newRow(m_rows.size() - count);
    for (int r = 0; r < newRow.size(); ++r)
        newRow[r] = r < row ? r : r + count;
    m_keyIndex.remap(newRow, m_rows.size());
    for (int i = row; i < row + count; ++i) {
        if (!m_keyIndex.insert(keyOf(m_rows.at(i)), i)) {
            // a second row of a key: the index is rebuilt to hold the one a rebuild would
            m_indexDirty = true;
            return;
        }
    }
}

bool KrRecordModel::keysUnique() const
{
    if (m_indexDirty)
        reindex();
    return indexExact();
}

int KrRecordModel::rowOfKey(const QString &key) const
{
    if (m_keyColumns.isEmpty())
        return -1;
    if (m_indexDirty)
        reindex();
    return m_keyIndex.row(key);
}

void KrRecordModel::touchColumns(const KrRecord &record)
{
    if (record.isEmpty())
        return;
    const int last = record.lastKey();
    if (last + 1 > m_recordColumns)
        setRecordColumnCount(last + 1);
}

void KrRecordModel::insertRecords(int row, const QList<KrRecord> &records)
{
    if (records.isEmpty())
        return;
    row = qBound(0, row, m_rows.size());
    for (const KrRecord &r : records)
        touchColumns(r);
    m_sorted = false;
    beginInsertRows(QModelIndex(), row, row + records.size() - 1);
    m_checkedDirty = true;
    if (row == m_rows.size()) {
        m_rows.append(records);
        if (!m_indexDirty && !m_keyColumns.isEmpty()) {
            m_keyIndex.grow(m_rows.size());
            for (int i = row; i < m_rows.size(); ++i)
                m_keyIndex.insert(keyOf(m_rows.at(i)), i);
        }
    } else {
        for (int i = 0; i < records.size(); ++i)
            m_rows.insert(row + i, records.at(i));
        shiftIndexForInsert(row, records.size());
    }
    endInsertRows();
    checksChanged();
}

QVariant KrRecordModel::sortValue(const KrRecord &record) const
{
    return record.value(m_sortColumn).value(kDisplayRole);
}

bool KrRecordModel::replaceRow(int row, const KrRecord &record, QList<KrRecord> *replaced)
{
    const KrRecord &old = m_rows.at(row);
    if (sameData(old, record))
        return false;
    touchColumns(record);
    if (m_sorted && sortValue(old) != sortValue(record))
        m_sorted = false;
    KrRecord copy = record;
    // the check state belongs to the table, not to the data (kept only while a row is checked)
    auto check = old.constFind(-1);
    if (check != old.constEnd())
        copy.insert(-1, check.value());
    if (replaced)
        replaced->append(old);
    m_rows[row] = copy;
    return true;
}

void KrRecordModel::emitRowsChanged(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    const int lastColumn = columnCount() - 1;
    int i = 0;
    while (i < rows.size()) {
        int j = i;
        while (j + 1 < rows.size() && rows.at(j + 1) <= rows.at(j) + 1)
            ++j;
        emit dataChanged(index(rows.at(i), 0), index(rows.at(j), lastColumn));
        i = j + 1;
    }
}

bool KrRecordModel::updateRecord(const KrRecord &record)
{
    const int row = rowOfKey(keyOf(record));
    if (row < 0)
        return false;
    if (replaceRow(row, record, nullptr))
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return true;
}

QList<int> KrRecordModel::updateRecords(const QList<KrRecord> &records, const QStringList &keys,
                                        QList<KrRecord> *replaced)
{
    QList<int> missing, changed;
    for (int i = 0; i < records.size(); ++i) {
        const int row = rowOfKey(keys.at(i));
        if (row < 0)
            missing.append(i);
        else if (replaceRow(row, records.at(i), replaced))
            changed.append(row);
    }
    emitRowsChanged(changed);
    return missing;
}

QList<int> KrRecordModel::rowsWithKeysNotIn(const QSet<QString> &keys) const
{
    QList<int> rows;
    if (m_keyColumns.isEmpty())
        return rows;
    if (m_indexDirty)
        reindex();
    if (m_keyIndex.keyCount() != m_rows.size()) {
        // rows sharing a key: the index holds one of them, so look at every row
        for (int i = 0; i < m_rows.size(); ++i)
            if (!keys.contains(keyOf(m_rows.at(i))))
                rows.append(i);
        return rows;
    }
    m_keyIndex.forEach([&](const QString &key, int row) {
        if (!keys.contains(key))
            rows.append(row);
    });
    std::sort(rows.begin(), rows.end());
    return rows;
}

void KrRecordModel::upsertRecords(const QList<KrRecord> &records)
{
    if (m_keyColumns.isEmpty()) {
        insertRecords(m_rows.size(), records);
        return;
    }
    QStringList keys;
    keys.reserve(records.size());
    for (const KrRecord &r : records)
        keys.append(keyOf(r));
    QList<KrRecord> added;
    for (int i : updateRecords(records, keys))
        added.append(records.at(i));
    insertRecords(m_rows.size(), added);
}

void KrRecordModel::removeRows(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    while (!rows.isEmpty() && rows.first() < 0)
        rows.removeFirst();
    while (!rows.isEmpty() && rows.last() >= m_rows.size())
        rows.removeLast();
    if (rows.isEmpty())
        return;
    // the keys of the rows that go leave the index; the others follow their rows
    const int oldCount = m_rows.size();
    const bool indexFollows = indexExact();
    if (indexFollows)
        for (int r : qAsConst(rows))
            m_keyIndex.remove(keyOf(m_rows.at(r)));
    // contiguous runs are removed in one step each, from the bottom up
    int i = rows.size() - 1;
    while (i >= 0) {
        const int end = rows.at(i);
        int start = end;
        while (i > 0 && rows.at(i - 1) == start - 1) {
            --i;
            --start;
        }
        --i;
        beginRemoveRows(QModelIndex(), start, end);
        m_rows.erase(m_rows.begin() + start, m_rows.begin() + end + 1);
        m_checkedDirty = true;
        endRemoveRows();
    }
    if (indexFollows) {
        QVector<int> newRow(oldCount);
        int gone = 0;
        for (int r = 0; r < oldCount; ++r) {
            if (gone < rows.size() && rows.at(gone) == r) {
                newRow[r] = -1;
                ++gone;
            } else {
                newRow[r] = r - gone;
            }
        }
        m_keyIndex.remap(newRow, m_rows.size());
        if (m_keyIndex.keyCount() != m_rows.size())
            m_indexDirty = true;
    } else {
        m_indexDirty = true;
    }
    checksChanged();
}

void KrRecordModel::replaceRows(QList<int> removed, int row, const QList<KrRecord> &records)
{
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    while (!removed.isEmpty() && removed.first() < 0)
        removed.removeFirst();
    while (!removed.isEmpty() && removed.last() >= m_rows.size())
        removed.removeLast();
    if (removed.isEmpty() && records.isEmpty())
        return;
    const int oldCount = m_rows.size();
    const int keptCount = oldCount - removed.size();
    row = qBound(0, row, keptCount);
    const bool sorted = m_sorted && m_sortColumn >= 0 && (row == 0 || row == keptCount);
    if (removed.isEmpty() && !sorted) {
        insertRecords(row, records); // one step already
        return;
    }
    for (const KrRecord &r : records)
        touchColumns(r);
    const bool indexFollows = indexExact();

    // the kept rows, in their order
    QVector<int> kept;
    kept.reserve(keptCount);
    {
        int r = 0;
        for (int gone : qAsConst(removed)) {
            for (; r < gone; ++r)
                kept.append(r);
            r = gone + 1;
        }
        for (; r < oldCount; ++r)
            kept.append(r);
    }

    // where each new record goes among the kept rows: before kept row slot[i]
    QVector<int> order(records.size()); // the records in the order they go in
    QVector<int> slot(records.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    if (sorted) {
        std::function<QString(const KrRecord &)> key;
        if (!m_keyColumns.isEmpty())
            key = [this](const KrRecord &r) { return keyOf(r); };
        const KrRecordSort::Comparer compare(m_sortColumn, m_sortOrder, key);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return compare.before(records.at(a), records.at(b)); });
        // inserted at the top, a record goes before the rows it ties with; at the end, after them
        const bool first = row == 0;
        int low = 0;
        for (int i = 0; i < order.size(); ++i) {
            const KrRecord &r = records.at(order.at(i));
            int lo = low, hi = keptCount;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                const KrRecord &k = m_rows.at(kept.at(mid));
                const bool goesAfter = first ? compare.before(k, r) : !compare.before(r, k);
                if (goesAfter)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            slot[i] = lo;
            low = lo;
        }
    } else {
        for (int i = 0; i < slot.size(); ++i)
            slot[i] = row;
    }

    emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    const QModelIndexList before = persistentIndexList();
    int checkedGone = 0;
    if (!m_checkedDirty) {
        for (int gone : qAsConst(removed)) {
            const KrRecord &r = m_rows.at(gone);
            auto check = r.constFind(-1);
            if (check != r.constEnd() && check.value().value(kCheckRole).toBool())
                ++checkedGone;
        }
    }
    // the removed rows' keys leave the index while their records are at hand
    if (indexFollows)
        for (int gone : qAsConst(removed))
            m_keyIndex.remove(keyOf(m_rows.at(gone)));

    // where every row ends: a kept row after the new records placed before it, the i-th new
    // record (in `order`) after slot[i] kept rows and i records
    const int count = keptCount + records.size();
    QVector<int> newRow(oldCount, -1);
    {
        int next = 0;
        for (int k = 0; k < keptCount; ++k) {
            while (next < slot.size() && slot.at(next) <= k)
                ++next;
            newRow[kept.at(k)] = k + next;
        }
    }
    // The list is rearranged in place: the new records go on its end, a permutation of its slots
    // puts every row where it ends and the removed rows last, and those are cut off. Rows that
    // stay are not copied (on a long table a copy would touch every record).
    QList<KrRecord> old; // the removed rows' data goes when this list does, after the views let go
    old.reserve(removed.size());
    for (int gone : qAsConst(removed)) {
        old.append(KrRecord());
        old.last().swap(m_rows[gone]);
    }
    m_rows.reserve(oldCount + records.size());
    for (int i = 0; i < order.size(); ++i)
        m_rows.append(records.at(order.at(i)));
    QVector<int> dest(oldCount + records.size());
    {
        int tail = count;
        for (int r = 0; r < oldCount; ++r)
            dest[r] = newRow.at(r) >= 0 ? newRow.at(r) : tail++;
        for (int i = 0; i < order.size(); ++i)
            dest[oldCount + i] = slot.at(i) + i;
    }
    permuteRows(std::move(dest));
    m_rows.erase(m_rows.begin() + count, m_rows.end());
    m_checkedCount -= checkedGone;
    for (const KrRecord &r : records)
        if (!r.isEmpty() && r.firstKey() == -1)
            m_checkedDirty = true;
    if (!sorted && !records.isEmpty())
        m_sorted = false;

    if (indexFollows) {
        m_keyIndex.remap(newRow, count);
        for (int i = 0; i < order.size(); ++i) {
            const int r = slot.at(i) + i;
            if (!m_keyIndex.insert(keyOf(m_rows.at(r)), r)) {
                m_indexDirty = true;
                break;
            }
        }
        if (!m_indexDirty && m_keyIndex.keyCount() != m_rows.size())
            m_indexDirty = true;
    } else {
        m_indexDirty = true;
    }

    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &i : before) {
        const int to = i.row() < oldCount ? newRow.at(i.row()) : -1;
        after.append(to < 0 ? QModelIndex() : index(to, i.column()));
    }
    changePersistentIndexList(before, after);
    ++m_revision;
    emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    checksChanged();
    if (!old.isEmpty())
        krReleaseLater(std::move(old));
}

bool KrRecordModel::adoptSorted(const QList<KrRecord> &records, const QHash<QString, int> &keyIndex, int columns,
                                int checked, int sortColumn, Qt::SortOrder order)
{
    if (!m_rows.isEmpty())
        return false;
    if (records.isEmpty())
        return true;
    if (columns > m_recordColumns)
        setRecordColumnCount(columns);
    beginInsertRows(QModelIndex(), 0, records.size() - 1);
    m_rows = records;
    m_keyIndex.adopt(keyIndex, m_rows.size());
    m_indexDirty = m_keyColumns.isEmpty() || m_keyIndex.keyCount() != m_rows.size();
    m_checkedCount = checked;
    m_checkedDirty = checked < 0;
    m_sortColumn = sortColumn;
    m_sortOrder = order;
    m_sorted = sortColumn >= 0;
    endInsertRows();
    checksChanged();
    return true;
}

void KrRecordModel::clearRecords()
{
    beginResetModel();
    // (a long table's records are freed elsewhere, after the views let go of them)
    QList<KrRecord> old = std::exchange(m_rows, {});
    m_keyIndex.clear();
    m_indexDirty = false;
    m_checkedCount = 0;
    m_checkedDirty = false;
    m_sorted = false;
    endResetModel();
    checksChanged();
    if (!old.isEmpty())
        krReleaseLater(std::move(old));
}

void KrRecordModel::setCell(int row, int recordColumn, const QString &role, const QVariant &value)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row][recordColumn].insert(role, value);
    if (role == kDisplayRole && m_keyColumns.contains(recordColumn))
        m_indexDirty = true; // the row's key changed
    ++m_revision; // also for the columns no view shows
    if (recordColumn == m_sortColumn)
        m_sorted = false;
    if (recordColumn >= 0) {
        const QModelIndex i = index(row, viewColumn(recordColumn));
        emit dataChanged(i, i, {role.toInt()});
    }
}

bool KrRecordModel::isChecked(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return false;
    const KrRecord &record = m_rows.at(row);
    auto check = record.constFind(-1);
    return check != record.constEnd() && check.value().value(kCheckRole).toBool();
}

void KrRecordModel::setChecked(int row, bool checked)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const bool was = isChecked(row);
    // an unchecked row drops its check entry, so its record shares its data with the load again
    if (checked)
        m_rows[row][-1].insert(kCheckRole, true);
    else if (m_rows.at(row).contains(-1))
        m_rows[row].remove(-1);
    if (!m_checkedDirty && was != checked)
        m_checkedCount += checked ? 1 : -1;
    if (m_checkColumn) {
        const QModelIndex i = index(row, 0);
        emit dataChanged(i, i, {Qt::CheckStateRole});
    }
    if (was != checked)
        checksChanged();
}

int KrRecordModel::checkedCount() const
{
    if (m_checkedDirty) {
        m_checkedCount = 0;
        for (int row = 0; row < m_rows.size(); ++row)
            if (isChecked(row))
                ++m_checkedCount;
        m_checkedDirty = false;
    }
    return m_checkedCount;
}

void KrRecordModel::checksChanged()
{
    if (m_checkColumn)
        emit checkedRowsChanged();
}

void KrRecordModel::setColumnAlignment(int recordColumn, Qt::Alignment alignment)
{
    m_alignments.insert(recordColumn, alignment);
    if (!m_rows.isEmpty() && recordColumn >= 0 && recordColumn < m_recordColumns)
        emit dataChanged(index(0, viewColumn(recordColumn)), index(m_rows.size() - 1, viewColumn(recordColumn)),
                         {Qt::TextAlignmentRole});
}

void KrRecordModel::sort(int column, Qt::SortOrder order)
{
    if (column < columnOffset() || column >= columnCount())
        return;
    sortByColumn(recordColumn(column), order);
}

void KrRecordModel::sortByColumn(int recordColumn, Qt::SortOrder order)
{
    // rows that still stand in the order of the last sort by the same column stay as they are
    if (m_sorted && recordColumn == m_sortColumn && order == m_sortOrder)
        return;
    m_sortColumn = recordColumn;
    m_sortOrder = order;
    m_sorted = true;
    std::function<QString(const KrRecord &)> key;
    if (!m_keyColumns.isEmpty())
        key = [this](const KrRecord &r) { return keyOf(r); };
    const QVector<int> positions = KrRecordSort::order(m_rows, recordColumn, order, key);
    bool moved = false;
    for (int i = 0; i < positions.size() && !moved; ++i)
        moved = positions.at(i) != i;
    if (!moved)
        return;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QVector<int> newRow(m_rows.size());
    for (int i = 0; i < positions.size(); ++i)
        newRow[positions.at(i)] = i;
    permuteRows(newRow);
    QModelIndexList after;
    for (const QModelIndex &i : before)
        after.append(index(newRow.value(i.row()), i.column()));
    changePersistentIndexList(before, after);
    // the key index follows the rows rather than reading every row's key again
    if (indexExact())
        m_keyIndex.remap(newRow, m_rows.size());
    else
        m_indexDirty = true;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- KrHeaderView -----------------------------------------------------------------

KrHeaderView::KrHeaderView(Qt::Orientation orientation, QWidget *parent) : QHeaderView(orientation, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    // a resize or move while the mouse is down is the user's
    auto mark = [this] {
        if (QGuiApplication::mouseButtons() != Qt::NoButton)
            m_layoutPress = true;
    };
    connect(this, &QHeaderView::sectionResized, this, mark);
    connect(this, &QHeaderView::sectionMoved, this, mark);
}

const KrRecordModel *KrHeaderView::recordModel() const
{
    return qobject_cast<const KrRecordModel *>(model());
}

void KrHeaderView::setCheckBoxShow(bool show)
{
    m_checkBox = show;
    if (auto *table = qobject_cast<KrTableView *>(parentWidget()))
        table->recordModel()->setCheckColumn(show);
    viewport()->update();
}

Qt::CheckState KrHeaderView::checkState() const
{
    const KrRecordModel *m = recordModel();
    if (!m || m->rowCount() == 0)
        return Qt::Unchecked;
    const int checked = m->checkedCount();
    if (checked == 0)
        return Qt::Unchecked;
    return checked == m->rowCount() ? Qt::Checked : Qt::PartiallyChecked;
}

void KrHeaderView::setSortArrowShown(bool shown)
{
    m_arrow = shown;
    viewport()->update();
}

void KrHeaderView::setCheckState(Qt::CheckState state)
{
    m_clicked = state;
    viewport()->update();
}

QRect KrHeaderView::checkBoxRect() const
{
    const int x = sectionViewportPosition(0);
    const int w = sectionSize(0);
    return QRect(x + (w - 14) / 2, (height() - 14) / 2, 14, 14);
}

void KrHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // the section painting leaves the painter clipped and translated; the box goes on a clean state
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (m_arrow && logicalIndex == sortIndicatorSection() && rect.width() > 16) {
        const int x = rect.right() - 10, y = rect.center().y();
        const QPolygon arrow = sortIndicatorOrder() == Qt::AscendingOrder
            ? QPolygon({QPoint(x - 4, y + 2), QPoint(x + 4, y + 2), QPoint(x, y - 3)})
            : QPolygon({QPoint(x - 4, y - 2), QPoint(x + 4, y - 2), QPoint(x, y + 3)});
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::ButtonText));
        painter->drawPolygon(arrow);
        painter->restore();
    }
    if (!m_checkBox || logicalIndex != 0)
        return;
    // drawn like the row boxes below it
    QStyleOptionViewItem option;
    option.initFrom(this);
    option.rect = QRect(rect.left() + (rect.width() - 14) / 2, rect.top() + (rect.height() - 14) / 2, 14, 14);
    const Qt::CheckState state = checkState();
    option.state = QStyle::State_Enabled
        | (state == Qt::Checked ? QStyle::State_On : state == Qt::PartiallyChecked ? QStyle::State_NoChange : QStyle::State_Off);
    painter->save();
    style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &option, painter, this);
    painter->restore();
}

void KrHeaderView::mousePressEvent(QMouseEvent *event)
{
    if (m_checkBox && event->button() == Qt::LeftButton && logicalIndexAt(event->pos()) == 0) {
        // a box that shows every row checked, or that the user has just checked, clears;
        // otherwise the click checks and the page decides which rows take the mark
        const Qt::CheckState shown = checkState();
        const bool clear = shown == Qt::Checked || (shown == Qt::PartiallyChecked && m_clicked == Qt::Checked);
        m_clicked = clear ? Qt::Unchecked : Qt::Checked;
        if (clear)
            if (auto *table = qobject_cast<KrTableView *>(parentWidget()))
                for (int row : table->getRowsByCheckStatus(true))
                    table->setCheckStatusByRow(row, false);
        viewport()->update();
        m_boxPress = true;
        emit checkStateChanged(clear ? 0 : 2);
        return;
    }
    m_boxPress = false;
    m_layoutPress = false;
    QHeaderView::mousePressEvent(event);
}

void KrHeaderView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_boxPress) {
        // the box took the press; the section does not sort
        m_boxPress = false;
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
    if (m_layoutPress) {
        m_layoutPress = false;
        emit userLayoutChanged();
    }
}

void KrHeaderView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_checkBox && logicalIndexAt(event->pos()) == 0)
        return;
    QHeaderView::mouseDoubleClickEvent(event);
    // a double click on a handle fits the column to its contents
    emit userLayoutChanged();
}

// ---- KrModelIndex -----------------------------------------------------------------

int KrModelIndex::column(const QModelIndex &index)
{
    if (auto *model = qobject_cast<const KrRecordModel *>(index.model()))
        return model->recordColumn(index.column());
    return index.column();
}

// ---- KrTableView ------------------------------------------------------------------

KrTableView::KrTableView(QWidget *parent)
    : QTableView(parent), m_model(new KrRecordModel(this)), m_header(new KrHeaderView(Qt::Horizontal, this)),
      m_checkDelegate(new QStyledItemDelegate(this))
{
    setHorizontalHeader(m_header);
    setModel(m_model);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(26);
    m_header->setDefaultSectionSize(110);
    // which column takes the spare room is decided per column (updateStretch)
    m_header->setStretchLastSection(false);
    m_header->setSectionsMovable(true);
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    setAlternatingRowColors(true);
    setWordWrap(false);
    // the grid is drawn as filled rectangles (paintGrid): the base's line drawing costs a first
    // paint of a full table several milliseconds
    QTableView::setShowGrid(false);
    setMouseTracking(true);
    // header clicks sort through the record model; nothing is sorted until a column is chosen
    m_header->setSortIndicator(-1, Qt::DescendingOrder);
    QTableView::setSortingEnabled(true);
    // the header draws its own arrow, pointing the way the values grow
    m_header->setSortIndicatorShown(false);
    connect(m_header, &KrHeaderView::checkStateChanged, this, &KrTableView::signalHeadCheckStateChanged);
    connect(m_model, &KrRecordModel::rowCheckStateChanged, this, &KrTableView::signalRowCheckStateChanged);
    connect(m_model, &KrRecordModel::checkedRowsChanged, m_header->viewport(), qOverload<>(&QWidget::update));
    connect(m_header, &QHeaderView::sectionClicked, this, &KrTableView::onSectionClicked);
    connect(m_header, &QWidget::customContextMenuRequested, this, &KrTableView::showHeaderMenu);
    connect(m_header, &KrHeaderView::userLayoutChanged, this, [this] {
        // what the user arranged is kept, so a reset of the rows does not undo it
        m_userOrder.clear();
        for (int v = 0; v < m_header->count(); ++v) {
            const int logical = m_header->logicalIndex(v);
            if (logical >= m_model->columnOffset())
                m_userOrder.append(m_model->recordColumn(logical));
        }
        updateStretch();
        saveColumnSettings();
    });
    connect(m_header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // only the column the user drags; the stretched one follows on its own
        if (QGuiApplication::mouseButtons() == Qt::NoButton || logical == m_stretchColumn
            || logical < m_model->columnOffset() || size <= 0)
            return;
        m_userWidths.insert(m_model->recordColumn(logical), size);
    });
    // the check column keeps a plain delegate: cell delegates of the data columns never see its clicks
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        setItemDelegateForColumn(0, m_model->hasCheckColumn() ? m_checkDelegate : nullptr);
        // the check column shifts the view columns: hidden record columns and widths follow their records
        applyColumns(0, m_model->columnCount() - 1);
        applyColumnOrder();
        updateStretch();
    });
    // columns that appear with later rows take the page's and the user's settings too
    connect(m_model, &QAbstractItemModel::columnsInserted, this, [this](const QModelIndex &, int first, int last) {
        applyColumns(first, last);
        applyColumnOrder();
        updateStretch();
    });
    connectOwnerCheckSlots();
}

bool KrTableView::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        connectOwnerCheckSlots();
    return QTableView::event(event);
}

void KrTableView::connectOwnerCheckSlots()
{
    for (const QMetaObject::Connection &c : qAsConst(m_ownerConnections))
        disconnect(c);
    m_ownerConnections.clear();
    const QMetaObject &self = KrTableView::staticMetaObject;
    const QMetaMethod headSignal = self.method(self.indexOfSignal("signalHeadCheckStateChanged(int)"));
    const QMetaMethod rowSignal = self.method(self.indexOfSignal("signalRowCheckStateChanged(int,int)"));
    for (QWidget *owner = parentWidget(); owner; owner = owner->parentWidget()) {
        const QMetaObject *mo = owner->metaObject();
        const int head = mo->indexOfSlot("slotHeadCheckStateChanged(int)");
        const int row = mo->indexOfSlot("slotRowCheckStateChanged(int,int)");
        if (head < 0 && row < 0)
            continue;
        if (head >= 0)
            m_ownerConnections.append(connect(this, headSignal, owner, mo->method(head)));
        if (row >= 0)
            m_ownerConnections.append(connect(this, rowSignal, owner, mo->method(row)));
        return;
    }
}

void KrTableView::mouseMoveEvent(QMouseEvent *event)
{
    QTableView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->pos());
    if (m_hovered.isValid() && m_hovered != index)
        update(m_hovered);
    m_hovered = index;
    if (!index.isValid())
        return;
    QStyleOptionViewItem option = viewOptions();
    option.rect = visualRect(index);
    if (QAbstractItemDelegate *delegate = itemDelegate(index))
        delegate->editorEvent(event, m_model, option, index);
    update(index);
}

void KrTableView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles)
{
    // For any change wider than one cell the base repaints the whole viewport, so a reload
    // that touches a few rows anywhere in a long table would cost a full paint each time.
    // A change of a few rows repaints the bands of those in view; wide changes, spans and
    // size changes keep the base's way.
    constexpr int kFewRows = 64;
    const bool few = topLeft.isValid() && bottomRight.isValid() && topLeft != bottomRight
                     && topLeft.model() == model() && !topLeft.parent().isValid()
                     && bottomRight.row() - topLeft.row() < kFewRows && !m_hasSpans
                     && !roles.contains(Qt::SizeHintRole);
    if (!few) {
        QTableView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const int height = viewport()->height();
    QRegion band;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        // a cell with an editor or widget takes the new data as the base gives it to one cell
        for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
            const QModelIndex cell = model()->index(row, column);
            if (QTableView::indexWidget(cell))
                QTableView::dataChanged(cell, cell, roles);
        }
        if (isRowHidden(row))
            continue;
        const int y = rowViewportPosition(row);
        const int h = rowHeight(row);
        if (y + h > 0 && y < height)
            band += QRect(0, y, viewport()->width(), h);
    }
    if (isVisible() && !band.isEmpty())
        viewport()->update(band);
}

void KrTableView::setCurrentIndex(const QModelIndex &index, bool select)
{
    if (!selectionModel())
        return;
    if (select)
        QTableView::setCurrentIndex(index);
    else
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void KrTableView::openPersistentEditor(int row, int column)
{
    QTableView::openPersistentEditor(index(row, column));
}

void KrTableView::closePersistentEditor(int row, int column)
{
    QTableView::closePersistentEditor(index(row, column));
}

KrTableView::~KrTableView() = default;

void KrTableView::setHeadList(const QList<QVariantMap> &heads)
{
    m_headOrder.clear();
    for (int i = 0; i < heads.size(); ++i) {
        const QVariantMap &h = heads.at(i);
        const int column = h.contains(QStringLiteral("Head_ColumnIndex")) ? h.value(QStringLiteral("Head_ColumnIndex")).toInt() : i;
        // column -1 is the row check box column of the stored configuration
        if (column == -1) {
            setCheckBoxShow(h.value(QStringLiteral("Head_ShowRole"), true).toBool());
            continue;
        }
        if (h.contains(QStringLiteral("Head_ShowRole"))) {
            if (h.value(QStringLiteral("Head_ShowRole")).toBool())
                m_hiddenColumns.remove(column);
            else
                m_hiddenColumns.insert(column);
        }
        if (h.contains(QStringLiteral("Head_Width")))
            m_widths.insert(column, h.value(QStringLiteral("Head_Width")).toInt());
        // the stored list is in display order: the columns stand as the user arranged them
        if (h.contains(QStringLiteral("Head_ColumnIndex")))
            m_headOrder.append(column);
    }
    // the model reset applies hidden columns, widths and order to the new sections
    m_model->setHeadList(heads);
}

void KrTableView::setColumnShow(int column, bool shown)
{
    if (shown)
        m_hiddenColumns.remove(column);
    else
        m_hiddenColumns.insert(column);
    const int view = m_model->viewColumn(column);
    if (view < m_model->columnCount())
        setColumnHidden(view, columnHiddenFor(column));
    updateStretch();
}

void KrTableView::setColumnWidth(int column, int width)
{
    m_widths.insert(column, width);
    m_userWidths.remove(column);
    const int view = m_model->viewColumn(column);
    if (view < m_model->columnCount())
        QTableView::setColumnWidth(view, width);
    updateStretch();
}

void KrTableView::setColumnTextAlignment(int column, Qt::Alignment alignment)
{
    m_model->setColumnAlignment(column, alignment);
}

void KrTableView::setKeyColumn(const QList<int> &columns)
{
    m_model->setKeyColumns(columns);
}

void KrTableView::setKeyColumn(int column)
{
    m_model->setKeyColumns({column});
}

void KrTableView::setSerialNumberColumnPropety(bool shown, const QString &)
{
    verticalHeader()->setVisible(shown);
}

void KrTableView::setKrTableItemDelegate(QAbstractItemDelegate *delegate)
{
    setItemDelegate(delegate);
}

void KrTableView::setCheckBoxShow(bool shown)
{
    m_header->setCheckBoxShow(shown);
    if (shown)
        QTableView::setColumnWidth(0, 32);
}

void KrTableView::setItemSelectable(bool selectable)
{
    m_model->setItemSelectable(selectable);
}

void KrTableView::addRecordData(const KrRecord &record)
{
    m_model->insertRecords(m_model->rowCount(), {record});
}

void KrTableView::insertRecordData(int row, const KrRecord &record)
{
    m_model->insertRecords(row, {record});
}

void KrTableView::insertRecordDataList(int row, const QList<KrRecord> &records)
{
    m_model->insertRecords(row, records);
}

void KrTableView::updataRecordData(const KrRecord &record)
{
    m_model->updateRecord(record);
}

void KrTableView::updateRecordDataList(const QList<KrRecord> &records)
{
    m_model->upsertRecords(records);
}

void KrTableView::deleteRecordData(const KrRecord &record)
{
    deleteRecordDataList({record});
}

void KrTableView::deleteRecordDataList(const QList<KrRecord> &records)
{
    QList<int> rows;
    for (const KrRecord &r : records) {
        const int row = m_model->rowOfKey(m_model->keyOf(r));
        if (row >= 0)
            rows.append(row);
    }
    m_model->removeRows(rows);
}

void KrTableView::clear()
{
    m_model->clearRecords();
    m_header->setCheckState(Qt::Unchecked);
}

KrRecord KrTableView::getRowData(int row) const
{
    return m_model->record(row);
}

int KrTableView::getRowCount() const
{
    return m_model->rowCount();
}

int KrTableView::getRowByKey(const QString &key) const
{
    return m_model->rowOfKey(key);
}

QList<int> KrTableView::getRowsByCheckStatus(bool checked) const
{
    QList<int> rows;
    // the model counts its checked rows: a reload asks this of a table with none checked
    if (checked && m_model->checkedCount() == 0)
        return rows;
    for (int i = 0; i < m_model->rowCount(); ++i)
        if (m_model->isChecked(i) == checked)
            rows.append(i);
    return rows;
}

void KrTableView::setCheckStatusByRow(int row, bool checked)
{
    m_model->setChecked(row, checked);
}

QList<KrRecord> KrTableView::getViewData() const
{
    return m_model->records();
}

void KrTableView::setSortIndicator(int column, Qt::SortOrder order)
{
    m_pageSortColumn = column;
    m_pageSortOrder = order;
    if (!m_userSort) {
        m_sortColumn = column;
        m_sortOrder = order;
    }
    applySort();
}

QModelIndex KrTableView::index(int row, int column, const QModelIndex &parent) const
{
    return m_model->index(row, m_model->viewColumn(column), parent);
}

QWidget *KrTableView::indexWidget(int row, int column) const
{
    return QTableView::indexWidget(index(row, column));
}

void KrTableView::setSpan(int row, int column, int rowSpanCount, int columnSpanCount)
{
    if (rowSpanCount > 1 || columnSpanCount > 1) {
        m_hasSpans = true;
        // spanned cells have no grid inside: the base knows where
        QTableView::setShowGrid(true);
    }
    QTableView::setSpan(row, m_model->viewColumn(column), rowSpanCount, columnSpanCount);
}
