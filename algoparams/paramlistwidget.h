#pragma once
// The parameters of one algorithmic strategy: name, value and explanation per row,
// with an editor kept open in every value cell.
#include "hosttypes.h"
#include <QModelIndex>
#include <QVariantMap>
#include <QWidget>

namespace Ui {
class ParamListWidget;
}
class ParamListWidgetDelegate;
class KrTableView;

class ParamListWidget : public QWidget {
    Q_OBJECT
public:
    explicit ParamListWidget(QWidget *parent = nullptr);
    ~ParamListWidget() override;

    // edit mode: the row shows the description's default
    void AddParam(const QVariantMap &description, bool flag);
    // view mode: the row shows the stored value of the description's paramId
    void AddParam(const QVariantMap &description, const QVariantMap &values, bool flag);
    // the parameter map, keyed by paramId
    QVariantMap GetParamData();
    void clear();
    void setShowType(ShowType showType);
    KrTableView *tableView() const;
    ParamListWidgetDelegate *delegate() const { return m_delegate; }

public slots:
    void slotDetailClicked(bool detail);
    void slotDetailClicked_look(bool readOnly);
    void slotRecreateClicked();
    void slotClickedIndexModel(const QModelIndex &index);
    void slotTableItemDoubleClicked(const QModelIndex &index);
    void slotClosePersistentEditor();
    void updateModeData(const QModelIndex &index, const QString &data);

private:
    void addRow(const QVariantMap &description, QVariantMap valueCell);
    void openEditors();
    void editIndex(const QModelIndex &index);

    Ui::ParamListWidget *ui;
    ParamListWidgetDelegate *m_delegate;
    // persistent, so that a cleared or shrunk table never leaves it pointing at a gone row
    QPersistentModelIndex m_currentEditingIndex;
    bool m_editable = true;
    bool m_recreate = false;
};
