#pragma once
// Rows a producer readies for a record table on its own thread, handed to the table's owner
// beside the rows themselves: an owner whose table is empty then adopts them in one step
// (KrRecordModel::adoptSorted) instead of reading every row's key and sorting on the GUI thread.
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>
#include <QVariantMap>

struct KrPreparedRows {
    QList<QMap<int, QVariantMap>> rows;   // as the producer hands them out
    QStringList keys;                     // the key of each of `rows`
    QList<QMap<int, QVariantMap>> sorted; // `rows` in the order of a sort by sortColumn, sortOrder
    QHash<QString, int> sortedIndex;      // key -> row in `sorted`
    int keyColumn = -1;
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::DescendingOrder;
    int columns = 0;          // record columns the rows need
    int checked = 0;          // rows with a check mark
    bool uniqueKeys = false;  // no two rows share a key
    // the distinct texts of one role of one cell of the rows, for an owner that filters on them
    int tagColumn = -1;
    QString tagRole;
    QSet<QString> tags;

    // Or, for an owner whose table holds the rows handed out before (`base`), what differs: rows
    // new since then, rows built anew (a row not among either shares its data with the row of
    // its key in `base`), and the keys of rows that left. No `sorted` then.
    bool hasChanges = false;
    QList<QMap<int, QVariantMap>> base;
    QVector<int> added;   // positions in `rows`, ascending
    QVector<int> changed; // positions in `rows`, ascending
    QStringList gone;

    // keys, order and index of `rows` as a record table keyed by `keyColumn` sorted by
    // `sortColumn` would have them (KrRecordModel::keyOf, KrRecordSort::order)
    static QSharedPointer<const KrPreparedRows> prepare(const QList<QMap<int, QVariantMap>> &rows, int keyColumn,
                                                        int sortColumn, Qt::SortOrder order, int tagColumn = -1,
                                                        const QString &tagRole = QString());
    // `rows` against `base`, with the key of each of `rows`
    static QSharedPointer<const KrPreparedRows> changes(const QList<QMap<int, QVariantMap>> &base,
                                                        const QList<QMap<int, QVariantMap>> &rows, int keyColumn,
                                                        QStringList keys, QVector<int> added, QVector<int> changed,
                                                        QStringList gone);
    // whether these tell how `list` differs from `last`, keyed so
    bool changesFrom(const QList<QMap<int, QVariantMap>> &last, const QList<QMap<int, QVariantMap>> &list,
                     int key) const
    {
        return hasChanges && !base.isEmpty() && base.isSharedWith(last) && rows.isSharedWith(list) && keyColumn == key
               && keys.size() == rows.size();
    }
    // whether these were made for exactly `rows`, keyed and sorted so
    bool fits(const QList<QMap<int, QVariantMap>> &list, int key, int column, Qt::SortOrder order) const
    {
        return uniqueKeys && rows.isSharedWith(list) && keyColumn == key && sortColumn == column
               && sortOrder == order;
    }
};

using KrPreparedRowsPtr = QSharedPointer<const KrPreparedRows>;
Q_DECLARE_METATYPE(KrPreparedRowsPtr)
