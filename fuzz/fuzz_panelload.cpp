// libFuzzer target: the panel's load handling with an instruction's basis text. One
// multi-leg arbitrage instruction at the execution node gets its host record from the
// input: when the input is a JSON object its fields replace the record's (status text,
// execution kind, details, orders, ...), and its "detailText" (or, without one, the whole
// input) is the JSON detail text whose basis list the execution views compare with the
// details. The presenter builds the rows; an execution panel takes them in each of its views.
//
//   cmake --build build-fuzz --target fuzz_panelload
//   build-fuzz/bin/fuzz_panelload -max_total_time=600 fuzz/corpus/panelload
#include "hostapi.h"
#include "hoststore.h"
#include "instructionmanagerpanel.h"
#include "presenterclass.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRadioButton>
#include <cstddef>
#include <cstdint>

namespace {

using Row = QMap<int, QVariantMap>;

// Holds what the presenter last emitted: the rows, the detail rows per instruction and the
// contents. The direct connection below overwrites it on every emission, and each run resets it
// before asking, so a run that emits nothing feeds the panels empty lists rather than the previous
// input's rows.
struct Load {
    QList<Row> rows;
    QMap<QString, QList<Row>> details;
    QMap<QString, QVariantMap> contents;
};

// Built once through the static `base`, so every run starts from the same accounts, securities and
// config. The fixture's two securities are the legs `baseRecord` refers to, and the instruction
// type its content names is listed as active. The load error is not checked.
host::Store baseStore()
{
    const QJsonObject fixture{
        {"accounts", QJsonArray{QJsonObject{{"fundAccount", "F1"}, {"fundAccountName", "基金"}, {"tradingAccount", "T1"},
                                            {"assetAccount", "ZC1"}}}},
        {"securities", QJsonArray{QJsonObject{{"securityId", "600519"}, {"exchange", "SH"}, {"name", "贵州茅台"}},
                                  QJsonObject{{"securityId", "IF2612"}, {"exchange", "KR"}, {"specialType", "future"}}}},
        {"config", QJsonObject{{"InstructionMode", QJsonObject{{"instructionTypeTLCLZD", "active"}}},
                               {"InstructionType", QJsonObject{{"instructionTypeTLCLZD", "期现套利指令"}}}}}};
    QString error;
    host::loadFixture(fixture, &error);
    return host::snapshot();
}

// An execution-node record (nodeType 3) with two legs, a buy of the SH stock and a sell of the KR
// future. Its content is itself compact JSON, stored as a string field.
QJsonObject baseRecord()
{
    const QJsonObject content{{"clinstructiontype", "instructionTypeTLCLZD"}, {"rateingQty", "2"}};
    return QJsonObject{
        {"instructionId", "ARB1"},
        {"instructionKey", "KARB1"},
        {"nodeType", 3},
        {"statusText", "执行"},
        {"statusCode", "6"},
        {"executionKind", 0},
        {"assetAccount", "ZC1"},
        {"content", QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))},
        {"details", QJsonArray{QJsonObject{{"tradingAccount", "T1"}, {"exchange", "SH"}, {"securityId", "600519"},
                                           {"side", "1"}, {"orderQty", 100}},
                               QJsonObject{{"tradingAccount", "T1"}, {"exchange", "KR"}, {"securityId", "IF2612"},
                                           {"side", "2"}, {"orderQty", 1}}}}};
}

} // namespace

// The offscreen platform lets the widgets' QApplication start without a display. argc and argv are
// static because QApplication needs them to stay valid for its whole lifetime.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_panelload";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const host::Store base = baseStore();
    static Load load;
    // DirectConnection runs the lambda inside the emit, before `receivedmsg` returns, so `load` is
    // filled by the time the panels are fed below.
    static PresenterClass *presenter = [] {
        auto *p = new PresenterClass(QStringLiteral("fuzz"), nullptr);
        QObject::connect(p, &PresenterClass::signalGetInstructionByNodeTypet, p,
                         [](const QList<Row> &rows, const QMap<QString, QList<Row>> &details,
                            const QMap<QString, QVariantMap> &contents) { load = Load{rows, details, contents}; },
                         Qt::DirectConnection);
        return p;
    }();
    // Both panels are created on the first run only. Panel i gets mode InstExcuActive + i, the
    // same mode the presenter is set to when `which` is i, so each panel receives rows built for
    // its own mode.
    static InstructionManagerPanel *panels[2] = {nullptr, nullptr};
    if (!panels[0]) {
        for (int i = 0; i < 2; ++i) {
            panels[i] = new InstructionManagerPanel;
            panels[i]->setInsManType(InstExcuActive + i);
        }
    }

    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QJsonObject object = QJsonDocument::fromJson(input).object();
    QJsonObject record = baseRecord();
    // Each key of the input overrides the base record's field, including instructionId or
    // nodeType. Input that is not a JSON object gives an empty object, which leaves the base
    // record as it is.
    for (auto it = object.begin(); it != object.end(); ++it)
        record.insert(it.key(), it.value());
    // Without a "detailText" key, the raw input bytes, whatever they are, become the detail text.
    if (!object.contains(QLatin1String("detailText")))
        record.insert(QStringLiteral("detailText"), QString::fromUtf8(input));

    // A copy of the base, with the instruction list replaced by the single record, so no
    // instruction from an earlier run survives.
    host::Store store = base;
    store.instructions = {tagInstructionInfo::fromJson(record)};
    host::replace(store);

    // The input size's parity picks both the mode and the panel. For example, a 7-byte input gives
    // which = 1, mode InstExcuActive + 1 and panels[1].
    const int which = int(size % 2);
    presenter->setMode(InstExcuActive + which);
    load = Load();
    presenter->receivedmsg(KrInstructionNode_Execute, QStringLiteral("0"), 0);
    InstructionManagerPanel *panel = panels[which];
    // For each of the four views, the button is looked up by object name and checked if found, and
    // the same rows are fed again. A button that is not found is skipped, and the rows then go to
    // whichever view is current.
    for (const char *view : {"excuteUnfinishRadioButton", "excuteFinishedRadioButton", "excuteCancelRadioButton",
                             "excuteAllRadioButton"}) {
        if (auto *button = panel->findChild<QRadioButton *>(QLatin1String(view)))
            button->setChecked(true);
        panel->slotGetInstructionByNodeTypet(load.rows, load.details, load.contents);
    }
    // No event loop runs between inputs, so objects queued with deleteLater during the run are
    // deleted here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
