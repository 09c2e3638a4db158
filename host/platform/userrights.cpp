/*
 * Decides who this desk acts as and whether that user may act on an instruction. A mutex-guarded,
 * process-wide claimed user overrides the workstation's loginAccount. Rights come from the people
 * map in model.users, and per-route rules come from "rules" keyed by workflowKey. rightForAction
 * turns a workflow node and action into the Right it needs. checkUser then runs rightRefusal for
 * the instruction's fund, followed by fourEyesRefusal. When the users section has no "people" key,
 * both checks pass.
 */
#include "userrights.h"
#include "hostconstants.h"
#include "hoststore.h"

#include <QMutex>
#include <QMutexLocker>

namespace host {
namespace {

// Shared by every thread of the process; user is read and written only while mutex is held.
struct SignedIn {
    QMutex mutex;
    QString user;
};
SignedIn &signedIn()
{
    // A function-local static is initialised on first use, so callers in other static initialisers
    // still find it ready.
    static SignedIn s;
    return s;
}

const QString kPeople = QStringLiteral("people");
const QString kRules = QStringLiteral("rules");
const QString kAll = QStringLiteral("*");

QVariantMap people(const Store &model)
{
    return model.users.value(kPeople).toMap();
}

QVariantMap person(const Store &model, const QString &user)
{
    return people(model).value(user).toMap();
}

bool flag(const QVariantMap &map, const QString &key, bool fallback)
{
    const QVariant v = map.value(key);
    // An absent key yields the fallback, while a stored false stays false.
    return v.isValid() ? v.toBool() : fallback;
}

// true when `funds` (a list, "*" or nothing) admits `fund`
bool fundAdmitted(const QVariant &funds, const QString &fund)
{
    // An absent or null funds value admits every fund. A string admits only "*" or that exact
    // fund. A list admits everything when empty, or when it holds "*" or the fund: ["F1","F2"]
    // admits F2 but not F3.
    if (!funds.isValid() || funds.isNull())
        return true;
    if (funds.type() == QVariant::String)
        return funds.toString() == kAll || funds.toString() == fund;
    const QStringList list = funds.toStringList();
    return list.isEmpty() || list.contains(kAll) || list.contains(fund);
}

} // namespace

QString rightName(Right right)
{
    switch (right) {
    case Right::Issue:
        return QStringLiteral("issue");
    case Right::Approve:
        return QStringLiteral("approve");
    case Right::Distribute:
        return QStringLiteral("distribute");
    case Right::Execute:
        return QStringLiteral("execute");
    case Right::Review:
        return QStringLiteral("review");
    case Right::Cancel:
        return QStringLiteral("cancel");
    }
    // Reached only for a value outside the six enumerators.
    return QString();
}

QString rightLabel(Right right)
{
    switch (right) {
    case Right::Issue:
        return QStringLiteral("下达");
    case Right::Approve:
        return QStringLiteral("审批");
    case Right::Distribute:
        return QStringLiteral("分发");
    case Right::Execute:
        return QStringLiteral("执行");
    case Right::Review:
        return QStringLiteral("复核");
    case Right::Cancel:
        return QStringLiteral("撤销");
    }
    return QString();
}

bool rightFromName(const QString &name, Right *right)
{
    // The name match is exact and case-sensitive. On an unknown name *right is left untouched and
    // the result is false.
    for (Right r : {Right::Issue, Right::Approve, Right::Distribute, Right::Execute, Right::Review, Right::Cancel})
        if (rightName(r) == name) {
            *right = r;
            return true;
        }
    return false;
}

void setSignedInUser(const QString &user)
{
    QMutexLocker locker(&signedIn().mutex);
    // Trimming makes " alice " and "alice" the same user; a whitespace-only name clears the claim,
    // so the login account applies again.
    signedIn().user = user.trimmed();
}

QString claimedUser()
{
    QMutexLocker locker(&signedIn().mutex);
    return signedIn().user;
}

QString signedInUser(const Store &model)
{
    {
        QMutexLocker locker(&signedIn().mutex);
        // The claimed user wins over the model's login account.
        if (!signedIn().user.isEmpty())
            return signedIn().user;
    }
    return model.workstation.value(QStringLiteral("loginAccount")).toString();
}

QString signedInUser()
{
    {
        // The braces release the mutex before host::read runs, so the two locks are never held
        // together.
        QMutexLocker locker(&signedIn().mutex);
        if (!signedIn().user.isEmpty())
            return signedIn().user;
    }
    return read([](const Store &s) { return s.workstation.value(QStringLiteral("loginAccount")).toString(); });
}

bool rightsEnforced(const Store &model)
{
    // The key alone switches checking on: with "people" present but empty, no user is known, so
    // every non-empty user is refused.
    return model.users.contains(kPeople);
}

bool isKnownUser(const Store &model, const QString &user)
{
    return !user.isEmpty() && people(model).contains(user);
}

QString fundOf(const Store &model, const tagInstructionInfo &instruction)
{
    // The first detail whose trading account has an indexed account decides, using that index's
    // first account; failing that the asset account is tried. An empty result makes rightRefusal
    // skip the fund check.
    for (const tagInstructionDetail &d : instruction.details) {
        const auto it = model.accountsByTrading.constFind(d.tradingAccount);
        if (it != model.accountsByTrading.constEnd() && !it.value().isEmpty())
            return model.accounts.at(it.value().first()).fundAccount;
    }
    if (!instruction.assetAccount.isEmpty()) {
        const auto it = model.accountsByAsset.constFind(instruction.assetAccount);
        if (it != model.accountsByAsset.constEnd() && !it.value().isEmpty())
            return model.accounts.at(it.value().first()).fundAccount;
    }
    return QString();
}

QString rightRefusal(const Store &model, const QString &user, Right right, const QString &fund,
                     const QString &instructionId)
{
    if (!rightsEnforced(model))
        return QString();
    // The instruction id is appended to a refusal only when one is given.
    const QString about = instructionId.isEmpty() ? QString() : QStringLiteral("（指令%1）").arg(instructionId);
    if (user.isEmpty())
        return QStringLiteral("无权限：未登录的用户不能%1%2").arg(rightLabel(right), about);
    if (!isKnownUser(model, user))
        return QStringLiteral("无权限：用户%1不是指令簿的用户%2").arg(user, about);
    const QVariantMap p = person(model, user);
    const QVariant rights = p.value(QStringLiteral("rights"));
    bool held = false;
    QVariant funds = p.value(QStringLiteral("funds"));
    // In map form a specific right name beats "*", and its value replaces the person-level funds
    // even when it is null. Example: with rights {"approve":["F1"],"*":null}, approve on F2 is
    // refused, while execute falls to "*" and admits every fund.
    if (rights.type() == QVariant::Map) {
        const QVariantMap byRight = rights.toMap();
        held = byRight.contains(rightName(right)) || byRight.contains(kAll);
        if (byRight.contains(rightName(right)))
            funds = byRight.value(rightName(right));
        else if (held)
            funds = byRight.value(kAll);
    } else {
        // In list form the person-level "funds" still applies. A missing "rights" value converts
        // to an empty list, so the user holds nothing.
        const QStringList names = rights.toStringList();
        held = names.contains(rightName(right)) || names.contains(kAll);
    }
    if (!held)
        return QStringLiteral("无权限：用户%1没有%2权限%3").arg(user, rightLabel(right), about);
    // An empty fund, such as one fundOf could not find, skips the fund test entirely.
    if (!fund.isEmpty() && !fundAdmitted(funds, fund))
        return QStringLiteral("无权限：用户%1没有基金%2的%3权限%4").arg(user, fund, rightLabel(right), about);
    return QString();
}

bool rightForAction(int node, int action, const tagInstructionInfo &instruction, Right *right)
{
    // Cancel needs the Cancel right at every node, so it is checked before the node is looked at.
    if (action == KrInstructionAction_Cancel) {
        *right = Right::Cancel;
        return true;
    }
    // Other actions give no right; *right is left unchanged.
    if (action != KrInstructionAction_Pass && action != KrInstructionAction_Refuse)
        return false;
    switch (node) {
    case KrInstructionNode_Issue:
        *right = Right::Issue;
        return true;
    case KrInstructionNode_Approval:
        *right = Right::Approve;
        return true;
    case KrInstructionNode_Distribute:
        *right = Right::Distribute;
        return true;
    case KrInstructionNode_Execute:
        *right = rightForExecution(instruction);
        return true;
    default:
        return false;
    }
}

Right rightForExecution(const tagInstructionInfo &instruction)
{
    // Only the exact status text selects Review; every other status needs Execute.
    return instruction.statusText == QStringLiteral("待复核") ? Right::Review : Right::Execute;
}

QString approverOf(const tagInstructionInfo &instruction)
{
    const QString recorded = instruction.extra.value(QStringLiteral("approvedBy")).toString();
    if (!recorded.isEmpty())
        return recorded;
    // A recorded approver wins. Otherwise approveUser counts only once nodeType is past the
    // approval node, which relies on the node constants' ordering; before that no approver
    // conflict exists.
    return instruction.nodeType > KrInstructionNode_Approval ? instruction.approveUser : QString();
}

QString fourEyesRefusal(const Store &model, const QString &user, Right right, const tagInstructionInfo &instruction)
{
    // An empty user yields no four-eyes refusal here; in checkUser, rightRefusal has already
    // refused that user.
    if (!rightsEnforced(model) || user.isEmpty())
        return QString();
    // fourEyes defaults to true, so a person must set it to false to be exempt.
    if (!flag(person(model, user), QStringLiteral("fourEyes"), true))
        return QString();
    // A route with no rules gives an empty map; both permissions then default to false, so both
    // restrictions apply.
    const QVariantMap rules = model.users.value(kRules).toMap().value(instruction.workflowKey).toMap();
    if (right == Right::Approve && instruction.issueUser == user && !flag(rules, QStringLiteral("issuerMayApprove"), false))
        return QStringLiteral("四眼原则：指令%1由%2下达，下达人不能审批").arg(instruction.instructionId, user);
    if ((right == Right::Execute || right == Right::Review) && approverOf(instruction) == user
        && !flag(rules, QStringLiteral("approverMayExecute"), false))
        return QStringLiteral("四眼原则：指令%1由%2审批，审批人不能执行").arg(instruction.instructionId, user);
    return QString();
}

KrNormalRsp checkUser(const Store &model, const QString &user, Right right, const tagInstructionInfo &instruction)
{
    // The right is checked first, so a user who lacks it gets NoRightCode even when four eyes
    // would also fail.
    QString why = rightRefusal(model, user, right, fundOf(model, instruction), instruction.instructionId);
    if (!why.isEmpty())
        return KrNormalRsp{NoRightCode, why};
    why = fourEyesRefusal(model, user, right, instruction);
    if (!why.isEmpty())
        return KrNormalRsp{FourEyesCode, why};
    return KrNormalRsp{0, QString()};
}

bool listsAtExecution(const Store &model, const QString &user, const tagInstructionInfo &instruction)
{
    // With rights not enforced, every instruction is listed, even for an empty user.
    if (!rightsEnforced(model) || flag(person(model, user), QStringLiteral("allTraders"), false))
        return true;
    if (user.isEmpty())
        return false;
    // A named executor restricts the listing to that one user, whatever the group holds.
    if (!instruction.executeUser.isEmpty())
        return instruction.executeUser == user;
    // With no group set, the route's workflowKey picks the trader list in users["execute"].
    const QString group = instruction.executeUserGroup.isEmpty() ? instruction.workflowKey : instruction.executeUserGroup;
    return model.users.value(QStringLiteral("execute")).toMap().value(group).toStringList().contains(user);
}

QString userOfDatabaseRole(const Store &model, const QString &role)
{
    if (role.isEmpty())
        return QString();
    const QVariantMap all = people(model);
    // QVariantMap iterates in key order, so when two people claim the same role the alphabetically
    // first name wins.
    for (auto it = all.constBegin(); it != all.constEnd(); ++it)
        if (it.value().toMap().value(QStringLiteral("dbRoles")).toStringList().contains(role))
            return it.key();
    // a person without roles of its own signs in under a role of the same name
    if (all.contains(role) && !all.value(role).toMap().contains(QStringLiteral("dbRoles")))
        return role;
    return QString();
}

} // namespace host
