#pragma once
// The desk's way to a venue (host/desk/fixroute.h): --venue HOST:PORT connects to a running
// venue; without it the workstation starts a venue of its own (the `venue` program beside
// it, a child process on a free loopback port) and connects to that. --desk-id names the
// desk's FIX session; each running workstation needs its own.
#include <QCommandLineOption>
#include <QString>

#include <memory>

class QCommandLineParser;
class QLockFile;
class QProcess;
class QTemporaryDir;

class DeskRoute {
public:
    DeskRoute();
    ~DeskRoute();
    void addOptions(QCommandLineParser &parser);
    // Connects the order route; false with the reason when --venue or --desk-id is unusable.
    // When no venue can be started here, *routed is false and the simulated market is left to
    // fill orders.
    bool start(const QCommandLineParser &parser, const QString &dataFile, bool *routed, QString *error);
    void stop();
    // "127.0.0.1:40123 DESK1", empty while there is no route
    QString describe() const { return m_described; }

private:
    bool startVenue(const QString &dataFile, const QString &stateDir, const QString &deskId, int *port,
                    QString *error);

    QCommandLineOption m_venue;
    QCommandLineOption m_deskId;
    std::unique_ptr<QProcess> m_child;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_described;
};
