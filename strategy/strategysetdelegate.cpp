/*
 * Gives each cell of the strategy legs table an editor picked by the type string stored under role
 * 258: a combo box with fixed or account choices, a line edit, or a search box, with the base
 * delegate for anything else. setEditorData seeds the editor from the raw value in Qt::UserRole.
 * setModelData writes the chosen raw value back to Qt::UserRole and its text to Qt::DisplayRole.
 * Account and active/passive choices are also sent out as signals, and each commit ends by asking
 * the owning StrategySetDialog to close its persistent editor.
 */
#include "strategysetdelegate.h"
#include "krsearchbox.h"
#include "krtableview.h"
#include "strategysetdialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {
// Qt::UserRole is 256, so this is role 258, the key under which StrategySetDialog stores each
// cell's editor type.
const int kEditorTypeRole = Qt::UserRole + 2; // "258"
const int kKeyColumn = 17;

// the view index of a record column in the same row
QModelIndex cellOf(const QModelIndex &index, int recordColumn)
{
    // Shifts the view column by the gap between it and KrModelIndex::column(index): a view column
    // 7 reported as record column 6 gives 7 + 17 - 6 = 18 for the key column.
    return index.sibling(index.row(), index.column() + recordColumn - KrModelIndex::column(index));
}
} // namespace

StrategySetdelegate::StrategySetdelegate(QObject *parent) : KrItemModelDeletage(parent) {}

QWidget *StrategySetdelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    // The account choices come from the dialog, so a delegate not parented to a StrategySetDialog,
    // or a cell without an editor type, gets the base editor.
    auto *dialog = qobject_cast<StrategySetDialog *>(this->parent());
    const QString type = index.data(kEditorTypeRole).toString();
    if (!dialog || type.isEmpty())
        return KrItemModelDeletage::createEditor(parent, option, index);
    const int column = KrModelIndex::column(index);

    if (type == QLatin1String("combox")) {
        auto *combo = new QComboBox(parent);
        // Each item pairs the shown text with the raw value kept in Qt::UserRole; a column not
        // listed here gets an empty combo box.
        switch (column) {
        case 1: {
            const QVariantMap choices = dialog->accountChoiceMap();
            // QVariantMap iterates in key order, so the accounts are listed sorted by their
            // display text.
            for (auto it = choices.constBegin(); it != choices.constEnd(); ++it)
                combo->addItem(it.key(), it.value());
            break;
        }
        case 4:
            combo->addItem(QStringLiteral("+"), QStringLiteral("Buy"));
            combo->addItem(QStringLiteral("-"), QStringLiteral("Sell"));
            break;
        case 6:
            combo->addItem(QStringLiteral("主动"), QStringLiteral("Active"));
            combo->addItem(QStringLiteral("被动"), QStringLiteral("Passive"));
            break;
        case 16:
            combo->addItem(QStringLiteral("投机"), QStringLiteral("Speculation"));
            combo->addItem(QStringLiteral("套保"), QStringLiteral("Hedge"));
            combo->addItem(QStringLiteral("套利"), QStringLiteral("Arbitrage"));
            break;
        case 12:
            combo->addItem(QStringLiteral("对手价"), QStringLiteral("opponentFirstLevel"));
            combo->addItem(QStringLiteral("最新价"), QStringLiteral("current"));
            combo->addItem(QStringLiteral("挂单价"), QStringLiteral("auto"));
            break;
        default:
            break;
        }
        return combo;
    }
    if (type == QLatin1String("lineEdit")) {
        auto *edit = new QLineEdit(parent);
        // ratios are whole numbers
        if (column == 7 || column == 8)
            edit->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("([0-9]{1,100})")), edit));
        return edit;
    }
    if (type == QLatin1String("searchBox") && column == 2)
        return new KrSearchBox(parent);
    return KrItemModelDeletage::createEditor(parent, option, index);
}

void StrategySetdelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString value = index.data(Qt::UserRole).toString();
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // findData compares against the raw value; if nothing matches, the combo keeps its first
        // item, or none when it is empty.
        const int row = combo->findData(value);
        if (row >= 0)
            combo->setCurrentIndex(row);
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        edit->setText(value);
    } else {
        KrItemModelDeletage::setEditorData(editor, index);
    }
}

void StrategySetdelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const int column = KrModelIndex::column(index);
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const QString data = combo->currentData().toString();
        const QString text = combo->currentText();
        model->setData(index, data, Qt::UserRole);
        model->setData(index, text, Qt::DisplayRole);
        // setModelData is const, the signals are not
        auto *self = const_cast<StrategySetdelegate *>(this);
        // Column 1 sends the chosen account, and column 6 sends the new active/passive value with
        // the row's key read from record column 17.
        if (column == 1)
            emit self->signalCurrentAccountInfo(data, text);
        else if (column == 6)
            emit self->signalCurrentActivePassive(data, cellOf(index, kKeyColumn).data(Qt::UserRole).toInt());
    } else if (auto *search = qobject_cast<KrSearchBox *>(editor)) {
        model->setData(index, search->getSymbol(), Qt::UserRole);
        model->setData(index, search->getSymbol(), Qt::DisplayRole);
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        model->setData(index, edit->text(), Qt::UserRole);
        model->setData(index, edit->text(), Qt::DisplayRole);
    } else {
        KrItemModelDeletage::setModelData(editor, model, index);
    }
    // Ends the edit in the dialog, so its remembered editing index is cleared and the next click
    // opens a fresh editor.
    if (auto *dialog = qobject_cast<StrategySetDialog *>(parent()))
        dialog->slotClosePersistentEditor();
}
