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
// the number a cell text stands for ("1,234.50", "12.5%", "-3"); false for texts
bool number(const QString &text, double *value);
} // namespace KrRecordSort
