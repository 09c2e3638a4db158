// The workstation's own tools around the pages: the request log and the status bar.
#include "hostapi.h"
#include "instructionmanagerpanel.h"
#include "instructionmanagerwidgetnew.h"
#include "krsearchbox.h"
#include "velamessagebox.h"
#include "pagestatusbar.h"
#include "requestlogwidget.h"
#include "testsupport.h"
#include "velatableview.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QPainter>
#include <QScrollBar>
#include <QtTest>

namespace {
using Row = QMap<int, QVariantMap>;

Row row(const QString &key, const QString &statusText)
{
    Row r;
    r[1] = {{"0", key + "-id"}, {"256", key + "-id"}, {"258", "5"}};
    r[2] = {{"0", "F1"}, {"256", "F1"}};
    r[4] = {{"0", "600519"}};
    r[11] = {{"0", statusText}, {"256", statusText}};
    r[20] = {{"0", "owner"}, {"258", "ggzl"}};
    r[23] = {{"0", QString()}, {"256", 0}};
    r[34] = {{"0", key}};
    return r;
}
} // namespace

class tst_DeskTools : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(testsupport::load(QJsonObject{}));
        host::clearJournal();
    }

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
        host::record(name, args, QVariantList{0, "成功"});
        RequestLogWidget log;
        log.setPageNames([](const QString &id) { return QStringLiteral("page ") + id; });
        log.refresh();
        QCOMPARE(log.model()->rowCount(), 1);
        const RequestLogModel::Entry &e = log.model()->entry(0);
        QCOMPARE(e.request, shown);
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
        log.filterBox()->setText(QStringLiteral("request1005"));
        // Request1005 and Request10050..
        QCOMPARE(log.filtered()->rowCount(), 1 + 0);
        log.filterBox()->setText(QStringLiteral("Request999"));
        QCOMPARE(log.filtered()->rowCount(), 1 + 10);
    }

    void statusBarCountsAfterAFilter()
    {
        QTabWidget tabs;
        QStatusBar bar;
        auto *panel = new InstructionManagerPanel(nullptr);
        panel->setInsManType(0);
        tabs.addTab(panel, QStringLiteral("指令管理"));
        PageStatusBar status(&bar, &tabs);
        QVERIFY(status.text().contains(QStringLiteral("最近刷新 --")));
        panel->slotGetInstructionByNodeTypet({row("a", "待执行"), row("b", "待审批"), row("c", "待执行")}, {}, {});
        auto *table = panel->findChild<VelaTableView *>("tableView");
        table->setCheckBoxShow(true);
        table->setCheckStatusByRow(table->getRowByKey("a"), true);
        status.refresh();
        QVERIFY2(status.text().startsWith(QStringLiteral("显示 3 行　　勾选 1 行")), qPrintable(status.text()));
        QVERIFY(!status.text().contains(QStringLiteral("最近刷新 --")));
        // the state filter leaves one row
        panel->findChild<QComboBox *>("comboBox_state")->setCurrentText(QStringLiteral("待审批"));
        QTRY_VERIFY2(bar.findChild<QLabel *>("pageStatus")->text().startsWith(QStringLiteral("显示 1 行　　勾选 0 行")),
                     qPrintable(bar.findChild<QLabel *>("pageStatus")->text()));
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
        page->setPluginLayoutPropertiesByWidgetName(QStringLiteral("管理模式"), 0);
        page->initPluginWidget();
        layout->addWidget(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *table = page->findChild<VelaTableView *>("tableView");
        QTRY_VERIFY(table->getRowCount() > 20);
        // sort by the limit price column, highest first
        QHeaderView *header = table->horizontalHeader();
        int priceSection = -1;
        for (int s = 0; s < header->count(); ++s)
            if (table->recordModel()->headerData(s, Qt::Horizontal, Qt::DisplayRole).toString() == QStringLiteral("限价"))
                priceSection = s;
        QVERIFY(priceSection >= 0);
        table->scrollTo(table->recordModel()->index(0, priceSection));
        const QPoint at(header->sectionViewportPosition(priceSection) + header->sectionSize(priceSection) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(table->userSorted());
        QCOMPARE(table->sortOrder(), Qt::DescendingOrder);
        table->horizontalScrollBar()->setValue(0);
        for (int r : {1, 2, 4})
            table->setCheckStatusByRow(r, true);
        QCOMPARE(table->getKrTableHorizontalHeader()->checkState(), Qt::PartiallyChecked);
        table->setFocus();
        table->setCurrentIndex(table->index(3, 1), true);
        QTest::qWait(50);
        if (!dir.isEmpty())
            QVERIFY(window.grab().save(dir + "/desk-table.png"));

        auto *search = page->findChild<KrSearchBox *>("codeNumber");
        search->setFocus();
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
        for (int r = 0; r < 24; ++r)
            ids << table->getRowData(r).value(1).value("0").toString();
        VelaMessageBox box(VelaMessageBox::Question,
                           QStringLiteral("本次将撤销%1条指令：%2，是否继续？").arg(ids.size()).arg(ids.join(QStringLiteral("、"))), &window);
        box.show();
        QVERIFY(box.isLong());
        QCOMPARE(box.idCount(), 24);
        if (!dir.isEmpty())
            QVERIFY(box.grab().save(dir + "/desk-message.png"));
    }
};

QTEST_MAIN(tst_DeskTools)
#include "tst_desktools.moc"
