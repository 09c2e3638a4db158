// Parameter descriptions through the parameter form (edit and view mode), and
// strategy maps through the arbitrage settings dialog. The first byte picks the path.
#include "paramsettinggwidget.h"
#include "strategysetdialog.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstdlib>

// Offscreen platform and static argc/argv, as QApplication needs them for its whole lifetime.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_paramdesc";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input has no byte to pick the path with.
    if (size == 0)
        return 0;
    // The bytes after the first are the payload. For example, first byte 0x03 (odd) sends the rest
    // to the dialog.
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    // The payload's JSON object becomes the strategy map (empty when it is not an object), and its
    // first 45 bytes become the second argument.
    if (data[0] & 1) {
        const QVariantMap map = QJsonDocument::fromJson(bytes).object().toVariantMap();
        auto *dialog = new StrategySetDialog;
        dialog->resetDialog();
        dialog->showInstruction(map, QString::fromUtf8(bytes.left(45)));
        dialog->slotAddBtnClicked();
        delete dialog;
    } else {
        // The description is fed first in edit mode, then in view mode with a fixed start time and
        // the text `paramFormats` returns.
        ParamSettinggWidget form;
        AesStrategy strategy(QStringLiteral("FUZZ"), QStringLiteral("fuzz"), 1, QString::fromUtf8(bytes));
        form.InitWidgetByParamFormats(strategy, true);
        form.GetWidgetData();
        QVariantMap values{{QStringLiteral("startTime"), QStringLiteral("2026-12-14 09:30:00")}};
        QString text = strategy.paramFormats();
        form.InitWidgetByValueAndParam(values, text);
        form.GetWidgetData();
    }
    // Runs the deferred deletes that no event loop would otherwise process.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
