#pragma once
// The workstation's table of algorithm instances. Its map is read under lock();
// an instance record is copied under getLocker().
#include "hosttypes.h"
#include <QHash>
#include <QReadWriteLock>

class InstanceMgr {
public:
    static InstanceMgr *instance();
    ~InstanceMgr();
    QReadWriteLock &lock() { return m_mapLock; }
    QReadWriteLock *getLocker() { return &m_infoLock; }
    // call under lock(); null when unknown
    InstanceInfoBase *findInstance(const QString &instanceId);

    void reset(const QList<InstanceInfoBase> &instances);
    void setStatus(const QString &instanceId, const QString &status);
    // a new instance (an instance id already known is replaced)
    void add(const InstanceInfoBase &instance);

private:
    QReadWriteLock m_mapLock;
    QReadWriteLock m_infoLock;
    QHash<QString, InstanceInfoBase *> m_instances;
};
