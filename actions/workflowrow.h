#pragma once
// The row values the workflow actions read from an instruction row
// (column -> role text -> value).
#include "hosttypes.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

namespace WorkflowRow {

using Row = QMap<int, QVariantMap>;

// column 1: the instruction id under the display role ("0") or the user role ("256")
QString instructionId(const Row &row, const QString &role);
// column 17, role "262": the node the host is told the instruction is at
KrInstructionNodeType operatingNode(const Row &row);
// column 23, role "256": the node of the row
int rowNode(const Row &row);
// column 11 under the display or the user role
QString statusText(const Row &row, const QString &role);
// column 1, role "258"
QString statusCode(const Row &row);
// column 34, display role: the row key of the table
QString rowKey(const Row &row);
// entry -1, role "256": both 1 and 2 count as checked
bool isChecked(const Row &row);
// the node whose records the actions ask the host for in a management mode
KrInstructionNodeType nodeOfMode(int mode);

} // namespace WorkflowRow
