/*
 * Builds the shared KrPreparedRows packages. changes() wraps a diff the caller has already worked
 * out. prepare() reads each row's key, counts columns and checked rows, gathers tags, and sorts a
 * copy of the rows through KrRecordSort::order. Both register the pointer type with the meta-type
 * system on first use so it can travel through queued signals.
 */
#include "krpreparedrows.h"
#include "krrecordsort.h"

KrPreparedRowsPtr KrPreparedRows::changes(const QList<QMap<int, QVariantMap>> &base,
                                          const QList<QMap<int, QVariantMap>> &rows, int keyColumn, QStringList keys,
                                          QVector<int> added, QVector<int> changed, QStringList gone)
{
    static const int registered = qRegisterMetaType<KrPreparedRowsPtr>("KrPreparedRowsPtr");
    Q_UNUSED(registered)
    auto *p = new KrPreparedRows;
    // Copying a QList shares its data, so fits() and changesFrom() can later test isSharedWith
    // against the owner's list.
    p->rows = rows;
    p->keys = std::move(keys);
    p->keyColumn = keyColumn;
    p->hasChanges = true;
    p->base = base;
    p->added = std::move(added);
    p->changed = std::move(changed);
    p->gone = std::move(gone);
    return KrPreparedRowsPtr(p);
}

KrPreparedRowsPtr KrPreparedRows::prepare(const QList<QMap<int, QVariantMap>> &rows, int keyColumn, int sortColumn,
                                          Qt::SortOrder order, int tagColumn, const QString &tagRole)
{
    static const int registered = qRegisterMetaType<KrPreparedRowsPtr>("KrPreparedRowsPtr");
    Q_UNUSED(registered)
    const QString display = QStringLiteral("0");
    auto *p = new KrPreparedRows;
    p->rows = rows;
    p->keyColumn = keyColumn;
    p->sortColumn = sortColumn;
    p->sortOrder = order;
    p->tagColumn = tagColumn;
    p->tagRole = tagRole;
    p->keys.reserve(rows.size());
    QHash<QString, int> position;
    position.reserve(rows.size());
    p->uniqueKeys = true;
    for (int i = 0; i < rows.size(); ++i) {
        const QMap<int, QVariantMap> &row = rows.at(i);
        // Each row's key is the "0" role of the key column; a row without it gets an empty key.
        p->keys.append(row.value(keyColumn).value(display).toString());
        if (tagColumn >= 0)
            p->tags.insert(row.value(tagColumn).value(tagRole).toString());
        if (row.isEmpty())
            continue;
        // Cells are keyed by column, so the highest key decides: a row with keys -1, 0 and 5 needs
        // 6 columns.
        p->columns = qMax(p->columns, row.lastKey() + 1);
        if (row.firstKey() == -1 && row.first().value(QStringLiteral("256")).toBool())
            ++p->checked;
    }
    const QStringList &keys = p->keys;
    const QVector<int> sorted = KrRecordSort::order(rows, sortColumn, order,
                                                    [&](const QMap<int, QVariantMap> &row) {
                                                        return row.value(keyColumn).value(display).toString();
                                                    });
    p->sorted.reserve(rows.size());
    p->sortedIndex.reserve(rows.size());
    for (int i = 0; i < sorted.size(); ++i) {
        p->sorted.append(rows.at(sorted.at(i)));
        // A key seen twice keeps its later position, so rows sharing a key leave sortedIndex short
        // of the row count and uniqueKeys false.
        p->sortedIndex.insert(keys.at(sorted.at(i)), i);
    }
    p->uniqueKeys = p->sortedIndex.size() == rows.size();
    return KrPreparedRowsPtr(p);
}
