#pragma once
// A record table's rows by key. The hash maps a key to a slot that stays with its row however
// the rows move; two arrays of ints map slots to rows and back. Rows that move (a sort, rows
// inserted or removed above them) rewrite those arrays only: on a long table that is a pass
// over a few hundred kilobytes of ints instead of a walk over every node of the hash.
#include <QHash>
#include <QString>
#include <QVector>

class KrKeyIndex {
public:
    void clear();
    // key -> row for rows 0 .. rowCount - 1, each key held once (as made elsewhere: no row is read)
    void adopt(const QHash<QString, int> &rowOfKey, int rowCount);
    // an empty index for `rowCount` rows, each to be inserted
    void reset(int rowCount);
    int keyCount() const { return m_slots.size(); }
    int row(const QString &key) const
    {
        const auto it = m_slots.constFind(key);
        return it == m_slots.constEnd() ? -1 : m_slotRow.at(it.value());
    }
    bool contains(const QString &key) const { return m_slots.contains(key); }
    // puts `key` on `row`; a key held already moves to `row` (the row it was on loses it),
    // and the answer is false
    bool insert(const QString &key, int row);
    void remove(const QString &key);
    // the rows moved: row r is now newRow[r] (-1: gone, its key removed first), of `rowCount` rows
    void remap(const QVector<int> &newRow, int rowCount);
    // rows appended at the end, without keys yet
    void grow(int rowCount);
    // every key with its row, in no particular order
    template <typename F> void forEach(F f) const
    {
        for (auto it = m_slots.cbegin(); it != m_slots.cend(); ++it)
            f(it.key(), m_slotRow.at(it.value()));
    }

private:
    QHash<QString, int> m_slots; // key -> slot
    QVector<int> m_slotRow;      // slot -> row (-1: free)
    QVector<int> m_rowSlot;      // row -> slot (-1: no key held for the row)
    QVector<int> m_free;         // free slots
};
