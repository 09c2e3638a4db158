/*
 * Connects the desk's order route either to a venue given as --venue or to a venue child process
 * started from the executable's folder, then passes a host::RouteConfig to host::FixRoute::start.
 * In the local case, start locks a shared state folder, or takes a temporary folder when another
 * workstation holds the lock. startVenue then launches the child and reads the chosen port from
 * its standard output. stop undoes all of it in order: the FIX route, the child, the lock, the
 * temporary folder and the description.
 */
#include "deskroute.h"
#include "fixroute.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

// The desk id option has a default, so its value is filled even when not given; the venue option
// has none, so isSet alone chooses between the two modes.
DeskRoute::DeskRoute()
    : m_venue(QStringLiteral("venue"),
              QStringLiteral("Send orders to the FIX venue at HOST:PORT (default: start one here)."),
              QStringLiteral("HOST:PORT")),
      m_deskId(QStringLiteral("desk-id"), QStringLiteral("This desk's FIX comp id at the venue (default DESK1)."),
               QStringLiteral("ID"), QStringLiteral("DESK1"))
{
}

// Destruction runs the same teardown as stop, so a venue child started here is terminated along
// with this object.
DeskRoute::~DeskRoute() { stop(); }

void DeskRoute::addOptions(QCommandLineParser &parser)
{
    parser.addOptions({m_venue, m_deskId});
}

// Each member is checked or reset, so stop may run whatever was started. The child gets five
// seconds after terminate, then is killed and given two more seconds.
void DeskRoute::stop()
{
    host::FixRoute::stop();
    if (m_child) {
        m_child->terminate();
        if (!m_child->waitForFinished(5000))
            m_child->kill();
        m_child->waitForFinished(2000);
        m_child.reset();
    }
    // Releasing the lock frees the shared own-venue folder for the next workstation; resetting
    // m_temp lets QTemporaryDir remove its folder.
    m_lock.reset();
    m_temp.reset();
    m_described.clear();
}

bool DeskRoute::startVenue(const QString &dataFile, const QString &stateDir, const QString &deskId, int *port,
                           QString *error)
{
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("venue"));
    // The desk list starts with this desk and adds DESK1 to DESK4 without duplicates; desk id
    // DESK3 gives "DESK3,DESK1,DESK2,DESK4".
    QStringList desks{deskId};
    for (const QString &d : {QStringLiteral("DESK1"), QStringLiteral("DESK2"), QStringLiteral("DESK3"), QStringLiteral("DESK4")})
        if (!desks.contains(d))
            desks.append(d);
    m_child.reset(new QProcess);
    m_child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 leaves the choice of a free port to the venue, which prints it; the child's stderr
    // goes straight to this process's stderr.
    m_child->start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"), stateDir,
                             QStringLiteral("--data"), dataFile, QStringLiteral("--desks"), desks.join(QLatin1Char(',')),
                             QStringLiteral("--parent"), QString::number(QCoreApplication::applicationPid())});
    const QRegularExpression listening(QStringLiteral("venue listening on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // Output is gathered across reads because the line may arrive in pieces; the wait shrinks each
    // pass so the whole search stays within ten seconds.
    while (clock.elapsed() < 10000 && m_child->waitForReadyRead(int(10000 - clock.elapsed()))) {
        out += m_child->readAllStandardOutput();
        const auto m = listening.match(QString::fromLatin1(out));
        if (m.hasMatch()) {
            *port = m.captured(1).toInt();
            return true;
        }
    }
    *error = QStringLiteral("the venue (%1) did not start: %2").arg(program, m_child->errorString());
    m_child->kill();
    m_child->waitForFinished(2000);
    m_child.reset();
    return false;
}

bool DeskRoute::start(const QCommandLineParser &parser, const QString &dataFile, bool *routed, QString *error)
{
    *routed = false;
    const QString deskId = parser.value(m_deskId).trimmed();
    // The desk id is also used in state folder names; "DESK 1" or an empty value is refused here.
    if (!QRegularExpression(QStringLiteral("^[A-Za-z0-9_]{1,32}$")).match(deskId).hasMatch()) {
        *error = QStringLiteral("--desk-id takes 1 to 32 letters, digits or _");
        return false;
    }
    host::RouteConfig config;
    config.deskId = deskId;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (parser.isSet(m_venue)) {
        const QString address = parser.value(m_venue).trimmed();
        const int colon = address.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        config.port = colon > 0 ? address.mid(colon + 1).toInt(&ok) : 0;
        config.host = colon > 0 ? address.left(colon) : QString();
        if (!ok || config.port <= 0 || config.port > 65535 || config.host.isEmpty()) {
            *error = QStringLiteral("--venue takes HOST:PORT");
            return false;
        }
        // the session state belongs to this desk at this venue
        config.stateDir = QDir(data).filePath(QStringLiteral("fix/%1-%2-%3").arg(config.host).arg(config.port).arg(deskId));
    } else {
        // the venue started here and this desk's session keep their state together, so the
        // sequence numbers of both sides agree after a restart; a second workstation running
        // at the same time gets a folder of its own
        QString base = QDir(data).filePath(QStringLiteral("own-venue"));
        QDir().mkpath(base);
        m_lock.reset(new QLockFile(QDir(base).filePath(QStringLiteral("lock"))));
        m_lock->setStaleLockTime(0);
        // tryLock(0) does not wait; when the shared folder is held, this workstation's venue and
        // session keep their state in a temporary folder instead.
        if (!m_lock->tryLock(0)) {
            m_lock.reset();
            m_temp.reset(new QTemporaryDir);
            base = m_temp->path();
        }
        int port = 0;
        QString why;
        // A venue that cannot start is not an error: start returns true with *routed still false,
        // after giving up the lock and temporary folder.
        if (!startVenue(dataFile, QDir(base).filePath(QStringLiteral("venue")), deskId, &port, &why)) {
            qWarning("%s; the simulated market fills orders instead", qPrintable(why));
            m_lock.reset();
            m_temp.reset();
            return true;
        }
        config.port = port;
        config.stateDir = QDir(base).filePath(QStringLiteral("desk-%1").arg(deskId));
    }
    // A failed FIX start tears down the child and lock through stop, so the error comes back with
    // nothing left running.
    if (!host::FixRoute::start(config, error)) {
        stop();
        return false;
    }
    *routed = true;
    m_described = QStringLiteral("%1:%2 %3").arg(config.host).arg(config.port).arg(deskId);
    return true;
}
