// The demo workstation.
//   workstation [--verbose] [--data FILE] [--db FILE|URL] [--reset] [--user NAME] [--mode N]... [--plugin-file FILE]
//               [--screenshot FILE]
#include "deskactions.h"
#include "auditlog.h"
#include "deskbook.h"
#include "hostapi.h"
#include "hoststore.h"
#include "krpluginbasewidget.h"
#include "requestlogwidget.h"
#include "userrights.h"
#include "workstation.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPixmap>
#include <QTabWidget>
#include <QThread>
#include <cstdio>

namespace {
// Prefers the fixture in the source tree named by IM_SOURCE_DIR, else ../data/demo.json beside the
// executable; only the first path is checked for existence.
QString defaultData()
{
    const QString besideSources = QStringLiteral(IM_SOURCE_DIR "/data/demo.json");
    if (QFileInfo::exists(besideSources))
        return besideSources;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../data/demo.json"));
}

// Keeps the event loop running for ms milliseconds, in passes of up to 20 ms with 5 ms sleeps, so
// that timers and queued work run before a screenshot.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}
} // namespace

int main(int argc, char **argv)
{
    bool screenshot = false;
    // argv is scanned before QApplication exists because the platform must be chosen before it is
    // built; a QT_QPA_PLATFORM already set takes precedence.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--screenshot")
            screenshot = true;
    if (screenshot && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    bool verbose = false;
    // --verbose is also read from raw argv, since the message handler is installed before the
    // parser exists.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--verbose")
            verbose = true;
    // the page's info lines go to the request log; the terminal shows them with --verbose
    RequestLogWidget::installMessageHandler(verbose);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("workstation"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("KRApp demo workstation hosting the instruction-management page"));
    parser.addHelpOption();
    QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Fixture to load."), QStringLiteral("FILE"),
                                  defaultData());
    QCommandLineOption modeOption(QStringLiteral("mode"), QStringLiteral("Open a page in this mode (0-5); repeatable."),
                                  QStringLiteral("N"));
    QCommandLineOption pluginOption(QStringLiteral("plugin-file"), QStringLiteral("Plug-in file to load."),
                                    QStringLiteral("FILE"),
                                    QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libInstructionManager.so")));
    QCommandLineOption shotOption(QStringLiteral("screenshot"), QStringLiteral("Render offscreen, write a PNG and exit."),
                                  QStringLiteral("FILE"));
    QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size, WxH."), QStringLiteral("WxH"),
                                  QStringLiteral("1600x900"));
    QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Also print the page's log lines on the terminal."));
    QCommandLineOption userOption(QStringLiteral("user"),
                                  QStringLiteral("Act as this user of the book (default: the fixture's login account)."),
                                  QStringLiteral("NAME"));
    parser.addOptions({dataOption, modeOption, pluginOption, shotOption, sizeOption, verboseOption, userOption});
    // The book adds its options before process, which exits on --help or an unknown option.
    DeskBook book;
    book.addOptions(parser);
    parser.process(app);
    // debug messages are not even formatted unless asked for (a reload writes a few per
    // instruction); QT_LOGGING_RULES still overrides this
    if (!verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    QString error;
    // Exit codes: 2 for bad input or fixture, 3 for a refused plug-in, 4 for an unwritable
    // screenshot, 5 for the book, 6 for an unknown user.
    if (!host::loadFixture(parser.value(dataOption), &error)) {
        std::fprintf(stderr, "workstation: fixture error: %s\n", qPrintable(error));
        return 2;
    }

    if (parser.isSet(userOption)) {
        // A --user given only as spaces is refused rather than signing in under an empty name.
        if (parser.value(userOption).trimmed().isEmpty()) {
            std::fprintf(stderr, "workstation: --user needs a name\n");
            return 2;
        }
        host::setSignedInUser(parser.value(userOption));
    }

    Workstation window;
    DeskActions deskActions(&window);
    if (!window.loadPlugin(parser.value(pluginOption), &error)) {
        std::fprintf(stderr, "workstation: plug-in refused: %s\n", qPrintable(error));
        return 3;
    }

    QList<int> modes;
    // Each --mode is checked: "--mode 2 --mode 7" stops at 7 with exit code 2.
    for (const QString &m : parser.values(modeOption)) {
        bool ok = false;
        const int mode = m.toInt(&ok);
        if (!ok || mode < 0 || mode > 5) {
            std::fprintf(stderr, "workstation: --mode takes 0 to 5, not \"%s\"\n", qPrintable(m));
            return 2;
        }
        modes.append(mode);
    }
    // Without --mode, all six modes open.
    if (modes.isEmpty())
        modes = {0, 1, 2, 3, 4, 5};
    if (!book.open(parser, parser.value(dataOption), &error)) {
        std::fprintf(stderr, "workstation: instruction book: %s\n", qPrintable(error));
        return 5;
    }
    const QString user = host::signedInUser();
    // Only when the book enforces rights is an unknown user refused; the refusal is audited with
    // NoRightCode before exiting.
    if (host::read([&](const host::Store &s) { return host::rightsEnforced(s) && !host::isKnownUser(s, user); })) {
        host::auditAlone(QStringLiteral("sign-in"), QString(), host::NoRightCode,
                         QStringLiteral("无权限：%1不是指令簿的用户").arg(user));
        std::fprintf(stderr, "workstation: %s is not a user of this book\n", qPrintable(user));
        return 6;
    }
    // The successful sign-in is audited before any page opens.
    host::auditAlone(QStringLiteral("sign-in"), QString(), 0, QStringLiteral("成功"));
    window.setWindowTitle(QStringLiteral("%1 · %2 · 指令簿 %3").arg(window.windowTitle(), user, book.describe()));
    // where this desk's orders go: the venue's address and the desk's FIX comp id
    if (!book.venue().isEmpty())
        window.setWindowTitle(QStringLiteral("%1 · 交易所 %2").arg(window.windowTitle(), book.venue()));
    for (int mode : modes)
        window.openPage(mode);

    const QStringList size = parser.value(sizeOption).split(QLatin1Char('x'));
    // Width and height fall back separately: "1280x720" gives 1280 by 720, "1280" gives 1280 by
    // 900, "x" gives 1600 by 900.
    window.resize(size.value(0).toInt() > 0 ? size.value(0).toInt() : 1600, size.value(1).toInt() > 0 ? size.value(1).toInt() : 900);
    window.show();

    if (parser.isSet(shotOption)) {
        // The window is given 600 ms to load and paint before it is grabbed; the program then
        // exits without entering the event loop.
        settle(600);
        const QPixmap shot = window.grab();
        if (!shot.save(parser.value(shotOption))) {
            std::fprintf(stderr, "workstation: cannot write %s\n", qPrintable(parser.value(shotOption)));
            return 4;
        }
        return 0;
    }
    return app.exec();
}
