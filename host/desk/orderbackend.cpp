#include "orderbackend.h"
#include "algotradelogicnew.h"
#include "hostapi.h"
#include "hostconstants.h"
#include "hoststore.h"
#include "instancemgr.h"
#include "instructionbook.h"
#include "krpresenterclass.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSet>
#include <QDateTime>
#include <cmath>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace host {
namespace {

// A parent order: its instruction, and whether its orders are still to come. A second parent
// order for an instruction is refused while the first waits for its orders, for a short while.
struct Parent {
    QString instructionId;
    bool used = false;
    bool superseded = false;
};
struct ParentOrders {
    QMutex mutex;
    QHash<QString, Parent> byId;
    QHash<QString, QString> openByInstruction; // instruction -> parent order waiting for its orders
};
ParentOrders &parents()
{
    static ParentOrders p;
    return p;
}

// Why orders under `parentOrderId` are refused.
QString parentProblem(const QString &parentOrderId)
{
    QMutexLocker locker(&parents().mutex);
    auto it = parents().byId.constFind(parentOrderId);
    if (it != parents().byId.constEnd() && it->superseded)
        return QStringLiteral("父订单%1已被指令%2的新父订单取代，委托未发送").arg(parentOrderId, it->instructionId);
    return QStringLiteral("父订单%1不存在，委托未发送").arg(parentOrderId);
}

void parentUsed(const QString &parentOrderId)
{
    QMutexLocker locker(&parents().mutex);
    auto it = parents().byId.find(parentOrderId);
    if (it == parents().byId.end())
        return;
    it->used = true;
    if (parents().openByInstruction.value(it->instructionId) == parentOrderId)
        parents().openByInstruction.remove(it->instructionId);
}

QAtomicInt sequence(0);
int next()
{
    return sequence.fetchAndAddOrdered(1) + 1;
}

const QString kExecuting = QStringLiteral("执行");
// the largest quantity an order may carry, in shares
const double kMaxOrderQuantity = 1e12;

bool executableStatus(const QString &status)
{
    return status == QStringLiteral("待执行") || status == QStringLiteral("待复核") || status == kExecuting;
}

// Why instruction `i` takes no order now; empty when it does.
QString refusalOf(const tagInstructionInfo &i)
{
    const QString &id = i.instructionId;
    const QString &status = i.statusText;
    if (i.nodeType != KrInstructionNode_Execute)
        return QStringLiteral("指令%1不在指令执行节点，委托未发送").arg(id);
    if (executableStatus(status))
        return QString();
    if (status == QStringLiteral("待撤销") || status == QStringLiteral("已撤销"))
        return QStringLiteral("指令%1已撤销，委托未发送").arg(id);
    if (status == QStringLiteral("已拒绝") || status == QStringLiteral("失败"))
        return QStringLiteral("指令%1已被拒绝，委托未发送").arg(id);
    if (status == QStringLiteral("成功"))
        return QStringLiteral("指令%1已执行完成，委托未发送").arg(id);
    return QStringLiteral("指令已被其他用户处理：当前状态 %1，委托未发送").arg(status);
}

// Why instruction `id` cannot be executed at `node` now; empty when it can.
QString refusal(const Store &s, const QString &id, int node)
{
    auto it = s.instructionById.constFind(id);
    if (id.isEmpty() || it == s.instructionById.constEnd())
        return QStringLiteral("指令%1不存在").arg(id);
    const tagInstructionInfo &i = s.instructions.at(it.value());
    if (i.nodeType != KrInstructionNode_Execute || node != KrInstructionNode_Execute)
        return QStringLiteral("指令%1不在指令执行节点").arg(id);
    if (!executableStatus(i.statusText))
        return QStringLiteral("指令%1的状态为%2，不能执行").arg(id, i.statusText);
    return QString();
}

void markExecuting(tagInstructionInfo &i)
{
    if (i.statusText == kExecuting)
        return;
    i.statusText = kExecuting;
    i.statusCode = QStringLiteral("7");
    i.progressText = kExecuting;
}

// The detail of `symbol`: by its symbol, or by id and exchange when the fixture gave none.
tagInstructionDetail *detailOf(tagInstructionInfo &i, const QString &symbol)
{
    for (tagInstructionDetail &d : i.details)
        if (d.symbol == symbol || d.securityId + QLatin1Char('.') + d.exchange == symbol)
            return &d;
    return nullptr;
}

// What of detail `d` is still to order, in its own units (shares): instructed, less ordered
// and not cancelled, less filled outside the orders. -1 when the stored numbers are absurd.
qint64 leftOf(const tagInstructionDetail &d)
{
    qint64 working = 0;
    qint64 used = 0;
    if (!std::isfinite(d.qtyD) || d.qtyD < 0 || d.qtyD > kMaxOrderQuantity * 1000 || d.orderQty < 0 || d.qtyC < 0
        || d.qtyB < 0)
        return -1;
    const qint64 outside = qint64(std::ceil(d.qtyD));
    qint64 left = 0;
    if (__builtin_sub_overflow(d.qtyC, d.qtyB, &working) || __builtin_add_overflow(working, outside, &used)
        || __builtin_sub_overflow(d.orderQty, used, &left))
        return -1;
    return qMax<qint64>(left, 0);
}

struct Decision {
    QString clOrdID;
    QString parentOrderId;
    QString instructionId;
    QString symbol;
    double qty = 0;
    bool accepted = false;
    bool recorded = false; // the book holds the order (accepted, or kept as a rejected one)
    QString text;
    QString account;
    QString side;
    double price = 0;
};

// What can be said of an order without the book: its fields, and the fixture's rejections.
Decision decide(const Store &s, const QVariantMap &order, const QString &parentKey)
{
    Decision d;
    d.clOrdID = order.value(QLatin1String(Pexar_Fields::Security::clOrdID)).toString();
    d.symbol = order.value(QLatin1String(Pexar_Fields::Security::symbol)).toString();
    bool number = false;
    d.qty = order.value(QLatin1String(Pexar_Fields::Security::orderQty)).toDouble(&number);
    d.parentOrderId = order.value(parentKey).toString();
    d.instructionId = instructionOfParentOrder(d.parentOrderId);
    const QVariantMap rejections = s.workstation.value(QStringLiteral("orderRejections")).toMap();
    const QString account = order.value(QLatin1String(Pexar_Fields::UserAccount::tradingAccount)).toString();
    d.account = account;
    d.side = order.value(QLatin1String(Pexar_Fields::Security::side)).toString();
    d.price = order.value(QLatin1String(Pexar_Fields::Security::price)).toDouble();
    if (d.symbol.isEmpty())
        d.text = QStringLiteral("委托缺少证券代码");
    else if (account.isEmpty())
        d.text = QStringLiteral("委托缺少交易账户");
    else if (!std::isfinite(d.qty) || !(d.qty > 0))
        d.text = QStringLiteral("委托数量必须大于0");
    else if (d.qty > kMaxOrderQuantity || d.qty * displayFactor(s, d.symbol) > kMaxOrderQuantity)
        d.text = QStringLiteral("委托数量%1超出允许范围").arg(QString::number(d.qty, 'g', 15));
    else if (rejections.contains(d.symbol))
        d.text = rejections.value(d.symbol).toString();
    else if (!d.instructionId.isEmpty() && rejections.contains(d.instructionId))
        d.text = rejections.value(d.instructionId).toString();
    else
        d.accepted = true;
    if (!std::isfinite(d.qty) || std::abs(d.qty) > kMaxOrderQuantity * 1000)
        d.qty = 0; // an absurd number is not kept
    if (!std::isfinite(d.price))
        d.price = 0;
    // an order under a parent order this desk does not know (a superseded one, or one from before
    // a restart) would be told 成功 and kept nowhere; orders of no instruction at all stay as they were
    if (d.instructionId.isEmpty() && !d.parentOrderId.isEmpty()) {
        d.accepted = false;
        d.text = parentProblem(d.parentOrderId);
    }
    if (d.accepted)
        d.text = QStringLiteral("委托成功");
    return d;
}

// Decides the orders again inside the book's transaction, against the instructions as the book
// holds them now, and records them on their instructions as one operation. Every decision's
// answer is what the book committed: on failure every order is refused with the book's text.
KrNormalRsp recordDecisions(QList<Decision> &decisions)
{
    QStringList ids;
    for (const Decision &d : decisions)
        if (!d.instructionId.isEmpty() && !ids.contains(d.instructionId))
            ids.append(d.instructionId);
    if (ids.isEmpty())
        return KrNormalRsp{1, QString()};
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QList<Decision> asked = decisions;
    const KrNormalRsp rsp = changeBook(ids, [&](QMap<QString, tagInstructionInfo> &records, const Store &s) {
        decisions = asked; // the book may run the operation again after a failed try
        QSet<QString> inThisList;
        for (Decision &d : decisions) {
            if (d.instructionId.isEmpty())
                continue;
            auto it = records.find(d.instructionId);
            if (it == records.end()) {
                d.accepted = false;
                d.text = QStringLiteral("指令%1不存在，委托未发送").arg(d.instructionId);
                continue;
            }
            tagInstructionInfo &i = it.value();
            if (d.clOrdID.isEmpty()) {
                d.accepted = false;
                d.text = QStringLiteral("委托缺少委托编号");
                continue;
            }
            // the same order again is no second order: the book's answer stands
            if (inThisList.contains(d.clOrdID) || !claimBookKey(BookKey::Order, d.clOrdID, d.instructionId, s)) {
                const tagInstructionOrder *placed = nullptr;
                for (const tagInstructionOrder &o : i.orders)
                    if (o.clOrdID == d.clOrdID)
                        placed = &o;
                d.accepted = placed && placed->status != QStringLiteral("废单");
                d.text = d.accepted ? QStringLiteral("委托%1已受理，未重复发送").arg(d.clOrdID)
                                    : QStringLiteral("委托编号%1已使用，委托未发送").arg(d.clOrdID);
                continue;
            }
            inThisList.insert(d.clOrdID);
            tagInstructionDetail *detail = detailOf(i, d.symbol);
            const double factor = displayFactor(s, d.symbol);
            qint64 units = 0;
            if (d.accepted) {
                const QString why = refusalOf(i);
                if (!why.isEmpty()) {
                    d.accepted = false;
                    d.text = why;
                    continue; // never reached the instruction: nothing recorded
                }
                if (!detail) {
                    d.accepted = false;
                    d.text = QStringLiteral("指令%1不含证券%2，委托未发送").arg(i.instructionId, d.symbol);
                    continue;
                }
                const qint64 left = leftOf(*detail);
                units = qint64(std::llround(d.qty * factor));
                if (left < 0 || units > left) {
                    d.accepted = false;
                    d.text = QStringLiteral("委托数量%1超过指令剩余可委托数量%2，委托未发送")
                                 .arg(d.qty, 0, 'f', 0)
                                 .arg(left < 0 ? 0.0 : std::floor(double(left) / factor), 0, 'f', 0);
                    continue;
                }
            }
            tagInstructionOrder o;
            o.clOrdID = d.clOrdID;
            o.symbol = d.symbol;
            o.orderQty = d.qty;
            o.leavesQty = d.accepted ? d.qty : 0;
            o.status = d.accepted ? QStringLiteral("已报") : QStringLiteral("废单");
            o.tradingAccount = d.account;
            o.side = d.side;
            o.price = d.price;
            o.transactTime = now;
            if (!d.accepted)
                o.remark = d.text;
            i.orders.append(o);
            d.recorded = true;
            if (d.accepted) {
                detail->qtyC += units; // within the instructed quantity: cannot overflow
                markExecuting(i);
                d.text = QStringLiteral("委托成功");
            }
        }
        return KrNormalRsp{0, QString()};
    });
    if (rsp.code != 0) {
        decisions = asked;
        for (Decision &d : decisions) {
            if (d.instructionId.isEmpty())
                continue;
            d.accepted = false;
            d.recorded = false;
            d.text = rsp.text.isEmpty() ? QStringLiteral("指令簿写入失败，委托未发送") : rsp.text;
        }
    } else {
        for (const Decision &d : decisions)
            parentUsed(d.parentOrderId);
    }
    return rsp;
}

QVariantMap replyRow(const QString &clOrdID, bool accepted, const QString &text)
{
    QVariantMap row;
    if (!clOrdID.isEmpty())
        row.insert(QLatin1String(Pexar_Fields::Security::clOrdID), clOrdID);
    row.insert(QLatin1String(Pexar_Fields::System::requestExeStatus), accepted ? QStringLiteral("0") : QStringLiteral("8"));
    row.insert(QLatin1String(Pexar_Fields::System::textDescription), text);
    return row;
}

// An id no other desk or run of this one makes: the process's start and id, then a count.
QString uniqueId(const QString &prefix)
{
    static const QString session = QString::number(QDateTime::currentMSecsSinceEpoch(), 36).toUpper()
                                   + QString::number(QCoreApplication::applicationPid(), 36).toUpper();
    return QStringLiteral("%1%2-%3").arg(prefix, session).arg(next());
}

} // namespace

QString openParentOrder(const QString &account, const QString &id, int node, int &code, QString &why)
{
    why = read([&](const Store &s) { return refusal(s, id, node); });
    if (why.isEmpty() && account.isEmpty())
        why = QStringLiteral("指令%1没有可用的交易账户").arg(id);
    if (!why.isEmpty()) {
        code = 1;
        return QString();
    }
    QMutexLocker locker(&parents().mutex);
    // a parent order of the instruction whose orders never came (a second press while the first
    // waits for an answer, or an abandoned one) takes no orders any more: one set per instruction
    const QString waiting = parents().openByInstruction.value(id);
    if (!waiting.isEmpty()) {
        auto it = parents().byId.find(waiting);
        if (it != parents().byId.end() && !it->used)
            it->superseded = true;
    }
    code = 0;
    const QString parent = QStringLiteral("PO%1-%2").arg(id).arg(next());
    Parent p;
    p.instructionId = id;
    parents().byId.insert(parent, p);
    parents().openByInstruction.insert(id, parent);
    return parent;
}

QString instructionOfParentOrder(const QString &parentOrderId)
{
    QMutexLocker locker(&parents().mutex);
    const Parent p = parents().byId.value(parentOrderId);
    return p.superseded ? QString() : p.instructionId;
}

void forgetParentOrders()
{
    QMutexLocker locker(&parents().mutex);
    parents().byId.clear();
    parents().openByInstruction.clear();
}

QString newClientOrderId()
{
    return uniqueId(QStringLiteral("CL"));
}

qint64 orderableQuantity(const QString &instructionId, const QString &symbol)
{
    return read([&](const Store &s) -> qint64 {
        auto it = s.instructionById.constFind(instructionId);
        if (it == s.instructionById.constEnd())
            return -1;
        tagInstructionInfo i = s.instructions.at(it.value());
        if (!refusalOf(i).isEmpty())
            return 0;
        const tagInstructionDetail *d = detailOf(i, symbol);
        if (!d)
            return -1;
        const qint64 left = leftOf(*d);
        return left < 0 ? 0 : qint64(std::floor(double(left) / displayFactor(s, symbol)));
    });
}

int bookOrderBackend(const QVariant &message, QVariant &reply)
{
    const QVariantMap m = message.toMap();
    const QString type = m.value(QStringLiteral("type")).toString();
    const QVariantMap msg = m.value(QStringLiteral("msg")).toMap();
    const QVariantList rows = msg.value(QStringLiteral("rows")).toList();
    const Store s = snapshot();
    QList<Decision> decisions;
    QVariantList replyRows;

    if (type == QLatin1String("261083")) {
        // one lending order: the row, with the packed values beside it
        QVariantMap order = msg.value(QStringLiteral("values")).toMap();
        if (!rows.isEmpty()) {
            const QVariantMap row = rows.first().toMap();
            for (auto it = row.constBegin(); it != row.constEnd(); ++it)
                order.insert(it.key(), it.value());
        }
        order.insert(QLatin1String(Pexar_Fields::Security::clOrdID), uniqueId(QStringLiteral("SP")));
        decisions.append(decide(s, order, QStringLiteral("57001")));
    } else if (type == QLatin1String("NewOrderList")) {
        for (const QVariant &r : rows) {
            const QVariantMap order = r.toMap();
            if (!order.contains(QLatin1String(Pexar_Fields::Security::clOrdID)))
                continue; // the list's header
            decisions.append(decide(s, order, QLatin1String(Pexar_Fields::Security::parentOrderID)));
        }
    } else {
        replyRows.append(replyRow(QString(), false, QStringLiteral("不支持的消息类型%1").arg(type)));
    }

    // the answer is built from what the book committed
    const KrNormalRsp recorded = recordDecisions(decisions);
    if (type == QLatin1String("261083") && !decisions.isEmpty()) {
        replyRows.append(replyRow(QString(), decisions.first().accepted, decisions.first().text));
    } else if (type == QLatin1String("NewOrderList")) {
        QVariantList orderRows;
        bool all = true;
        QString firstRejection;
        for (const Decision &d : qAsConst(decisions)) {
            if (!d.accepted && firstRejection.isEmpty())
                firstRejection = d.text;
            all = all && d.accepted;
            orderRows.append(replyRow(d.clOrdID, d.accepted, d.text));
        }
        replyRows.append(replyRow(QString(), all, all ? QStringLiteral("成功") : firstRejection));
        replyRows.append(orderRows);
    }

    QVariantMap packed;
    packed.insert(QStringLiteral("rows"), replyRows);
    reply = packed;
    if (recorded.code == 0)
        announceBookChange();
    return 0;
}

QString startAlgoInstance(const QString &strategy, const QString &id, const QString &parentOrderId,
                          QString &instanceId)
{
    instanceId.clear();
    const Store s = snapshot();
    QString why = refusal(s, id, KrInstructionNode_Execute);
    bool known = false;
    for (const AesStrategy &a : s.strategies)
        known = known || a.name() == strategy;
    if (why.isEmpty() && (strategy.isEmpty() || !known))
        why = QStringLiteral("算法策略%1不存在").arg(strategy);
    if (why.isEmpty() && instructionOfParentOrder(parentOrderId) != id) {
        why = parentProblem(parentOrderId);
        why = why.startsWith(QStringLiteral("父订单%1已被").arg(parentOrderId))
                  ? why.replace(QStringLiteral("委托未发送"), QStringLiteral("算法未启动"))
                  : QStringLiteral("父订单%1不属于指令%2").arg(parentOrderId, id);
    }
    if (why.isEmpty()) {
        const QVariantMap rejections = s.workstation.value(QStringLiteral("orderRejections")).toMap();
        if (rejections.contains(id))
            why = rejections.value(id).toString();
    }
    if (!why.isEmpty())
        return why;

    // the start and id of the process keep instances of desks in other processes apart
    const QString started = uniqueId(QStringLiteral("AI"));
    // a new instance has not started yet; the market runs it
    const QString notStarted = QStringLiteral("3");
    const KrNormalRsp linked = changeBook({id}, [&](QMap<QString, tagInstructionInfo> &records, const Store &) {
        auto it = records.find(id);
        if (it == records.end())
            return KrNormalRsp{1, QStringLiteral("指令%1不存在").arg(id)};
        tagInstructionInfo &i = it.value();
        // decided again against the book as it is now: another desk may have cancelled it
        const QString refused = refusalOf(i);
        if (!refused.isEmpty())
            return KrNormalRsp{2, QString(refused).replace(QStringLiteral("委托未发送"), QStringLiteral("算法未启动"))};
        i.algoInstanceIds.append(started);
        setInstanceRecord(i, started, strategy, notStarted);
        markExecuting(i);
        return KrNormalRsp{0, QString()};
    });
    if (linked.code != 0)
        return linked.text;
    parentUsed(parentOrderId);
    instanceId = started;
    InstanceMgr::instance()->add(InstanceInfoBase(started, strategy, notStarted));
    announceBookChange();
    // the status arrives as the workstation's pushes do: later, on the algorithm service's thread
    AlgoTradeLogicNew *algo = AlgoTradeLogicNew::GetInstance();
    QMetaObject::invokeMethod(
        algo, [algo, started, notStarted] { algo->pushStatus(started, notStarted); }, Qt::QueuedConnection);
    return QStringLiteral("0");
}

tagInstructionDetail *fillDetailOf(tagInstructionInfo &instruction, const QString &symbol)
{
    for (tagInstructionDetail &d : instruction.details)
        if (d.symbol == symbol || d.securityId + QLatin1Char('.') + d.exchange == symbol)
            return &d;
    return instruction.details.size() == 1 ? &instruction.details.first() : nullptr;
}

bool filledUp(const tagInstructionInfo &instruction)
{
    if (instruction.details.isEmpty())
        return false;
    for (const tagInstructionDetail &d : instruction.details)
        if (double(d.qtyA) + d.qtyD < double(d.orderQty))
            return false;
    return true;
}

void setInstructionStatus(tagInstructionInfo &instruction, const QString &text, const QString &code)
{
    instruction.statusText = text;
    instruction.statusCode = code;
    instruction.progressText = text;
}

double displayFactor(const Store &model, const QString &symbol)
{
    auto it = model.securityBySymbol.constFind(symbol);
    const double factor = it == model.securityBySymbol.constEnd() ? 1.0 : model.securities.at(it.value()).dispFactor;
    return std::isfinite(factor) && factor > 0 ? factor : 1.0;
}

} // namespace host
