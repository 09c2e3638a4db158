/*
 * Shows one strategy's parameters as table rows and collects the edited values back into a map.
 * AddParam turns a description into a record whose value cell carries the whole description, then
 * opens an editor in every value cell; the delegate builds those editors from that description.
 * GetParamData reads each open editor through the delegate, keyed by paramId. Clicks track one
 * editing cell, and the delegate's update signal writes editor text back into its row.
 */
#include "paramlistwidget.h"
#include "hostconstants.h"
#include "krtableview.h"
#include "paramlistwidgetdelegate.h"
#include "ui_paramlistwidget.h"

namespace {
namespace F = Algo_Fields::AlgoParamFields;
namespace U = Algo_Values::AlgoParamUiType;

QVariantMap head(const QString &text)
{
    return {{QStringLiteral("Head_DisplayRole"), text}};
}
} // namespace

ParamListWidget::ParamListWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::ParamListWidget), m_delegate(new ParamListWidgetDelegate(this))
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("ParamListWidget"));
    KrTableView *table = ui->tableWidget;
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setItemSelectable(true);
    table->setSerialNumberColumnPropety(true);
    table->setKeyColumn(QList<int>{0});
    table->setHeadList({head(QStringLiteral("参数名")), head(QStringLiteral("参数值")), head(QStringLiteral("参数说明"))});
    table->setColumnTextAlignment(0, Qt::Alignment(0x81));
    table->setColumnTextAlignment(1, Qt::Alignment(0x84));
    table->setColumnTextAlignment(2, Qt::Alignment(0x81));
    table->setColumnWidth(1, 180);
    table->setSortingEnabled(false);
    table->setColumnShow(2, false);
    table->setKrTableItemDelegate(m_delegate);
    // Editor text that the delegate signals is written into the row's user role by updateModeData.
    connect(m_delegate, &ParamListWidgetDelegate::signalUpdateModelData, this, &ParamListWidget::updateModeData);
}

ParamListWidget::~ParamListWidget()
{
    delete ui;
}

KrTableView *ParamListWidget::tableView() const
{
    return ui->tableWidget;
}

void ParamListWidget::AddParam(const QVariantMap &description, bool flag)
{
    Q_UNUSED(flag)
    const QString type = description.value(F::ui).toString();
    // Descriptions without a ui type, or of table type, add no row and so never reach
    // GetParamData.
    if (type.isEmpty() || type == QLatin1String(U::Table))
        return;
    const QVariantMap def = description.value(F::strDefault).toMap();
    const QString display = def.value(F::display).toString();
    const QString value = def.value(F::value).toString();
    // E.g. a default with display "Yes" and value "1" gives the cell "Yes" under "0" and "1" under
    // "256".
    QVariantMap valueCell;
    // a default counts only when it has both a text and a value
    if (!display.isEmpty() && !value.isEmpty())
        valueCell = {{QStringLiteral("0"), display}, {QStringLiteral("256"), value}};
    addRow(description, valueCell);
}

void ParamListWidget::AddParam(const QVariantMap &description, const QVariantMap &values, bool flag)
{
    Q_UNUSED(flag)
    const QString type = description.value(F::ui).toString();
    if (type.isEmpty() || type == QLatin1String(U::Table))
        return;
    // A paramId absent from values gives an empty stored text.
    const QString stored = values.value(description.value(F::paramId).toString()).toString();
    const QVariantList options = description.value(F::options).toList();
    QString display;
    if (options.isEmpty()) {
        display = stored;
    } else {
        // The loop does not stop at a match, so the last option with the stored value sets the
        // text; with no match the cell gets an empty text.
        for (const QVariant &o : options) {
            const QVariantMap option = o.toMap();
            if (option.value(F::value).toString() == stored)
                display = option.value(F::display).toString();
        }
    }
    // The shown text, not the option value, goes under "256", the role the delegate reads as the
    // stored value.
    addRow(description, {{QStringLiteral("256"), display}});
}

void ParamListWidget::addRow(const QVariantMap &description, QVariantMap valueCell)
{
    // Role "257" is Qt::UserRole + 1, where the delegate reads the description to pick and fill
    // the editor.
    valueCell.insert(QStringLiteral("257"), description);
    const QString remark = description.value(F::remark).toString();
    KrRecord record;
    // Column 0's "256" holds the paramId that GetParamData uses as the result key.
    record[0] = {{QStringLiteral("0"), description.value(F::paramName).toString()},
                 {QStringLiteral("256"), description.value(F::paramId).toString()}};
    record[1] = valueCell;
    record[2] = {{QStringLiteral("0"), remark}, {QStringLiteral("256"), remark}};
    ui->tableWidget->addRecordData(record);
    openEditors();
}

void ParamListWidget::openEditors()
{
    // the view keeps an editor that is already open, so earlier rows keep theirs
    KrTableView *table = ui->tableWidget;
    for (int row = 0; row < table->getRowCount(); ++row)
        table->openPersistentEditor(table->index(row, 1));
}

QVariantMap ParamListWidget::GetParamData()
{
    QVariantMap result;
    KrTableView *table = ui->tableWidget;
    for (int row = 0; row < table->getRowCount(); ++row) {
        // A row whose editor is closed yields a null widget, which the delegate turns into an
        // empty string.
        QWidget *editor = table->indexWidget(row, 1);
        const KrRecord record = table->getRowData(row);
        QVariantMap description = record.value(1).value(QStringLiteral("257")).toMap();
        const QVariant value = m_delegate->getWidgetData(description, editor);
        // Two rows with the same paramId leave only the later row's value.
        result.insert(record.value(0).value(QStringLiteral("256")).toString(), value);
    }
    return result;
}

void ParamListWidget::clear()
{
    ui->tableWidget->clear();
    // Forgetting the tracked cell means the next click is not ignored as a repeat and no close is
    // sent for a row that is gone.
    m_currentEditingIndex = QPersistentModelIndex();
}

void ParamListWidget::setShowType(ShowType showType)
{
    m_delegate->setShowType(showType);
}

void ParamListWidget::slotDetailClicked(bool detail)
{
    m_delegate->setDetail(detail);
}

void ParamListWidget::slotDetailClicked_look(bool readOnly)
{
    m_delegate->setReadOnly(readOnly);
}

void ParamListWidget::slotRecreateClicked()
{
    m_recreate = true;
    m_delegate->setRecreate(true);
}

void ParamListWidget::slotClickedIndexModel(const QModelIndex &index)
{
    editIndex(index);
}

void ParamListWidget::slotTableItemDoubleClicked(const QModelIndex &index)
{
    editIndex(index);
}

void ParamListWidget::editIndex(const QModelIndex &index)
{
    // Only a valid value-column cell other than the tracked one opens, and only while m_editable
    // holds.
    if (!index.isValid() || index == m_currentEditingIndex || KrModelIndex::column(index) != 1 || !m_editable)
        return;
    KrTableView *table = ui->tableWidget;
    table->openPersistentEditor(index);
    // An unset persistent index has row -1, so the first edit closes nothing.
    if (m_currentEditingIndex.row() >= 0)
        table->closePersistentEditor(m_currentEditingIndex);
    m_currentEditingIndex = index;
}

void ParamListWidget::slotClosePersistentEditor()
{
    if (m_currentEditingIndex.row() < 0)
        return;
    KrTableView *table = ui->tableWidget;
    table->closePersistentEditor(m_currentEditingIndex);
    table->setCurrentIndex(m_currentEditingIndex);
    m_currentEditingIndex = QPersistentModelIndex();
}

void ParamListWidget::updateModeData(const QModelIndex &index, const QString &data)
{
    if (!index.isValid())
        return;
    KrTableView *table = ui->tableWidget;
    KrRecord record = table->getRowData(index.row());
    // The text goes under "256" in the index's own column; e.g. "12.5" from row 3's value editor
    // becomes record[1]["256"] of row 3.
    record[KrModelIndex::column(index)].insert(QStringLiteral("256"), data);
    table->updataRecordData(record);
}
