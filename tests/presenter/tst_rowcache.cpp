// The rows a presenter keeps between loads: a load that reuses them emits exactly what a
// fresh build emits, unchanged instructions reach the panel as the same shared data, and
// every input of a row (host record, instance, display unit, reference data) rebuilds it.
#include "hostapi.h"
#include "hoststore.h"
#include "instancemgr.h"
#include "presenterfixture.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace presenterfixture;

namespace {

// Holds what one load emitted: the row list, the detail rows per key and the parsed content maps
// per key. The tests compare two of these field by field, or check that one load's fields share
// data with an earlier load's.
struct Load {
    QList<Row> rows;
    QMap<QString, QList<Row>> details;
    QMap<QString, QVariantMap> contents;
};

// Attaches a fresh Capture before calling receivedmsg, so the result holds only what this one call
// emitted. Qt containers share their data when copied, so the isSharedWith checks later see the
// very data the presenter handed out.
Load loadOf(PresenterClass &p, int node, const QString &status, ShowType showType)
{
    Capture capture(&p);
    p.receivedmsg(KrInstructionNodeType(node), status, showType);
    return {capture.rows(), capture.details(), capture.contents()};
}

// The eleven instruction types a random instruction can take. randomInstruction picks one with
// rng.bounded(11), so that bound must match the length of this array.
const char *const kTypes[] = {"ggzl", "ggfh", "sffh", "dgfh", "gszl", "xyzl", "zqzl", "instructionTypeTLCLZD",
                              "instructionTypeTLBDZD", "instructionTypeHKZL", "instructionSecurityProFH"};

// Builds one instruction whose key is the decimal text of id. Every choice comes from rng, so a
// given seed always yields the same list. Quantities are 100 * (1 + bounded(20)), which gives 100
// up to 2000 in steps of 100. qtyD takes the values 0, 0.5 or 1.0.
QJsonObject randomInstruction(QRandomGenerator &rng, int id)
{
    // Seven security and exchange pairs, picked with rng.bounded(7). The picks cover several
    // exchanges.
    static const char *const securities[][2] = {{"600519", "SH"}, {"000001", "SZ"}, {"430047", "BJ"}, {"00700", "HK"},
                                                {"019666", "SH"}, {"510300", "SH"}, {"IF2612", "KR"}};
    QJsonArray details;
    // bounded(4) gives 0 to 3 details, so about a quarter of the instructions have none.
    const int count = rng.bounded(4); // no details at all now and then
    for (int d = 0; d < count; ++d) {
        const auto &s = securities[rng.bounded(7)];
        QJsonObject fields{{"qtyA", rng.bounded(500)}, {"qtyC", rng.bounded(800)}, {"qtyD", rng.bounded(3) * 0.5},
                           {"avgPrice", 10.25}, {"amountA", 1000.5}, {"planText", rng.bounded(3) ? "计划" : ""},
                           {"contraSeat", "077011"}};
        // entrustProp and noPartyIDs are each added with a chance of one in three. This mixes rows
        // that carry the optional fields with rows that lack them.
        if (rng.bounded(3) == 0)
            fields.insert("entrustProp", "ABT");
        if (rng.bounded(3) == 0)
            fields.insert("noPartyIDs", QJsonArray{QJsonObject{{"PartyRole", rng.bounded(2) ? 17 : 102}, {"PartyID", "P1"}}});
        details.append(detail(s[0], s[1], rng.bounded(2) ? "1" : "2", 100 * (1 + rng.bounded(20)), fields));
    }
    const QString key = QString::number(id);
    // nodeType is drawn from 0 to 3, so each presenter mode sees only part of the list. remark and
    // strategyName are sometimes empty.
    return instruction(key, QLatin1String(kTypes[rng.bounded(11)]), details,
                       {{"nodeType", rng.bounded(4)},
                        {"statusText", rng.bounded(2) ? "待执行" : "失败"},
                        {"algoInstanceIds", QJsonArray{rng.bounded(2) ? "ALGO1" : "ALGO2"}},
                        {"remark", rng.bounded(2) ? "" : "备注"}},
                       {{"strategyName", rng.bounded(2) ? "TWAP_PLUS" : ""}});
}

// One random change of anything a row reads.
void randomChange(QRandomGenerator &rng, int &nextId, ShowType &showType)
{
    // Values 0 to 12. Value 11 matches no case inside modify and falls to default. It is handled
    // after modify, because the display unit and the instance status are not kept in the store.
    const int what = rng.bounded(13);
    host::modify([&](host::Store &s) {
        // With an empty store nothing in the store changes. A draw of 11 still takes effect below.
        if (s.instructions.isEmpty())
            return;
        // Every case in the switch works on this one randomly chosen instruction, except case 3
        // (append), case 4 (remove) and case 10 (swap).
        tagInstructionInfo &i = s.instructions[rng.bounded(s.instructions.size())];
        switch (what) {
        case 0:
            if (!i.details.isEmpty())
                i.details[0].qtyA += 100;
            break;
        case 1:
            i.statusText = i.statusText == QStringLiteral("失败") ? QStringLiteral("待执行") : QStringLiteral("失败");
            break;
        case 2:
            i.content.replace(QStringLiteral("TWAP_PLUS"), QStringLiteral("VWAP"));
            break;
        case 3: {
            // The new instruction draws from its own generator, seeded by one value from rng. rng
            // therefore advances by a fixed amount, whatever number of details the new instruction
            // gets.
            QRandomGenerator local(rng.generate());
            // nextId++ gives the new instruction a key no earlier instruction has used.
            s.instructions.append(tagInstructionInfo::fromJson(randomInstruction(local, nextId++)));
            break;
        }
        case 4:
            // This can empty the store. Every later store change then returns early at the guard
            // above.
            s.instructions.removeAt(rng.bounded(s.instructions.size()));
            break;
        // The copy keeps instructionKey and differs in instructionId and remark. The cache must
        // tell the two instructions apart even though they share a key.
        case 5: // a second instruction under an existing key
            s.instructions.append(i);
            s.instructions.last().instructionId += QStringLiteral("b");
            s.instructions.last().remark = QStringLiteral("另一条");
            break;
        case 6:
            // Changes the type text that the config maps "ggzl" to. Every row of that type must
            // pick up the new text.
            s.config[QStringLiteral("InstructionType")][QStringLiteral("ggzl")] += QStringLiteral("改");
            break;
        case 7:
            // Toggles the "ggfh" mode between "active" and "normalCheck". A missing entry is not
            // "active", so the first toggle sets it to "active".
            s.config[QStringLiteral("InstructionMode")][QStringLiteral("ggfh")] =
                s.config.value(QStringLiteral("InstructionMode")).value(QStringLiteral("ggfh")) == QStringLiteral("active")
                    ? QStringLiteral("normalCheck")
                    : QStringLiteral("active");
            break;
        case 8:
            if (!s.accounts.isEmpty())
                s.accounts[0].fundAccountName += QStringLiteral("改");
            break;
        case 9:
            if (!s.securities.isEmpty())
                s.securities[rng.bounded(s.securities.size())].name += QStringLiteral("改");
            break;
        case 10:
            // Reorders the list. The random index may be 0, in which case the swap changes
            // nothing.
            std::swap(s.instructions[0], s.instructions[rng.bounded(s.instructions.size())]);
            break;
        case 12: // read again from the book's database: equal texts, none of them shared
            // QString(constData, size) makes a new string with equal contents. The cache must
            // treat it as unchanged by value, not by whether the data is shared.
            i.instructionKey = QString(i.instructionKey.constData(), i.instructionKey.size());
            i.content = QString(i.content.constData(), i.content.size());
            if (!i.details.isEmpty())
                i.details[0].securityId = QString(i.details[0].securityId.constData(), i.details[0].securityId.size());
            break;
        default:
            break;
        }
        // Runs after every case, including the ones that change nothing.
        s.reindex();
    });
    // Either cycles the display unit through 0, 1 and 2, or sets ALGO1's status to a random value
    // from "0" to "5".
    if (what == 11) {
        if (rng.bounded(2))
            showType = (showType + 1) % 3;
        else
            InstanceMgr::instance()->setStatus(QStringLiteral("ALGO1"), QString::number(rng.bounded(6)));
    }
}

} // namespace

class tst_RowCache : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cachedAndFreshBuildsAgree_data();
    void cachedAndFreshBuildsAgree();
    void unchangedInstructionsKeepTheirSharedData();
    void referenceDataRebuildsRows();
    void loadsInThePresenterThreadAgree();
};

// Each test starts from a reset workstation and an empty journal, so no store contents carry over
// from an earlier test.
void tst_RowCache::init()
{
    host::resetWorkstation();
    host::clearJournal();
}

// One row for each mode from InstOrder to AutoPlan, for each of seeds 1 and 2.
void tst_RowCache::cachedAndFreshBuildsAgree_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<quint32>("seed");
    for (int mode = InstOrder; mode <= AutoPlan; ++mode)
        for (quint32 seed : {1u, 2u})
            QTest::addRow("mode %d, seed %u", mode, seed) << mode << seed;
}

// Two presenters in the same mode load the same node after each random change. The test requires
// them to emit equal rows, details and contents in all 60 rounds.
void tst_RowCache::cachedAndFreshBuildsAgree()
{
    QFETCH(int, mode);
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    QJsonArray instructions;
    int nextId = 0;
    for (; nextId < 40; ++nextId)
        instructions.append(randomInstruction(rng, nextId));
    // All 40 instructions are loaded before either presenter exists. Round 0 therefore compares
    // the first build of each presenter.
    QVERIFY(testsupport::load(withInstructions(instructions)));

    PresenterPtr cached = makePresenter(mode);
    PresenterPtr fresh = makePresenter(mode);
    // With the row cache turned off, fresh builds every row on every load. It serves as the
    // reference that the cached presenter must match.
    fresh->setRowCache(false);
    ShowType showType = 0;
    const int node = PresenterClass::nodeForMode(mode);
    for (int round = 0; round < 60; ++round) {
        const Load a = loadOf(*cached, node, QStringLiteral("0"), showType);
        const Load b = loadOf(*fresh, node, QStringLiteral("0"), showType);
        QVERIFY2(a.rows == b.rows, qPrintable(QStringLiteral("rows differ in round %1").arg(round)));
        QVERIFY2(a.details == b.details, qPrintable(QStringLiteral("detail rows differ in round %1").arg(round)));
        QVERIFY2(a.contents == b.contents, qPrintable(QStringLiteral("contents differ in round %1").arg(round)));
        // The change comes after the comparison, so each round's load sees the previous round's
        // change. The final change is never loaded.
        randomChange(rng, nextId, showType);
    }
}

void tst_RowCache::unchangedInstructionsKeepTheirSharedData()
{
    QVERIFY(testsupport::load(withInstructions(
        {instruction("A", "ggzl", {detail("600519", "SH", "1", 1000)}),
         instruction("B", "ggzl", {detail("000001", "SZ", "2", 500), detail("600519", "SH", "1", 300)})})));
    PresenterPtr p = makePresenter(InstOrder);
    // Two loads with nothing changed in between. The second load must hand back the first load's
    // data.
    const Load first = loadOf(*p, 0, QStringLiteral("0"), 0);
    const Load same = loadOf(*p, 0, QStringLiteral("0"), 0);
    QCOMPARE(same.rows.size(), 2);
    for (int i = 0; i < 2; ++i)
        QVERIFY(same.rows.at(i).isSharedWith(first.rows.at(i)));
    // nothing changed: the list and the maps themselves are the ones handed out before
    QVERIFY(same.rows.isSharedWith(first.rows));
    QVERIFY(same.details.isSharedWith(first.details));
    QVERIFY(same.contents.isSharedWith(first.contents));

    // the book's records read again: equal texts, not shared; nothing is rebuilt
    host::modify([](host::Store &s) {
        for (tagInstructionInfo &i : s.instructions) {
            i.instructionKey = QString(i.instructionKey.constData(), i.instructionKey.size());
            i.remark = QString(i.remark.constData(), i.remark.size());
        }
    });
    const Load reread = loadOf(*p, 0, QStringLiteral("0"), 0);
    QVERIFY(reread.rows.isSharedWith(first.rows));
    QVERIFY(reread.details.isSharedWith(first.details));

    // a fill of B: B's rows are new, A's are not; B's content text is the same, so it is not parsed again
    host::modify([](host::Store &s) { s.instructions[1].details[0].qtyA = 200; });
    const Load filled = loadOf(*p, 0, QStringLiteral("0"), 0);
    QVERIFY(filled.rows.at(0).isSharedWith(first.rows.at(0)));
    QVERIFY(!filled.rows.at(1).isSharedWith(first.rows.at(1)));
    // The new quantity 200 appears in role "256" of column 13 of B's row.
    QCOMPARE(text(filled.rows.at(1), 13, "256"), QStringLiteral("200/800"));
    QVERIFY(filled.details.value("KA").isSharedWith(first.details.value("KA")));
    QVERIFY(!filled.details.value("KB").isSharedWith(first.details.value("KB")));
    // The fill leaves B's content text alone, so the cached content map is reused without a new
    // parse.
    QVERIFY(filled.contents.value("KB").isSharedWith(first.contents.value("KB")));

    // a new content text is parsed
    host::modify([](host::Store &s) { s.instructions[1].content.replace(QStringLiteral("\"rateingQty\":\"2\""), QStringLiteral("\"rateingQty\":\"1\"")); });
    const Load edited = loadOf(*p, 0, QStringLiteral("0"), 0);
    QCOMPARE(edited.contents.value("KB").value("rateingQty").toString(), QStringLiteral("1"));
    QVERIFY(!edited.contents.value("KB").isSharedWith(first.contents.value("KB")));
    QVERIFY(edited.contents.value("KA").isSharedWith(first.contents.value("KA")));
}

void tst_RowCache::referenceDataRebuildsRows()
{
    // nodeType 3 with instance ALGO1 puts the instruction under the InstExcuActive presenter,
    // which the test loads at node 3.
    QJsonArray list{instruction("A", "ggzl", {detail("600519", "SH", "1", 1000)},
                                {{"nodeType", 3}, {"algoInstanceIds", QJsonArray{"ALGO1"}}})};
    QVERIFY(testsupport::load(withInstructions(list)));
    PresenterPtr p = makePresenter(InstExcuActive);
    // Column 17 starts with the default type text for "ggzl", then follows the config below.
    QCOMPARE(text(loadOf(*p, 3, "0", 0).rows.value(0), 17), QStringLiteral("普通股票指令"));

    // configuration
    host::modify([](host::Store &s) { s.config[QStringLiteral("InstructionType")][QStringLiteral("ggzl")] = QStringLiteral("股票"); });
    QCOMPARE(text(loadOf(*p, 3, "0", 0).rows.value(0), 17), QStringLiteral("股票"));
    // a security's name
    host::modify([](host::Store &s) {
        for (tagSecurityInfo &sec : s.securities)
            if (sec.securityId == QLatin1String("600519"))
                sec.name = QStringLiteral("茅台");
    });
    // The name comes from the securities store, so renaming security 600519 must rebuild the row.
    QCOMPARE(text(loadOf(*p, 3, "0", 0).rows.value(0), 5), QStringLiteral("茅台"));
    // the algorithm instance's status
    QCOMPARE(text(loadOf(*p, 3, "0", 0).rows.value(0), 24, "256"), QStringLiteral("时间加权运行中"));
    InstanceMgr::instance()->setStatus(QStringLiteral("ALGO1"), QStringLiteral("1"));
    QCOMPARE(text(loadOf(*p, 3, "0", 0).rows.value(0), 24, "256"), QStringLiteral("时间加权已暂停"));
    // the display unit
    QCOMPARE(text(loadOf(*p, 3, "0", 1).rows.value(0), 14), QStringLiteral("0.00万"));
}

// Loads in the presenter's own thread, as a page runs them: between loads the presenter prepares
// the maps of the next one. A load that finds them ready and one that does not both emit what a
// fresh build emits.
void tst_RowCache::loadsInThePresenterThreadAgree()
{
    // Fixed seed 7. Each round loads the cached presenter in its own thread and the fresh one
    // directly, then compares what each emitted.
    QRandomGenerator rng(7);
    QJsonArray instructions;
    int nextId = 0;
    for (; nextId < 40; ++nextId)
        instructions.append(randomInstruction(rng, nextId));
    QVERIFY(testsupport::load(withInstructions(instructions)));
    PresenterPtr cached = makePresenter(InstOrder);
    PresenterPtr fresh = makePresenter(InstOrder);
    fresh->setRowCache(false);
    // One Capture watches every load of cached, and its values are read after each blocking call
    // returns.
    Capture capture(cached.get());
    ShowType showType = 0;
    for (int round = 0; round < 40; ++round) {
        // The test thread waits until the call has run in cached's thread. This needs cached to
        // live in another thread, because a blocking queued call to an object in the calling
        // thread deadlocks.
        QMetaObject::invokeMethod(
            cached.get(), [&] { cached->receivedmsg(KrInstructionNode_Issue, QStringLiteral("0"), showType); },
            Qt::BlockingQueuedConnection);
        const Load b = loadOf(*fresh, KrInstructionNode_Issue, QStringLiteral("0"), showType);
        QVERIFY2(capture.rows() == b.rows, qPrintable(QStringLiteral("rows differ in round %1").arg(round)));
        QVERIFY2(capture.details() == b.details, qPrintable(QStringLiteral("detail rows differ in round %1").arg(round)));
        QVERIFY2(capture.contents() == b.contents, qPrintable(QStringLiteral("contents differ in round %1").arg(round)));
        // Even rounds wait, with QTRY_VERIFY polling the event loop, until the next maps are
        // prepared. Odd rounds change and load at once, which may happen before the maps are
        // ready. Both paths must match the fresh build.
        if (round % 2 == 0)
            QTRY_VERIFY(cached->nextMapsReady());
        randomChange(rng, nextId, showType);
    }
}

// The test runs under a QCoreApplication, since nothing here shows widgets.
QTEST_GUILESS_MAIN(tst_RowCache)
#include "tst_rowcache.moc"
