#include "instancemgr.h"

InstanceMgr *InstanceMgr::instance()
{
    static InstanceMgr mgr;
    return &mgr;
}

// the table owns its records (released at exit, so leak checkers stay quiet)
InstanceMgr::~InstanceMgr()
{
    qDeleteAll(m_instances);
}

InstanceInfoBase *InstanceMgr::findInstance(const QString &instanceId)
{
    return m_instances.value(instanceId, nullptr);
}

void InstanceMgr::reset(const QList<InstanceInfoBase> &instances)
{
    QWriteLocker locker(&m_mapLock);
    QWriteLocker infoLocker(&m_infoLock);
    qDeleteAll(m_instances);
    m_instances.clear();
    // the first of several records with one id is kept, as the page keeps the first row
    for (const InstanceInfoBase &i : instances)
        if (!m_instances.contains(i.instanceId()))
            m_instances.insert(i.instanceId(), new InstanceInfoBase(i));
}

void InstanceMgr::setStatus(const QString &instanceId, const QString &status)
{
    QReadLocker locker(&m_mapLock);
    if (InstanceInfoBase *info = m_instances.value(instanceId, nullptr)) {
        QWriteLocker infoLocker(&m_infoLock);
        info->setStatus(status);
    }
}

void InstanceMgr::add(const InstanceInfoBase &instance)
{
    QWriteLocker locker(&m_mapLock);
    QWriteLocker infoLocker(&m_infoLock);
    delete m_instances.take(instance.instanceId());
    m_instances.insert(instance.instanceId(), new InstanceInfoBase(instance));
}
