#pragma once
// The order of a record table sorted by one column: numbers compare as numbers, texts
// as texts; numbers come before texts and missing values ("--", empty) last, whichever
// the direction; rows that tie keep the order of their row keys, newest (greatest) first.
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <QVector>
#include <functional>

namespace KrRecordSort {
// row positions in sorted order; `keyOf` gives a row's key (may be empty for no key)
QVector<int> order(const QList<QMap<int, QVariantMap>> &rows, int column, Qt::SortOrder order,
                   const std::function<QString(const QMap<int, QVariantMap> &)> &keyOf);
// The same order for single rows, as a table that stays sorted places a few new rows: true
// when `a` goes before `b`. Reads the rows' cells on every call.
class Comparer {
public:
    Comparer(int column, Qt::SortOrder order, std::function<QString(const QMap<int, QVariantMap> &)> keyOf);
    ~Comparer();
    bool before(const QMap<int, QVariantMap> &a, const QMap<int, QVariantMap> &b) const;

private:
    struct Private;
    Private *d;
};
// the number a cell text stands for ("1,234.50", "12.5%", "-3"); false for texts
bool number(const QString &text, double *value);
} // namespace KrRecordSort
