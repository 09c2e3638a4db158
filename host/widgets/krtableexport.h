#pragma once
// What a record table hands out: tab-separated rows for the clipboard and CSV files
// that a spreadsheet opens with the Chinese texts intact (UTF-8 with a byte-order mark).
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class KrTableView;
class QDateTime;
class QWidget;

class KrTableExport {
public:
    // the rows' visible cells, tabs between cells, one line per row
    static QString tabSeparated(const KrTableView *table, const QList<int> &rows);
    // the header and every row in view order; false with the reason when the file cannot be written
    static bool writeCsv(const KrTableView *table, const QString &path, QString *error);
    // one CSV line: fields quoted when they hold a comma, a quote, a line break or edge blanks
    static QString csvLine(const QStringList &fields);
    // the header and the rows as a CSV file; false with the reason when it cannot be written
    static bool writeCsv(const QStringList &titles, const QList<QStringList> &rows, const QString &path,
                         QString *error);

    // Where an export of `parts` (joined by "-", the time appended) is offered first: the folder
    // of the last export, else the user's documents folder.
    static QString defaultPath(const QStringList &parts, const QDateTime &at);
    // Asks where to save, writes with `write`, remembers the folder and tells the user what
    // happened (`rows` rows written, or why not).
    using Writer = std::function<bool(const QString &path, QString *error)>;
    static void saveWithDialog(QWidget *parent, const QStringList &parts, int rows, const Writer &write);
    // a title as part of a file name
    static QString fileNamePart(QString title);
};
