// The workstation's message boxes and frame dialogs as a desk user meets them.
#include "hostapi.h"
#include "krdialog.h"
#include "velamessagebox.h"
#include "velawidget.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {
QString idList(int count)
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids << QStringLiteral("ZL20261212%1").arg(i, 5, 10, QLatin1Char('0'));
    return ids.join(QStringLiteral("、"));
}

// clicks a button of the next modal window once it is up
void clickInModal(const QString &button)
{
    QTimer::singleShot(0, [button] {
        QWidget *modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        auto *b = modal->findChild<QPushButton *>(button);
        QVERIFY(b);
        b->click();
    });
}
} // namespace

class tst_HostDialogs : public QObject {
    Q_OBJECT

private slots:
    void init() { host::setResponder({}); }

    void messageLayout_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("scrolls");
        QTest::addColumn<int>("ids");
        QTest::newRow("short") << QStringLiteral("没有可以进行撤销操作的指令！") << false << 0;
        QTest::newRow("a few ids") << QStringLiteral("本次将撤销3条指令：") + idList(3) + QStringLiteral("，是否继续？") << false << 3;
        QTest::newRow("many ids") << QStringLiteral("本次将撤销40条指令：") + idList(40) + QStringLiteral("，是否继续？") << true << 40;
        QTest::newRow("successes and failures")
            << QStringLiteral("成功将指令") + idList(12) + QStringLiteral("分发给交易员zhoujie;\n指令分发失败:ZL2026121299999")
            << true << 13;
    }

    void messageLayout()
    {
        QFETCH(QString, text);
        QFETCH(bool, scrolls);
        QFETCH(int, ids);
        VelaMessageBox box(VelaMessageBox::Question, text, nullptr);
        QCOMPARE(box.isLong(), scrolls);
        QCOMPARE(box.idCount(), ids);
        // the message itself is shown exactly as given
        if (scrolls) {
            QCOMPARE(box.textArea()->toPlainText(), text);
            QVERIFY(box.findChild<QLabel *>("idCount")->text().contains(QString::number(ids)));
        } else {
            QCOMPARE(box.findChild<QLabel *>("messageText")->text(), text);
        }
    }

    void realBoxesAnswerInChinese()
    {
        QWidget page;
        page.resize(800, 600);
        page.show();
        clickInModal("yesButton");
        QCOMPARE(VelaWidget::ShowQuestionMsgBox(QStringLiteral("是否继续？"), &page, 0), 1);
        clickInModal("noButton");
        QCOMPARE(VelaWidget::ShowQuestionMsgBox(QStringLiteral("是否继续？"), &page, 0), 0);
        clickInModal("okButton");
        QCOMPARE(VelaWidget::ShowTipMsgBox(QStringLiteral("完成"), &page), 1);
        VelaMessageBox question(VelaMessageBox::Question, QStringLiteral("?"), &page);
        QCOMPARE(question.findChild<QPushButton *>("yesButton")->text(), QStringLiteral("是"));
        QCOMPARE(question.findChild<QPushButton *>("noButton")->text(), QStringLiteral("否"));
        VelaMessageBox warning(VelaMessageBox::Warning, QStringLiteral("!"), &page);
        QCOMPARE(warning.findChild<QPushButton *>("okButton")->text(), QStringLiteral("确定"));
    }

    void dialogsOpenCentredWithACloseButton()
    {
        QWidget page;
        page.setGeometry(100, 80, 1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *dialog = new KrDialog(QStringLiteral("指令状态详情"), true, &page, 2);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->resize(400, 300);
        QSignalSpy rejected(dialog, &QDialog::rejected);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QPoint offset = dialog->frameGeometry().center() - page.frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        auto *close = dialog->findChild<QToolButton *>("krDialogClose");
        QVERIFY(close);
        close->click();
        QCOMPARE(rejected.count(), 1);
    }
};

QTEST_MAIN(tst_HostDialogs)
#include "tst_hostdialogs.moc"
