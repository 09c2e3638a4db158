#pragma once
// The workstation's plug-in framework: the base of plug-in objects and page ids.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#define KRAPP_IPLUGIN_IID "org.krapp.KRApp.IPlugin"

class IPlugin : public QObject {
    Q_OBJECT
public:
    enum ShutdownFlag { SynchronousShutdown, AsynchronousShutdown };

    IPlugin();
    ~IPlugin() override;

    virtual bool initialize(const QStringList &arguments, QString *errorString, const QString &dllName) = 0;
    virtual void extensionsInitialized() = 0;
    virtual bool delayedInitialize() { return false; }
    virtual ShutdownFlag aboutToShutdown() { return SynchronousShutdown; }
    virtual QObject *remoteCommand(const QStringList &, const QString &, const QStringList &) { return nullptr; }
    virtual QList<QObject *> createTestObjects() const { return {}; }

    // The framework releases these objects when the plug-in goes (or at shutdown).
    void addAutoReleasedObject(QObject *object);
    QList<QObject *> autoReleasedObjects() const;

private:
    QList<QPointer<QObject>> m_autoReleased;
};

Q_DECLARE_INTERFACE(IPlugin, KRAPP_IPLUGIN_IID)

// A page or command id of the workstation.
class Id {
public:
    Id() = default;
    explicit Id(const char *name) : m_name(QString::fromUtf8(name)) {}
    explicit Id(const QString &name) : m_name(name) {}
    QString toString() const { return m_name; }
    // the form the workstation stores in settings and page descriptors
    QVariant toSetting() const { return QVariant(m_name); }
    bool isValid() const { return !m_name.isEmpty(); }

private:
    QString m_name;
};
