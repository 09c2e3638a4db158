#include "kritemmodeldeletage.h"
#include "krtableview.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionButton>

namespace {
// Operation columns are described by their stored head: "button:撤销" draws one
// button over the cell, "buttons:通过|拒绝" two side by side. They look enabled
// when the cell's user value holds.
void paintButtons(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index, const QString &format)
{
    const int colon = format.indexOf(QLatin1Char(':'));
    const QStringList labels = format.mid(colon + 1).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (labels.isEmpty())
        return;
    const bool enabled = index.data(Qt::UserRole).toBool();
    const QRect cell = option.rect.adjusted(4, 3, -4, -3);
    const int gap = 6;
    const int width = qMin(72, (cell.width() - gap * (labels.size() - 1)) / labels.size());
    const int total = width * labels.size() + gap * (labels.size() - 1);
    int x = cell.left() + (cell.width() - total) / 2;
    painter->save();
    for (const QString &label : labels) {
        const QRect r(x, cell.top(), width, cell.height());
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(enabled ? QColor(QStringLiteral("#2191ec")) : QColor(QStringLiteral("#c8c8c8")));
        painter->setBrush(enabled ? QColor(QStringLiteral("#f3f9fe")) : QColor(QStringLiteral("#f5f5f5")));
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
    opt.displayAlignment = Qt::AlignCenter;
    QStyledItemDelegate::paint(painter, opt, index);
    if (auto *model = qobject_cast<const KrRecordModel *>(index.model())) {
        const QString format = model->head(KrModelIndex::column(index)).value(QStringLiteral("Head_FormatRole")).toString();
        if (format.startsWith(QLatin1String("button")))
            paintButtons(painter, option, index, format);
    }
}
