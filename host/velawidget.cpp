/*
 * Three message-box helpers, each handing host::ask a prompt of its kind, text, parent and flag
 * together with a lambda that shows the matching Qt box, and returning whatever host::ask returns.
 */
#include "velawidget.h"
#include "hostapi.h"

#include <QMessageBox>

int VelaWidget::ShowQuestionMsgBox(const QString &text, QWidget *parent, int flag)
{
    return host::ask({host::Prompt::Question, text, parent, flag}, [&] {
        const auto answer = QMessageBox::question(parent, QStringLiteral("提示"), text,
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // Yes gives 1; any other answer, with No as the default button, gives 0.
        return answer == QMessageBox::Yes ? 1 : 0;
    });
}

int VelaWidget::ShowTipMsgBox(const QString &text, QWidget *parent)
{
    return host::ask({host::Prompt::Tip, text, parent, 0}, [&] {
        QMessageBox::information(parent, QStringLiteral("提示"), text);
        return 1;
    });
}

int VelaWidget::ShowWarningMsgBox(const QString &text, QWidget *parent)
{
    return host::ask({host::Prompt::Warning, text, parent, 0}, [&] {
        QMessageBox::warning(parent, QStringLiteral("警告"), text);
        return 1;
    });
}
