#pragma once
// Bus and order messages. A packed message is a QVariantMap {"values": map, "rows": list of maps}.
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class CMessageCommon {
public:
    virtual ~CMessageCommon() = default;
    void SetSrcid(const QVariant &srcid) { m_srcid = srcid; }
    void SetType(const QVariant &type) { m_type = type; }
    void SetMsg(const QVariant &msg) { m_msg = msg; }
    QVariant GetSrcid() const { return m_srcid; }
    QVariant GetType() const { return m_type; }
    QVariant GetMsg() const { return m_msg; }
    // {"srcid", "type", "msg"}: what the journal and the order back end see
    QVariant toVariant() const;

private:
    QVariant m_srcid;
    QVariant m_type;
    QVariant m_msg;
};

class CEventMessageCommon : public CMessageCommon {
};

class CPackMessageCommon {
public:
    void AddVaule(const QString &key, const QVariant &value) { m_values.insert(key, value); }
    void AddRowVaule(const QVariantMap &row) { m_rows.append(row); }
    // `compress` is the bus's transport choice; the content is the same either way
    QVariant GetPackedMsg(bool compress) const;

private:
    QVariantMap m_values;
    QVariantList m_rows;
};

class CUnPackMessageCommon {
public:
    void SetUnPackMsg(const QVariant &packed, bool compressed);
    int GetRowCount() const { return m_rows.size(); }
    void SetCurrentRow(int row) { m_current = row; }
    QVariant GetValue(const QString &key, const QVariant &defaultValue) const;

private:
    QVariantMap m_values;
    QList<QVariantMap> m_rows;
    int m_current = 0;
};
