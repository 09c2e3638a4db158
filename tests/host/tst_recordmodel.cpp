// The record model's change signalling: a row whose data is the same is neither replaced
// nor signalled, changed rows are announced in one ranged signal per run, and a sort that
// would leave every row in place changes nothing.
#include "krtableview.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

namespace {

KrRecord record(const QString &key, const QString &sortText, const QString &value = QStringLiteral("v"))
{
    KrRecord r;
    r[34].insert(QStringLiteral("0"), key);
    r[20].insert(QStringLiteral("0"), sortText);
    r[3].insert(QStringLiteral("0"), value);
    return r;
}

QStringList keysOf(const QList<KrRecord> &records)
{
    QStringList keys;
    for (const KrRecord &r : records)
        keys.append(r.value(34).value(QStringLiteral("0")).toString());
    return keys;
}

} // namespace

class tst_RecordModel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sameDataIsLeftAlone();
    void changedRowsSignalledPerRun();
    void checkStateSurvivesAndLeavesDataShared();
    void sortOnlyWhenOrderChanges();
    void rowsWithKeysNotIn();
    void replaceRowsAsRemoveThenInsert_data();
    void replaceRowsAsRemoveThenInsert();
    void replaceRowsKeepsSelection();
    void adoptSorted();
    void keyIndexFollowsEveryMove();

private:
    KrRecordModel *m_model = nullptr;
    QAbstractItemModelTester *m_tester = nullptr;
    QList<KrRecord> m_rows;
};

void tst_RecordModel::init()
{
    m_model = new KrRecordModel;
    m_tester = new QAbstractItemModelTester(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_model->setKeyColumns({34});
    m_rows.clear();
    for (int i = 0; i < 10; ++i)
        m_rows.append(record(QStringLiteral("K%1").arg(i), QStringLiteral("owner%1").arg(9 - i)));
    m_model->insertRecords(0, m_rows);
}

void tst_RecordModel::cleanup()
{
    delete m_tester;
    delete m_model;
}

void tst_RecordModel::sameDataIsLeftAlone()
{
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    QList<KrRecord> replaced;
    // the same shared records, and equal records built anew
    QCOMPARE(m_model->updateRecords(m_rows, keysOf(m_rows), &replaced), QList<int>());
    QList<KrRecord> equal;
    for (int i = 0; i < 10; ++i)
        equal.append(record(QStringLiteral("K%1").arg(i), QStringLiteral("owner%1").arg(9 - i)));
    QCOMPARE(m_model->updateRecords(equal, keysOf(equal), &replaced), QList<int>());
    QVERIFY(m_model->updateRecord(equal.at(4)));
    m_model->upsertRecords(equal);
    QCOMPARE(changed.count(), 0);
    QVERIFY(replaced.isEmpty());
    // the table still holds the records it was given first
    QVERIFY(m_model->records().at(4).isSharedWith(m_rows.at(4)));
}

void tst_RecordModel::changedRowsSignalledPerRun()
{
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    QList<KrRecord> load = m_rows;
    for (int i : {1, 2, 3, 7})
        load[i][3].insert(QStringLiteral("0"), QStringLiteral("changed"));
    load.append(record(QStringLiteral("NEW"), QStringLiteral("x")));
    QList<KrRecord> replaced;
    QCOMPARE(m_model->updateRecords(load, keysOf(load), &replaced), QList<int>{10});
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 3);
    QCOMPARE(changed.at(1).at(0).toModelIndex().row(), 7);
    QCOMPARE(changed.at(1).at(1).toModelIndex().row(), 7);
    QCOMPARE(replaced.size(), 4);
    QVERIFY(replaced.at(0).isSharedWith(m_rows.at(1)));
    QCOMPARE(m_model->record(2).value(3).value("0").toString(), QStringLiteral("changed"));
}

void tst_RecordModel::checkStateSurvivesAndLeavesDataShared()
{
    m_model->setChecked(5, true);
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    // the check entry is the table's own: equal data with it is still the same data
    QCOMPARE(m_model->updateRecords(m_rows, keysOf(m_rows)), QList<int>());
    QCOMPARE(changed.count(), 0);
    KrRecord edited = m_rows.at(5);
    edited[3].insert(QStringLiteral("0"), QStringLiteral("changed"));
    QVERIFY(m_model->updateRecord(edited));
    QVERIFY(m_model->isChecked(5));
    // unchecked, the row shares the data it was given again
    m_model->setChecked(5, false);
    QVERIFY(!m_model->isChecked(5));
    QVERIFY(m_model->updateRecord(m_rows.at(5)));
    QVERIFY(m_model->records().at(5).isSharedWith(m_rows.at(5)));
}

void tst_RecordModel::sortOnlyWhenOrderChanges()
{
    QSignalSpy layout(m_model, &QAbstractItemModel::layoutChanged);
    m_model->sortByColumn(20, Qt::DescendingOrder); // "owner9" first: already in this order
    QCOMPARE(layout.count(), 0);
    m_model->sortByColumn(20, Qt::AscendingOrder);
    QCOMPARE(layout.count(), 1);
    QCOMPARE(m_model->record(0).value(34).value("0").toString(), QStringLiteral("K9"));
    m_model->sortByColumn(20, Qt::AscendingOrder);
    QCOMPARE(layout.count(), 1);
    // a changed sort text puts the row where it belongs
    KrRecord moved = m_rows.at(9);
    moved[20].insert(QStringLiteral("0"), QStringLiteral("owner99"));
    QVERIFY(m_model->updateRecord(moved));
    m_model->sortByColumn(20, Qt::AscendingOrder);
    QCOMPARE(layout.count(), 2);
    QCOMPARE(m_model->record(9).value(34).value("0").toString(), QStringLiteral("K9"));
    QCOMPARE(m_model->rowOfKey(QStringLiteral("K9")), 9);
    // new rows are sorted in; equal texts stand newest key first
    m_model->insertRecords(0, {record(QStringLiteral("A"), QStringLiteral("owner5")), record(QStringLiteral("L"), QStringLiteral("owner5"))});
    m_model->sortByColumn(20, Qt::AscendingOrder);
    QCOMPARE(layout.count(), 3);
    QCOMPARE(m_model->rowOfKey(QStringLiteral("K4")), m_model->rowOfKey(QStringLiteral("L")) + 1);
    QCOMPARE(m_model->rowOfKey(QStringLiteral("A")), m_model->rowOfKey(QStringLiteral("K4")) + 1);
}

void tst_RecordModel::rowsWithKeysNotIn()
{
    QCOMPARE(m_model->rowsWithKeysNotIn({QStringLiteral("K0"), QStringLiteral("K2"), QStringLiteral("K3"),
                                         QStringLiteral("K4"), QStringLiteral("K5"), QStringLiteral("K6"),
                                         QStringLiteral("K8")}),
             (QList<int>{1, 7, 9}));
    // two rows of one key: both are looked at
    m_model->insertRecords(10, {record(QStringLiteral("K1"), QStringLiteral("z"))});
    QCOMPARE(m_model->rowsWithKeysNotIn({QStringLiteral("K0")}).size(), 10);
}


// replaceRows leaves the rows, the key index and (sorted) the order that removeRows, insertRecords
// and a sort by the same column would leave, in one layout change
void tst_RecordModel::replaceRowsAsRemoveThenInsert_data()
{
    QTest::addColumn<QList<int>>("removed");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("sortTexts"); // of the new records
    QTest::addColumn<int>("sortOrder");         // -1 unsorted
    const QStringList some{"owner4", "owner0", "zz", "owner4", "", "12.5"};
    for (int order : {-1, int(Qt::AscendingOrder), int(Qt::DescendingOrder)}) {
        const char *how = order < 0 ? "unsorted" : order == Qt::AscendingOrder ? "ascending" : "descending";
        QTest::addRow("%s, scattered out, new on top", how) << QList<int>{1, 4, 5, 9} << 0 << some << order;
        QTest::addRow("%s, new at the end", how) << QList<int>{0, 7} << 8 << some << order;
        if (order < 0)
            QTest::addRow("%s, new in between", how) << QList<int>{0, 7} << 3 << some << order;
        QTest::addRow("%s, out only", how) << QList<int>{2, 3, 8} << 0 << QStringList() << order;
        QTest::addRow("%s, in only, ties", how) << QList<int>() << 0 << QStringList{"owner3", "owner3", "owner7"} << order;
        QTest::addRow("%s, every row out", how) << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << 0 << some << order;
    }
}

void tst_RecordModel::replaceRowsAsRemoveThenInsert()
{
    QFETCH(QList<int>, removed);
    QFETCH(int, row);
    QFETCH(QStringList, sortTexts);
    QFETCH(int, sortOrder);
    QList<KrRecord> added;
    for (int i = 0; i < sortTexts.size(); ++i)
        added.append(record(QStringLiteral("N%1").arg(i), sortTexts.at(i)));

    KrRecordModel expected;
    expected.setKeyColumns({34});
    expected.insertRecords(0, m_rows);
    if (sortOrder >= 0) {
        m_model->sortByColumn(20, Qt::SortOrder(sortOrder));
        expected.sortByColumn(20, Qt::SortOrder(sortOrder));
    }
    expected.removeRows(removed);
    expected.insertRecords(row, added);
    if (sortOrder >= 0)
        expected.sortByColumn(20, Qt::SortOrder(sortOrder));

    QStringList removedKeys;
    for (int r : removed)
        removedKeys.append(keysOf({m_model->record(r)}).first());
    QSignalSpy layout(m_model, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(m_model, &QAbstractItemModel::rowsInserted);
    QSignalSpy gone(m_model, &QAbstractItemModel::rowsRemoved);
    const quint64 revision = m_model->revision();
    m_model->replaceRows(removed, row, added);
    QCOMPARE(keysOf(m_model->records()), keysOf(expected.records()));
    QVERIFY(m_model->revision() != revision);
    // one step: a layout change, or a plain insert where nothing leaves an unsorted table
    QCOMPARE(layout.count() + inserted.count(), 1);
    QCOMPARE(gone.count(), 0);
    for (int r = 0; r < m_model->rowCount(); ++r)
        QCOMPARE(m_model->rowOfKey(keysOf({m_model->record(r)}).first()), r);
    for (const QString &key : removedKeys)
        QCOMPARE(m_model->rowOfKey(key), -1);
    // a sorted table stays sorted: the same sort again moves nothing
    if (sortOrder >= 0) {
        layout.clear();
        m_model->sortByColumn(20, Qt::SortOrder(sortOrder));
        QCOMPARE(layout.count(), 0);
    }
}

// the selection, the current row and the check marks follow their rows; those of removed rows go
void tst_RecordModel::replaceRowsKeepsSelection()
{
    QItemSelectionModel selection(m_model);
    selection.select(m_model->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.select(m_model->index(6, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.setCurrentIndex(m_model->index(8, 0), QItemSelectionModel::NoUpdate);
    m_model->setChecked(3, true);
    m_model->setChecked(7, true);
    m_model->replaceRows({1, 6, 7}, 0, {record("N0", "a"), record("N1", "b")});
    QCOMPARE(m_model->rowCount(), 9);
    QStringList selected;
    for (const QModelIndex &i : selection.selectedRows())
        selected.append(keysOf({m_model->record(i.row())}).first());
    QCOMPARE(selected, QStringList{"K2"});
    QCOMPARE(keysOf({m_model->record(selection.currentIndex().row())}).first(), QStringLiteral("K8"));
    QCOMPARE(m_model->checkedCount(), 1);
    QVERIFY(m_model->isChecked(m_model->rowOfKey("K3")));
}

void tst_RecordModel::adoptSorted()
{
    // the order and index the presenter's thread makes are the table's own
    KrRecordModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setKeyColumns({34});
    QList<KrRecord> sorted;
    QHash<QString, int> index;
    for (int i : {3, 1, 2}) {
        index.insert(QStringLiteral("K%1").arg(i), sorted.size());
        sorted.append(record(QStringLiteral("K%1").arg(i), QStringLiteral("owner%1").arg(i)));
    }
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QVERIFY(model.adoptSorted(sorted, index, 35, 0, 20, Qt::DescendingOrder));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.rowCount(), 3);
    QVERIFY(model.records().at(0).isSharedWith(sorted.at(0)));
    QCOMPARE(model.rowOfKey("K1"), 1);
    QCOMPARE(model.columnCount(), 35);
    QCOMPARE(model.checkedCount(), 0);
    // standing sorted: the same sort moves nothing, another one sorts
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    model.sortByColumn(20, Qt::DescendingOrder);
    QCOMPARE(layout.count(), 0);
    model.sortByColumn(20, Qt::AscendingOrder);
    QCOMPARE(keysOf(model.records()), (QStringList{"K1", "K2", "K3"}));
    QCOMPARE(model.rowOfKey("K1"), 0);
    // only an empty table adopts
    QVERIFY(!model.adoptSorted(sorted, index, 35, 0, 20, Qt::DescendingOrder));
    QCOMPARE(model.rowCount(), 3);
}

// Rows inserted, removed, replaced and sorted in a long run of mixed steps: after every step each
// row's key leads to its row and a key no row holds leads nowhere, as a fresh index would have it.
void tst_RecordModel::keyIndexFollowsEveryMove()
{
    QRandomGenerator random(25);
    KrRecordModel model;
    model.setKeyColumns({34});
    int next = 0;
    auto fresh = [&](int count) {
        QList<KrRecord> records;
        for (int i = 0; i < count; ++i, ++next)
            records.append(record(QStringLiteral("R%1").arg(next), QStringLiteral("s%1").arg(random.bounded(50))));
        return records;
    };
    auto randomRows = [&](int count) {
        QList<int> rows;
        for (int i = 0; i < count && model.rowCount() > 0; ++i)
            rows.append(random.bounded(model.rowCount()));
        return rows;
    };
    QSet<QString> gone;
    model.insertRecords(0, fresh(40));
    for (int step = 0; step < 300; ++step) {
        const int kind = random.bounded(6);
        QList<int> out = randomRows(random.bounded(6));
        for (int r : qAsConst(out))
            gone.insert(keysOf({model.record(r)}).first());
        switch (kind) {
        case 0:
            model.insertRecords(random.bounded(model.rowCount() + 1), fresh(1 + random.bounded(4)));
            break;
        case 1:
            model.removeRows(out);
            break;
        case 2:
            model.replaceRows(out, 0, fresh(random.bounded(5)));
            break;
        case 3:
            model.replaceRows(out, model.rowCount(), fresh(random.bounded(5)));
            break;
        case 4:
            model.sortByColumn(20, random.bounded(2) ? Qt::AscendingOrder : Qt::DescendingOrder);
            break;
        default:
            model.upsertRecords(fresh(random.bounded(3)));
            break;
        }
        if (kind != 1 && kind != 2 && kind != 3)
            for (int r : qAsConst(out))
                gone.remove(keysOf({model.record(r)}).first()); // (still there: not taken out)
        QSet<QString> held;
        for (int r = 0; r < model.rowCount(); ++r) {
            const QString key = keysOf({model.record(r)}).first();
            held.insert(key);
            QVERIFY2(model.rowOfKey(key) == r, qPrintable(QStringLiteral("step %1: %2").arg(step).arg(key)));
        }
        for (const QString &key : qAsConst(gone))
            if (!held.contains(key))
                QCOMPARE(model.rowOfKey(key), -1);
        if (model.rowCount() > 200)
            model.removeRows(randomRows(60));
    }
}

QTEST_MAIN(tst_RecordModel)
#include "tst_recordmodel.moc"
