// The venue: a FIX 4.4 acceptor that takes limit orders for the day's securities, rests
// them in a price-time book and fills them against a moving quote.
//   venue [--data FILE] [--port N] [--state DIR] [--desks A,B,...] [--seed N] [--tick-ms N]
// It prints "venue listening on 127.0.0.1:PORT" once it accepts connections.
#include "venuebook.h"
#include "fixlink.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_quit{false};

void onSignal(int) { g_quit = true; }

// a port the kernel calls free now; the acceptor binds it right after
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

class Venue : public fixlink::VenueEnd::Handler {
public:
    VenueBook book;
    fixlink::VenueEnd *end = nullptr;
    // The book's lock. The FIX engine calls onLogout holding its session's lock, and a
    // send takes that lock: so the subscriptions have their own lock, and no send happens
    // while it is held.
    std::mutex mutex;
    std::mutex subscriptionMutex;
    // desk -> request id -> symbols (empty: all)
    std::map<std::string, std::map<std::string, std::vector<std::string>>> subscriptions;

    // Writes the change and its reports, then hands the reports to the sessions. A venue
    // that cannot write its state stops: better no answer than an answer it forgets.
    void flush()
    {
        QString error;
        if (!book.commit(&error)) {
            std::fprintf(stderr, "venue: %s\n", qPrintable(error));
            std::fflush(stderr);
            std::_Exit(3);
        }
        const auto &outbox = book.outbox();
        if (outbox.empty())
            return;
        for (const VenueOutgoing &m : outbox) {
            if (m.cancelReject)
                end->send(m.desk, m.reject);
            else
                end->send(m.desk, m.report);
        }
        book.handedOver(outbox.size());
        if (!book.commit(&error)) {
            std::fprintf(stderr, "venue: %s\n", qPrintable(error));
            std::_Exit(3);
        }
    }

    void onLogon(const std::string &desk) override
    {
        std::printf("venue: %s logged on\n", desk.c_str());
        std::fflush(stdout);
    }
    void onLogout(const std::string &desk) override
    {
        std::lock_guard<std::mutex> lock(subscriptionMutex);
        subscriptions.erase(desk);
    }
    void onNewOrder(const std::string &desk, const fixlink::NewOrder &o) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        book.newOrder(desk, o);
        flush();
    }
    void onCancel(const std::string &desk, const fixlink::CancelRequest &c) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        book.cancel(desk, c);
        flush();
    }
    void onReplace(const std::string &desk, const fixlink::ReplaceRequest &r) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        book.replace(desk, r);
        flush();
    }
    void onMarketDataRequest(const std::string &desk, const std::string &reqId,
                             const std::vector<std::string> &symbols, bool subscribe) override
    {
        std::vector<fixlink::Quote> now;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const std::string &s : symbols)
                if (!book.security(s)) {
                    end->rejectMarketData(desk, reqId, "unknown security " + s);
                    return;
                }
            now = book.quotes(symbols);
        }
        {
            std::lock_guard<std::mutex> lock(subscriptionMutex);
            if (!subscribe) {
                subscriptions[desk].erase(reqId);
                return;
            }
            subscriptions[desk][reqId] = symbols;
        }
        for (const fixlink::Quote &q : now)
            end->sendSnapshot(desk, reqId, q);
    }

    void tick()
    {
        std::vector<fixlink::Quote> moved;
        {
            std::lock_guard<std::mutex> lock(mutex);
            book.tick();
            // a step that filled nothing moved only the quote: it is written with the next
            // change (a restart may take the quote back a few steps, never an order)
            if (!book.outbox().empty())
                flush();
            const std::vector<std::string> changed = book.changedSymbols();
            if (!changed.empty())
                moved = book.quotes(changed);
        }
        if (moved.empty())
            return;
        std::map<std::string, std::map<std::string, std::vector<std::string>>> subs;
        {
            std::lock_guard<std::mutex> lock(subscriptionMutex);
            subs = subscriptions;
        }
        for (const auto &desk : subs)
            for (const auto &sub : desk.second) {
                const std::set<std::string> wanted(sub.second.begin(), sub.second.end());
                for (const fixlink::Quote &q : moved)
                    if (wanted.empty() || wanted.count(q.symbol))
                        end->sendSnapshot(desk.first, sub.first, q);
            }
    }
};

QString defaultData()
{
    const QString besideSources = QStringLiteral(IM_SOURCE_DIR "/data/demo.json");
    if (QFileInfo::exists(besideSources))
        return besideSources;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../data/demo.json"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("venue"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("FIX 4.4 venue for the demo desks"));
    parser.addHelpOption();
    QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Fixture with the securities and day bounds."),
                                  QStringLiteral("FILE"), defaultData());
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to accept on; 0 picks a free one."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    QCommandLineOption stateOption(QStringLiteral("state"), QStringLiteral("Folder of the book and the FIX session state."),
                                   QStringLiteral("DIR"),
                                   QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("state")));
    QCommandLineOption desksOption(QStringLiteral("desks"), QStringLiteral("Comp ids of the desks it accepts, comma separated."),
                                   QStringLiteral("IDS"), QStringLiteral("DESK1,DESK2,DESK3,DESK4"));
    QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed of the quote walk."),
                                  QStringLiteral("N"), QStringLiteral("1"));
    QCommandLineOption tickOption(QStringLiteral("tick-ms"), QStringLiteral("Milliseconds between quote steps."),
                                  QStringLiteral("N"), QStringLiteral("500"));
    QCommandLineOption parentOption(QStringLiteral("parent"),
                                    QStringLiteral("Process id of the workstation that started it: the venue stops when that process ends."),
                                    QStringLiteral("PID"));
    parser.addOptions({dataOption, portOption, stateOption, desksOption, seedOption, tickOption, parentOption});
    parser.process(app);

    bool ok = false;
    int port = parser.value(portOption).toInt(&ok);
    const int tickMs = parser.value(tickOption).toInt();
    if (!ok || port < 0 || port > 65535 || tickMs < 1) {
        std::fprintf(stderr, "venue: --port 0-65535 and --tick-ms > 0\n");
        return 2;
    }
    Venue venue;
    QString error;
    if (!venue.book.loadFixture(parser.value(dataOption), &error)
        || !venue.book.open(parser.value(stateOption), parser.value(seedOption).toULongLong(), &error)) {
        std::fprintf(stderr, "venue: %s\n", qPrintable(error));
        return 2;
    }
    fixlink::AcceptorConfig config;
    for (const QString &d : parser.value(desksOption).split(QLatin1Char(','), Qt::SkipEmptyParts))
        config.deskCompIds.push_back(d.trimmed().toStdString());
    config.stateDir = QDir(parser.value(stateOption)).filePath(QStringLiteral("fix")).toStdString();

    std::unique_ptr<fixlink::VenueEnd> end;
    std::string startError;
    for (int attempt = 0; attempt < 5 && !end; ++attempt) {
        config.port = port ? port : freePort();
        end.reset(new fixlink::VenueEnd(venue, config));
        if (!end->start(&startError))
            end.reset();
        if (port)
            break;
    }
    if (!end) {
        std::fprintf(stderr, "venue: cannot accept: %s\n", startError.c_str());
        return 3;
    }
    venue.end = end.get();
    {
        // reports a previous run wrote but had not handed over yet
        std::lock_guard<std::mutex> lock(venue.mutex);
        venue.flush();
    }
    std::printf("venue listening on 127.0.0.1:%d\n", config.port);
    std::fflush(stdout);

    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    if (parser.isSet(parentOption)) {
        // a workstation that is killed or loses its display never stops its own venue: the
        // kernel tells us instead, and a parent gone before we asked is caught right after
        const pid_t parent = pid_t(parser.value(parentOption).toLongLong());
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            g_quit = true;
    }
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&venue] { venue.tick(); });
    ticker.start(tickMs);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [] {
        if (g_quit)
            QCoreApplication::quit();
    });
    watch.start(100);
    const int rc = app.exec();
    end->stop();
    return rc;
}
