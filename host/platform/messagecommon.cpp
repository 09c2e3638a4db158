/*
 * Turns messages into QVariantMaps and back. A plain message becomes srcid, type and msg, and a
 * packed one becomes values and rows. The unpacker reads these row by row, with the values as
 * fallback.
 */
#include "messagecommon.h"

QVariant CMessageCommon::toVariant() const
{
    QVariantMap m;
    m.insert(QStringLiteral("srcid"), m_srcid);
    m.insert(QStringLiteral("type"), m_type);
    m.insert(QStringLiteral("msg"), m_msg);
    return m;
}

QVariant CPackMessageCommon::GetPackedMsg(bool compress) const
{
    Q_UNUSED(compress)
    QVariantMap m;
    m.insert(QStringLiteral("values"), m_values);
    m.insert(QStringLiteral("rows"), m_rows);
    return m;
}

void CUnPackMessageCommon::SetUnPackMsg(const QVariant &packed, bool compressed)
{
    Q_UNUSED(compressed)
    const QVariantMap m = packed.toMap();
    m_values = m.value(QStringLiteral("values")).toMap();
    m_rows.clear();
    for (const QVariant &row : m.value(QStringLiteral("rows")).toList())
        m_rows.append(row.toMap());
    // a message of plain values reads as one row
    if (m_rows.isEmpty() && !m_values.isEmpty())
        m_rows.append(m_values);
    m_current = 0;
}

QVariant CUnPackMessageCommon::GetValue(const QString &key, const QVariant &defaultValue) const
{
    // An out-of-range current row, set through SetCurrentRow, falls through to the message-level
    // values: row 3 of 2 rows returns values[key] or the default.
    if (m_current >= 0 && m_current < m_rows.size()) {
        const QVariantMap &row = m_rows.at(m_current);
        auto it = row.constFind(key);
        if (it != row.constEnd())
            return it.value();
    }
    return m_values.value(key, defaultValue);
}
