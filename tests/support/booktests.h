#pragma once
// The instruction book in a database, as one set of cases run against each database
// kind: the executable names the database (a file, or a PostgreSQL server it started)
// and runs these cases on it.
#include <QObject>
#include <QString>

namespace testsupport {

class BookTests : public QObject {
    Q_OBJECT
public:
    // `location`: what openBook takes; every case seeds the book again
    explicit BookTests(const QString &location, QObject *parent = nullptr);

    // The other process of crossProcessChange: when the environment names an operation,
    // performs it on the book and returns its exit code; -1 when this is no such process.
    static int runAsOtherDesk(int argc, char **argv);

private slots:
    void init();
    void cleanup();
    void recordsKeepEveryField();
    void transitions_data();
    void transitions();
    void restartKeepsTheBook();
    void twoConnectionsSeeEachOther();
    void interruptedOperationLeavesTheBook();
    void otherProcessChangeReachesThePages();

private:
    QString m_location;
};

} // namespace testsupport
