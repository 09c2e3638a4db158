// The book's connection in the status bar: hidden while all is well, the offline text while
// the book is lost, the recovery text once it is back.
#include "bookstatusindicator.h"
#include "instructionbook.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QtTest>

class tst_BookStatus : public QObject {
    Q_OBJECT
private slots:
    void followsTheBook();
};

void tst_BookStatus::followsTheBook()
{
    QMainWindow window;
    window.resize(640, 120);
    auto *indicator = new BookStatusIndicator(window.statusBar());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!indicator->isVisible());

    // the book reports from its own thread
    QThread reporter;
    reporter.start();
    QMetaObject::invokeMethod(&reporter, [] { emit host::bookStatus()->changed(false, QStringLiteral("指令簿离线，正在重连…")); });
    QTRY_VERIFY(indicator->isVisible());
    QCOMPARE(indicator->text(), QStringLiteral("指令簿离线，正在重连…"));
    if (qEnvironmentVariableIsSet("IM_SHOT_DIR"))
        window.grab().save(qEnvironmentVariable("IM_SHOT_DIR") + "/bookstatus-offline.png");

    QMetaObject::invokeMethod(&reporter, [] { emit host::bookStatus()->changed(true, QStringLiteral("指令簿已恢复连接")); });
    QTRY_COMPARE(indicator->text(), QStringLiteral("指令簿已恢复连接"));
    QVERIFY(indicator->isVisible());
    // and it steps aside after a while
    QTRY_VERIFY_WITH_TIMEOUT(!indicator->isVisible(), 10000);
    reporter.quit();
    reporter.wait();
}

QTEST_MAIN(tst_BookStatus)
#include "tst_bookstatus.moc"
