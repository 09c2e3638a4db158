#include "orderbackend.h"
#include "algotradelogicnew.h"
#include "hostapi.h"
#include "hostconstants.h"
#include "hoststore.h"
#include "instancemgr.h"
#include "instructionbook.h"
#include "krpresenterclass.h"

#include <QAtomicInt>
#include <QDateTime>
#include <cmath>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace host {
namespace {

struct ParentOrders {
    QMutex mutex;
    QHash<QString, QString> instructionByParent;
};
ParentOrders &parents()
{
    static ParentOrders p;
    return p;
}

QAtomicInt sequence(0);
int next()
{
    return sequence.fetchAndAddOrdered(1) + 1;
}

const QString kExecuting = QStringLiteral("执行");

bool executableStatus(const QString &status)
{
    return status == QStringLiteral("待执行") || status == QStringLiteral("待复核") || status == kExecuting;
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

double dispFactor(const Store &s, const QString &symbol)
{
    auto it = s.securityBySymbol.constFind(symbol);
    const double factor = it == s.securityBySymbol.constEnd() ? 1.0 : s.securities.at(it.value()).dispFactor;
    return factor > 0 ? factor : 1.0;
}

struct Decision {
    QString clOrdID;
    QString instructionId;
    QString symbol;
    double qty = 0;
    bool accepted = false;
    QString text;
    QString account;
    QString side;
    double price = 0;
};

Decision decide(const Store &s, const QVariantMap &order, const QString &parentKey)
{
    Decision d;
    d.clOrdID = order.value(QLatin1String(Pexar_Fields::Security::clOrdID)).toString();
    d.symbol = order.value(QLatin1String(Pexar_Fields::Security::symbol)).toString();
    d.qty = order.value(QLatin1String(Pexar_Fields::Security::orderQty)).toDouble();
    d.instructionId = instructionOfParentOrder(order.value(parentKey).toString());
    const QVariantMap rejections = s.workstation.value(QStringLiteral("orderRejections")).toMap();
    const QString account = order.value(QLatin1String(Pexar_Fields::UserAccount::tradingAccount)).toString();
    d.account = account;
    d.side = order.value(QLatin1String(Pexar_Fields::Security::side)).toString();
    d.price = order.value(QLatin1String(Pexar_Fields::Security::price)).toDouble();
    if (d.symbol.isEmpty())
        d.text = QStringLiteral("委托缺少证券代码");
    else if (account.isEmpty())
        d.text = QStringLiteral("委托缺少交易账户");
    else if (!(d.qty > 0))
        d.text = QStringLiteral("委托数量必须大于0");
    else if (rejections.contains(d.symbol))
        d.text = rejections.value(d.symbol).toString();
    else if (!d.instructionId.isEmpty() && rejections.contains(d.instructionId))
        d.text = rejections.value(d.instructionId).toString();
    else
        d.accepted = true;
    if (d.accepted)
        d.text = QStringLiteral("委托成功");
    return d;
}

// Records the decided orders on their instructions, as one operation of the book;
// true when the book changed.
bool recordDecisions(const QList<Decision> &decisions)
{
    QStringList ids;
    for (const Decision &d : decisions)
        if (!d.instructionId.isEmpty() && !ids.contains(d.instructionId))
            ids.append(d.instructionId);
    if (ids.isEmpty())
        return false;
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const KrNormalRsp rsp = changeBook(ids, [&](QMap<QString, tagInstructionInfo> &records, const Store &s) {
        for (const Decision &d : decisions) {
            auto it = records.find(d.instructionId);
            if (it == records.end())
                continue;
            tagInstructionInfo &i = it.value();
            tagInstructionOrder o;
            o.clOrdID = d.clOrdID;
            o.symbol = d.symbol;
            o.orderQty = d.qty;
            o.leavesQty = d.accepted ? d.qty : 0;
            o.status = d.accepted ? QStringLiteral("已报") : QStringLiteral("废单");
            o.tradingAccount = d.account;
            o.side = d.side;
            o.price = std::isfinite(d.price) ? d.price : 0;
            o.transactTime = now;
            if (!d.accepted)
                o.remark = d.text;
            i.orders.append(o);
            if (d.accepted) {
                if (tagInstructionDetail *detail = detailOf(i, d.symbol))
                    detail->qtyC += qint64(d.qty * dispFactor(s, d.symbol));
                markExecuting(i);
            }
        }
        return KrNormalRsp{0, QString()};
    });
    return rsp.code == 0;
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
    code = 0;
    const QString parent = QStringLiteral("PO%1-%2").arg(id).arg(next());
    QMutexLocker locker(&parents().mutex);
    parents().instructionByParent.insert(parent, id);
    return parent;
}

QString instructionOfParentOrder(const QString &parentOrderId)
{
    QMutexLocker locker(&parents().mutex);
    return parents().instructionByParent.value(parentOrderId);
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
        order.insert(QLatin1String(Pexar_Fields::Security::clOrdID), QStringLiteral("SP%1").arg(next(), 8, 10, QLatin1Char('0')));
        const Decision d = decide(s, order, QStringLiteral("57001"));
        decisions.append(d);
        replyRows.append(replyRow(QString(), d.accepted, d.text));
    } else if (type == QLatin1String("NewOrderList")) {
        QVariantList orderRows;
        bool all = true;
        QString firstRejection;
        for (const QVariant &r : rows) {
            const QVariantMap order = r.toMap();
            if (!order.contains(QLatin1String(Pexar_Fields::Security::clOrdID)))
                continue; // the list's header
            const Decision d = decide(s, order, QLatin1String(Pexar_Fields::Security::parentOrderID));
            decisions.append(d);
            if (!d.accepted && firstRejection.isEmpty())
                firstRejection = d.text;
            all = all && d.accepted;
            orderRows.append(replyRow(d.clOrdID, d.accepted, d.text));
        }
        replyRows.append(replyRow(QString(), all, all ? QStringLiteral("成功") : firstRejection));
        replyRows.append(orderRows);
    } else {
        replyRows.append(replyRow(QString(), false, QStringLiteral("不支持的消息类型%1").arg(type)));
    }

    QVariantMap packed;
    packed.insert(QStringLiteral("rows"), replyRows);
    reply = packed;
    if (recordDecisions(decisions))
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
    if (why.isEmpty() && instructionOfParentOrder(parentOrderId) != id)
        why = QStringLiteral("父订单%1不属于指令%2").arg(parentOrderId, id);
    if (why.isEmpty()) {
        const QVariantMap rejections = s.workstation.value(QStringLiteral("orderRejections")).toMap();
        if (rejections.contains(id))
            why = rejections.value(id).toString();
    }
    if (!why.isEmpty())
        return why;

    // the time keeps instances of desks in other processes apart
    instanceId = QStringLiteral("AI%1%2")
                     .arg(QDateTime::currentDateTime().toString(QStringLiteral("HHmmsszzz")))
                     .arg(next(), 4, 10, QLatin1Char('0'));
    // a new instance has not started yet; the market runs it
    const QString notStarted = QStringLiteral("3");
    const QString started = instanceId;
    const KrNormalRsp linked = changeBook({id}, [&](QMap<QString, tagInstructionInfo> &records, const Store &) {
        auto it = records.find(id);
        if (it == records.end())
            return KrNormalRsp{1, QStringLiteral("指令%1不存在").arg(id)};
        tagInstructionInfo &i = it.value();
        i.algoInstanceIds.append(started);
        setInstanceRecord(i, started, strategy, notStarted);
        markExecuting(i);
        return KrNormalRsp{0, QString()};
    });
    if (linked.code != 0) {
        instanceId.clear();
        return linked.text;
    }
    InstanceMgr::instance()->add(InstanceInfoBase(started, strategy, notStarted));
    announceBookChange();
    // the status arrives as the workstation's pushes do: later, on the algorithm service's thread
    AlgoTradeLogicNew *algo = AlgoTradeLogicNew::GetInstance();
    QMetaObject::invokeMethod(
        algo, [algo, started, notStarted] { algo->pushStatus(started, notStarted); }, Qt::QueuedConnection);
    return QStringLiteral("0");
}

} // namespace host
