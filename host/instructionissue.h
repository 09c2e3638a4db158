#pragma once
// The workstation's instruction entry: a new instruction of one security enters the book
// at the issue node, waiting to be forwarded along its route.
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

// Checks and adds the instruction as one operation of the book; code 0 with its id in `id`,
// else the reason. Announces INSTRUCTION_Info_Update on success.
KrNormalRsp issueInstruction(const NewInstruction &request, QString *id = nullptr);

// The routes of the workflow section, and the traders a route may hand an instruction to.
QStringList issueRoutes();
QStringList routeTraders(const QString &route);

} // namespace host
