/*
 * Starts a throwaway PostgreSQL server for tests. start finds the folder with initdb and pg_ctl,
 * makes a temporary directory, sets up a cluster there with trust authentication, and launches it
 * on a free loopback port with durability settings turned off. When the process runs as root, the
 * temporary folder goes to the postgres user and runTool runs each tool as that user. restart and
 * stop do nothing until start has succeeded; the destructor stops the server, and url names the
 * chosen port.
 */
#include "postgresserver.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QVersionNumber>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {
namespace {

// The folder of initdb and pg_ctl: on the PATH, or Debian's newest version folder.
QString findBinDir()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    // Both tools must be on the PATH. The symlink to initdb is resolved, so the folder returned is
    // the one holding the real binary, and runTool looks for pg_ctl there too.
    if (!onPath.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("pg_ctl")).isEmpty())
        return QFileInfo(QFileInfo(onPath).canonicalFilePath()).absolutePath();
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QString best;
    QVersionNumber bestVersion;
    for (const QString &v : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber n = QVersionNumber::fromString(v);
        // Folder names that do not parse as versions give a null version, which never compares
        // greater, so they are never chosen; with folders 14 and 16 both holding initdb, 16 wins.
        if (QFileInfo::exists(versions.filePath(v + QStringLiteral("/bin/initdb"))) && n > bestVersion) {
            bestVersion = n;
            best = versions.filePath(v + QStringLiteral("/bin"));
        }
    }
    // Empty when no install was found, which start reports as an error.
    return best;
}

// A port nobody listens on now: the kernel picks one for a socket bound to port 0.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel to pick a free port; getsockname then reads back which one it chose.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    // 0 when socket, bind or getsockname fails. The socket is closed before the server binds, so
    // start tries up to three fresh ports.
    return port;
}

} // namespace

PostgresServer::PostgresServer() = default;

PostgresServer::~PostgresServer()
{
    stop();
}

bool PostgresServer::runTool(const QString &tool, const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = QDir(m_binDir).filePath(tool);
    if (m_asPostgres)
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + args);
    else
        p.start(program, args);
    // Waits at most two minutes. A timeout, a crash or a nonzero exit code all count as failure,
    // and output still receives whatever the tool printed.
    const bool finished = p.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool PostgresServer::start(QString *error)
{
    m_binDir = findBinDir();
    if (m_binDir.isEmpty()) {
        *error = QStringLiteral("no PostgreSQL server found (initdb); scripts/setup.sh installs it");
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/im-postgres-XXXXXX"));
    if (!m_dir->isValid()) {
        *error = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    m_data = m_dir->filePath(QStringLiteral("data"));
    m_asPostgres = ::geteuid() == 0;
    if (m_asPostgres) {
        const passwd *pw = ::getpwnam("postgres");
        if (!pw) {
            *error = QStringLiteral("running as root, but there is no postgres user to run the server");
            return false;
        }
        // Only the temporary folder changes owner; initdb, run as postgres, then creates the data
        // folder inside it.
        if (::chown(QFile::encodeName(m_dir->path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            *error = QStringLiteral("cannot hand %1 to the postgres user").arg(m_dir->path());
            return false;
        }
    }
    QString output;
    // Trust authentication lets url connect without a password, and --no-sync skips flushing the
    // new cluster to disk.
    if (!runTool(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), m_data, QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("--auth=trust"),
                  QStringLiteral("--no-sync"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C")},
                 &output)) {
        *error = QStringLiteral("initdb failed: %1").arg(output);
        return false;
    }
    // Each attempt picks a fresh port, and the loop ends at the first success. -k puts the Unix
    // socket in the temporary folder, and -w waits up to 60 seconds for the server to be ready.
    for (int attempt = 0; attempt < 3 && !m_running; ++attempt) {
        m_port = freePort();
        const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                               "-c synchronous_commit=off -c full_page_writes=off")
                                    .arg(m_port)
                                    .arg(m_dir->path());
        m_running = runTool(QStringLiteral("pg_ctl"),
                            {QStringLiteral("start"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                             QStringLiteral("-D"), m_data, QStringLiteral("-l"), m_dir->filePath(QStringLiteral("server.log")),
                             QStringLiteral("-o"), options},
                            &output);
    }
    if (!m_running) {
        // The error carries both pg_ctl's output and the server log; if the log cannot be opened,
        // that part is empty.
        QFile log(m_dir->filePath(QStringLiteral("server.log")));
        log.open(QIODevice::ReadOnly);
        *error = QStringLiteral("pg_ctl start failed: %1 %2").arg(output, QString::fromLocal8Bit(log.readAll()));
        return false;
    }
    return true;
}

bool PostgresServer::restart()
{
    // False before a successful start or after stop.
    if (!m_running)
        return false;
    // every connection is cut; the data (its commits are not flushed at once, so no crash) and the port stay
    return runTool(QStringLiteral("pg_ctl"), {QStringLiteral("restart"), QStringLiteral("-D"), m_data, QStringLiteral("-m"),
                                              QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("-t"),
                                              QStringLiteral("60"), QStringLiteral("-l"),
                                              m_dir->filePath(QStringLiteral("server.log"))},
                   nullptr);
}

void PostgresServer::stop()
{
    if (!m_running)
        return;
    // Cleared first, so a second stop, such as the destructor after an explicit stop, does
    // nothing, even if pg_ctl failed.
    m_running = false;
    runTool(QStringLiteral("pg_ctl"), {QStringLiteral("stop"), QStringLiteral("-D"), m_data, QStringLiteral("-m"),
                                       QStringLiteral("immediate"), QStringLiteral("-w")},
            nullptr);
}

QString PostgresServer::url() const
{
    // The user matches initdb's -U; the port is 0 if start never picked one.
    return QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres").arg(m_port);
}

} // namespace testsupport
