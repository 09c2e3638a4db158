// The record model's change signalling: a row whose data is the same is neither replaced
// nor signalled, changed rows are announced in one ranged signal per run, and a sort that
// would leave every row in place changes nothing.
#include "krtableview.h"

#include <QAbstractItemModelTester>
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

QTEST_MAIN(tst_RecordModel)
#include "tst_recordmodel.moc"
