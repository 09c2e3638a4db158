// The demo workstation as a newcomer starts it: fixture and plug-in errors, screenshots.
#include "testsupport.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Starts the built workstation as a child process and judges each run by its exit code, its
// standard error text and whether a screenshot file appears.
class tst_Workstation : public QObject {
    Q_OBJECT

private slots:
    void screenshotWritesPng();
    void refusesBadInput_data();
    void refusesBadInput();

private:
    // One temporary folder serves every run of this test object and is removed with it, so the
    // child's settings and default book never touch the real user folders.
    QTemporaryDir m_config;
    int run(const QStringList &args, QString *errorOutput)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the child run and render a screenshot with no display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // the default instruction book lives beside the user's settings: keep it in the test's folder
        env.insert("XDG_CONFIG_HOME", m_config.path());
        p.setProcessEnvironment(env);
        // IM_WORKSTATION must expand to a string literal naming the executable.
        p.start(QStringLiteral(IM_WORKSTATION), args);
        // 120000 ms is two minutes; on timeout run returns -1 before reading standard error, so
        // the caller's text stays empty.
        if (!p.waitForFinished(120000))
            return -1;
        *errorOutput = QString::fromUtf8(p.readAllStandardError());
        // A crash maps to -2, so it can never match an expected code of 0, 2, 3 or 5.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
};

void tst_Workstation::screenshotWritesPng()
{
    QTemporaryDir dir;
    const QString shot = dir.filePath("shot.png");
    QString err;
    // The size must be honoured exactly; the error text is printed only if the image then fails to
    // load.
    QCOMPARE(run({"--mode", "1", "--screenshot", shot, "--size", "1200x700"}, &err), 0);
    QImage image(shot);
    QVERIFY2(!image.isNull(), qPrintable(err));
    QCOMPARE(image.size(), QSize(1200, 700));
}

// Each row gives fixture bytes written to a file, extra arguments, the expected exit code and a
// piece of text that standard error must contain: code 2 for fixture and argument errors, 3 for
// plug-in errors, 5 for book database errors.
void tst_Workstation::refusesBadInput_data()
{
    QTest::addColumn<QByteArray>("fixture");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // The text is 14 characters long and stops after the opening bracket, so the parse error is
    // reported at offset 14, the end of input.
    QTest::newRow("malformed fixture") << QByteArray("{\"accounts\": [") << QStringList() << 2 << "at offset 14";
    QTest::newRow("fixture of the wrong shape") << QByteArray("[]") << QStringList() << 2 << "must be a JSON object";
    QTest::newRow("missing plug-in file") << QByteArray("{}") << QStringList{"--plugin-file", "/no/such/plugin.so"} << 3
                                          << "plug-in refused: /no/such/plugin.so";
    // A real library from the plug-in folder that is still not the plug-in the workstation
    // accepts.
    QTest::newRow("not this plug-in") << QByteArray("{}")
                                      << QStringList{"--plugin-file", QStringLiteral(IM_PLUGIN_DIR "/libhostplatform.so")} << 3
                                      << "plug-in refused";
    QTest::newRow("mode out of range") << QByteArray("{}") << QStringList{"--mode", "9"} << 2 << "--mode takes 0 to 5";
    // Port 1 on the local host, where no database is expected to answer.
    QTest::newRow("book database unreachable") << QByteArray("{}") << QStringList{"--db", "postgresql://nobody@127.0.0.1:1/book"}
                                               << 5 << "instruction book";
    // A name of only a space counts as no name at all.
    QTest::newRow("book database not named") << QByteArray("{}") << QStringList{"--db", " "} << 5 << "--db needs";
}

void tst_Workstation::refusesBadInput()
{
    QFETCH(QByteArray, fixture);
    QFETCH(QStringList, extra);
    QFETCH(int, code);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QFile file(dir.filePath("fixture.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(fixture);
    file.close();
    QString err;
    // Every run also asks for a screenshot, so the last check proves the refusal happens before
    // any image is written.
    QCOMPARE(run(QStringList{"--data", file.fileName(), "--screenshot", dir.filePath("x.png")} + extra, &err), code);
    QVERIFY2(err.contains(message), qPrintable(err));
    // Only the fixture rows (code 2 with no extra arguments) must name the fixture file; the mode
    // row also has code 2 but carries arguments, so it is skipped.
    if (code == 2 && extra.isEmpty())
        QVERIFY2(err.contains(file.fileName()), qPrintable(err));
    QVERIFY(!QFile::exists(dir.filePath("x.png")));
}

QTEST_MAIN(tst_Workstation)
#include "tst_workstation.moc"
