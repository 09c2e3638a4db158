/*
 * Turns a table's cells into text for export. Clipboard text is tab-separated, with tabs and line
 * breaks inside cells replaced by spaces. For CSV, the table overload of writeCsv gathers the
 * visible columns' titles and every row's cell text, and the list overload builds the whole file
 * text and writes it through QSaveFile. saveWithDialog proposes defaultPath, which uses the
 * remembered folder or the documents folder. It then calls the given Writer, remembers the folder
 * only after a successful write, and shows the outcome to the user.
 */
#include "krtableexport.h"
#include "hostapi.h"
#include "krtableview.h"
#include "krusersettings.h"
#include "velawidget.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
QString csvField(const QString &text)
{
    // Example: `a,b` becomes `"a,b"`; `say "hi"` becomes `"say ""hi"""`; ` x` is quoted for its
    // leading blank; plain `x` stays as it is.
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
        || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text != text.trimmed();
    if (!quote)
        return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The settings key that saveWithDialog writes and defaultPath reads.
const char kExportFolderKey[] = "KrTableView/exportFolder";

QString documentsFolder()
{
    // A non-empty KRAPP_DOCUMENTS overrides the system documents location.
    QString folder = qEnvironmentVariable("KRAPP_DOCUMENTS");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // a fresh account may not have its documents folder yet
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::homePath();
    return folder;
}

QString clipboardCell(QString text)
{
    // a tab or line break inside a cell would split it in the pasted grid
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // Cells keep their other characters; nothing is quoted.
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
    // Hidden columns are left out, and the rows are taken in the order the caller gives.
    const QList<int> columns = table->visibleDataColumns();
    QStringList lines;
    for (int row : rows) {
        QStringList cells;
        for (int column : columns)
            cells.append(clipboardCell(table->cellText(row, column)));
        lines.append(cells.join(QLatin1Char('\t')));
    }
    // No line break follows the last row.
    return lines.join(QLatin1Char('\n'));
}

bool KrTableExport::writeCsv(const KrTableView *table, const QString &path, QString *error)
{
    const QList<int> columns = table->visibleDataColumns();
    QStringList titles;
    for (int column : columns)
        titles.append(table->columnTitle(column));
    QList<QStringList> rows;
    rows.reserve(table->getRowCount());
    // Rows are read by view row number, so the file follows the table's current sort.
    for (int row = 0; row < table->getRowCount(); ++row) {
        QStringList cells;
        for (int column : columns)
            cells.append(table->cellText(row, column));
        rows.append(cells);
    }
    return writeCsv(titles, rows, path, error);
}

bool KrTableExport::writeCsv(const QStringList &titles, const QList<QStringList> &rows, const QString &path,
                             QString *error)
{
    // Every line, the last one included, ends with CR LF.
    QString text = csvLine(titles) + QLatin1String("\r\n");
    for (const QStringList &cells : rows)
        text += csvLine(cells) + QLatin1String("\r\n");
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    file.write("\xEF\xBB\xBF"); // a spreadsheet reads the Chinese texts as UTF-8
    file.write(text.toUtf8());
    // A commit failure is reported the same way as an open failure: the path and the file's error
    // text.
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString KrTableExport::fileNamePart(QString title)
{
    // the tab's "·" becomes "-", characters that file systems refuse or shells trip over go
    title.replace(QStringLiteral(" · "), QStringLiteral("-"));
    // Example: "Orders · Today & Soon" gives "Orders-Today  Soon" here, and then
    // "Orders-Today--Soon" once the spaces become dashes.
    title.remove(QLatin1Char('&'));
    QString part;
    for (const QChar c : qAsConst(title)) {
        // Control characters and the listed characters are dropped, not replaced.
        if (c.category() == QChar::Other_Control || QStringLiteral("\\/:*?\"<>|").contains(c))
            continue;
        part.append(c.isSpace() ? QLatin1Char('-') : c);
    }
    return part.simplified();
}

QString KrTableExport::defaultPath(const QStringList &parts, const QDateTime &at)
{
    // The name is the parts joined by "-", then the time as yyyyMMdd-HHmm, then ".csv".
    const QString name = parts.join(QLatin1Char('-')) + QLatin1Char('-') + at.toString(QStringLiteral("yyyyMMdd-HHmm"))
                         + QStringLiteral(".csv");
    QString folder = KrUserSettings::value(QLatin1String(kExportFolderKey)).toString();
    // A remembered folder that no longer exists as a directory falls back to the documents folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = documentsFolder();
    return QDir(folder).filePath(name);
}

void KrTableExport::saveWithDialog(QWidget *parent, const QStringList &parts, int rows, const Writer &write)
{
    QFileDialog dialog(parent, QStringLiteral("导出CSV"), defaultPath(parts, QDateTime::currentDateTime()),
                       QStringLiteral("CSV 文件 (*.csv)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // The dialog runs through host::ask, which runs the exec call in the lambda; its answer is
    // compared with QDialog::Accepted.
    const int answer = host::ask({host::Prompt::Modal, dialog.windowTitle(), &dialog, 0}, [&] { return dialog.exec(); });
    // Cancelling, or no selected file, writes nothing and shows no message.
    if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    QString error;
    if (write(path, &error)) {
        KrUserSettings::setValue(QLatin1String(kExportFolderKey), QFileInfo(path).absolutePath());
        // The row count shown is the number the caller passed, not a count of what was written.
        VelaWidget::ShowTipMsgBox(QStringLiteral("已导出%1行到 %2").arg(rows).arg(path), parent);
    } else {
        VelaWidget::ShowWarningMsgBox(QStringLiteral("导出失败：%1").arg(error), parent);
    }
}
