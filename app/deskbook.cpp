/*
 * Registers the book and market command-line options. open first opens the instruction book the
 * options point to, then starts the simulated market, after asking the route to start a venue
 * unless --screenshot is set. With --no-db the book stays unopened, and describe reports it as
 * memory.
 */
#include "deskbook.h"
#include "bookstore.h"
#include "instructionbook.h"
#include "simulatedmarket.h"
#include "fixroute.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

DeskBook::DeskBook()
    : m_db(QStringLiteral("db"),
           QStringLiteral("Keep the instruction book in this SQLite file, or in PostgreSQL at "
                          "postgresql://user@host:port/name (default: a file beside the user's settings)."),
           QStringLiteral("FILE|URL")),
      m_reset(QStringLiteral("reset"), QStringLiteral("Seed the instruction book from the fixture again.")),
      m_noDb(QStringLiteral("no-db"), QStringLiteral("Keep the instruction book in memory only.")),
      m_noMarket(QStringLiteral("no-market"), QStringLiteral("No simulated market: accepted orders are not filled."))
{
}

void DeskBook::addOptions(QCommandLineParser &parser)
{
    parser.addOptions({m_db, m_reset, m_noDb, m_noMarket});
    m_route.addOptions(parser);
}

// Gives each fixture its own SQLite file in the app config folder. The demo fixture, or a path
// that does not resolve (empty canonical path), gets "instructionbook.sqlite". Any other fixture
// gets its base name plus the first 8 hex digits of the SHA-1 of its canonical path; for example,
// trades.json gives "instructionbook-trades-<8 hex>.sqlite".
QString DeskBook::defaultFile(const QString &dataFile)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const QString canonical = QFileInfo(dataFile).canonicalFilePath();
    const QString demo = QFileInfo(QStringLiteral(IM_SOURCE_DIR "/data/demo.json")).canonicalFilePath();
    if (canonical == demo || canonical.isEmpty())
        return QDir(dir).filePath(QStringLiteral("instructionbook.sqlite"));
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return QDir(dir).filePath(QStringLiteral("instructionbook-%1-%2.sqlite")
                                  .arg(QFileInfo(dataFile).completeBaseName(), QString::fromLatin1(hash)));
}

bool DeskBook::open(const QCommandLineParser &parser, const QString &dataFile, QString *error)
{
    // If the book cannot be opened, nothing is started.
    if (!openBook(parser, dataFile, error))
        return false;
    // --no-market succeeds without starting a route or the simulated market.
    if (parser.isSet(m_noMarket))
        return true;
    // a screenshot trades nothing: it keeps the market in the process
    bool routed = false;
    // A failed route start fails the whole open; routed reports whether a venue took the orders.
    if (!parser.isSet(QStringLiteral("screenshot")) && !m_route.start(parser, dataFile, &routed, error))
        return false;
    // with a venue the market only runs the algorithm instances
    host::SimulatedMarket::setOrdersRouted(routed);
    host::SimulatedMarket::start();
    return true;
}

bool DeskBook::openBook(const QCommandLineParser &parser, const QString &dataFile, QString *error)
{
    if (parser.isSet(m_noDb))
        return true;
    const QString location = parser.isSet(m_db) ? parser.value(m_db) : defaultFile(dataFile);
    if (location.trimmed().isEmpty()) {
        *error = QStringLiteral("--db needs a file name or a postgresql:// address");
        return false;
    }
    // the default location's folder is made; a folder named with --db must exist (a typo there
    // would otherwise start a new, private book)
    if (!parser.isSet(m_db))
        QDir().mkpath(QFileInfo(location).absolutePath());
    // --reset is passed through so the book is seeded from the fixture again.
    return host::openBook(location, parser.isSet(m_reset), error);
}

QString DeskBook::describe() const
{
    // Covers --no-db, where openBook never opened a book.
    if (!host::bookIsOpen())
        return QStringLiteral("内存");
    // a password given in the address stays off the screen
    return QStringLiteral("%1 %2").arg(host::bookKind(), host::BookStore::redacted(host::bookLocation()));
}
