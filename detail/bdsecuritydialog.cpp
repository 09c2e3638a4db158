/*
 * Wraps BDSecurityWdt in a KrDialog and forwards each data setter to it unchanged, and the
 * widget's close signal closes the dialog. The size is chosen once, at the first show. It is the
 * remembered size from user settings if that is at least 300 × 200, otherwise a width fitted to
 * the widest KrTableView's columns. Either way it is capped at 90% of the screen. When the dialog
 * finishes, a size that differs from the opening one is saved for the next dialog.
 */
#include "bdsecuritydialog.h"
#include "krtableview.h"
#include "krusersettings.h"

#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>

namespace {
// One settings key is shared by every instance, so all detail windows open at the last size saved.
const char kSizeKey[] = "InstructionManager/BDSecurityDialog/size";
}

BDSecurityDialog::BDSecurityDialog(QString instructionType, QString title, bool flag, QWidget *parent, int style)
    : KrDialog(title, flag, parent, 0, true, true, style), m_instructionType(instructionType)
{
    m_widget = new BDSecurityWdt(this, instructionType);
    addWidget(m_widget);
    connect(m_widget, &BDSecurityWdt::signalClose, this, &BDSecurityDialog::slotColose);
}

BDSecurityDialog::~BDSecurityDialog() = default;

void BDSecurityDialog::setheadlist(QString instructionType, QVariantMap data, QString id, QString key)
{
    m_widget->setheadlist(instructionType, data, id, key);
}

void BDSecurityDialog::setProgressData(const QList<QMap<int, QVariantMap>> &rows)
{
    m_widget->setProgressData(rows);
}

void BDSecurityDialog::setHostValue(int value)
{
    m_widget->setHostValue(value);
}

void BDSecurityDialog::updatetable(QMap<int, QVariantMap> record, InstrutionInfoMutiDay multiDay)
{
    m_widget->updatetable(record, multiDay);
}

void BDSecurityDialog::setinstructionIdAndCurrNode(const QString &instructionId, const int &node)
{
    m_widget->setinstructionIdAndCurrNode(instructionId, node);
}

void BDSecurityDialog::slotColose()
{
    close();
}

QSize BDSecurityDialog::openingSize() const
{
    // Without a screen, 1600 × 900 is assumed. On a 1920 × 1080 screen the cap is 1728 × 972.
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1600, 900);
    const QSize most(screen.width() * 9 / 10, screen.height() * 9 / 10);
    const QSize kept = KrUserSettings::value(QLatin1String(kSizeKey)).toSize();
    // A kept size of 2000 × 800 on that screen opens at 1728 × 800, and one smaller than 300 × 200
    // is ignored.
    if (kept.isValid() && kept.width() >= 300 && kept.height() >= 200)
        return kept.boundedTo(most);
    // wide enough for the widest table's columns, as far as the screen allows
    int width = 900;
    for (const KrTableView *table : m_widget->findChildren<KrTableView *>()) {
        // The width of all columns plus the row header, the scroll bar and both frames, plus 40
        // pixels of margin. A 1100-pixel table gives 1140.
        const int columns = table->horizontalHeader()->length() + table->verticalHeader()->width()
                            + table->verticalScrollBar()->sizeHint().width() + 2 * table->frameWidth();
        width = qMax(width, columns + 40);
    }
    // The height starts at 600. The result is then widened to the capped sizeHint, so the layout
    // is never squeezed below its hint unless the screen cap forces it.
    return QSize(width, 600).boundedTo(most).expandedTo(sizeHint().boundedTo(most));
}

void BDSecurityDialog::showEvent(QShowEvent *event)
{
    // sized once, before the frame centres it over the page's window
    if (!m_sized) {
        // Set before resizing so that later shows keep whatever size the window has.
        m_sized = true;
        // a size the caller set stands
        if (!testAttribute(Qt::WA_Resized))
            resize(openingSize());
        // Records the size actually shown, which done compares against.
        m_openedAt = size();
    }
    KrDialog::showEvent(event);
}

// The size is read before the base done runs, while the window is still visible.
void BDSecurityDialog::done(int result)
{
    // a size the user chose is kept for the next window
    if (isVisible() && size() != m_openedAt)
        KrUserSettings::setValue(QLatin1String(kSizeKey), size());
    KrDialog::done(result);
}
