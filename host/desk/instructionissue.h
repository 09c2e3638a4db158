#pragma once
// The workstation's instruction entry: a new instruction of one security enters the book
// at the issue node and is sent on to its route's next node.
#include "hosttypes.h"

namespace host {

struct NewInstruction {
    QString type = QStringLiteral("ggzl");  // clinstructiontype
    QString tradingAccount;
    QString symbol;
    QString side = QStringLiteral("1");     // "1" buy, "2" sell
    qint64 quantity = 0;
    double price = 0;
    QString route;                          // workflowKey
    QString designatedTrader;               // empty: any trader of the route
    QString remark;
};

// Checks and adds the instruction as one operation of the book, then passes it on from the
// issue node (InstructionOperator) as another; code 0 with its id in `id`, else the reason.
KrNormalRsp issueInstruction(const NewInstruction &request, QString *id = nullptr);

// The routes of the workflow section, and the traders a route may hand an instruction to.
QStringList issueRoutes();
QStringList routeTraders(const QString &route);

} // namespace host
