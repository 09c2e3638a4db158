// libFuzzer target (clang, -DIM_BUILD_FUZZ=ON): instruction content JSON through row
// building, and the same input as a back-end reply through order unpacking.
//
// The input is taken as the instruction's content text. When it parses as a JSON object,
// its "details" array (if any) replaces the instruction's details, its "mode" picks the
// management mode, and its "reply" value (or the whole document) is what the order back
// end answers. Nothing may crash, whatever the input.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DIM_BUILD_FUZZ=ON -DIM_SANITIZE=ON
//   cmake --build build-fuzz --target fuzz_rowbuilding
//   ASAN_OPTIONS=detect_leaks=0 build-fuzz/bin/fuzz_rowbuilding -max_total_time=120
// (the host's process-wide instance table is not freed at exit, which LeakSanitizer reports)
#include "hostapi.h"
#include "hoststore.h"
#include "presenterclass.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

namespace {

PresenterClass *presenter()
{
    static PresenterClass *p = new PresenterClass(QStringLiteral("fuzz"), nullptr);
    return p;
}

host::Store baseStore()
{
    const QJsonObject fixture{
        {"accounts", QJsonArray{QJsonObject{{"fundAccount", "F1"}, {"fundAccountName", "基金"}, {"tradingAccount", "T1"},
                                            {"assetAccount", "ZC1"}}}},
        {"securities", QJsonArray{QJsonObject{{"securityId", "600519"}, {"exchange", "SH"}, {"name", "贵州茅台"}},
                                  QJsonObject{{"securityId", "000001"}, {"exchange", "SZ"}, {"name", "平安银行"}},
                                  QJsonObject{{"securityId", "IF2612"}, {"exchange", "KR"}, {"specialType", "future"}},
                                  QJsonObject{{"securityId", "430047"}, {"exchange", "BJ"}, {"subType", "GZB"}}}},
        {"config", QJsonObject{{"InstructionMode", QJsonObject{{"ggzl", "active"}, {"ggfh", "normalCheck"}, {"sffh", "algoCheck"}}},
                               {"InstructionType", QJsonObject{{"ggzl", "普通股票指令"}}},
                               {"PriceType", QJsonObject{{"1", "市价"}}}}},
        {"instances", QJsonArray{QJsonObject{{"instanceId", "A1"}, {"strategyName", "S"}, {"status", "0"}}}},
        {"workstation", QJsonObject{{"hkRates", QJsonObject{{"buy", 0.9}, {"sell", 0.8}}}}},
        {"instructions",
         QJsonArray{QJsonObject{{"instructionId", "FZ1"},
                                {"nodeType", 3},
                                {"statusText", "失败"},
                                {"statusCode", "10"},
                                {"assetAccount", "ZC1"},
                                {"ownerChain", "a/b c"},
                                {"algoInstanceIds", QJsonArray{"A1"}},
                                {"details", QJsonArray{QJsonObject{{"tradingAccount", "T1"}, {"exchange", "SH"},
                                                                   {"securityId", "600519"}, {"side", "1"},
                                                                   {"orderQty", 100}, {"planText", "p"}},
                                                       QJsonObject{{"tradingAccount", "T1"}, {"exchange", "SZ"},
                                                                   {"securityId", "000001"}, {"side", "2"},
                                                                   {"orderQty", 200}, {"qtyD", 1e300}}}}}}}};
    QString error;
    host::loadFixture(fixture, &error);
    return host::snapshot();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    baseStore();
    presenter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const host::Store base = baseStore();
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QJsonDocument doc = QJsonDocument::fromJson(input);
    const QJsonObject object = doc.object();

    host::Store store = base;
    tagInstructionInfo &info = store.instructions[0];
    info.content = QString::fromUtf8(input);
    if (object.value(QLatin1String("details")).isArray()) {
        info.details.clear();
        for (const QJsonValue &v : object.value(QLatin1String("details")).toArray())
            info.details.append(tagInstructionDetail::fromJson(v.toObject()));
    }
    host::replace(store);

    PresenterClass *p = presenter();
    p->setMode(object.value(QLatin1String("mode")).toInt() % 6);
    for (int node = 0; node <= 3; ++node)
        p->receivedmsg(KrInstructionNodeType(node), QString::fromUtf8(input.left(4)), object.value(QLatin1String("showType")).toInt() % 3);

    // the same input as the back end's answer
    const QVariant reply = object.contains(QLatin1String("reply")) ? object.value(QLatin1String("reply")).toVariant() : doc.toVariant();
    const int result = int(size % 3) - 1;
    host::setOrderBackend([&](const QVariant &, QVariant &answer) {
        answer = reply;
        return result;
    });
    QVariantMap order;
    order.insert(QStringLiteral("11"), QStringLiteral("A"));
    order.insert(QStringLiteral("1"), QStringLiteral("T1"));
    KrNormalRsp rsp;
    QString type = QStringLiteral("dgfh");
    p->slotStockBuyOrder({order, order}, rsp, type);
    p->slotStockBuyOrder({}, rsp, type);
    p->slotSecProBuyOrder(order, rsp);
    host::setOrderBackend({});
    host::clearJournal(); // the journal would grow with every run
    return 0;
}
