/*
 * Keeps the index its header describes. adopt and reset start it, insert and remove change keys,
 * and remap and grow follow row moves and appends. Freed slots wait on m_free for insert to reuse
 * before m_slotRow grows. insert indexes m_rowSlot by row, so the row must lie below the count
 * last given to reset, adopt, remap or grow.
 */
#include "krkeyindex.h"

#include <algorithm>
#include <numeric>

void KrKeyIndex::clear()
{
    m_slots.clear();
    m_slotRow.clear();
    m_rowSlot.clear();
    m_free.clear();
}

void KrKeyIndex::adopt(const QHash<QString, int> &rowOfKey, int rowCount)
{
    // slot and row agree at first
    m_slots = rowOfKey;
    // With every row keyed, slot i is simply row i in both directions.
    m_slotRow.resize(rowCount);
    std::iota(m_slotRow.begin(), m_slotRow.end(), 0);
    m_rowSlot = m_slotRow;
    m_free.clear();
    if (m_slots.size() != rowCount) {
        // (a caller's index that misses rows: those rows hold no key)
        std::fill(m_rowSlot.begin(), m_rowSlot.end(), -1);
        std::fill(m_slotRow.begin(), m_slotRow.end(), -1);
        for (auto it = m_slots.cbegin(); it != m_slots.cend(); ++it) {
            if (it.value() >= 0 && it.value() < rowCount) {
                m_slotRow[it.value()] = it.value();
                m_rowSlot[it.value()] = it.value();
            }
        }
        // Filled from the top so takeLast hands out the lowest free slot first: with rows 0 and 2
        // keyed out of 4, m_free is [3, 1], and the next new key takes slot 1.
        for (int s = rowCount - 1; s >= 0; --s)
            if (m_slotRow.at(s) < 0)
                m_free.append(s);
    }
}

void KrKeyIndex::reset(int rowCount)
{
    clear();
    m_slots.reserve(rowCount);
    m_rowSlot.fill(-1, rowCount);
    m_slotRow.reserve(rowCount);
}

bool KrKeyIndex::insert(const QString &key, int row)
{
    auto it = m_slots.find(key);
    if (it != m_slots.end()) {
        const int slot = it.value();
        const int was = m_slotRow.at(slot);
        // The old row is cleared only when it still points back at this slot.
        if (was >= 0 && was < m_rowSlot.size() && m_rowSlot.at(was) == slot)
            m_rowSlot[was] = -1;
        // A different key on the target row is detached: its slot now leads to no row, though the
        // key stays in the hash.
        if (m_rowSlot.at(row) >= 0 && m_rowSlot.at(row) != slot)
            m_slotRow[m_rowSlot.at(row)] = -1;
        m_slotRow[slot] = row;
        m_rowSlot[row] = slot;
        return false;
    }
    // (a row holds one key: one it held before now leads nowhere)
    if (m_rowSlot.at(row) >= 0)
        m_slotRow[m_rowSlot.at(row)] = -1;
    int slot;
    if (!m_free.isEmpty()) {
        slot = m_free.takeLast();
        m_slotRow[slot] = row;
    } else {
        slot = m_slotRow.size();
        m_slotRow.append(row);
    }
    m_rowSlot[row] = slot;
    m_slots.insert(key, slot);
    return true;
}

void KrKeyIndex::remove(const QString &key)
{
    const auto it = m_slots.find(key);
    if (it == m_slots.end())
        return;
    const int slot = it.value();
    m_slots.erase(it);
    const int row = m_slotRow.at(slot);
    if (row >= 0 && row < m_rowSlot.size() && m_rowSlot.at(row) == slot)
        m_rowSlot[row] = -1;
    // The slot goes back to m_free for the next new key.
    m_slotRow[slot] = -1;
    m_free.append(slot);
}

void KrKeyIndex::remap(const QVector<int> &newRow, int rowCount)
{
    QVector<int> rowSlot(rowCount, -1);
    // Rows that no old row maps to keep -1. With newRow [1, -1, 0] and rowCount 2, row 0's key
    // moves to row 1 and row 2's key to row 0, while row 1's key leads nowhere.
    const int n = qMin(newRow.size(), m_rowSlot.size());
    for (int r = 0; r < n; ++r) {
        const int slot = m_rowSlot.at(r);
        if (slot < 0)
            continue;
        const int to = newRow.at(r);
        if (to < 0 || to >= rowCount) {
            // a row gone with its key still held: the key now leads nowhere
            m_slotRow[slot] = -1;
            continue;
        }
        rowSlot[to] = slot;
        m_slotRow[slot] = to;
    }
    m_rowSlot.swap(rowSlot);
}

void KrKeyIndex::grow(int rowCount)
{
    const int old = m_rowSlot.size();
    if (rowCount <= old)
        return;
    m_rowSlot.resize(rowCount);
    std::fill(m_rowSlot.begin() + old, m_rowSlot.end(), -1);
}
