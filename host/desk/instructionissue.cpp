/*
 * Checks a new instruction against the book's reference records and the issuer's rights, and
 * builds its record at the issue node with a single detail for one security. It adds the record as
 * one book operation, logs every attempt, and then passes the instruction on from the issue node
 * as a second, separate operation. issueRoutes and routeTraders read the users section's "forward"
 * and "execute" maps, keyed by route.
 */
#include "instructionissue.h"
#include "auditnote.h"
#include "cbusinessdatabase.h"
#include "hostapi.h"
#include "hoststore.h"
#include "instructionbook.h"
#include "instructionbusinessdatainterface.h"
#include "userrights.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cmath>

namespace host {
namespace {

// Upper bound on an instruction's quantity (10^12).
const qint64 kMaxQuantity = 1000000000000LL;

// The "execute" map lists, for each route, its traders; an unknown route gives an empty list.
QStringList tradersOf(const Store &s, const QString &route)
{
    return s.users.value(QStringLiteral("execute")).toMap().value(route).toStringList();
}

// Why the request cannot enter the book; empty when it can. `account` and `security` receive
// the reference records it names.
QString refusal(const Store &s, const NewInstruction &r, tagUserAccountInfo *account, tagSecurityInfo *security)
{
    // A trading account may index several accounts; the first one is used. An empty index list
    // counts as no account.
    const auto byTrading = s.accountsByTrading.constFind(r.tradingAccount);
    if (r.tradingAccount.isEmpty() || byTrading == s.accountsByTrading.constEnd() || byTrading.value().isEmpty())
        return QStringLiteral("交易账户%1不存在").arg(r.tradingAccount);
    *account = s.accounts.at(byTrading.value().first());
    const auto bySymbol = s.securityBySymbol.constFind(r.symbol);
    if (r.symbol.isEmpty() || bySymbol == s.securityBySymbol.constEnd())
        return QStringLiteral("证券%1不存在").arg(r.symbol);
    *security = s.securities.at(bySymbol.value());
    if (r.side != QLatin1String("1") && r.side != QLatin1String("2"))
        return QStringLiteral("买卖方向%1无效").arg(r.side);
    // Quantity must be in 1..10^12.
    if (r.quantity <= 0 || r.quantity > kMaxQuantity)
        return QStringLiteral("指令数量%1无效").arg(r.quantity);
    // isfinite rejects NaN and infinities before the range check; the price must be above 0 and at
    // most 10^9.
    if (!std::isfinite(r.price) || r.price <= 0 || r.price > 1e9)
        return QStringLiteral("指令价格%1无效").arg(r.price);
    // runs under the book's lock: the users section is read from `s`, not through issueRoutes()
    const QVariantMap forward = s.users.value(QStringLiteral("forward")).toMap();
    const QVariantMap execute = s.users.value(QStringLiteral("execute")).toMap();
    // When both sections are empty, any route passes, even an empty one; otherwise the route must
    // be a key of either section.
    if ((!forward.isEmpty() || !execute.isEmpty()) && !forward.contains(r.route) && !execute.contains(r.route))
        return QStringLiteral("流程%1不存在").arg(r.route);
    // Traders come only from "execute", so a route that is only in "forward" refuses any
    // designated trader.
    if (!r.designatedTrader.isEmpty() && !tradersOf(s, r.route).contains(r.designatedTrader))
        return QStringLiteral("交易员%1不在流程%2中").arg(r.designatedTrader, r.route);
    // Checked last, so an earlier fault's reason wins over a missing type.
    if (r.type.isEmpty())
        return QStringLiteral("未指定指令类型");
    return QString();
}

} // namespace

QStringList issueRoutes()
{
    // Routes from "forward" come first, in the map's key order, followed by the routes found only
    // in "execute".
    return read([](const Store &s) {
        QStringList routes = s.users.value(QStringLiteral("forward")).toMap().keys();
        for (const QString &r : s.users.value(QStringLiteral("execute")).toMap().keys())
            if (!routes.contains(r))
                routes.append(r);
        return routes;
    });
}

QStringList routeTraders(const QString &route)
{
    return read([&](const Store &s) { return tradersOf(s, route); });
}

KrNormalRsp issueInstruction(const NewInstruction &request, QString *id)
{
    // The issuer is read once, before the book operation, and is used both for the rights check
    // and as the record's users.
    const QString issuer = CBusinessDataBase::GetInstance()->GetLoginAccount();
    QString added;
    // The immediately invoked lambda confines `note` to the book operation, so it ends before the
    // log record and the pass-on run.
    const KrNormalRsp rsp = [&] {
        AuditNote note(QStringLiteral("issue"));
        // No ids are passed because the record is new. Refusals answer code 1 for request faults,
        // NoRightCode for rights, and 2 when no id can be made.
        return changeBook({}, [&](QMap<QString, tagInstructionInfo> &records, const Store &s) {
        tagUserAccountInfo account;
        tagSecurityInfo security;
        const QString why = refusal(s, request, &account, &security);
        if (!why.isEmpty())
            return KrNormalRsp{1, why};
        // Runs only after refusal() has filled `account`, whose fundAccount scopes the right.
        const QString denied = rightRefusal(s, issuer, Right::Issue, account.fundAccount);
        if (!denied.isEmpty())
            return KrNormalRsp{NoRightCode, denied};
        tagInstructionInfo i;
        i.instructionId = newInstructionId(s);
        if (i.instructionId.isEmpty())
            return KrNormalRsp{2, QStringLiteral("无法生成指令编号")};
        // The key is the id with a "K" prefix: id "123" gives "K123".
        i.instructionKey = QStringLiteral("K") + i.instructionId;
        i.nodeType = KrInstructionNode_Issue;
        // Status "9" with "待流转" marks it as waiting at the issue node until it is passed on.
        i.statusText = i.progressText = QStringLiteral("待流转");
        i.statusCode = QStringLiteral("9");
        i.content = QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("clinstructiontype"), request.type},
                                                                {QStringLiteral("委托属性"), QStringLiteral("0")},
                                                                {QStringLiteral("MarginInstructionSideType"), QString()},
                                                                {QStringLiteral("rateingQty"), QStringLiteral("1")},
                                                                {QStringLiteral("strategyName"), QString()}})
                                          .toJson(QJsonDocument::Compact));
        i.remark = request.remark;
        i.assetAccount = account.assetAccount;
        // The issuer starts as owner chain, current user and issuing user.
        i.ownerChain = issuer;
        i.currentUser = issuer;
        i.issueUser = issuer;
        i.executeUserGroup = request.route;
        i.workflowKey = request.route;
        i.designatedTrader = request.designatedTrader;
        i.detailText = QStringLiteral("{\"Basis\":[]}");
        tagInstructionDetail d;
        d.tradingAccount = request.tradingAccount;
        d.exchange = security.exchange;
        d.securityId = security.securityId;
        d.symbol = security.symbol;
        d.side = request.side;
        d.entrustProp = QStringLiteral("0");
        d.orderType = QStringLiteral("2");
        d.priceType = QStringLiteral("0");
        d.orderQty = request.quantity;
        d.price = request.price;
        // The limit equals the requested price, so later ticket orders cannot cross it.
        d.limitPrice = request.price;
        i.details.append(d);
        // Set only on success; it is read after changeBook returns.
        added = i.instructionId;
        records.insert(i.instructionId, i);
        return KrNormalRsp{0, QStringLiteral("成功")};
    });
    }();
    // Every attempt is logged: the code, then the new id on success or the refusal text otherwise.
    record(QStringLiteral("IssueInstruction"),
           {request.type, request.tradingAccount, request.symbol, request.side, request.quantity, request.price, request.route,
            request.designatedTrader},
           QVariantList{rsp.code, rsp.code == 0 ? added : rsp.text});
    if (rsp.code != 0)
        return rsp;
    if (id)
        *id = added;
    // the issuer sends it on at once, as its own operation: the route's next node takes it
    const KrNormalRsp sent = InstructionBusinessDataInterface::InstructionOperator(added, KrInstructionNode_Issue,
                                                                                   KrInstructionAction_Pass, QString());
    if (sent.code != 0)
        announceBookChange(); // it waits at the issue node
    return rsp;
}

} // namespace host
