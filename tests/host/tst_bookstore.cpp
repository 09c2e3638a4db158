// The instruction book in an SQLite file: every case of BookTests on a fresh file.
#include "booktests.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

int main(int argc, char **argv)
{
    const int otherDesk = testsupport::BookTests::runAsOtherDesk(argc, argv);
    if (otherDesk >= 0)
        return otherDesk;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    testsupport::BookTests tests(dir.filePath(QStringLiteral("book.sqlite")));
    return QTest::qExec(&tests, argc, argv);
}
