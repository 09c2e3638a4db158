/*
 * Orders record rows by the "0" role of one column. Each cell reads as a number (a numeric variant
 * or numeric text), as a text compared through a numeric, case-insensitive collator, or as missing
 * (empty or "--"). Numbers come first, then texts, then missing cells, in either direction, and
 * equal values fall back to the row key from keyOf, larger first. order() sorts a whole list at
 * once; Comparer gives the same ordering one pair at a time, caching each row's value by address.
 */
#include "krrecordsort.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <algorithm>
#include <cmath>

namespace {
// The declared order of Kind, Number before Text before Missing, is the order both sorts put the
// kinds in.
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
    // Unlike cell texts, row keys that are not numbers compare case-sensitively by UTF-16 code
    // units, not through the collator.
    return a.text.compare(b.text);
}
} // namespace

bool KrRecordSort::number(const QString &text, double *value)
{
    // most texts are not numbers: tell at the first character, without copying
    int first = 0;
    while (first < text.size() && text.at(first).isSpace())
        ++first;
    // An empty or all-space text is not a number.
    if (first == text.size())
        return false;
    const QChar c = text.at(first);
    if (!c.isDigit() && c != QLatin1Char('-') && c != QLatin1Char('+') && c != QLatin1Char('.'))
        return false;
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // A trailing percent sign and thousands commas are dropped: "12.5%" reads 12.5 and "1,234"
    // reads 1234.
    if (t.endsWith(QLatin1Char('%')))
        t.chop(1);
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Non-finite results count as not numbers, even though they are written to value.
    if (ok && value)
        *value = v;
    return ok && std::isfinite(v);
}

QVector<int> KrRecordSort::order(const QList<QMap<int, QVariantMap>> &rows, int column, Qt::SortOrder order,
                                 const std::function<QString(const QMap<int, QVariantMap> &)> &keyOf)
{
    const QString display = QStringLiteral("0");
    QCollator collator;
    // Numeric mode puts "item2" before "item10".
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
        // Cells already holding numeric variants skip text parsing.
        if (v.type() == QVariant::Double || v.type() == QVariant::Int || v.type() == QVariant::LongLong) {
            k.kind = SortKey::Number;
            k.number = v.toDouble();
        } else {
            const QString text = v.toString().trimmed();
            // Empty cells and "--" placeholders sort as missing, after every number and text.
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
        // Without keyOf every row key is empty and equal, so ties keep their input order through
        // the stable sort.
        if (keyOf) {
            RowKey &key = rowKeys[i];
            key.text = keyOf(row);
            key.isNumber = number(key.text, &key.number);
        }
    }
    // Positions start as the identity, so the result lists original row indices in sorted order.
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
        // The direction only flips comparisons within one kind.
        if (const int c = compareValues(a, b))
            return ascending ? c < 0 : c > 0;
        // Ties put the larger row key first in both directions: with numeric keys "10" and "9",
        // the "10" row leads.
        return compareRowKeys(rowKeys.at(x), rowKeys.at(y)) > 0;
    });
    return positions;
}

// Holds the comparer's settings, collator and caches; the caches are mutable so before() can stay
// const.
struct KrRecordSort::Comparer::Private {
    int column = -1;
    bool ascending = true;
    std::function<QString(const QMap<int, QVariantMap> &)> keyOf;
    QCollator collator;
    // one collation key per distinct text, as order() makes them: a column of types or states has few
    mutable QHash<QString, QCollatorSortKey> collated;
    const QString display = QStringLiteral("0");

    struct Value {
        SortKey::Kind kind = SortKey::Missing;
        double number = 0;
        QString text;
        RowKey key;
    };
    // the values of rows already read, by the row's address: a binary search reads the same
    // rows again and again (rows must not move while the comparer lives)
    mutable QHash<const void *, int> seen;
    mutable QVector<Value> values;

    const QCollatorSortKey &collationKey(const QString &text) const
    {
        auto it = collated.constFind(text);
        // Collation keys are made on demand, once per distinct text, and kept for the comparer's
        // life.
        if (it == collated.constEnd())
            it = collated.insert(text, collator.sortKey(text));
        return it.value();
    }

    // the position in `values` of the row's value
    int cached(const QMap<int, QVariantMap> &row) const;

    // as order() reads a cell and a row key, without copying what it only looks at
    Value value(const QMap<int, QVariantMap> &row) const
    {
        Value out;
        // A missing cell or role leaves v null and the default Missing kind, the same kind order()
        // gets from an empty text.
        const QVariant *v = nullptr;
        auto cell = row.constFind(column);
        if (cell != row.constEnd()) {
            auto role = cell->constFind(display);
            if (role != cell->constEnd())
                v = &role.value();
        }
        // The same numeric variant types that order() treats as numbers.
        if (v && (v->type() == QVariant::Double || v->type() == QVariant::Int || v->type() == QVariant::LongLong)) {
            out.kind = SortKey::Number;
            out.number = v->toDouble();
        } else if (v) {
            // A string cell is read in place instead of through toString, and trimmed only when it
            // has space at either end.
            QString text = v->userType() == QMetaType::QString ? *static_cast<const QString *>(v->constData())
                                                               : v->toString();
            if (!text.isEmpty() && (text.at(0).isSpace() || text.at(text.size() - 1).isSpace()))
                text = text.trimmed();
            if (text.isEmpty() || text == QLatin1String("--")) {
                out.kind = SortKey::Missing;
            } else if (number(text, &out.number)) {
                out.kind = SortKey::Number;
            } else {
                out.kind = SortKey::Text;
                out.text = text;
            }
        }
        if (keyOf) {
            out.key.text = keyOf(row);
            out.key.isNumber = number(out.key.text, &out.key.number);
        }
        return out;
    }
};

KrRecordSort::Comparer::Comparer(int column, Qt::SortOrder order,
                                 std::function<QString(const QMap<int, QVariantMap> &)> keyOf)
    : d(new Private)
{
    d->column = column;
    d->ascending = order == Qt::AscendingOrder;
    d->keyOf = std::move(keyOf);
    d->collator.setNumericMode(true);
    d->collator.setCaseSensitivity(Qt::CaseInsensitive);
}

KrRecordSort::Comparer::~Comparer()
{
    // The comparer owns its Private and deletes it here.
    delete d;
}

int KrRecordSort::Comparer::Private::cached(const QMap<int, QVariantMap> &row) const
{
    auto it = seen.constFind(&row);
    if (it == seen.constEnd()) {
        // A row's value is computed on its first comparison and indexed by its position in values.
        it = seen.insert(&row, values.size());
        values.append(value(row));
    }
    return it.value();
}

bool KrRecordSort::Comparer::before(const QMap<int, QVariantMap> &a, const QMap<int, QVariantMap> &b) const
{
    // Both rows are cached before either reference is taken, because the second lookup may append
    // to values and move its storage.
    const int first = d->cached(a), second = d->cached(b);
    const Private::Value &x = d->values.at(first);
    const Private::Value &y = d->values.at(second);
    if (x.kind != y.kind)
        return x.kind < y.kind;
    int c = 0;
    if (x.kind == SortKey::Number)
        c = x.number < y.number ? -1 : (x.number > y.number ? 1 : 0);
    else if (x.kind == SortKey::Text && x.text != y.text)
        c = d->collationKey(x.text).compare(d->collationKey(y.text));
    if (c)
        return d->ascending ? c < 0 : c > 0;
    // Row keys break ties the same way order() does.
    return compareRowKeys(x.key, y.key) > 0;
}
