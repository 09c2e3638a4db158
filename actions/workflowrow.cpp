/*
 * Reads single values from an instruction row, each at one fixed column and role key, and maps a
 * management mode to the node whose records are requested. A missing column or role gives an empty
 * string or 0, since QMap::value returns a default-constructed value.
 */
#include "workflowrow.h"
#include "presenterclass.h"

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
    // A row without entry -1 reads as 0 and so counts as unchecked.
    const int state = row.value(-1).value(QStringLiteral("256")).toInt();
    return state == 1 || state == 2;
}

KrInstructionNodeType nodeOfMode(int mode)
{
    // a mode the page does not know asks about no real node
    return mode >= InstOrder && mode <= AutoPlan ? PresenterClass::nodeForMode(mode) : KrInstructionNodeType(4);
}

} // namespace WorkflowRow
