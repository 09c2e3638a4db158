#pragma once
// The instruction book in a database, as one set of cases run against each database
// kind: the executable names the database (a file, or a PostgreSQL server it started)
// and runs these cases on it.
#include <QObject>
#include <QString>
#include <functional>

namespace testsupport {

class BookTests : public QObject {
    Q_OBJECT
public:
    // `location`: what openBook takes; every case seeds the book again. `restartServer`, when
    // given, cuts every connection to the database and lets it come back.
    explicit BookTests(const QString &location, std::function<bool()> restartServer = {}, QObject *parent = nullptr);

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
    void aCommitWakesTheOtherConnection();
    void otherProcessChangeReachesThePages();
    void orderAfterAnotherDesksDecision_data();
    void orderAfterAnotherDesksDecision();
    void cancelRacingOrders();
    void repeatedFillIsAppliedOnce();
    void unreadableRecordIsPassedOver();
    void pullsNeverShowHalfAnOperation();
    void lockWaitsAreBounded();
    void opensBesideAWriter();
    void deskComesBackAfterTheServer();
    void connectionOptionsAndSecrets();
    void notificationCarriesTheChange();
    void notificationFallsBackToAPull_data();
    void notificationFallsBackToAPull();
    void rolledBackWriteNotifiesNothing();

private:
    QString m_location;
    std::function<bool()> m_restartServer;
};

} // namespace testsupport
