// libFuzzer target: stored parameter values through the parameter form, as the detail
// window shows an instruction's algorithm parameters. The input is the values map the
// instruction stored (a JSON object, anything else counts as empty); an input of the shape
// {"desc": <parameter description>, "values": {...}} brings its own description, otherwise
// the description below, with one parameter of every editor kind, is used. The form shows
// the values in view mode and in edit mode and reads them back.
//
//   cmake --build build-fuzz --target fuzz_paramvalues
//   build-fuzz/bin/fuzz_paramvalues -max_total_time=600 fuzz/corpus/paramvalues
#include "paramsettinggwidget.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <cstddef>
#include <cstdint>

namespace {
const char kDescription[] = R"json([{"paramName": "开始时间", "paramId": "startTime", "ui": "DateTime", "remark": "算法开始执行的时间，默认开盘", "strDefault": {"display": "09:30:00", "value": "09:30:00"}}, {"paramName": "买卖方向", "paramId": "side", "ui": "ComboBox", "remark": "跟随指令方向，不可修改", "options": [{"display": "买入", "value": "Buy"}, {"display": "卖出", "value": "Sell"}]}, {"paramName": "委托限价", "paramId": "priceLimit", "ui": "LineEdit", "remark": "取指令价格，超出限价不下单"}, {"paramName": "参与率上限(%)", "paramId": "maxParticipation", "ui": "SpinBox", "remark": "占市场成交量的最大比例", "strDefault": {"display": "30", "value": "30"}}, {"paramName": "价格类型", "paramId": "priceType", "ui": "Radio", "remark": "子单报价方式", "strDefault": {"display": "对手价", "value": "opponent"}, "options": [{"display": "对手价", "value": "opponent"}, {"display": "本方价", "value": "own"}, {"display": "最新价", "value": "last"}]}, {"paramName": "交易时段", "paramId": "sessions", "ui": "MultiComboBox", "remark": "允许下单的时段，可多选", "strDefault": {"display": "上午,下午", "value": "am,pm"}, "options": [{"display": "集合竞价", "value": "auction"}, {"display": "上午", "value": "am"}, {"display": "下午", "value": "pm"}]}, {"paramName": "动态跟价", "paramId": "dynamicTracking", "ui": "CheckBox", "remark": "行情变化时自动改价", "strDefault": {"display": "启用", "value": "true"}}, {"paramName": "分时权重", "paramId": "weights", "ui": "Table", "remark": "各时段的下单权重", "columns": [{"paramName": "时段", "valueType": "string"}, {"paramName": "权重", "valueType": "double"}]}])json";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_paramvalues";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QJsonObject object = QJsonDocument::fromJson(input).object();
    QString description = QString::fromUtf8(kDescription);
    QVariantMap values = object.toVariantMap();
    if (object.contains(QLatin1String("desc")) && object.contains(QLatin1String("values"))) {
        const QJsonValue desc = object.value(QLatin1String("desc"));
        description = desc.isString() ? desc.toString()
                      : desc.isArray() ? QString::fromUtf8(QJsonDocument(desc.toArray()).toJson(QJsonDocument::Compact))
                                       : QString();
        values = object.value(QLatin1String("values")).toObject().toVariantMap();
    }
    {
        ParamSettinggWidget view;
        QString text = description;
        view.InitWidgetByValueAndParam(values, text);
        view.GetWidgetData();
    }
    {
        ParamSettinggWidget edit;
        AesStrategy strategy(QStringLiteral("FUZZ"), QStringLiteral("fuzz"), 1, description);
        edit.InitWidgetByParamFormats(strategy, true);
        QString text = description;
        edit.InitWidgetByValueAndParam(values, text);
        edit.GetWidgetData();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
