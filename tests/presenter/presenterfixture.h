/*
 * Builds the JSON fixture that testsupport::load takes, and reads back what a presenter emits.
 * workstation() assembles accounts, securities, configuration, settings, strategies and instances.
 * detail() and instruction() build instruction records whose defaults caller-supplied objects
 * override key by key, and withInstructions() adds them to a fresh workstation. makePresenter()
 * creates a PresenterClass owned by a PresenterPtr that releases it with deleteLater. Capture
 * keeps the last signalGetInstructionByNodeTypet under a mutex, so the test thread can read what
 * the presenter's thread emitted; cell() and text() then pick one role of one column from a
 * captured row.
 */
#pragma once
// Small fixtures and helpers of the presenter tests.
#include "presenterclass.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <memory>

namespace presenterfixture {

using Row = QMap<int, QVariantMap>;

// Accounts, securities, configuration and settings the instructions of the tests refer to.
inline QJsonObject workstation()
{
    // Filled by the account lambda below and placed under "accounts" in the returned object.
    QJsonArray accounts;
    // The trading account name is the fund name followed by the trading account code, so each of
    // the rows below gets a distinct name.
    auto account = [&](const char *fund, const char *fundName, const char *trading, const char *asset) {
        accounts.append(QJsonObject{{"fundAccount", fund}, {"fundAccountName", QString::fromUtf8(fundName)},
                                    {"tradingAccount", trading}, {"tradingAccountName", QString::fromUtf8(fundName) + trading},
                                    {"assetAccount", asset}, {"assetAccountName", QStringLiteral("资产单元一")},
                                    {"fundProp", 1}});
    };
    // Six trading accounts share fund account F1 and asset account ZC1, one per exchange code.
    // detail() picks among them by the same exchange codes.
    account("F1", "稳健一号", "T-SH", "ZC1");
    account("F1", "稳健一号", "T-SZ", "ZC1");
    account("F1", "稳健一号", "T-BJ", "ZC1");
    account("F1", "稳健一号", "T-HK", "ZC1");
    account("F1", "稳健一号", "T-KR", "ZC1");
    account("F1", "稳健一号", "T-RQ", "ZC1");

    // Filled by the security lambda and placed under "securities"; the order of appends is the
    // order these entries are listed in.
    QJsonArray securities;
    auto security = [&](const char *id, const char *exchange, const char *name, const char *subType,
                        const char *special, int type, int precision) {
        // Every field is copied as given, and the name goes through fromUtf8 so the non-ASCII
        // literals keep their characters.
        securities.append(QJsonObject{{"securityId", id}, {"exchange", exchange}, {"name", QString::fromUtf8(name)},
                                      {"subType", subType}, {"specialType", special}, {"securityType", type},
                                      {"pricePrecision", precision}});
    };
    // Only 510300 and 159915 carry specialType "fund". initDataSubscribesAndSendsSymbols expects
    // exactly these two, in this order, after an empty first entry.
    security("600519", "SH", "贵州茅台", "", "", 1, 2);
    security("601318", "SH", "中国平安", "", "", 1, 2);
    security("000001", "SZ", "平安银行", "", "", 1, 2);
    security("430047", "BJ", "诺思兰德", "GZB", "", 1, 2);
    security("830799", "BJ", "艾融软件", "BJS", "", 1, 2);
    security("00700", "HK", "腾讯控股", "", "", 1, 3);
    security("019666", "SH", "22国债01", "", "bond", 2, 3);
    security("204001", "SH", "GC001", "", "bond_repo", 2, 3);
    security("510300", "SH", "沪深300ETF", "", "fund", 3, 3);
    security("159915", "SZ", "创业板ETF", "", "fund", 3, 3);
    security("IF2612", "KR", "沪深300指数2612", "", "future", 4, 1);
    security("IF2703", "KR", "沪深300指数2703", "", "future", 4, 1);
    security("RQ000001", "RQT", "融券通组合1号", "", "lending", 5, 2);

    // Keys are the instruction type codes the tests pass as "clinstructiontype"; values are
    // display names.
    const QJsonObject types{{"ggzl", "普通股票指令"}, {"ggfh", "普通股票复核指令"}, {"sffh", "算法股票复核指令"},
                            {"dgfh", "大宗交易复核指令"}, {"gszl", "股转指令"}, {"xyzl", "融资融券指令"},
                            {"zqzl", "债券指令"}, {"instructionTypeTLCLZD", "期现套利指令"},
                            {"instructionTypeTLBDZD", "套利开仓指令"}, {"instructionTypeTLPCZD", "套利平仓指令"},
                            {"instructionTypeHKZL", "港股通指令"}, {"instructionSecurityProFH", "融券通指令"}};
    // Gives each type code a mode string. In busUpdateLoadsTheNodeOfTheMode, the "active" type
    // ggzl appears in mode 3 and the "normalCheck" type ggfh in mode 4.
    const QJsonObject modes{{"ggzl", "active"}, {"ggfh", "normalCheck"}, {"sffh", "algoCheck"},
                            {"dgfh", "normalCheck"}, {"gszl", "active"}, {"xyzl", "active"}, {"zqzl", "active"},
                            {"instructionTypeTLCLZD", "active"}, {"instructionTypeTLBDZD", "active"},
                            {"instructionTypeTLPCZD", "active"}, {"instructionTypeHKZL", "active"},
                            {"instructionSecurityProFH", "active"}};
    // Only two type codes have an execute index; any other type has no entry here.
    const QJsonObject executeIndex{{"ggzl", "InstructionCommonExecute"},
                                   {"instructionTypeTLCLZD", "InstructionArbitrageExecute"}};
    const QJsonObject config{
        {"InstructionType", types},
        {"InstructionMode", modes},
        {"InstructionExecuteIndex", executeIndex},
        {"PriceType", QJsonObject{{"0", "限价"}, {"1", "市价"}, {"3", "对手方最优价格"}}},
        {"TransExchangeToMarketName",
         QJsonObject{{"SH", "上海A股"}, {"SZ", "深圳A股"}, {"BJ", "北交所"}, {"HK", "港股通"}, {"KR", "组合市场"}}}};
    // Setting keys mapped to page instance ids. switched() in the tests compares the switch
    // requests against these page strings.
    const QJsonObject settings{{"InstructionActiveExecute", "page-active"},
                               {"InstructionActiveBatchExecute", "page-batch"},
                               {"InstructionAlgoRunInfoSumCheck", "page-sum-check"},
                               {"InstructionAlgoRunInfoSumActive", "page-sum-active"},
                               {"InstructionArbitrageRunInfoSumSetting", "page-arb-sum"},
                               {"InstructionAlgoLogCheck", "page-log-check"},
                               {"InstructionAlgoLogActive", "page-log-active"},
                               {"InstructionArbitrageLogInfoSetting", "page-arb-log"}};
    const QJsonArray strategies{QJsonObject{{"name", "TWAP_PLUS"}, {"alias", "时间加权"}, {"algoType", 1}}};
    // The second instance names a strategy that is absent from "strategies" and has a different
    // status.
    const QJsonArray instances{QJsonObject{{"instanceId", "ALGO1"}, {"strategyName", "TWAP_PLUS"}, {"status", "0"}},
                               QJsonObject{{"instanceId", "ALGO2"}, {"strategyName", "UNKNOWN"}, {"status", "9"}}};
    // loginAccount "tester" is the value lendingOrderPacksAndAnswers expects in the login user
    // fields of the lending message.
    return QJsonObject{{"accounts", accounts},
                       {"securities", securities},
                       {"config", config},
                       {"settings", settings},
                       {"strategies", strategies},
                       {"instances", instances},
                       {"workstation", QJsonObject{{"loginAccount", "tester"},
                                                   {"showType", 0},
                                                   {"hkRates", QJsonObject{{"buy", 0.9213}, {"sell", 0.8867}}}}}};
}

// One detail; `fields` overrides the defaults.
inline QJsonObject detail(const char *securityId, const char *exchange, const char *side, qint64 orderQty,
                          const QJsonObject &fields = QJsonObject())
{
    // Maps an exchange code to the matching trading account from workstation(). An exchange not
    // listed here gets an empty string from value().
    static const QHash<QString, QString> accounts{{"SH", "T-SH"}, {"SZ", "T-SZ"}, {"BJ", "T-BJ"},
                                                  {"HK", "T-HK"}, {"KR", "T-KR"}, {"RQT", "T-RQ"}};
    // The symbol is "id.exchange"; for example, detail("600519", "SH", ...) gives "600519.SH" with
    // trading account T-SH.
    QJsonObject d{{"tradingAccount", accounts.value(QLatin1String(exchange))},
                  {"exchange", exchange},
                  {"securityId", securityId},
                  {"symbol", QStringLiteral("%1.%2").arg(QLatin1String(securityId), QLatin1String(exchange))},
                  {"side", side},
                  {"entrustProp", "0"},
                  {"orderType", "2"},
                  {"priceType", "0"},
                  {"orderQty", orderQty},
                  {"price", 10.5},
                  {"limitPrice", 10.6}};
    // Runs after the defaults, so a key already present is replaced and a new key such as
    // "planText" is added.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        d.insert(it.key(), it.value());
    return d;
}

// One instruction of type `type` with `details`; `fields` overrides the defaults, and
// `contentFields` adds to its content.
inline QJsonObject instruction(const QString &id, const QString &type, const QJsonArray &details,
                               const QJsonObject &fields = QJsonObject(), const QJsonObject &contentFields = QJsonObject())
{
    // rateingQty is the number of details as text; for example, one detail gives "1".
    QJsonObject content{{"clinstructiontype", type}, {"委托属性", "0"}, {"MarginInstructionSideType", ""},
                        {"rateingQty", QString::number(details.size())}, {"strategyName", ""}};
    // Merged into content before content is placed in the record, so these keys sit inside
    // "content" and not at the top level.
    for (auto it = contentFields.begin(); it != contentFields.end(); ++it)
        content.insert(it.key(), it.value());
    QJsonObject i{{"instructionId", id},
                  {"instructionKey", QStringLiteral("K") + id},
                  {"statusText", "待执行"},
                  {"statusCode", "5"},
                  {"nodeType", 0},
                  {"content", content},
                  {"remark", ""},
                  {"details", details},
                  {"assetAccount", "ZC1"},
                  {"ownerChain", "zhangwei/ wangqiang chenjing"},
                  {"currentUser", "zhangwei"},
                  {"issueUser", "zhangwei"},
                  {"approveUser", "wangqiang"},
                  {"distributeUser", "chenjing"},
                  {"executeUser", "sunli"}};
    // Top-level overrides. A "content" key here would replace the whole content built above,
    // contentFields included.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        i.insert(it.key(), it.value());
    return i;
}

// Returns a fresh copy of workstation() with the given array under "instructions";
// tst_Presenter::init loads it with an empty array.
inline QJsonObject withInstructions(const QJsonArray &instructions)
{
    QJsonObject f = workstation();
    f.insert(QStringLiteral("instructions"), instructions);
    return f;
}

// Releases a presenter in its own thread, as the page does.
struct Release {
    // deleteLater leaves the destruction to the event loop of the presenter's own thread instead
    // of deleting it on the test thread.
    void operator()(PresenterClass *p) const { p->deleteLater(); }
};
using PresenterPtr = std::unique_ptr<PresenterClass, Release>;

// The presenter is constructed with no parent, and its mode is set before the caller sees it.
inline PresenterPtr makePresenter(int mode, const QString &pid = QStringLiteral("pid-test"))
{
    PresenterPtr p(new PresenterClass(pid, nullptr));
    p->setMode(mode);
    return p;
}

// Collects the loads a presenter emits, from whichever thread emits them.
class Capture {
public:
    explicit Capture(PresenterClass *p)
    {
        // DirectConnection runs the lambda in whichever thread emits, and the mutex guards the
        // members against the reads from the test thread. Because p is the context object, the
        // connection ends when the presenter is destroyed.
        QObject::connect(p, &PresenterClass::signalGetInstructionByNodeTypet, p,
                         [this](const QList<Row> &rows, const QMap<QString, QList<Row>> &details,
                                const QMap<QString, QVariantMap> &contents) {
                             // Each emission replaces the previous rows, details and contents and
                             // adds one to the count, so only the last load can be read.
                             QMutexLocker locker(&m_mutex);
                             m_rows = rows;
                             m_details = details;
                             m_contents = contents;
                             ++m_count;
                         },
                         Qt::DirectConnection);
    }
    int count() const
    {
        QMutexLocker locker(&m_mutex);
        return m_count;
    }
    QList<Row> rows() const
    {
        QMutexLocker locker(&m_mutex);
        return m_rows;
    }
    QMap<QString, QList<Row>> details() const
    {
        QMutexLocker locker(&m_mutex);
        return m_details;
    }
    QMap<QString, QVariantMap> contents() const
    {
        QMutexLocker locker(&m_mutex);
        return m_contents;
    }
    // the row of an instruction id; empty when not loaded
    Row row(const QString &id) const
    {
        // Checks role "256" of column 1 of each row and returns the first match. rows() takes a
        // locked copy, so the loop does not hold the mutex.
        for (const Row &r : rows())
            if (r.value(1).value(QStringLiteral("256")).toString() == id)
                return r;
        return Row();
    }

private:
    // Mutable so that the const getters can lock it.
    mutable QMutex m_mutex;
    QList<Row> m_rows;
    QMap<QString, QList<Row>> m_details;
    QMap<QString, QVariantMap> m_contents;
    // Counts emissions since construction; the tests wait on it with QTRY_COMPARE.
    int m_count = 0;
};

// Role "0" is the default. A missing column or role gives an invalid QVariant, which text() turns
// into an empty string.
inline QVariant cell(const Row &row, int column, const char *role = "0")
{
    return row.value(column).value(QLatin1String(role));
}

inline QString text(const Row &row, int column, const char *role = "0")
{
    return cell(row, column, role).toString();
}

} // namespace presenterfixture
