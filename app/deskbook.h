#pragma once
// Where the desk keeps its instruction book: --db FILE or a PostgreSQL address,
// --reset to seed it from the fixture again, --no-db for a book in memory only.
#include <QCommandLineOption>
#include <QString>

class QCommandLineParser;

class DeskBook {
public:
    DeskBook();
    void addOptions(QCommandLineParser &parser);
    // Opens the book the options name, after the fixture is loaded; false with the reason.
    bool open(const QCommandLineParser &parser, const QString &dataFile, QString *error);
    // "SQLite /home/…/instructionbook.sqlite", "PostgreSQL postgresql://…", or "内存" (memory only).
    QString describe() const;

    // An SQLite file beside the user's settings; one per fixture, so that another fixture
    // does not meet the book of the demo's.
    static QString defaultFile(const QString &dataFile);

private:
    QCommandLineOption m_db;
    QCommandLineOption m_reset;
    QCommandLineOption m_noDb;
};
