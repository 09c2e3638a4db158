/*
 * Builds JSON fixtures for the detail tests: it reads the demo fixture file, generates reported
 * order lists and instruction objects, and passes the demo plus added instructions to
 * testsupport::load. A test typically writes loadDemoWith({instruction(id, type, orders(n))}),
 * which appends the new instruction to the demo's instructions array before loading.
 */
#pragma once
// Fixtures of the detail window tests: the demo book (header sets, strategies, accounts,
// securities) with instructions added by the test.
#include "hostapi.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace detailfixture {

inline QJsonObject demo()
{
    QFile file(testsupport::demoFixturePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A parse failure or a top-level array yields an empty object here, the same as an unreadable
    // file, so loadDemoWith would load only the added instructions.
    return QJsonDocument::fromJson(file.readAll()).object();
}

// `count` reported orders of 600519.SH, numbered from 1
inline QJsonArray orders(int count, const QString &prefix = QStringLiteral("O"))
{
    QJsonArray list;
    // Every order is fully filled (cumQty 100 of 100, leavesQty 0), and ids are zero-padded to
    // four digits: i = 51 with prefix O gives O0051. A count of 0 gives an empty array, and past
    // 9999 the id simply grows longer.
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{"clOrdID", QStringLiteral("%1%2").arg(prefix).arg(i, 4, 10, QLatin1Char('0'))},
                                {"symbol", "600519.SH"}, {"side", "1"}, {"price", 1688.5}, {"orderQty", 100},
                                {"cumQty", 100}, {"avgPx", 1688.5}, {"leavesQty", 0}, {"status", "2"},
                                {"transactTime", "2026-12-12 10:00:00"}});
    return list;
}

inline QJsonObject instruction(const QString &id, const QString &type, const QJsonArray &orderList,
                               const QJsonObject &contentFields = {}, const QJsonObject &fields = {})
{
    QJsonObject content{{"clinstructiontype", type}, {"委托属性", "0"}, {"rateingQty", "1"}, {"strategyName", ""}};
    // A key given in contentFields replaces the default of the same name.
    for (auto it = contentFields.begin(); it != contentFields.end(); ++it)
        content.insert(it.key(), it.value());
    // The key is "K" followed by the id, and the single detail line always holds 20000 of
    // 600519.SH for T-SH-1001.
    QJsonObject i{{"instructionId", id}, {"instructionKey", "K" + id}, {"statusText", "执行"}, {"statusCode", "7"},
                  {"nodeType", 3}, {"content", content}, {"assetAccount", "ZC001"}, {"orders", orderList},
                  {"details", QJsonArray{QJsonObject{{"tradingAccount", "T-SH-1001"}, {"exchange", "SH"},
                                                     {"securityId", "600519"}, {"symbol", "600519.SH"}, {"side", "1"},
                                                     {"entrustProp", "0"}, {"orderType", "2"}, {"orderQty", 20000},
                                                     {"price", 1688.0}, {"limitPrice", 1700.0}}}}};
    // Top-level fields are applied last, so they can replace anything set above, including orders
    // or details.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        i.insert(it.key(), it.value());
    return i;
}

// the demo book plus `extra` instructions
inline bool loadDemoWith(const QJsonArray &extra = {})
{
    QJsonObject fixture = demo();
    QJsonArray instructions = fixture.value(QStringLiteral("instructions")).toArray();
    // The added instructions go after the demo's own and are not merged by id; a repeated id stays
    // in the array twice.
    for (const QJsonValue &v : extra)
        instructions.append(v);
    fixture.insert(QStringLiteral("instructions"), instructions);
    return testsupport::load(fixture);
}

} // namespace detailfixture
