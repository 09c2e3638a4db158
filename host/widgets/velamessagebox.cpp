/*
 * Builds a plain-text message dialog whose icon, title and buttons follow its kind: a question
 * gets yes and no with no as the default, the others a single OK. Long text, many lines or more
 * than kManyIds distinct ids go into a read-only scrolling area, with an id count above it when
 * more than one id is found; shorter text goes into a selectable label. Each show recentres it via
 * KrWindowPlacement.
 */
#include "velamessagebox.h"
#include "krwindowplacement.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// past this the text goes into a scrollable area
constexpr int kLongText = 160;
// At this many newlines the text counts as long.
constexpr int kLongLines = 8;
// More distinct ids than this also make the text long.
constexpr int kManyIds = 6;
} // namespace

int VelaMessageBox::countIds(const QString &text)
{
    // instruction ids: letters then at least five digits, standing on their own
    static const QRegularExpression id(QStringLiteral("(?<![A-Za-z0-9])[A-Za-z]{0,8}\\d{5,}[A-Za-z0-9]*(?![A-Za-z0-9])"));
    // A set, so an id repeated in the text counts once; "AB12345 failed, AB12345 retried, 99999"
    // gives 2.
    QSet<QString> ids;
    auto it = id.globalMatch(text);
    while (it.hasNext())
        ids.insert(it.next().captured(0));
    return ids.size();
}

VelaMessageBox::VelaMessageBox(Kind kind, const QString &text, QWidget *parent) : QDialog(parent), m_text(text)
{
    setObjectName(QStringLiteral("VelaMessageBox"));
    // Question and Tip share a title; only Warning differs.
    setWindowTitle(kind == Warning ? QStringLiteral("警告") : QStringLiteral("提示"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_ids = countIds(text);

    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *icon = new QLabel(this);
    const QStyle::StandardPixmap pixmap = kind == Question ? QStyle::SP_MessageBoxQuestion
        : kind == Warning                                   ? QStyle::SP_MessageBoxWarning
                                                            : QStyle::SP_MessageBoxInformation;
    icon->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon);
    auto *body = new QVBoxLayout;
    // Any one of three limits makes it long: over 160 characters, 8 or more newlines, or more than
    // 6 ids; a short text naming 7 ids still scrolls.
    const bool isLongText = text.size() > kLongText || text.count(QLatin1Char('\n')) >= kLongLines || m_ids > kManyIds;
    if (isLongText) {
        // A single id needs no count line.
        if (m_ids > 1) {
            auto *count = new QLabel(QStringLiteral("共涉及 %1 条指令：").arg(m_ids), this);
            count->setObjectName(QStringLiteral("idCount"));
            body->addWidget(count);
        }
        m_area = new QPlainTextEdit(this);
        m_area->setObjectName(QStringLiteral("messageText"));
        m_area->setReadOnly(true);
        m_area->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_area->setPlainText(text);
        m_area->setMinimumSize(420, 160);
        // Height is capped so a very long message scrolls instead of growing the dialog.
        m_area->setMaximumHeight(280);
        body->addWidget(m_area);
    } else {
        auto *label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("messageText"));
        // Plain text, so markup-like characters in the message show as typed.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setMinimumWidth(260);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        body->addWidget(label);
    }
    row->addLayout(body, 1);
    layout->addLayout(row);

    auto *buttons = new QDialogButtonBox(this);
    if (kind == Question) {
        QPushButton *yes = buttons->addButton(QStringLiteral("是"), QDialogButtonBox::YesRole);
        QPushButton *no = buttons->addButton(QStringLiteral("否"), QDialogButtonBox::NoRole);
        yes->setObjectName(QStringLiteral("yesButton"));
        no->setObjectName(QStringLiteral("noButton"));
        // a stray Enter does not confirm an action
        no->setDefault(true);
        connect(yes, &QPushButton::clicked, this, &QDialog::accept);
        connect(no, &QPushButton::clicked, this, &QDialog::reject);
    } else {
        QPushButton *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
        ok->setObjectName(QStringLiteral("okButton"));
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
    layout->addWidget(buttons);
}

void VelaMessageBox::showEvent(QShowEvent *event)
{
    // Recentred on every show, after the base handler runs, so the placement follows the owner's
    // current window.
    QDialog::showEvent(event);
    KrWindowPlacement::centre(this);
}
