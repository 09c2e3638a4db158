/*
 * Keeps a per-thread audit action name through scoped objects. Each AuditNote saves the current
 * name and installs its own, and its destructor puts the saved name back, so notes nest and unwind
 * in reverse order. auditActionOf turns a workflow node, action and status into such a name.
 */
#include "auditnote.h"
#include "hostconstants.h"
#include "hosttypes.h"

namespace host {
namespace {
thread_local QString currentNote;
} // namespace

AuditNote::AuditNote(const QString &action)
    : m_previous(currentNote)
{
    currentNote = action;
}

AuditNote::~AuditNote()
{
    currentNote = m_previous;
}

QString AuditNote::current()
{
    return currentNote;
}

QString auditActionOf(int node, int action, const QString &status)
{
    // Cancel is checked first, so it gives "cancel" at any node and status. An action that is not
    // cancel, refuse or pass becomes, for example, "action 7".
    if (action == KrInstructionAction_Cancel)
        return QStringLiteral("cancel");
    // The status matched here decides between the review and the plain execute or refuse names.
    const bool review = status == QStringLiteral("待复核");
    if (action == KrInstructionAction_Refuse)
        return node == KrInstructionNode_Execute && review ? QStringLiteral("review refuse") : QStringLiteral("refuse");
    if (action != KrInstructionAction_Pass)
        return QStringLiteral("action %1").arg(action);
    switch (node) {
    case KrInstructionNode_Issue:
        return QStringLiteral("forward");
    case KrInstructionNode_Approval:
        return QStringLiteral("approve");
    case KrInstructionNode_Distribute:
        return QStringLiteral("distribute");
    default:
        return review ? QStringLiteral("review pass") : QStringLiteral("execute");
    }
}

} // namespace host
