/*
 * Each box passes host::ask its prompt kind, text, parent and flag, together with a lambda that
 * builds and runs the modal VelaMessageBox. The question lambda gives 1 on acceptance and 0
 * otherwise; the tip and warning lambdas give 1 whatever the user does. Only questions pass a
 * caller's flag; tips and warnings pass 0.
 */
#include "velawidget.h"
#include "hostapi.h"
#include "velamessagebox.h"

int VelaWidget::ShowQuestionMsgBox(const QString &text, QWidget *parent, int flag)
{
    return host::ask({host::Prompt::Question, text, parent, flag}, [&] {
        VelaMessageBox box(VelaMessageBox::Question, text, parent);
        return box.exec() == QDialog::Accepted ? 1 : 0;
    });
}

int VelaWidget::ShowTipMsgBox(const QString &text, QWidget *parent)
{
    return host::ask({host::Prompt::Tip, text, parent, 0}, [&] {
        VelaMessageBox box(VelaMessageBox::Tip, text, parent);
        box.exec();
        return 1;
    });
}

int VelaWidget::ShowWarningMsgBox(const QString &text, QWidget *parent)
{
    return host::ask({host::Prompt::Warning, text, parent, 0}, [&] {
        VelaMessageBox box(VelaMessageBox::Warning, text, parent);
        box.exec();
        return 1;
    });
}
