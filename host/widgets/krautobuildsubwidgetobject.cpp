/*
 * Turns one parameter description into an editor widget chosen by its "ui" entry. The widget is
 * seeded from the override in `values` under the description's paramId when there is one,
 * otherwise from the "value" of its "strDefault" map.
 */
#include "krautobuildsubwidgetobject.h"
#include "veladoublespinbox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>

QWidget *KrAutoBuildSubWidgetObject::createWidget(const QVariantMap &description, QWidget *parent,
                                                  const QVariantMap &values)
{
    const QString ui = description.value(QStringLiteral("ui")).toString();
    const QVariantMap def = description.value(QStringLiteral("strDefault")).toMap();
    const QString id = description.value(QStringLiteral("paramId")).toString();
    const QString value = values.contains(id) ? values.value(id).toString()
                                              : def.value(QStringLiteral("value")).toString();
    const QString display = def.value(QStringLiteral("display")).toString();

    if (ui == QLatin1String("CheckBox")) {
        auto *box = new QCheckBox(parent);
        // Only "true" or "1" checks the box; any other text, an empty one included, leaves it
        // unchecked.
        box->setChecked(value == QLatin1String("true") || value == QLatin1String("1"));
        return box;
    }
    if (ui == QLatin1String("TimeEdit")) {
        auto *edit = new QTimeEdit(parent);
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        const QTime t = QTime::fromString(value, QStringLiteral("HH:mm:ss"));
        // An empty or malformed time leaves the editor at its own default time.
        if (t.isValid())
            edit->setTime(t);
        return edit;
    }
    if (ui == QLatin1String("DoubleSpinBox")) {
        auto *spin = new VelaDoubleSpinBox(parent);
        spin->setValue(value.toDouble());
        return spin;
    }
    if (ui == QLatin1String("Label"))
        return new QLabel(display.isEmpty() ? value : display, parent);
    auto *edit = new QLineEdit(parent);
    // Without an override the line edit shows the default's "display" text rather than its
    // "value".
    edit->setText(values.contains(id) ? value : display);
    return edit;
}
