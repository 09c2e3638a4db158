// The instruction book in PostgreSQL: every case of BookTests on a throwaway server
// that this test starts and stops itself.
#include "booktests.h"
#include "postgresserver.h"

#include <QCoreApplication>
#include <QtTest>

int main(int argc, char **argv)
{
    const int otherDesk = testsupport::BookTests::runAsOtherDesk(argc, argv);
    if (otherDesk >= 0)
        return otherDesk;
    QCoreApplication app(argc, argv);
    testsupport::PostgresServer server;
    QString error;
    if (!server.start(&error)) {
        qCritical("cannot start a PostgreSQL server: %s", qPrintable(error));
        return 1;
    }
    testsupport::BookTests tests(server.url(), [&server] { return server.restart(); });
    return QTest::qExec(&tests, argc, argv);
}
