#pragma once
// Who is signed in at this desk and what that user may do: rights per node (issue,
// approve, distribute, execute, review, cancel; optionally per fund), four eyes (the
// issuer does not approve, the approver does not execute, unless the route's rules allow
// it) and whose instructions a trader's execution pages list.
//
// The people of the book live in the model's users section under "people" (seeded from
// the fixture, kept in the book when a database is open; see data/README.md). A model
// without people enforces nothing: every user may do everything, as a desk of one.
#include "hosttypes.h"

#include <QString>
#include <QStringList>

namespace host {

struct Store;

enum class Right { Issue, Approve, Distribute, Execute, Review, Cancel };

// "issue", "approve", ... as the fixture names them; rightLabel: 下达, 审批, ...
QString rightName(Right right);
QString rightLabel(Right right);
bool rightFromName(const QString &name, Right *right);

// The user this desk acts as. Empty (the default) signs in the fixture's login account.
void setSignedInUser(const QString &user);
// the user set by setSignedInUser (--user); empty when the desk claimed no one
QString claimedUser();
// The user set by setSignedInUser, else the model's workstation.loginAccount.
QString signedInUser(const Store &model);
QString signedInUser();

// true when the model names its people, so rights are checked
bool rightsEnforced(const Store &model);
bool isKnownUser(const Store &model, const QString &user);

// The fund an instruction belongs to: the fund account of its first detail's trading account.
QString fundOf(const Store &model, const tagInstructionInfo &instruction);

// Empty when `user` holds `right` (for `fund`, when given), else the refusal: "无权限：…".
QString rightRefusal(const Store &model, const QString &user, Right right, const QString &fund,
                     const QString &instructionId = QString());

// The right a workflow action needs at `node` for `instruction` (by its status at the
// execution node: 待复核 is reviewed, everything else executed); false for an unknown action.
bool rightForAction(int node, int action, const tagInstructionInfo &instruction, Right *right);
// The right executing `instruction` needs (review for one waiting for review).
Right rightForExecution(const tagInstructionInfo &instruction);

// Who approved the instruction: the approval recorded by the desk, else its approval user
// once it has left the approval node.
QString approverOf(const tagInstructionInfo &instruction);

// Empty, or the four-eyes refusal for `user` doing `right` on `instruction`.
QString fourEyesRefusal(const Store &model, const QString &user, Right right, const tagInstructionInfo &instruction);

// Refusal codes of the instruction service beside its workflow codes 1 to 5.
enum { NoRightCode = 6, FourEyesCode = 7 };

// Both checks in order (the right for the instruction's fund, then four eyes): code 0 when
// allowed, else NoRightCode or FourEyesCode with the text.
KrNormalRsp checkUser(const Store &model, const QString &user, Right right, const tagInstructionInfo &instruction);

// Whether the execution pages of `user` list `instruction`: the instructions handed to that
// trader, or to a group (route) of traders that includes it while no one took them. People
// with "allTraders" (and every user while rights are not enforced) see them all.
bool listsAtExecution(const Store &model, const QString &user, const tagInstructionInfo &instruction);

// The desk user a database role signs in as ("dbRoles" of a person, else the person of that
// name); empty when the role maps to no one.
QString userOfDatabaseRole(const Store &model, const QString &role);

} // namespace host
