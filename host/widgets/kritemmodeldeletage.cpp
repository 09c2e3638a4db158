/*
 * Cell delegate that centres each cell and draws one-line text cells itself, from a per-font cache
 * of laid-out QStaticText, while every other cell goes to the style. For a KrRecordModel whose
 * column head has a "Head_FormatRole" starting with "button", paintButtons then draws labelled
 * buttons over the finished cell. laidOut owns the cache and empties it past a count.
 * paintPlainText only uses the cache under plain translations, which is how each entry was
 * prepared.
 */
#include "kritemmodeldeletage.h"
#include "krtableview.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionButton>

namespace {
// Operation columns are described by their stored head: "button:撤销" draws one
// button over the cell, "buttons:通过|拒绝" two side by side. They look enabled
// when the cell's user value holds.
void paintButtons(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index, const QString &format)
{
    // Without a colon indexOf gives -1, so mid(0) keeps the whole format as one label.
    const int colon = format.indexOf(QLatin1Char(':'));
    const QStringList labels = format.mid(colon + 1).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (labels.isEmpty())
        return;
    const bool enabled = index.data(Qt::UserRole).toBool();
    const QRect cell = option.rect.adjusted(4, 3, -4, -3);
    const int gap = 6;
    // Each button is at most 72 wide and the group is centred. For a 200-wide cell, 192 after the
    // 4-pixel insets, two labels get min(72, (192 - 6) / 2) = 72 each, a total of 150, starting 21
    // pixels into the inset cell.
    const int width = qMin(72, (cell.width() - gap * (labels.size() - 1)) / labels.size());
    const int total = width * labels.size() + gap * (labels.size() - 1);
    int x = cell.left() + (cell.width() - total) / 2;
    painter->save();
    for (const QString &label : labels) {
        const QRect r(x, cell.top(), width, cell.height());
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(enabled ? QColor(QStringLiteral("#2191ec")) : QColor(QStringLiteral("#c8c8c8")));
        painter->setBrush(enabled ? QColor(QStringLiteral("#f3f9fe")) : QColor(QStringLiteral("#f5f5f5")));
        // The half-pixel inset puts the one-pixel pen on pixel centres so the outline stays sharp.
        painter->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter->setPen(enabled ? QColor(QStringLiteral("#2191ec")) : QColor(QStringLiteral("#a8a8a8")));
        painter->drawText(r, Qt::AlignCenter, label);
        x += width + gap;
    }
    painter->restore();
}
} // namespace

KrItemModelDeletage::KrItemModelDeletage(QObject *parent) : QStyledItemDelegate(parent) {}

void KrItemModelDeletage::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    // Centred is only a default: initStyleOption runs afterwards and applies any alignment the
    // model's data gives.
    opt.displayAlignment = Qt::AlignCenter;
    initStyleOption(&opt, index);
    if (!paintPlainText(painter, opt)) {
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }
    if (auto *model = qobject_cast<const KrRecordModel *>(index.model())) {
        const QString format = model->head(KrModelIndex::column(index)).value(QStringLiteral("Head_FormatRole")).toString();
        if (format.startsWith(QLatin1String("button")))
            paintButtons(painter, option, index, format);
    }
}

const QStaticText &KrItemModelDeletage::laidOut(const QFont &font, const QString &text) const
{
    // (a long-lived table meets new texts all day: the cache starts again past a bound)
    if (m_textCount > 20000) {
        m_texts.clear();
        m_textCount = 0;
    }
    QHash<QString, QStaticText> &texts = m_texts[font];
    auto it = texts.find(text);
    if (it == texts.end()) {
        QStaticText laid(text);
        laid.setTextFormat(Qt::PlainText);
        laid.setPerformanceHint(QStaticText::AggressiveCaching);
        // The text is prepared for the identity transform. paintPlainText declines cells painted
        // under anything beyond a translation, so a prepared layout is only drawn where it holds.
        laid.prepare(QTransform(), font);
        it = texts.insert(text, laid);
        ++m_textCount;
    }
    // The reference stays valid only until the next call, which may insert into or clear the
    // cache.
    return it.value();
}

bool KrItemModelDeletage::paintPlainText(QPainter *painter, QStyleOptionViewItem &opt) const
{
    if (opt.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator
                        | QStyleOptionViewItem::WrapText))
        return false;
    const QString text = opt.text;
    for (const QChar c : text)
        if (c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QLatin1Char('\t'))
            return false;
    // Rotation or scaling falls back to the style.
    if (painter->transform().type() > QTransform::TxTranslate)
        return false;
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // the panel, the selection and the focus frame, as the style draws them for a cell
    // without text
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    // An empty cell needs nothing past the background just drawn.
    if (text.isEmpty())
        return true;
    // the text where and how the style puts it: inside the focus frame's margin, aligned,
    // elided when it does not fit, in the colour of the cell's state
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    const QStaticText *laid = &laidOut(opt.font, text);
    // A text wider than the room is elided in the cell's elide mode, and the elided text gets its
    // own cache entry.
    if (laid->size().width() > textRect.width()) {
        const QString elided = QFontMetrics(opt.font).elidedText(text, opt.textElideMode, textRect.width());
        laid = &laidOut(opt.font, elided);
    }
    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    // An enabled cell in an inactive window takes the Inactive colour group, as the style picks
    // it.
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const QRect at = QStyle::alignedRect(opt.direction, QStyle::visualAlignment(opt.direction, opt.displayAlignment),
                                         laid->size().toSize(), textRect);
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                   : QPalette::Text));
    painter->drawStaticText(at.topLeft(), *laid);
    painter->restore();
    return true;
}
