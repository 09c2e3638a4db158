#include "velatableview.h"
#include "cdatabase.h"

VelaTableView::VelaTableView(QWidget *parent) : KrTableView(parent) {}

void VelaTableView::SetTableName(const QString &name)
{
    m_tableName = name;
    const QList<QVariantMap> heads = CDataBase::GetInstance()->getPluginHeadDataInfo(name);
    if (!heads.isEmpty())
        setHeadList(heads);
    // what the user arranged in this table last time
    setColumnSettingsName(name);
}
