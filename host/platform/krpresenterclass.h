#pragma once
// Base of every page presenter. The host runs each presenter in a worker thread of
// its own, so a page's blocking queued connection to a presenter slot returns once
// the slot has run, and never waits behind another page's load. A presenter therefore
// has no QObject parent: the page that created it releases it with deleteLater(), and
// the host releases whatever is left when the application quits. Derived constructors
// must not create QObject children of the presenter (they would belong to the GUI thread).
#include <QObject>
#include <QPointer>
#include <QVariant>

class CEventMessageCommon;
class CMessageCommon;
class QThread;

class KrPresenterClass : public QObject {
    Q_OBJECT
public:
    KrPresenterClass(const QString &pluginInstanceId, QObject *parent);
    ~KrPresenterClass() override;

    QString pluginPid() const { return m_pid; }
    QObject *owner() const { return m_owner; }

    void SubEvent(const QString &pid, const QVariant &eventId, int flag);
    // The bus takes ownership of the message.
    void PutEvent(const QString &pid, CEventMessageCommon *message);
    // 0 on success with the reply filled; the host takes ownership of the message.
    int sendRequest_Sync(CMessageCommon *message, QVariant &reply);

    // Called in the presenter's thread for subscribed events.
    virtual void ProcEventMsg(QString id, QVariant eventMsg, QVariant data);
    virtual void ProcEventMsgAsync(QString id, QVariant eventMsg, QVariant data);
    virtual void ProcMsg(QString id, QVariant msg, QVariant data);
    virtual void ProcAsyncCallBack(QString id, QVariant msg, QVariant data);
    virtual void initPresenter();

private:
    QString m_pid;
    QPointer<QObject> m_owner;
    QThread *m_thread = nullptr;
};

namespace host {
// Stops every presenter thread (quit, then wait) and releases the presenters still
// alive. Runs when the host's threads stop (stopAtExit in hostapi.h); a presenter made
// afterwards gets a new thread.
void stopPresenterThreads();
// How many presenters are alive, and how many presenter threads still run.
int livePresenterCount();
int runningPresenterThreadCount();
// Event ids by name: stable for the process, the same for every caller.
int eventId(const QString &name);
QString eventName(int id);
// Announce an event to its subscribers (as the workstation does after a change).
void publishEvent(const QString &name, const QVariant &message = QVariant(), const QString &srcid = QString());
// How many subscriptions the bus holds for the event.
int subscriberCount(const QString &name);
} // namespace host
