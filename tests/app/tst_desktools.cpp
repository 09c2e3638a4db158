// The workstation's own tools around the pages: the request log and the status bar.
#include "hostapi.h"
#include "instructionmanagerpanel.h"
#include "instructionmanagerwidgetnew.h"
#include "krsearchbox.h"
#include "krtableview.h"
#include "krusersettings.h"
#include "velamessagebox.h"
#include "pagestatusbar.h"
#include "requestlogwidget.h"
#include "testsupport.h"
#include "velatableview.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QCompleter>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QLoggingCategory>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QPainter>
#include <QScrollBar>
#include <QScreen>
#include <QHeaderView>
#include <QtTest>

namespace {
using Row = QMap<int, QVariantMap>;

// Builds one table row keyed by column number, each column a map from string keys to values. The
// bare key goes into column 34, and the tests find rows by that bare key; column 11 carries the
// status that the state filter matches.
Row row(const QString &key, const QString &statusText)
{
    Row r;
    r[1] = {{"0", key + "-id"}, {"256", key + "-id"}, {"258", "5"}};
    r[2] = {{"0", "F1"}, {"256", "F1"}};
    r[4] = {{"0", "600519"}};
    r[11] = {{"0", statusText}, {"256", statusText}};
    r[20] = {{"0", "owner"}, {"258", "ggzl"}};
    // Column 12 is left out on purpose; statusBarFollowsEveryChange adds it to simulate a fill.
    r[23] = {{"0", QString()}, {"256", 0}};
    r[34] = {{"0", key}};
    return r;
}
} // namespace

// init loads an empty store and clears the journal, so every slot starts with no instructions and
// no recorded requests.
class tst_DeskTools : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(testsupport::load(QJsonObject{}));
        host::clearJournal();
    }

    // Known node and action codes are shown with their names, unknown ones stay bare numbers, and
    // other requests fall back to their arguments listed as values, with strings quoted.
    void requestsReadWithNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("shown");
        QTest::newRow("approval") << "InstructionOperator" << QVariantList{"ZL1", 1, 1, "wangqiang"}
                                  << "InstructionOperator(指令=ZL1, 节点=1 指令审批, 动作=1 通过, 用户=wangqiang)";
        QTest::newRow("refusal") << "InstructionOperator" << QVariantList{"ZL2", 2, 4, ""}
                                 << "InstructionOperator(指令=ZL2, 节点=2 指令分发, 动作=4 拒绝, 用户=)";
        QTest::newRow("unknown codes stay codes") << "InstructionOperator" << QVariantList{"ZL3", 9, 7, "x"}
                                                  << "InstructionOperator(指令=ZL3, 节点=9, 动作=7, 用户=x)";
        QTest::newRow("execution") << "ExcuteInstruction" << QVariantList{"T1", "ZL4", 3}
                                   << "ExcuteInstruction(账户=T1, 指令=ZL4, 节点=3 指令执行)";
        QTest::newRow("other requests") << "SetCacheData" << QVariantList{"a", "b", 1} << "SetCacheData(\"a\", \"b\", 1)";
    }

    void requestsReadWithNames()
    {
        QFETCH(QString, name);
        QFETCH(QVariantList, args);
        QFETCH(QString, shown);
        // Records one request with its answer in the journal, and the log reads it on refresh.
        host::record(name, args, QVariantList{0, "成功"});
        RequestLogWidget log;
        log.setPageNames([](const QString &id) { return QStringLiteral("page ") + id; });
        log.refresh();
        QCOMPARE(log.model()->rowCount(), 1);
        const RequestLogModel::Entry &e = log.model()->entry(0);
        QCOMPARE(e.request, shown);
        // The answer is shown as compact JSON of the reply list.
        QCOMPARE(e.answer, QStringLiteral("[0,\"成功\"]"));
        QVERIFY(e.time.isValid());
        // nothing new, nothing added
        log.refresh();
        QCOMPARE(log.model()->rowCount(), 1);
    }

    void logKeepsTheLastEntriesAndFilters()
    {
        RequestLogWidget log;
        QList<RequestLogModel::Entry> entries;
        // Appending in batches of 4000 checks that the cap holds across several appends, not only
        // within one. The model keeps the newest kMaxEntries, so the first 50 are dropped and
        // Request50 comes first.
        for (int i = 0; i < RequestLogModel::kMaxEntries + 50; ++i) {
            RequestLogModel::Entry e;
            e.time = QDateTime::currentDateTime();
            e.request = QStringLiteral("Request%1").arg(i);
            entries.append(e);
            if (entries.size() == 4000) {
                log.model()->append(entries);
                entries.clear();
            }
        }
        log.model()->append(entries);
        QCOMPARE(log.model()->rowCount(), RequestLogModel::kMaxEntries);
        QCOMPARE(log.model()->entry(0).request, QStringLiteral("Request50"));
        // The filter ignores case. Request1005 matches, and no Request10050 or above exists to add
        // more.
        log.filterBox()->setText(QStringLiteral("request1005"));
        // Request1005 and Request10050..
        QCOMPARE(log.filtered()->rowCount(), 1 + 0);
        log.filterBox()->setText(QStringLiteral("Request999"));
        // Request999 plus Request9990 to Request9999 gives 1 + 10 rows.
        QCOMPARE(log.filtered()->rowCount(), 1 + 10);
    }

    void statusBarCountsAfterAFilter()
    {
        QTabWidget tabs;
        QStatusBar bar;
        // The panel has no parent of its own; addTab takes ownership of it.
        auto *panel = new InstructionManagerPanel(nullptr);
        panel->setInsManType(0);
        tabs.addTab(panel, QStringLiteral("指令管理"));
        // The status bar follows the tab widget's current page and writes its text into bar.
        PageStatusBar status(&bar, &tabs);
        QVERIFY(status.text().contains(QStringLiteral("最近刷新 --")));
        // Loads three rows; the second and third arguments are empty.
        panel->slotGetInstructionByNodeTypet({row("a", "待执行"), row("b", "待审批"), row("c", "待执行")}, {}, {});
        auto *table = panel->findChild<VelaTableView *>("tableView");
        table->setCheckBoxShow(true);
        table->setCheckStatusByRow(table->getRowByKey("a"), true);
        status.refresh();
        QVERIFY2(status.text().startsWith(QStringLiteral("显示 3 行　　勾选 1 行")), qPrintable(status.text()));
        QVERIFY(!status.text().contains(QStringLiteral("最近刷新 --")));
        // the state filter leaves one row
        panel->findChild<QComboBox *>("comboBox_state")->setCurrentText(QStringLiteral("待审批"));
        // After the filter only b is shown, and the checked row a is not counted. QTRY is used
        // because the bar updates by itself, without a refresh call.
        QTRY_VERIFY2(bar.findChild<QLabel *>("pageStatus")->text().startsWith(QStringLiteral("显示 1 行　　勾选 0 行")),
                     qPrintable(bar.findChild<QLabel *>("pageStatus")->text()));
    }

    // "最近刷新" tells when the rows last changed: a fill merged into a row counts like a
    // load, a check box does not
    void statusBarFollowsEveryChange()
    {
        QTabWidget tabs;
        QStatusBar bar;
        auto *panel = new InstructionManagerPanel(nullptr);
        panel->setInsManType(0);
        tabs.addTab(panel, QStringLiteral("指令管理"));
        PageStatusBar status(&bar, &tabs);
        // No rows have been loaded yet, so there is no change time.
        QVERIFY(!status.lastChange().isValid());
        auto *table = panel->findChild<VelaTableView *>("tableView");
        table->setCheckBoxShow(true);
        Row a = row("a", "执行");
        panel->slotGetInstructionByNodeTypet({a, row("b", "待审批")}, {}, {});
        const QDateTime loaded = status.lastChange();
        QVERIFY(loaded.isValid());
        // Waits until the clock has moved past the load time, so a later change gets a strictly
        // later time.
        QTRY_VERIFY(QDateTime::currentDateTime() > loaded);

        table->setCheckStatusByRow(table->getRowByKey("a"), true);
        QCOMPARE(status.lastChange(), loaded);

        // the same rows again change nothing
        panel->slotGetInstructionByNodeTypet({a, row("b", "待审批")}, {}, {});
        QCOMPARE(status.lastChange(), loaded);

        // a fill: the same rows, one progress cell moved
        a[12] = {{"0", "400/30000"}, {"256", "400/30000"}};
        panel->slotGetInstructionByNodeTypet({a, row("b", "待审批")}, {}, {});
        // Still two rows: the changed row was merged into its existing row rather than added.
        QCOMPARE(table->getRowCount(), 2);
        QVERIFY2(status.lastChange() > loaded, qPrintable(status.lastChange().toString(Qt::ISODateWithMs)));
        status.refresh();
        // The time at the end of the text is the last change, shown as HH:mm:ss.
        QVERIFY(status.text().endsWith(status.lastChange().toString(QStringLiteral("HH:mm:ss"))));
    }

    // The log takes info lines and warnings; debug lines and the page's traces of its table
    // merges only with --verbose
    void logLeavesTracesToVerbose_data()
    {
        QTest::addColumn<bool>("verbose");
        QTest::newRow("ordinary") << false;
        QTest::newRow("verbose") << true;
    }

    void logLeavesTracesToVerbose()
    {
        QFETCH(bool, verbose);
        RequestLogWidget log;
        // Reads whatever is already recorded before the handler is installed.
        log.refresh();
        RequestLogWidget::installMessageHandler(verbose);
        qInfo() << "slotGetInstructionByNodeTypet update mid";
        qInfo() << "@fdsafd";
        // the test environment turns debug lines off by rule; this category keeps them on
        QLoggingCategory trace("im.trace");
        trace.setEnabled(QtDebugMsg, true);
        qCDebug(trace) << "detailInfo.noPartyIDs.count()" << 1;
        qInfo().noquote() << "passForInstructionExcute ZL1 ggzl 0 成功";
        qWarning() << "a warning";
        // Removing the handler before reading keeps later output out of the log.
        qInstallMessageHandler(nullptr);
        log.refresh();
        QStringList shown;
        for (int r = 0; r < log.model()->rowCount(); ++r)
            if (log.model()->entry(r).log)
                shown << log.model()->entry(r).request;
        QStringList expected{QStringLiteral("日志 passForInstructionExcute ZL1 ggzl 0 成功"), QStringLiteral("警告 a warning")};
        // Without verbose, the two info traces and the debug line are left out; each shown line
        // starts with its kind, with info, warning and debug each having its own prefix.
        if (verbose)
            expected = QStringList{QStringLiteral("日志 slotGetInstructionByNodeTypet update mid"), QStringLiteral("日志 @fdsafd"),
                                   QStringLiteral("调试 detailInfo.noPartyIDs.count() 1")}
                       + expected;
        QCOMPARE(shown, expected);
    }

    // "导出CSV…" offers a file named after the tab and the time in the user's documents folder
    // (made when missing), and starts the next time in the folder the user chose
    void csvExportNamesTheTab()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString documents = home.filePath("文档");
        // The previous value is kept so it can be restored at the end, and unset again if it was
        // absent.
        const QByteArray before = qgetenv("KRAPP_DOCUMENTS");
        qputenv("KRAPP_DOCUMENTS", documents.toUtf8());
        // run outside ctest, the settings go to a file of the test's own
        const QString settingsBefore = KrUserSettings::fileName();
        // The settings file is redirected only when KRAPP_USER_SETTINGS is not set.
        if (qEnvironmentVariableIsEmpty("KRAPP_USER_SETTINGS"))
            KrUserSettings::setFileName(home.filePath("usersettings.ini"));
        // Forgets any remembered export folder, so the path starts in the documents folder.
        KrUserSettings::remove("KrTableView/exportFolder");
        QTabWidget tabs;
        auto *panel = new InstructionManagerPanel(nullptr);
        panel->setInsManType(0);
        tabs.addTab(panel, QStringLiteral("指令管理 · 主动执行"));
        panel->slotGetInstructionByNodeTypet({row("a", "执行"), row("b", "待执行")}, {}, {});
        auto *table = panel->findChild<VelaTableView *>("tableView");
        const QDateTime at(QDate(2026, 12, 13), QTime(14, 5, 59));
        // The tab title becomes the file name, with " · " turned into "-", followed by the date
        // and the time; 14:05:59 becomes 1405, so the seconds are dropped.
        QCOMPARE(table->defaultExportPath(at), documents + "/指令管理-主动执行-20261213-1405.csv");
        // Asking for the path created the missing documents folder.
        QVERIFY(QFileInfo(documents).isDir());
        // a table of a dialog the page opened: the dialog's title and its own tab
        QDialog detail(panel);
        detail.setWindowTitle(QStringLiteral("指令状态详情"));
        auto *detailTabs = new QTabWidget(&detail);
        auto *detailTable = new KrTableView;
        detailTabs->addTab(detailTable, QStringLiteral("指令进度"));
        QCOMPARE(detailTable->defaultExportPath(at), documents + "/指令状态详情-指令进度-20261213-1405.csv");

        testsupport::ScriptedResponder responder;
        QString offered;
        const QString chosen = home.filePath("elsewhere/blotter.csv");
        QVERIFY(QDir().mkpath(home.filePath("elsewhere")));
        // Records the path the file dialog offers and picks a file in another folder instead.
        responder.answer([&](const host::Prompt &p) {
            auto *dialog = qobject_cast<QFileDialog *>(p.widget);
            if (!dialog)
                return 0;
            offered = QDir(dialog->directory()).filePath(QFileInfo(dialog->selectedFiles().value(0)).fileName());
            dialog->selectFile(chosen);
            return int(QDialog::Accepted);
        });
        table->exportWithDialog();
        QVERIFY2(offered.startsWith(documents + "/指令管理-主动执行-"), qPrintable(offered));
        QVERIFY(offered.endsWith(".csv"));
        // The tip reports the two rows loaded and the chosen path.
        QCOMPARE(responder.texts(host::Prompt::Tip), QStringList{QStringLiteral("已导出2行到 %1").arg(chosen)});
        QVERIFY(QFileInfo(chosen).size() > 0);
        // the next export starts where this one went, also after a restart (the user settings)
        QCOMPARE(KrUserSettings::value("KrTableView/exportFolder").toString(), home.filePath("elsewhere"));
        QCOMPARE(table->defaultExportPath(at), home.filePath("elsewhere/指令管理-主动执行-20261213-1405.csv"));
        // a remembered folder that went away: the documents folder again
        QVERIFY(QDir(home.filePath("elsewhere")).removeRecursively());
        QCOMPARE(table->defaultExportPath(at), documents + "/指令管理-主动执行-20261213-1405.csv");
        KrUserSettings::remove("KrTableView/exportFolder");
        KrUserSettings::setFileName(settingsBefore);
        if (before.isNull())
            qunsetenv("KRAPP_DOCUMENTS");
        else
            qputenv("KRAPP_DOCUMENTS", before);
    }

    // The detail window opens wide enough for its columns, and at the user's size once the
    // user chose one
    void detailWindowSize()
    {
        QString error;
        QVERIFY2(host::loadFixture(testsupport::demoFixturePath(), &error), qPrintable(error));
        const QString settingsBefore = KrUserSettings::fileName();
        QTemporaryDir home;
        if (qEnvironmentVariableIsEmpty("KRAPP_USER_SETTINGS"))
            KrUserSettings::setFileName(home.filePath("usersettings.ini"));
        // Forgets any saved size, so the first opening uses the computed one.
        KrUserSettings::remove("InstructionManager/BDSecurityDialog/size");
        InstructionManagerWidgetNew page;
        page.setPluginLayoutPropertiesByWidgetName(QStringLiteral("管理模式"), 3);
        page.initPluginWidget();
        page.resize(1400, 700);
        page.show();
        auto *panel = page.findChild<InstructionManagerPanel *>();
        auto *table = page.findChild<VelaTableView *>("tableView");
        // Waits until the demo row has loaded into the table.
        QTRY_VERIFY(table->getRowByKey("KZL2026121290001") >= 0);

        testsupport::ScriptedResponder responder;
        QList<QSize> opened;
        int columns = 0;
        // Each call answers the next detail dialog: it shows the dialog, records its size and the
        // header length, optionally resizes it the way a user would, and rejects it. userSize is
        // captured by copy because it is a parameter of this lambda, while the responder keeps the
        // inner lambda.
        auto open = [&](const QSize &userSize) {
            responder.answer([&, userSize](const host::Prompt &p) {
                auto *dialog = qobject_cast<QDialog *>(p.widget);
                if (!dialog)
                    return 0;
                dialog->show();
                [&] { QVERIFY(QTest::qWaitForWindowExposed(dialog)); }();
                opened << dialog->size();
                columns = dialog->findChild<KrTableView *>("tableView")->horizontalHeader()->length();
                if (userSize.isValid())
                    dialog->resize(userSize);
                dialog->reject();
                return 0;
            });
            panel->slotPushButtonPressed_instructioninfo(table->getRowByKey("KZL2026121290001"));
        };
        open(QSize(654, 432));
        // The second opening must come back at the size set during the first one.
        open(QSize());
        QCOMPARE(opened.size(), 2);
        // as wide as the columns, or nine tenths of the screen when that is narrower
        const QSize screen = page.screen()->availableGeometry().size() * 9 / 10;
        QVERIFY2(opened.first().width() >= qMin(qMax(columns, 900), screen.width()),
                 qPrintable(QStringLiteral("%1 for %2").arg(opened.first().width()).arg(columns)));
        QVERIFY(opened.first().height() >= qMin(500, screen.height()));
        QCOMPARE(opened.last(), QSize(654, 432));
        KrUserSettings::remove("InstructionManager/BDSecurityDialog/size");
        KrUserSettings::setFileName(settingsBefore);
    }

    // The demo page as a desk user leaves it: sorted by a header click, some rows checked,
    // a row focused; the code search and a long message. With IM_RENDER_DIR set the
    // pictures are written there (the README's renders).
    void renders()
    {
        QString error;
        QVERIFY2(host::loadFixture(testsupport::demoFixturePath(), &error), qPrintable(error));
        const QString dir = qEnvironmentVariable("IM_RENDER_DIR");
        QWidget window;
        window.resize(1300, 560);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new InstructionManagerWidgetNew;
        // Builds the demo page in full and shows it inside a plain window.
        page->setPluginLayoutPropertiesByWidgetName(QStringLiteral("管理模式"), 0);
        page->initPluginWidget();
        layout->addWidget(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *table = page->findChild<VelaTableView *>("tableView");
        // Waits until the demo rows have arrived.
        QTRY_VERIFY(table->getRowCount() > 20);
        // sort by the limit price column, highest first
        QHeaderView *header = table->horizontalHeader();
        int priceSection = -1;
        // Finds the column headed "限价" by its header text rather than by position.
        for (int s = 0; s < header->count(); ++s)
            if (table->recordModel()->headerData(s, Qt::Horizontal, Qt::DisplayRole).toString() == QStringLiteral("限价"))
                priceSection = s;
        QVERIFY(priceSection >= 0);
        // Scrolls the column into view so that the header click lands on it.
        table->scrollTo(table->recordModel()->index(0, priceSection));
        const QPoint at(header->sectionViewportPosition(priceSection) + header->sectionSize(priceSection) / 2, header->height() / 2);
        // Two clicks on the same header end in descending order, as checked below.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(table->userSorted());
        QCOMPARE(table->sortOrder(), Qt::DescendingOrder);
        // Scrolls back to the left edge for the picture.
        table->horizontalScrollBar()->setValue(0);
        // Checking some rows but not all leaves the header's box partly checked.
        for (int r : {1, 2, 4})
            table->setCheckStatusByRow(r, true);
        QCOMPARE(table->getKrTableHorizontalHeader()->checkState(), Qt::PartiallyChecked);
        table->setFocus();
        table->setCurrentIndex(table->index(3, 1), true);
        // Gives the table time to paint its focus before the grab.
        QTest::qWait(50);
        if (!dir.isEmpty())
            QVERIFY(window.grab().save(dir + "/desk-table.png"));

        auto *search = page->findChild<KrSearchBox *>("codeNumber");
        search->setFocus();
        // Typing a prefix opens the completer popup, which must offer at least two matches.
        QTest::keyClicks(search, "60");
        QAbstractItemView *popup = search->findChild<QCompleter *>()->popup();
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(popup->model()->rowCount() >= 2);
        if (!dir.isEmpty()) {
            // the popup is a window of its own: draw it under the box
            QPixmap shot = window.grab(QRect(0, 0, 700, 300));
            QPainter p(&shot);
            const QPoint below = search->mapTo(&window, QPoint(0, search->height()));
            p.drawPixmap(below, popup->grab());
            p.end();
            QVERIFY(shot.save(dir + "/desk-search.png"));
        }
        popup->hide();

        QStringList ids;
        // Takes the ids shown in column 1 of the first 24 rows for a long message.
        for (int r = 0; r < 24; ++r)
            ids << table->getRowData(r).value(1).value("0").toString();
        VelaMessageBox box(VelaMessageBox::Question,
                           QStringLiteral("本次将撤销%1条指令：%2，是否继续？").arg(ids.size()).arg(ids.join(QStringLiteral("、"))), &window);
        box.show();
        // A message that lists 24 ids is treated as long, and every id is counted.
        QVERIFY(box.isLong());
        QCOMPARE(box.idCount(), 24);
        if (!dir.isEmpty())
            QVERIFY(box.grab().save(dir + "/desk-message.png"));
    }
};

QTEST_MAIN(tst_DeskTools)
#include "tst_desktools.moc"
