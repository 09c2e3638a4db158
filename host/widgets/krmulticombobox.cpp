/*
 * Multi-select combo box over its own QStandardItemModel. Entries are checkable items carrying
 * user data, and a click in the popup toggles one. After every change the read-only line edit is
 * rewritten with the checked texts joined by commas. setCurrentText and currentText work on that
 * same comma-joined form.
 */
#include "krmulticombobox.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardItemModel>

KrMultiComboBox::KrMultiComboBox(QWidget *parent) : QComboBox(parent), m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    // the field shows the checked entries, not one chosen entry
    setEditable(true);
    // Read-only, so the field only ever shows what refreshText writes.
    lineEdit()->setReadOnly(true);
    // Clicks are caught on the popup's viewport, where the items are drawn.
    view()->viewport()->installEventFilter(this);
}

void KrMultiComboBox::addItem(const QString &text, const QVariant &data)
{
    auto *item = new QStandardItem(text);
    item->setData(data, Qt::UserRole);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setData(Qt::Unchecked, Qt::CheckStateRole);
    m_model->appendRow(item);
    refreshText();
}

void KrMultiComboBox::setCurrentText(const QString &text)
{
    QStringList wanted;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        wanted.append(part.trimmed());
    // Matching is exact on the trimmed text, so every entry sharing a named text is checked;
    // unlike setItemChecked, this emits no checkedChanged.
    for (int i = 0; i < m_model->rowCount(); ++i)
        m_model->item(i)->setData(wanted.contains(m_model->item(i)->text()) ? Qt::Checked : Qt::Unchecked,
                                  Qt::CheckStateRole);
    refreshText();
}

QString KrMultiComboBox::currentText() const
{
    // Joined without spaces; setCurrentText trims parts, so the text round-trips unless an entry's
    // own text holds a comma.
    return checkedTexts().join(QLatin1Char(','));
}

QStringList KrMultiComboBox::checkedTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_model->rowCount(); ++i)
        if (isItemChecked(i))
            texts.append(m_model->item(i)->text());
    return texts;
}

QVariantList KrMultiComboBox::checkedData() const
{
    QVariantList data;
    for (int i = 0; i < m_model->rowCount(); ++i)
        if (isItemChecked(i))
            data.append(m_model->item(i)->data(Qt::UserRole));
    return data;
}

void KrMultiComboBox::setItemChecked(int index, bool checked)
{
    if (QStandardItem *item = m_model->item(index)) {
        item->setData(checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        refreshText();
        emit checkedChanged();
    }
}

bool KrMultiComboBox::isItemChecked(int index) const
{
    const QStandardItem *item = m_model->item(index);
    // A partially checked item counts as unchecked.
    return item && item->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

bool KrMultiComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // a click toggles the entry and keeps the list open for the next one
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QModelIndex index = view()->indexAt(static_cast<QMouseEvent *>(event)->pos());
        if (index.isValid())
            setItemChecked(index.row(), !isItemChecked(index.row()));
        // Returning true stops the release here, also for clicks that miss every entry.
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void KrMultiComboBox::refreshText()
{
    lineEdit()->setText(currentText());
}
