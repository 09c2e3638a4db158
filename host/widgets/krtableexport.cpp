#include "krtableexport.h"
#include "krtableview.h"

#include <QSaveFile>

namespace {
QString csvField(const QString &text)
{
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
        || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text != text.trimmed();
    if (!quote)
        return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString clipboardCell(QString text)
{
    // a tab or line break inside a cell would split it in the pasted grid
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}
} // namespace

QString KrTableExport::csvLine(const QStringList &fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString &f : fields)
        quoted.append(csvField(f));
    return quoted.join(QLatin1Char(','));
}

QString KrTableExport::tabSeparated(const KrTableView *table, const QList<int> &rows)
{
    const QList<int> columns = table->visibleDataColumns();
    QStringList lines;
    for (int row : rows) {
        QStringList cells;
        for (int column : columns)
            cells.append(clipboardCell(table->cellText(row, column)));
        lines.append(cells.join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n'));
}

bool KrTableExport::writeCsv(const KrTableView *table, const QString &path, QString *error)
{
    const QList<int> columns = table->visibleDataColumns();
    QStringList titles;
    for (int column : columns)
        titles.append(table->columnTitle(column));
    QString text = csvLine(titles) + QLatin1String("\r\n");
    for (int row = 0; row < table->getRowCount(); ++row) {
        QStringList cells;
        for (int column : columns)
            cells.append(table->cellText(row, column));
        text += csvLine(cells) + QLatin1String("\r\n");
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    file.write("\xEF\xBB\xBF");
    file.write(text.toUtf8());
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
