/*
 * Holds guarded pointers to objects a plug-in registers, and deletes those still alive when the
 * plug-in is destroyed.
 */
#include "iplugin.h"

IPlugin::IPlugin() = default;

IPlugin::~IPlugin()
{
    // Objects already deleted elsewhere read as null here, so they are skipped.
    for (const QPointer<QObject> &o : m_autoReleased)
        delete o.data();
}

void IPlugin::addAutoReleasedObject(QObject *object)
{
    if (object)
        m_autoReleased.append(object);
}

QList<QObject *> IPlugin::autoReleasedObjects() const
{
    QList<QObject *> result;
    for (const QPointer<QObject> &o : m_autoReleased)
        if (o)
            result.append(o.data());
    return result;
}
