// The security search box: it suggests by code prefix and by name, and what it enters
// is the code the page's filter compares.
#include "cbusinessdatabase.h"
#include "hostconstants.h"
#include "krsearchbox.h"
#include "testsupport.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QtTest>

// Checks the security search box against the securities that init loads. suggestions() is given
// the fund list that the business database builds from the loaded fixture. The typed-text cases
// expect matches by code prefix, by code with a market suffix and by part of a name. A second case
// drives the widget with real key presses: typing opens the completer's popup, and choosing a row
// must emit selectStockCodeChange with the bare code and leave that code as the box's text and
// symbol. init runs before every test function, so each one starts from the same four securities
// and one instruction.
class tst_KrSearchBox : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Builds one security row in the shape testsupport::load reads. The name goes through
        // fromUtf8 so that the non-ASCII names keep their meaning when passed as const char*.
        // Every security gets a price precision of 2.
        auto security = [](const char *id, const char *exchange, const char *name, int type) {
            return QJsonObject{{"securityId", id}, {"exchange", exchange}, {"name", QString::fromUtf8(name)},
                               {"securityType", type}, {"pricePrecision", 2}};
        };
        // The single instruction detail trades 00700 on HK. This is why the fund-list test expects
        // that stock after the two SH funds, even though its security type is 1.
        const QJsonObject detail{{"tradingAccount", "T1"}, {"exchange", "HK"}, {"securityId", "00700"},
                                 {"symbol", "00700.HK"}, {"side", "1"}, {"orderQty", 100}};
        // Two securities have type 3 and two have type 1. 600519 appears in no expected suggestion
        // list.
        QVERIFY(testsupport::load(QJsonObject{
            {"securities", QJsonArray{security("510300", "SH", "沪深300ETF", 3), security("510500", "SH", "中证500ETF", 3),
                                      security("600519", "SH", "贵州茅台", 1), security("00700", "HK", "腾讯控股", 1)}},
            {"instructions", QJsonArray{QJsonObject{{"instructionId", "ZL1"}, {"statusText", "待执行"}, {"statusCode", "5"},
                                                    {"details", QJsonArray{detail}}}}}}));
    }

    void suggestions_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("code prefix") << "5103" << QStringList{"510300"};
        QTest::newRow("shared prefix") << "510" << QStringList{"510300", "510500"};
        // A lower-case market suffix is expected to match as well: 510300.s resolves to 510300
        // alone.
        QTest::newRow("symbol with market") << "510300.s" << QStringList{"510300"};
        // 00700 is offered only because the instruction book trades it. The name match finds it
        // even though its type is not the fund type.
        QTest::newRow("name") << "腾讯" << QStringList{"00700"};
        QTest::newRow("part of a name") << "ETF" << QStringList{"510300", "510500"};
        // A code that matches nothing yields an empty list.
        QTest::newRow("nothing") << "999" << QStringList{};
        // Whitespace-only input also yields no suggestions, rather than every entry.
        QTest::newRow("blank") << "  " << QStringList{};
    }

    void suggestions()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, codes);
        KrSearchBox box;
        // The box gets exactly what the fund-list query returns. These cases therefore depend on
        // the list that theFundListNamesTheBooksSecurities checks.
        box.setSecurityList(CBusinessDataBase::GetInstance()->GetAllSymbolByType(
            Pexar_Values::MdcSecurityType::FundType, QString(), QString(), false, QStringList()));
        QCOMPARE(box.suggestions(typed), codes);
    }

    void theFundListNamesTheBooksSecurities()
    {
        // the funds, then the securities the instruction book trades
        QCOMPARE(CBusinessDataBase::GetInstance()->GetAllSymbolByType(Pexar_Values::MdcSecurityType::FundType, QString(),
                                                                      QString(), false, QStringList()),
                 (QStringList{"510300.SH", "510500.SH", "00700.HK"}));
    }

    void choosingASuggestionEntersTheCode()
    {
        KrSearchBox box;
        box.setSecurityList({QString(), "510300.SH", "510500.SH"});
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QSignalSpy chosen(&box, &KrSearchBox::selectStockCodeChange);
        QTest::keyClicks(&box, "5103");
        QAbstractItemView *popup = box.findChild<QCompleter *>()->popup();
        // The popup opens after the key clicks have been processed, so the check polls with QTRY_
        // instead of testing once.
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(popup->model()->rowCount(), 1);
        // The popup row shows the name along with the code. The emitted value and the box text
        // must be the code alone.
        QVERIFY(popup->model()->index(0, 0).data().toString().contains("沪深300ETF"));
        // Down moves the popup's current row onto the single match, so the Return that follows
        // accepts that row.
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toString(), QStringLiteral("510300"));
        QCOMPARE(box.text(), QStringLiteral("510300"));
        QCOMPARE(box.getSymbol(), QStringLiteral("510300"));
        // Enter on a typed symbol takes its code
        chosen.clear();
        box.clear();
        QTest::keyClicks(&box, "510500.SH");
        // Typing a full symbol either leaves the popup closed or lists exactly one row. The popup
        // is then hidden so that the Return below reaches the box itself.
        QTRY_VERIFY(!popup->isVisible() || popup->model()->rowCount() == 1);
        popup->hide();
        QTest::keyClick(&box, Qt::Key_Return);
        QCOMPARE(chosen.count(), 1);
        // The exchange suffix is stripped from a typed symbol, just as choosing a suggestion
        // yields 510300.
        QCOMPARE(chosen.first().first().toString(), QStringLiteral("510500"));
    }
};

QTEST_MAIN(tst_KrSearchBox)
#include "tst_krsearchbox.moc"
