#pragma once
// Where the desk keeps its instruction book: --db FILE or a PostgreSQL address,
// --reset to seed it from the fixture again, --no-db for a book in memory only; and the
// market behind the order back end: a FIX venue (deskroute.h), or the simulated market
// when none can be started or with --screenshot (--no-market leaves orders unfilled).
#include "deskroute.h"

#include <QCommandLineOption>
#include <QString>

class QCommandLineParser;

class DeskBook {
public:
    DeskBook();
    void addOptions(QCommandLineParser &parser);
    // Opens the book the options name, after the fixture is loaded, and starts the market;
    // false with the reason.
    bool open(const QCommandLineParser &parser, const QString &dataFile, QString *error);
    // "SQLite /home/…/instructionbook.sqlite", "PostgreSQL postgresql://…", or "内存" (memory only).
    QString describe() const;
    // the venue this desk's orders go to; empty when they stay in the process
    QString venue() const { return m_route.describe(); }

    // An SQLite file beside the user's settings; one per fixture, so that another fixture
    // does not meet the book of the demo's.
    static QString defaultFile(const QString &dataFile);

private:
    bool openBook(const QCommandLineParser &parser, const QString &dataFile, QString *error);

    QCommandLineOption m_db;
    QCommandLineOption m_reset;
    QCommandLineOption m_noDb;
    QCommandLineOption m_noMarket;
    DeskRoute m_route;
};
