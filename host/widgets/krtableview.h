#pragma once
// The workstation's record table. Rows are QMap<int, QVariantMap>: record column ->
// role text ("0" display, "9" foreground, "256" user, ...) -> value. Key columns
// give each row a key, looked up through a hash. The row's check state lives in
// entry -1, role "256". When the check box column is shown it is view column 0 and
// the record columns follow it; KrModelIndex::column() gives a cell's record column.
#include "krkeyindex.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QHeaderView>
#include <QList>
#include <QMap>
#include <QSet>
#include <QDateTime>
#include <QTableView>
#include <QVariantMap>

using KrRecord = QMap<int, QVariantMap>;

class KrRecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum { RecordColumnRole = Qt::UserRole + 999 };
    explicit KrRecordModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setHeadList(const QList<QVariantMap> &heads);
    QList<QVariantMap> headList() const { return m_heads; }
    // the stored head of a record column; empty when the head list has none
    QVariantMap head(int recordColumn) const { return m_headByColumn.value(recordColumn); }
    void setRecordColumnCount(int count);
    int recordColumnCount() const { return m_recordColumns; }
    void setCheckColumn(bool shown);
    bool hasCheckColumn() const { return m_checkColumn; }
    int columnOffset() const { return m_checkColumn ? 1 : 0; }
    int recordColumn(int viewColumn) const { return viewColumn - columnOffset(); }
    int viewColumn(int recordColumn) const { return recordColumn + columnOffset(); }
    void setItemSelectable(bool selectable) { m_selectable = selectable; }

    // counts the changes of the rows' data and of the set of rows (not of their order): a caller
    // that saw the same number after its own last change knows the rows are as it left them
    quint64 revision() const { return m_revision; }

    void setKeyColumns(const QList<int> &columns);
    QString keyOf(const KrRecord &record) const;
    int rowOfKey(const QString &key) const; // -1 when absent
    // no two rows share a key (rows without key columns: false)
    bool keysUnique() const;

    const QList<KrRecord> &records() const { return m_rows; }
    KrRecord record(int row) const { return m_rows.value(row); }
    void insertRecords(int row, const QList<KrRecord> &records);
    // replaces the row with the record's key; false when the key is absent
    bool updateRecord(const KrRecord &record);
    // updates the rows whose keys exist, appends the others, in one step each
    void upsertRecords(const QList<KrRecord> &records);
    // Replaces the rows of the records' keys (`keys` holds keyOf of each record) whose data
    // differs; a row whose data is the same is left alone: not replaced, not signalled. One
    // dataChanged per run of changed rows. Answers the positions in `records` of the keys the
    // table does not have; the replaced rows' old records go to `replaced` when given.
    QList<int> updateRecords(const QList<KrRecord> &records, const QStringList &keys,
                             QList<KrRecord> *replaced = nullptr);
    // the rows whose keys are not in `keys`, ascending
    QList<int> rowsWithKeysNotIn(const QSet<QString> &keys) const;
    void removeRows(QList<int> rows);
    // The rows of removeRows(`removed`) followed by insertRecords(`row`, `records`) (`row` counted
    // after the removal), in one layout change however scattered the rows: the selection, the
    // current row and other persistent indexes follow their rows (those of removed rows become
    // invalid). A table still standing in the order of its last sort, given `row` 0 or the end,
    // takes the records where that sort puts them (ties as a sort right after the insert would
    // leave them) and stays sorted; any other table takes them at `row`.
    void replaceRows(QList<int> removed, int row, const QList<KrRecord> &records);
    // An empty table takes `records` in one insert, already in the order of a sort by
    // `sortColumn` and `order` (as sortByColumn leaves it), with `keyIndex` from keyOf of each
    // record to its row (no two alike), `columns` the record column count they need and
    // `checked` the rows among them with a check mark (-1: not counted). Made on another
    // thread, so the GUI thread walks no row. False (nothing done) when the table is not empty.
    bool adoptSorted(const QList<KrRecord> &records, const QHash<QString, int> &keyIndex, int columns, int checked,
                     int sortColumn, Qt::SortOrder order);
    // the column and order of the last sort, and whether the rows still stand in it
    int lastSortColumn() const { return m_sortColumn; }
    Qt::SortOrder lastSortOrder() const { return m_sortOrder; }
    bool standsSorted() const { return m_sorted; }
    void clearRecords();
    void setCell(int row, int recordColumn, const QString &role, const QVariant &value);

    bool isChecked(int row) const;
    void setChecked(int row, bool checked);
    // rows whose box is checked; counted once after a batch change, then kept up to date
    int checkedCount() const;
    // numbers as numbers, texts as texts, ties by row key newest first
    void sortByColumn(int recordColumn, Qt::SortOrder order);
    // a view column, as the table view asks when its header is clicked
    void sort(int column, Qt::SortOrder order) override;

    // the alignment of a record column's cells when the cell names none
    void setColumnAlignment(int recordColumn, Qt::Alignment alignment);

signals:
    // a row box changed by the user: 1 checked, 0 unchecked
    void rowCheckStateChanged(int row, int state);
    // any row box changed, by the user or by a call
    void checkedRowsChanged();

private:
    void touchColumns(const KrRecord &record);
    void reindex() const;
    void checksChanged();
    // puts `record` into `row` keeping the row's check entry; false when the data is the same
    bool replaceRow(int row, const KrRecord &record, QList<KrRecord> *replaced);
    void emitRowsChanged(QList<int> rows);
    QVariant sortValue(const KrRecord &record) const;

    quint64 m_revision = 0;
    QList<KrRecord> m_rows;
    QList<QVariantMap> m_heads;
    QHash<int, QString> m_headTitles;
    QHash<int, QVariantMap> m_headByColumn;
    QHash<int, int> m_userRoleSource; // record column -> column whose role "256" it reports
    QHash<int, Qt::Alignment> m_alignments;
    mutable int m_checkedCount = 0;
    mutable bool m_checkedDirty = false;
    int m_recordColumns = 0;
    bool m_checkColumn = false;
    bool m_selectable = true;
    QList<int> m_keyColumns;
    bool indexExact(int rowsOutside = 0) const;
    void shiftIndexForInsert(int row, int count);
    // puts the row at r on row dest[r] (dest a permutation of the rows), moving list slots only
    void permuteRows(QVector<int> dest);
    mutable KrKeyIndex m_keyIndex;
    mutable bool m_indexDirty = false;
    // the order of the last sort, and whether the rows still stand in it
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_sorted = false;
};

class KrHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit KrHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);
    void setCheckBoxShow(bool show);
    bool checkBoxShown() const { return m_checkBox; }
    // what the box shows: checked when every row is, partly checked when some are
    Qt::CheckState checkState() const;
    // forgets the last click: the next click on an unchecked or partly checked box checks
    void setCheckState(Qt::CheckState state);
    QRect checkBoxRect() const;
    // the sort arrow: up for ascending (smallest first), down for descending
    void setSortArrowShown(bool shown);
    bool sortArrowShown() const { return m_arrow; }

signals:
    // the user clicked the header box: 2 checked, 0 unchecked
    void checkStateChanged(int state);
    // the user finished resizing or moving a column
    void userLayoutChanged();

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    const KrRecordModel *recordModel() const;

    bool m_checkBox = false;
    // the box's last click; a partly checked box that the user has just checked clears on the next click
    Qt::CheckState m_clicked = Qt::Unchecked;
    bool m_layoutPress = false;
    bool m_boxPress = false;
    bool m_arrow = false;
};

class KrModelIndex {
public:
    // the record column of a cell
    static int column(const QModelIndex &index);
};

class KrTableView : public QTableView {
    Q_OBJECT
public:
    explicit KrTableView(QWidget *parent = nullptr);
    ~KrTableView() override;

    KrRecordModel *recordModel() const { return m_model; }
    KrHeaderView *getKrTableHorizontalHeader() const { return m_header; }

    void setHeadList(const QList<QVariantMap> &heads);
    void setColumnShow(int column, bool shown);
    void setColumnWidth(int column, int width);
    void setColumnTextAlignment(int column, Qt::Alignment alignment);
    void setKeyColumn(const QList<int> &columns);
    void setKeyColumn(int column);
    void setSerialNumberColumnPropety(bool shown, const QString &title = QString());
    void setKrTableItemDelegate(QAbstractItemDelegate *delegate);
    void setCheckBoxShow(bool shown);
    void setItemSelectable(bool selectable);

    void addRecordData(const KrRecord &record);
    void insertRecordData(int row, const KrRecord &record);
    void insertRecordDataList(int row, const QList<KrRecord> &records);
    void updataRecordData(const KrRecord &record);
    void updateRecordDataList(const QList<KrRecord> &records);
    void deleteRecordData(const KrRecord &record);
    void deleteRecordDataList(const QList<KrRecord> &records);
    void clear();
    KrRecord getRowData(int row) const;
    int getRowCount() const;
    int getRowByKey(const QString &key) const;
    QList<int> getRowsByCheckStatus(bool checked) const;
    void setCheckStatusByRow(int row, bool checked);
    QList<KrRecord> getViewData() const;

    // Sorts by a record column. A column the user chose by clicking its header stays the
    // sort column: the call then re-sorts by the user's column so reloads keep the user's order.
    void setSortIndicator(int column, Qt::SortOrder order);
    // the record column the rows are sorted by (-1 when unsorted) and whether the user chose it
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    bool userSorted() const { return m_userSort; }
    // back to the page's own order
    void clearUserSort();

    // the record columns a user sees, in view order (no check box, no button columns)
    QList<int> visibleDataColumns() const;
    QString columnTitle(int column) const;
    QString cellText(int row, int column) const;
    // shown or hidden by the user through the header menu; the page's hidden columns stay hidden
    void setUserColumnShown(int column, bool shown);
    bool isUserColumnShown(int column) const { return !m_userHidden.contains(column); }
    // widths, order and visibility the user chose, kept in the user settings under this name
    void setColumnSettingsName(const QString &name);
    QString columnSettingsName() const { return m_settingsName; }
    void saveColumnSettings() const;
    void restoreColumnSettings();
    void resetColumnSettings();
    // the selected rows as tab-separated text, as Ctrl+C puts it on the clipboard
    QString selectedRowsText() const;
    // every row in view order, visible columns, as the header menu exports it
    bool exportCsv(const QString &path, QString *error) const;
    // The file "导出CSV…" offers first: named after the page's tab (or its window) and the time,
    // in the folder of the user's last export, else in the user's documents folder
    // (KRAPP_DOCUMENTS names another one).
    QString defaultExportPath(const QDateTime &at) const;
    // what the export's file name says: the tabs and window that hold the table
    QStringList exportNameParts() const;
    // "导出CSV…": asks for the file, writes it, says how it went and remembers the folder
    void exportWithDialog();
    // the index of a record column
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const;
    QWidget *indexWidget(int row, int column) const;
    using QTableView::indexWidget;
    void setSpan(int row, int column, int rowSpanCount, int columnSpanCount);
    // makes the index current; with `select` its row becomes the selection too
    void setCurrentIndex(const QModelIndex &index, bool select);
    using QTableView::setCurrentIndex;
    // editors that stay open on a cell of a record column
    void openPersistentEditor(int row, int column);
    void closePersistentEditor(int row, int column);
    using QTableView::openPersistentEditor;
    using QTableView::closePersistentEditor;

signals:
    void signalHeadCheckStateChanged(int state);
    void signalRowCheckStateChanged(int row, int state);

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // moves reach the cell delegates too, so their buttons can show the hover state
    void mouseMoveEvent(QMouseEvent *event) override;
    // repaints the changed rows that are in view, not the whole viewport
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles = QVector<int>()) override;

private:
    // hidden state, width and place of view columns [first, last] as page and user set them
    void applyColumns(int first, int last);
    void applyColumnOrder();
    bool columnHiddenFor(int column) const;
    // the last visible column stretches unless the page gave it a width; then the last
    // visible column without one takes the spare room
    void updateStretch();
    void showHeaderMenu(const QPoint &pos);
    void onSectionClicked(int section);
    // sorts the rows by the sort column and shows it in the header
    void applySort();
    // the grid lines the base would draw in `area` of the viewport
    void paintGrid(QPainter *painter, const QRect &area);

    // reports the header box and the row boxes to the nearest owner that offers
    // slotHeadCheckStateChanged(int) and slotRowCheckStateChanged(int,int)
    void connectOwnerCheckSlots();

    KrRecordModel *m_model;
    KrHeaderView *m_header;
    QAbstractItemDelegate *m_checkDelegate;
    QSet<int> m_hiddenColumns; // record columns the page hides
    QHash<int, int> m_widths;  // record column -> width the page gave
    QSet<int> m_userHidden;
    QHash<int, int> m_userWidths;
    QList<int> m_userOrder; // record columns in the order the user arranged them
    QList<int> m_headOrder; // record columns in the order of the stored head list
    QString m_settingsName;
    int m_stretchColumn = -1; // view column given the spare room
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
    int m_pageSortColumn = -1;
    Qt::SortOrder m_pageSortOrder = Qt::DescendingOrder;
    bool m_userSort = false;
    bool m_hasSpans = false;
    QPersistentModelIndex m_hovered;
    QList<QMetaObject::Connection> m_ownerConnections;
};
