#include "krrecordsort.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <algorithm>
#include <cmath>

namespace {
struct SortKey {
    enum Kind { Number, Text, Missing };
    Kind kind = Missing;
    double number = 0;
    int text = -1; // index into the collator keys
};

struct RowKey {
    QString text;
    double number = 0;
    bool isNumber = false;
};

// keys compare as numbers when both are numbers, numbers before texts, otherwise as texts
int compareRowKeys(const RowKey &a, const RowKey &b)
{
    if (a.isNumber && b.isNumber)
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    if (a.isNumber != b.isNumber)
        return a.isNumber ? -1 : 1;
    return a.text.compare(b.text);
}
} // namespace

bool KrRecordSort::number(const QString &text, double *value)
{
    // most texts are not numbers: tell at the first character, without copying
    int first = 0;
    while (first < text.size() && text.at(first).isSpace())
        ++first;
    if (first == text.size())
        return false;
    const QChar c = text.at(first);
    if (!c.isDigit() && c != QLatin1Char('-') && c != QLatin1Char('+') && c != QLatin1Char('.'))
        return false;
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    if (t.endsWith(QLatin1Char('%')))
        t.chop(1);
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok && value)
        *value = v;
    return ok && std::isfinite(v);
}

QVector<int> KrRecordSort::order(const QList<QMap<int, QVariantMap>> &rows, int column, Qt::SortOrder order,
                                 const std::function<QString(const QMap<int, QVariantMap> &)> &keyOf)
{
    const QString display = QStringLiteral("0");
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QVector<SortKey> keys(rows.size());
    QVector<QCollatorSortKey> texts;
    QHash<QString, int> textIndex;
    QVector<RowKey> rowKeys(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QMap<int, QVariantMap> &row = rows.at(i);
        const QVariant v = row.value(column).value(display);
        SortKey &k = keys[i];
        if (v.type() == QVariant::Double || v.type() == QVariant::Int || v.type() == QVariant::LongLong) {
            k.kind = SortKey::Number;
            k.number = v.toDouble();
        } else {
            const QString text = v.toString().trimmed();
            if (text.isEmpty() || text == QLatin1String("--")) {
                k.kind = SortKey::Missing;
            } else if (number(text, &k.number)) {
                k.kind = SortKey::Number;
            } else {
                // one collation key per distinct text: a column of types or states has few
                k.kind = SortKey::Text;
                auto known = textIndex.constFind(text);
                if (known == textIndex.constEnd()) {
                    known = textIndex.insert(text, texts.size());
                    texts.append(collator.sortKey(text));
                }
                k.text = known.value();
            }
        }
        if (keyOf) {
            RowKey &key = rowKeys[i];
            key.text = keyOf(row);
            key.isNumber = number(key.text, &key.number);
        }
    }
    QVector<int> positions(rows.size());
    for (int i = 0; i < positions.size(); ++i)
        positions[i] = i;
    const bool ascending = order == Qt::AscendingOrder;
    auto compareValues = [&](const SortKey &a, const SortKey &b) {
        if (a.kind != b.kind)
            return 0; // kinds are ordered before the direction applies

        if (a.kind == SortKey::Number)
            return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
        if (a.kind == SortKey::Text)
            return texts.at(a.text).compare(texts.at(b.text));
        return 0;
    };
    std::stable_sort(positions.begin(), positions.end(), [&](int x, int y) {
        const SortKey &a = keys.at(x);
        const SortKey &b = keys.at(y);
        // numbers, then texts, then missing values, whichever the direction: a price
        // column sorts by price with its "混合" and "--" cells after the prices
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (const int c = compareValues(a, b))
            return ascending ? c < 0 : c > 0;
        return compareRowKeys(rowKeys.at(x), rowKeys.at(y)) > 0;
    });
    return positions;
}
