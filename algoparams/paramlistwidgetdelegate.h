#pragma once
// Chooses, fills, locks and reads back the value editor of a parameter row from
// the row's parameter description.
#include "hosttypes.h"
#include "kritemmodeldeletage.h"
#include <QStringList>
#include <QVariantMap>

class ParamListWidgetDelegate : public KrItemModelDeletage {
    Q_OBJECT
public:
    explicit ParamListWidgetDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // the value of an editor as the parameter map holds it; an empty string without an editor
    QVariant getWidgetData(QVariantMap &description, QWidget *editor) const;

    void setDetail(bool detail) { m_detail = detail; }
    bool isDetail() const { return m_detail; }
    void setRecreate(bool recreate) { m_recreate = recreate; }
    bool isRecreate() const { return m_recreate; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    void setShowType(ShowType showType) { m_showType = showType; }
    ShowType showType() const { return m_showType; }

signals:
    void signalUpdateModelData(QModelIndex index, QString data);

private:
    QVariant readEditor(const QVariantMap &description, QWidget *editor) const;

    bool m_detail = false;
    bool m_recreate = false;
    bool m_readOnly = false;
    QStringList m_integerNames;
    QStringList m_decimalNames;
    ShowType m_showType;
};
