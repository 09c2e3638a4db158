#pragma once
// A record table whose column set and widths the workstation stores by table name.
#include "krtableview.h"

class VelaTableView : public KrTableView {
    Q_OBJECT
public:
    explicit VelaTableView(QWidget *parent = nullptr);
    // loads the stored head list of the table name and applies it
    void SetTableName(const QString &name);
    QString tableName() const { return m_tableName; }

private:
    QString m_tableName;
};
