/*
 * Declares the Qt plugin entry point, registered under interface id "KRAppPlugin" with metadata
 * read from instructionmanager.json, which implements IPlugin's initialize and
 * extensionsInitialized hooks.
 */
#pragma once
#include "iplugin.h"

class InstructionManagerWidgetNewPlugin : public IPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "KRAppPlugin" FILE "instructionmanager.json")
    Q_INTERFACES(IPlugin)
public:
    InstructionManagerWidgetNewPlugin();
    ~InstructionManagerWidgetNewPlugin() override;

    bool initialize(const QStringList &arguments, QString *errorString, const QString &dllName) override;
    void extensionsInitialized() override;
};
