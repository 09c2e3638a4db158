#include "workflowrow.h"

namespace WorkflowRow {

QString instructionId(const Row &row, const QString &role)
{
    return row.value(1).value(role).toString();
}

KrInstructionNodeType operatingNode(const Row &row)
{
    return KrInstructionNodeType(row.value(17).value(QStringLiteral("262")).toInt());
}

int rowNode(const Row &row)
{
    return row.value(23).value(QStringLiteral("256")).toInt();
}

QString statusText(const Row &row, const QString &role)
{
    return row.value(11).value(role).toString();
}

QString statusCode(const Row &row)
{
    return row.value(1).value(QStringLiteral("258")).toString();
}

QString rowKey(const Row &row)
{
    return row.value(34).value(QStringLiteral("0")).toString();
}

bool isChecked(const Row &row)
{
    const int state = row.value(-1).value(QStringLiteral("256")).toInt();
    return state == 1 || state == 2;
}

KrInstructionNodeType nodeOfMode(int mode)
{
    switch (mode) {
    case 0:
    case 5:
        return KrInstructionNode_Issue;
    case 1:
        return KrInstructionNode_Approval;
    case 2:
        return KrInstructionNode_Distribute;
    case 3:
    case 4:
        return KrInstructionNode_Execute;
    default:
        return KrInstructionNodeType(4);
    }
}

} // namespace WorkflowRow
