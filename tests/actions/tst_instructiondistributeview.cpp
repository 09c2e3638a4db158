// The trader chooser view: its form, its list and its two buttons.
#include "instructiondistributeview.h"
#include "testsupport.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QtTest>

// Each slot builds its own InstructionDistributeView, so no combo contents, selection or signal
// counts carry from one test to the next.
class tst_InstructionDistributeView : public QObject {
    Q_OBJECT
private slots:
    void form();
    void setTraderList_data();
    void setTraderList();
    void okWithoutTraderKeepsTheChooserOpen();
    void okAndCancelEmit();
};

// Every size, margin and text is compared exactly, so any change to the view's form must be
// matched by the numbers here.
void tst_InstructionDistributeView::form()
{
    InstructionDistributeView view;
    QCOMPARE(view.objectName(), QStringLiteral("InstructionDistributeView"));
    QCOMPARE(view.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(view.size(), QSize(278, 164));

    auto *label = view.findChild<QLabel *>("label");
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("交易员"));
    QCOMPARE(label->minimumSize(), QSize(40, 20));
    QCOMPARE(label->maximumSize(), QSize(40, 20));
    QVERIFY(view.findChild<QComboBox *>("comboBox"));
    auto *ok = view.findChild<QPushButton *>("btn_ok");
    auto *cancel = view.findChild<QPushButton *>("btn_cancel");
    QVERIFY(ok && cancel);
    QCOMPARE(ok->text(), QStringLiteral("确定"));
    QCOMPARE(cancel->text(), QStringLiteral("取消"));

    // The top layout holds three items in a fixed order: the trader row at 0, a vertical spacer at
    // 1 and the button row at 2; the indices used below rely on that order.
    auto *top = qobject_cast<QVBoxLayout *>(view.layout());
    QVERIFY(top);
    QCOMPARE(top->contentsMargins().top(), 25);
    QCOMPARE(top->contentsMargins().bottom(), 15);
    QCOMPARE(top->count(), 3);
    // The 20×84 spacer expands vertically, so extra height opens between the trader row and the
    // buttons instead of stretching either.
    QSpacerItem *gap = top->itemAt(1)->spacerItem();
    QVERIFY(gap);
    QCOMPARE(gap->sizeHint(), QSize(20, 84));
    QCOMPARE(gap->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(gap->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    // The button row is spacer, ok, cancel, spacer; with both outer spacers expanding, leftover
    // width splits evenly and the two buttons stay centred, 30 px apart.
    auto *buttons = qobject_cast<QHBoxLayout *>(top->itemAt(2)->layout());
    QVERIFY(buttons);
    QCOMPARE(buttons->spacing(), 30);
    QCOMPARE(buttons->count(), 4);
    QCOMPARE(buttons->itemAt(1)->widget(), ok);
    QCOMPARE(buttons->itemAt(2)->widget(), cancel);
    for (int i : {0, 3}) {
        QSpacerItem *s = buttons->itemAt(i)->spacerItem();
        QVERIFY(s);
        QCOMPARE(s->sizeHint(), QSize(40, 20));
        QCOMPARE(s->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
    auto *row = qobject_cast<QHBoxLayout *>(top->itemAt(0)->layout());
    QVERIFY(row);
    QCOMPARE(row->itemAt(0)->widget(), label);
}

// `before` is loaded first, only when it is non-empty. `traders` is loaded second. `after` is the
// expected item list in order, and `current` is the combo's expected text.
void tst_InstructionDistributeView::setTraderList_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("traders");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("current");

    // Filling an empty box selects its first item, so the current text is "sunli".
    QTest::newRow("into an empty box") << QStringList() << QStringList{"sunli", "zhoujie"}
                                       << QStringList{"sunli", "zhoujie"} << "sunli";
    // A second call appends rather than replaces, and the selection stays on the item that was
    // already current.
    QTest::newRow("after the items it has") << QStringList{"wufang"} << QStringList{"sunli"}
                                            << QStringList{"wufang", "sunli"} << "wufang";
    QTest::newRow("an empty list changes nothing") << QStringList{"wufang"} << QStringList()
                                                   << QStringList{"wufang"} << "wufang";
    // A combo with no items reports an empty current text.
    QTest::newRow("nobody at all") << QStringList() << QStringList() << QStringList() << "";
}

void tst_InstructionDistributeView::setTraderList()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, traders);
    QFETCH(QStringList, after);
    QFETCH(QString, current);

    InstructionDistributeView view;
    auto *box = view.findChild<QComboBox *>("comboBox");
    // For the last two rows, setTraderList runs only once, with the empty list.
    if (!before.isEmpty())
        view.setTraderList(before);
    view.setTraderList(traders);
    // The test collects every item text in order, so the comparison catches lost, reordered or
    // duplicated entries and not just the count.
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    QCOMPARE(items, after);
    QCOMPARE(box->currentText(), current);
}

// With no trader to choose, OK only shows a tip through the host's prompt and emits neither
// signal, so the chooser stays open.
void tst_InstructionDistributeView::okWithoutTraderKeepsTheChooserOpen()
{
    // The responder records host prompts instead of showing them, so no modal dialog blocks the
    // test.
    testsupport::ScriptedResponder responder;
    InstructionDistributeView view;
    QSignalSpy ok(&view, &InstructionDistributeView::signalbtnok);
    QSignalSpy cancel(&view, &InstructionDistributeView::signalbtncancel);
    view.setTraderList({});
    QTest::mouseClick(view.findChild<QPushButton *>("btn_ok"), Qt::LeftButton);
    QCOMPARE(responder.texts(host::Prompt::Tip), QStringList{QStringLiteral("没有可分发的交易员")});
    QCOMPARE(ok.count(), 0);
    QCOMPARE(cancel.count(), 0);
}

void tst_InstructionDistributeView::okAndCancelEmit()
{
    testsupport::ScriptedResponder responder;
    InstructionDistributeView view;
    QSignalSpy ok(&view, &InstructionDistributeView::signalbtnok);
    QSignalSpy cancel(&view, &InstructionDistributeView::signalbtncancel);
    view.setTraderList({"sunli", "zhoujie"});
    // Picking the second item shows that the signal carries the current text rather than the first
    // entry.
    view.findChild<QComboBox *>("comboBox")->setCurrentIndex(1);

    QTest::mouseClick(view.findChild<QPushButton *>("btn_ok"), Qt::LeftButton);
    QCOMPARE(ok.count(), 1);
    // The first recorded emission's first argument is the chosen trader's name.
    QCOMPARE(ok.first().first().toString(), QStringLiteral("zhoujie"));
    QTest::mouseClick(view.findChild<QPushButton *>("btn_cancel"), Qt::LeftButton);
    QCOMPARE(cancel.count(), 1);
    QCOMPARE(ok.count(), 1);
    // With a trader chosen, neither button raises any prompt.
    QCOMPARE(responder.count(), 0);
}

QTEST_MAIN(tst_InstructionDistributeView)
#include "tst_instructiondistributeview.moc"
