#pragma once
// A throwaway PostgreSQL server for tests: initdb and pg_ctl in a temporary folder,
// listening on a free port of the loopback address only. Run as root, the server runs
// as the postgres user (PostgreSQL refuses to run as root).
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer(); // stops the server

    bool start(QString *error);
    void stop();
    // Stops the server, cutting every connection, and starts it again on the same data and port.
    bool restart();
    // postgresql://postgres@127.0.0.1:PORT/postgres
    QString url() const;

private:
    bool runTool(const QString &tool, const QStringList &args, QString *output);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_binDir;
    QString m_data;
    int m_port = 0;
    bool m_asPostgres = false;
    bool m_running = false;
};

} // namespace testsupport
