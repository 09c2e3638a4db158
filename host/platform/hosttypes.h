#pragma once
// Records the workstation's services hand to the plug-in.
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

// The host's response record: code 0 is success; a default one holds -100.
struct KrNormalRsp {
    int code = -100;
    QString text;
};
Q_DECLARE_METATYPE(KrNormalRsp)

// Workflow node of an instruction.
enum KrInstructionNodeType : int {
    KrInstructionNode_Issue = 0,
    KrInstructionNode_Approval = 1,
    KrInstructionNode_Distribute = 2,
    KrInstructionNode_Execute = 3,
};
Q_DECLARE_METATYPE(KrInstructionNodeType)

// Action of InstructionOperator: 1 pass, 2 cancel, 4 refuse.
enum KrInstructionActionType : int {
    KrInstructionAction_Pass = 1,
    KrInstructionAction_Cancel = 2,
    KrInstructionAction_Refuse = 4,
};

// The user's quantity display unit: 0 as they are, 1 in ten-thousands (万), 2 in hundred-millions (亿).
using ShowType = int;

struct tagUserAccountInfo {
    QString fundAccount;      // 资金账号
    QString fundAccountName;
    QString tradingAccount;   // 交易账号
    QString tradingAccountName;
    QString assetAccount;     // 资产单元
    QString assetAccountName;
    int fundProp = 1;
    static tagUserAccountInfo fromJson(const QJsonObject &o);
};

struct tagPartyId {
    int PartyRole = 0;
    QString PartyID;
};
bool operator==(const tagPartyId &a, const tagPartyId &b);

// One order already placed for an instruction (what execution views look at).
struct tagInstructionOrder {
    QString clOrdID;
    QString symbol;
    double orderQty = 0;
    double leavesQty = 0; // quantity still working; 0 once the order is done
    QString status;
    // what the detail window's reported orders show; empty or 0 when the host has none
    QString tradingAccount;
    QString side;           // "1" buy, "2" sell
    double price = 0;
    double cumQty = 0;      // filled
    double avgPx = 0;       // average fill price
    double cancelQty = 0;
    QString transactTime;   // "yyyy-MM-dd HH:mm:ss"
    QString remark;         // the exchange's or the host's note on the order
    static tagInstructionOrder fromJson(const QJsonObject &o);
};
bool operator==(const tagInstructionOrder &a, const tagInstructionOrder &b);

// One security of an instruction. The quantities and amounts are the host's
// bookkeeping of the security; the row builder only combines them:
//   filled      = qtyA + qtyD           remaining to fill  = orderQty - qtyA - qtyD
//   net ordered = qtyC - qtyB           remaining to order = orderQty - qtyC - qtyD + qtyB
struct tagInstructionDetail {
    QString tradingAccount;
    QString exchange;
    QString securityId;
    QString symbol;
    QString side;          // "1" buy, "2" sell
    QString entrustProp;
    QString orderType;
    QString priceType;
    QString planText;      // automatic planning: the plan of this security
    qint64 orderQty = 0;   // instructed quantity (指令数量)
    qint64 qtyA = 0;       // filled by the orders of this instruction (成交数量)
    qint64 qtyB = 0;       // cancelled (撤单数量)
    qint64 qtyC = 0;       // ordered, filled and working orders alike (委托数量)
    double qtyD = 0;       // filled outside the instruction's own orders: algorithm or manual fills (外部成交数量)
    double amountA = 0;    // filled amount of qtyA (成交金额)
    double amountB = 0;    // filled amount of qtyD (外部成交金额)
    double avgPrice = 0;   // average fill price over qtyA + qtyD (成交均价)
    double price = 0;      // instruction price (指令价格)
    double limitPrice = 0; // limit price the orders may not cross (限价)
    QList<tagPartyId> noPartyIDs;
    // trailing texts of block-trade and arbitrage instructions (row columns)
    QString contraFirm;    // counterparty firm (对手方), column 25 "256" of arbitrage legs
    QString engagedId;     // agreement number of a block trade (约定号), column 28 "256"
    QString contraSeat;    // Shenzhen counterparty seat (对手方席位), column 5 "256"
    QString contraTrader;  // counterparty trader (对手方交易员), column 38 "256"
    QString contactInfo;   // contact of the counterparty (联系方式), column 39 "256"
    QString settleType;    // settlement type code (结算方式), column 40 "256"
    QVariantMap texts;     // further texts of the detail by name
    static tagInstructionDetail fromJson(const QJsonObject &o);
};
// every field (a field added above belongs in the comparison too: row caches rely on it)
bool operator==(const tagInstructionDetail &a, const tagInstructionDetail &b);

// One instruction as the instruction service returns it.
struct tagInstructionInfo {
    QString instructionId;
    QString instructionKey;
    QString statusText;
    QString statusCode;
    int nodeType = 0;
    QString progressText;
    QString content;       // JSON object text of the instruction's parameters
    QString remark;
    QStringList algoInstanceIds;
    QList<tagInstructionDetail> details;
    QString assetAccount;
    QString ownerChain;
    QString currentUser;
    QString issueUser;
    QString approveUser;
    QString distributeUser;
    QString executeUser;
    QString transferInfo;
    // execution and workflow information of the host
    int executionKind = 0;            // 0 by orders, 1 algorithm, 2 review
    QString detailText;               // JSON object text of the executed legs
    QList<tagInstructionOrder> orders;
    QString executeUserGroup;         // names the users who may execute it
    QString workflowKey;              // the route it follows: key of its next nodes, forward users and traders
    QString designatedTrader;         // the trader the issuer asked for; empty when any trader of the route may take it
    QVariantMap extra;                // further host fields by name
    static tagInstructionInfo fromJson(const QJsonObject &o);
    QString instructionType() const;  // "clinstructiontype" of the content
};
// every field (a field added above belongs in the comparison too: row caches rely on it);
// lists and maps still shared with the other record compare in constant time
bool operator==(const tagInstructionInfo &a, const tagInstructionInfo &b);
inline bool operator!=(const tagInstructionInfo &a, const tagInstructionInfo &b) { return !(a == b); }
Q_DECLARE_METATYPE(tagInstructionInfo)

// One algorithm strategy.
class AesStrategy {
public:
    AesStrategy() = default;
    AesStrategy(const QString &name, const QString &alias, int algoType, const QString &paramFormats);
    QString name() const { return m_name; }
    QString alias() const { return m_alias; }
    int algoType() const { return m_algoType; }
    QString paramFormats() const { return m_paramFormats; }
    QVariantMap extra() const { return m_extra; }
    void setExtra(const QVariantMap &extra) { m_extra = extra; }
    bool isValid() const { return !m_name.isEmpty(); }
    static AesStrategy fromJson(const QJsonObject &o);

private:
    QString m_name;
    QString m_alias;
    int m_algoType = 0;
    QString m_paramFormats;
    QVariantMap m_extra;
};
Q_DECLARE_METATYPE(AesStrategy)

// One running algorithm instance.
class InstanceInfoBase {
public:
    InstanceInfoBase() = default;
    InstanceInfoBase(const QString &id, const QString &strategyName, const QString &status);
    QString instanceId() const { return m_id; }
    QString strategyName() const { return m_strategyName; }
    QString status() const { return m_status; }
    void setStatus(const QString &status) { m_status = status; }
    static InstanceInfoBase fromJson(const QJsonObject &o);

private:
    QString m_id;
    QString m_strategyName;
    QString m_status;
};

// A security of the reference data.
struct tagSecurityInfo {
    QString symbol;        // "600000.SH"
    QString securityId;    // "600000"
    QString exchange;      // "SH", "SZ", "BJ", "HK", ...
    QString name;          // Chinese name
    QString subType;
    QString specialType;   // "bond", "bond_repo", ...
    int securityType = 0;
    int pricePrecision = 2;
    double dispFactor = 1;
    static tagSecurityInfo fromJson(const QJsonObject &o);
    // A price precision outside 0..10 (reference data from outside) clamped into it, logged
    // once per process: beyond ten decimals a price text means nothing, and a huge value
    // overflows where callers add to it.
    static int boundedPrecision(int precision, const QString &symbol);
};
