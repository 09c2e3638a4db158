#pragma once
// What a record table hands out: tab-separated rows for the clipboard and CSV files
// that a spreadsheet opens with the Chinese texts intact (UTF-8 with a byte-order mark).
#include <QList>
#include <QString>
#include <QStringList>

class KrTableView;

class KrTableExport {
public:
    // the rows' visible cells, tabs between cells, one line per row
    static QString tabSeparated(const KrTableView *table, const QList<int> &rows);
    // the header and every row in view order; false with the reason when the file cannot be written
    static bool writeCsv(const KrTableView *table, const QString &path, QString *error);
    // one CSV line: fields quoted when they hold a comma, a quote, a line break or edge blanks
    static QString csvLine(const QStringList &fields);
};
