/*
 * Registers the instruction page with the workstation: initialize builds a descriptor object
 * carrying the page's id, library name and meta-type id, then hands it over with
 * addAutoReleasedObject.
 */
#include "instructionmanagerwidgetnewplugin.h"
#include "instructionmanagerwidgetnew.h"

#include <QMetaType>

InstructionManagerWidgetNewPlugin::InstructionManagerWidgetNewPlugin() = default;

InstructionManagerWidgetNewPlugin::~InstructionManagerWidgetNewPlugin() = default;

bool InstructionManagerWidgetNewPlugin::initialize(const QStringList &arguments, QString *errorString,
                                                   const QString &dllName)
{
    Q_UNUSED(arguments)
    Q_UNUSED(errorString)
    // the page descriptor: the workstation creates pages from its meta-type id
    auto *descriptor = new QObject;
    descriptor->setObjectName(QStringLiteral("InstructionManagerWidgetNew"));
    descriptor->setProperty("id", Id("KRApp.InstructionManagerNew").toSetting());
    descriptor->setProperty("dllname", dllName);
    // registerPageType returns the id already assigned when the page type is registered again.
    descriptor->setProperty("metaId", InstructionManagerWidgetNew::registerPageType());
    addAutoReleasedObject(descriptor);
    return true;
}

void InstructionManagerWidgetNewPlugin::extensionsInitialized() {}
