#pragma once
// Builds the editor of a parameter description whose "ui" type has no editor of
// its own in the parameter table.
#include <QVariantMap>

class QWidget;

class KrAutoBuildSubWidgetObject {
public:
    // "CheckBox", "TimeEdit", "DoubleSpinBox", "Label"; any other type gets a line edit.
    // The default of the description fills the widget; `values` may override it by paramId.
    static QWidget *createWidget(const QVariantMap &description, QWidget *parent, const QVariantMap &values);
};
