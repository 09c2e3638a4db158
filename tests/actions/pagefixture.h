// A page as the workstation builds it, for tests that run several pages over one book: a
// panel and its presenter in the host's thread, joined by the load request and its answer.
#pragma once

#include "instructiondistributeview.h"
#include "instructionmanagerpanel.h"
#include "krtableview.h"
#include "presenterclass.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

namespace pagefixture {

struct Page {
    // `name` is the presenter's id, with %1 for the mode
    explicit Page(int mode, const QString &name = QStringLiteral("page-%1"), QSize size = QSize())
    {
        panel = new InstructionManagerPanel;
        panel->setInsManType(mode);
        presenter = new PresenterClass(name.arg(mode), panel);
        presenter->setMode(mode);
        QObject::connect(panel, &InstructionManagerPanel::signalGetInstructionByNodeTypet, presenter,
                         &PresenterClass::slotGetInstructionByNodeTypet);
        QObject::connect(presenter, &PresenterClass::signalGetInstructionByNodeTypet, panel,
                         &InstructionManagerPanel::slotGetInstructionByNodeTypet);
        QMetaObject::invokeMethod(presenter, &PresenterClass::slotInitData, Qt::BlockingQueuedConnection);
        if (size.isValid())
            panel->resize(size);
    }
    ~Page()
    {
        presenter->deleteLater();
        delete panel;
    }
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    // shows the page and asks for its first load
    void open() const
    {
        panel->show();
        panel->slotQuery();
    }
    KrTableView *table() const { return panel->findChild<KrTableView *>("tableView"); }
    void press(const char *button) const
    {
        QTest::mouseClick(panel->findChild<QAbstractButton *>(button), Qt::LeftButton);
    }

    InstructionManagerPanel *panel;
    PresenterClass *presenter;
};

// answers the distribution window by choosing `user` and confirming
inline testsupport::ScriptedResponder::Action choose(const QString &user)
{
    return [user](const host::Prompt &p) {
        auto *view = p.widget->findChild<InstructionDistributeView *>();
        auto *box = view->findChild<QComboBox *>("comboBox");
        box->setCurrentIndex(box->findText(user));
        QTest::mouseClick(view->findChild<QPushButton *>("btn_ok"), Qt::LeftButton);
        return 0;
    };
}

} // namespace pagefixture
