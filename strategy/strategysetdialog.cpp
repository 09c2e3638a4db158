/*
 * Fills and edits the settings form of a multi-leg arbitrage strategy: a legs table plus basis
 * formulas with open and close thresholds, effective dates and times, total quantity, and cancel
 * and chase settings. Each table cell holds display text under "0", the raw value under "256" and
 * an editor type under "258". The constructor builds the table and combo choices in setUpTable,
 * clears the form with resetDialog, and only then wires the clicks and the formula mirroring.
 * showInstruction fills the form read-only from a stored strategy map. When the form is editable,
 * clicks on the table open one persistent editor at a time through StrategySetdelegate, which
 * closes it again after each commit. The two formula fields mirror each other with buy and sell
 * swapped, and the opposite connection is cut while one field is being written.
 */
#include "strategysetdialog.h"
#include "cbusinessdatabase.h"
#include "cdatabase.h"
#include "hostconstants.h"
#include "krcore.h"
#include "krtableview.h"
#include "strategysetdelegate.h"
#include "ui_strategysetdialog.h"
#include "velabusinessdatainterface.h"

#include <QDateTime>
#include <QDebug>
#include <QRegularExpressionValidator>

namespace {
namespace D = Multi_Fields::MulitStrDetailInfo;
namespace B = Multi_Fields::MulitStrBasis;
namespace L = Multi_Fields::MulitTableInfo;
namespace E = Multi_Fields::MulitEffectTime;
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const int kKeyColumn = 17;

// Builds one table cell: display text under "0", the raw value under "256" (read and written by
// the delegate as Qt::UserRole) and, when given, the editor type under "258" that picks the
// delegate's editor.
QVariantMap cell(const QVariant &display, const QVariant &value, const QString &editor = QString())
{
    QVariantMap c{{QStringLiteral("0"), display}, {QStringLiteral("256"), value}};
    if (!editor.isEmpty())
        c.insert(QStringLiteral("258"), editor);
    return c;
}

// A cell that has an editor but no text or value yet, used for fields that are left blank.
QVariantMap editorOnly(const QString &editor)
{
    return {{QStringLiteral("258"), editor}};
}

QString sideText(const QString &side)
{
    // Any value other than Buy, an empty one included, shows as "-".
    return side == QLatin1String(Multi_Values::Side::Buy) ? QStringLiteral("+") : QStringLiteral("-");
}

QString activePassiveText(const QString &value)
{
    // Any value other than Active shows the passive text.
    return value == QLatin1String(Multi_Values::ActivePassive::Active) ? QStringLiteral("主动") : QStringLiteral("被动");
}

QString orderPriceText(const QString &value)
{
    if (value == QLatin1String(Multi_Values::OrderPrice::opponentFirstLevel))
        return QStringLiteral("对手价");
    if (value == QLatin1String(Multi_Values::OrderPrice::current))
        return QStringLiteral("最新价");
    if (value == QLatin1String(Multi_Values::OrderPrice::autoPrice))
        return QStringLiteral("挂单价");
    // An unknown order price shows empty text, while its raw value still stays in the cell.
    return QString();
}

QString insureTagText(const QString &value)
{
    if (value == QLatin1String(Multi_Values::InsureTag::Speculation))
        return QStringLiteral("投机");
    if (value == QLatin1String(Multi_Values::InsureTag::Hedging))
        return QStringLiteral("保值");
    if (value == QLatin1String(Multi_Values::InsureTag::Arbitrage))
        return QStringLiteral("套利");
    return QString();
}

QString accountText(const QString &account)
{
    // Only the first matching account is used: its name when set, otherwise the account number,
    // and empty text when the lookup finds nothing.
    const QList<tagUserAccountInfo> accounts = VelaBusinessDataInterface::GetAccountInfoListFromTrade(account, true);
    if (accounts.isEmpty())
        return QString();
    const tagUserAccountInfo &first = accounts.first();
    return first.tradingAccountName.isEmpty() ? first.tradingAccount : first.tradingAccountName;
}
} // namespace

StrategySetDialog::StrategySetDialog(QWidget *parent)
    : QFrame(parent), ui(new Ui::StrategySetDialog), m_delegate(new StrategySetdelegate(this))
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("StrategySetDialog"));
    // The frame deletes itself when it is closed, so holders of the pointer must not use it
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    KrCore::addStyle2View(QStringLiteral("Vela/MultiArbitrageTrade/strategySetDialog.css"), this);

    // Accepts a whole number or one with a fraction after a single dot, such as "12" or "0.5"; the
    // validator matches the whole text, so ".5" is not accepted.
    const QRegularExpression threshold(QStringLiteral("([0-9]{1,100}|[0-9]{1,100}[.][0-9]{1,100})"));
    for (QLineEdit *edit : {ui->tOpenComp_lineEdit, ui->fOpenComp_lineEdit, ui->tCloseComp_lineEdit,
                            ui->fCloseComp_lineEdit})
        edit->setValidator(new QRegularExpressionValidator(threshold, edit));
    ui->allOrderQty_le->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-9][0-9]{1,100}")), ui->allOrderQty_le));

    // The table and the combo choices must exist before resetDialog clears the table and moves the
    // combos to their first entry; the mirroring connections are made last, so this first reset
    // runs without them.
    setUpTable();
    resetDialog();
    connect(ui->tableView, &QAbstractItemView::clicked, this, &StrategySetDialog::slotClickedIndexModel);
    connectForward();
    connectReverse();
}

StrategySetDialog::~StrategySetDialog()
{
    delete ui;
}

KrTableView *StrategySetDialog::tableView() const
{
    return ui->tableView;
}

void StrategySetDialog::connectForward()
{
    // The handle is kept so that slotReverseFormula and showInstruction can cut exactly this
    // connection and then restore it.
    m_forwardConnection =
        connect(ui->tFormula_le, &QLineEdit::textChanged, this, &StrategySetDialog::slotForwardFormula);
}

void StrategySetDialog::connectReverse()
{
    m_reverseConnection =
        connect(ui->fFormula_le, &QLineEdit::textChanged, this, &StrategySetDialog::slotReverseFormula);
}

void StrategySetDialog::setUpTable()
{
    KrTableView *table = ui->tableView;
    // Only the display text of each stored heading is kept, and one empty heading is appended
    // after them.
    QList<QVariantMap> heads;
    for (const QVariantMap &h : CDataBase::GetInstance()->getPluginHeadDataInfo(QStringLiteral("nimbo_MultiStraListSettingHead")))
        heads.append({{QStringLiteral("Head_DisplayRole"), h.value(QStringLiteral("Head_DisplayRole")).toString()}});
    heads.append({{QStringLiteral("Head_DisplayRole"), QString()}});
    table->setHeadList(heads);
    // Column 17 holds the row-counter value that the delegate reads back when an active/passive
    // choice changes.
    table->setKeyColumn(QList<int>{kKeyColumn});
    table->setSerialNumberColumnPropety(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setKrTableItemDelegate(m_delegate);
    table->setGridStyle(Qt::PenStyle(3));
    table->horizontalHeader()->setDefaultSectionSize(80);
    table->setItemSelectable(true);
    table->setShowGrid(true);
    for (int column = 0; column <= kKeyColumn; ++column)
        table->setColumnTextAlignment(column, Qt::Alignment(0x81));
    // These columns stay hidden; showInstruction fills 9 to 11 with editor-only line-edit cells.
    for (int column : {5, 9, 10, 11, 14})
        table->setColumnShow(column, false);

    // Each pair is the shown text and the stored value; showInstruction selects the entry by the
    // stored value through findData.
    const QList<QPair<QString, QString>> compares = {
        {QStringLiteral(">"), QString::fromUtf8(Multi_Values::BasisCompare::Greater)},
        {QStringLiteral(">="), QString::fromUtf8(Multi_Values::BasisCompare::GreaterAndEqual)},
        {QStringLiteral("<"), QString::fromUtf8(Multi_Values::BasisCompare::Less)},
        {QStringLiteral("<="), QString::fromUtf8(Multi_Values::BasisCompare::LessAndEqual)},
        {QStringLiteral("="), QString::fromUtf8(Multi_Values::BasisCompare::Equal)}};
    for (QComboBox *combo : {ui->tOpenComp_cbx, ui->fOpenComp_cbx, ui->tCloseComp_cbx, ui->fCloseComp_cbx})
        for (const auto &c : compares)
            combo->addItem(c.first, c.second);
    const QList<QPair<QString, QString>> chaseTypes = {
        {QStringLiteral("最新价"), QString::fromUtf8(Multi_Values::ChaseType::current)},
        {QStringLiteral("对手价"), QString::fromUtf8(Multi_Values::ChaseType::opponentFirstLevel)},
        {QStringLiteral("挂盘价"), QString::fromUtf8(Multi_Values::ChaseType::autoPrice)},
        {QStringLiteral("市价"), QString::fromUtf8(Multi_Values::ChaseType::marketPrice)},
        {QStringLiteral("涨跌停价"), QString::fromUtf8(Multi_Values::ChaseType::highLowLimitPrice)}};
    for (const auto &c : chaseTypes)
        ui->chaseType_cbx->addItem(c.first, c.second);
    // The 26 letters that relabelLegs uses to label the legs A to Z by row.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        m_letters.append(QString(QLatin1Char(letter)));
    ui->validDate_start->setDate(QDate::currentDate());
    ui->validDate_end->setDate(QDate::currentDate());

    // stored values beyond the toolkit's 99 / 99.99 must show as they are
    ui->chaseQty_spx->setMaximum(999999999);
    for (QDoubleSpinBox *spin : {ui->tCancleinterval_spx, ui->fCancleinterval_spx, ui->chaseInterval_spx})
        spin->setMaximum(999999999.0);
}

void StrategySetDialog::resetDialog()
{
    ui->tableView->clear();
    // The editing cell is forgotten, because the rows it pointed into have just been cleared.
    m_currentEditingIndex = QPersistentModelIndex();
    ui->strategyName_le->clear();
    ui->tFormula_le->clear();
    ui->fFormula_le->clear();
    for (QLineEdit *edit : {ui->tOpenComp_lineEdit, ui->fOpenComp_lineEdit, ui->tCloseComp_lineEdit,
                            ui->fCloseComp_lineEdit, ui->allOrderQty_le})
        edit->clear();
    for (QCheckBox *box : {ui->tOpenComp_check, ui->fOpenComp_check, ui->tCloseComp_check, ui->fCloseComp_check})
        box->setChecked(false);
    for (QComboBox *combo : {ui->tOpenComp_cbx, ui->fOpenComp_cbx, ui->tCloseComp_cbx, ui->fCloseComp_cbx})
        combo->setCurrentIndex(0);
    for (QCheckBox *box : {ui->ActiveCancel_check, ui->proOpen_check, ui->PassiveCancel_check, ui->demoliOrder_check})
        box->setChecked(true);
    ui->tCancleinterval_spx->clear();
    ui->fCancleinterval_spx->clear();
    ui->chaseOrder_check->setChecked(false);
    ui->chaseType_cbx->setCurrentIndex(0);
    ui->chaseInterval_spx->clear();
    ui->chaseOrder_spx->clear();
    ui->chaseQty_spx->clear();

    // Everything is enabled first, and then the date check box, both dates and the first
    // time-window check are disabled again, so these steps must stay in this order.
    setInputsEnabled(true);
    ui->validDate_Check->setChecked(true);
    ui->validDate_Check->setEnabled(false);
    ui->validDate_start->setEnabled(false);
    ui->validDate_end->setEnabled(false);
    ui->validDate_start->setDate(QDate::currentDate());
    ui->validDate_end->setDate(QDate::currentDate());
    ui->validDate1_Check->setChecked(true);
    ui->validDate1_Check->setEnabled(false);
    // "h" takes the one-digit hour of 8:30; "hh" would refuse it and leave the window unset
    ui->validDate1_start->setTime(QTime::fromString(QStringLiteral("8:30:00"), QStringLiteral("h:mm:ss")));
    ui->validDate1_end->setTime(QTime::fromString(QStringLiteral("15:30:00"), QStringLiteral("h:mm:ss")));
    ui->validDate2_Check->setChecked(false);
    ui->validDate3_Check->setChecked(false);
    for (QTimeEdit *edit : {ui->validDate2_start, ui->validDate2_end, ui->validDate3_start, ui->validDate3_end})
        edit->clear();
    // While m_editable is false, slotClickedIndexModel only closes editors and never opens one.
    m_editable = false;
}

void StrategySetDialog::setInputsEnabled(bool enabled)
{
    // All inputs of the form; the legs table is not in this list and is guarded by m_editable
    // instead.
    const QList<QWidget *> inputs = {
        ui->strategyName_le, ui->tFormula_le, ui->fFormula_le,
        ui->tOpenComp_check, ui->tOpenComp_cbx, ui->tOpenComp_lineEdit,
        ui->fOpenComp_check, ui->fOpenComp_cbx, ui->fOpenComp_lineEdit,
        ui->tCloseComp_check, ui->tCloseComp_cbx, ui->tCloseComp_lineEdit,
        ui->fCloseComp_check, ui->fCloseComp_cbx, ui->fCloseComp_lineEdit,
        ui->validDate_Check, ui->validDate_start, ui->validDate_end,
        ui->validDate1_Check, ui->validDate1_start, ui->validDate1_end,
        ui->validDate2_Check, ui->validDate2_start, ui->validDate2_end,
        ui->validDate3_Check, ui->validDate3_start, ui->validDate3_end,
        ui->allOrderQty_le, ui->ActiveCancel_check, ui->tCancleinterval_spx,
        ui->PassiveCancel_check, ui->fCancleinterval_spx, ui->proOpen_check, ui->demoliOrder_check,
        ui->chaseOrder_check, ui->chaseType_cbx, ui->chaseInterval_spx, ui->chaseOrder_spx, ui->chaseQty_spx};
    for (QWidget *w : inputs)
        w->setEnabled(enabled);
}

void StrategySetDialog::showInstruction(const QVariantMap &strategyMap, const QString &strategyName)
{
    m_editable = false;
    setInputsEnabled(false);
    ui->strategyName_le->setText(strategyName);

    // the stored formulas are shown as stored: mirroring one into the other is for editing only
    disconnect(m_forwardConnection);
    disconnect(m_reverseConnection);
    // Each basis entry picks the formula field of its direction and the check, comparison and
    // threshold of its open or close kind, and unknown types are skipped. Open and close of one
    // direction share one formula field, so the formula of the later entry is the one shown.
    for (const QVariant &b : strategyMap.value(D::Basis).toList()) {
        const QVariantMap basis = b.toMap();
        const QString type = basis.value(B::BasisType).toString();
        QCheckBox *check = nullptr;
        QComboBox *compare = nullptr;
        QLineEdit *value = nullptr;
        VelaFormulaPrompter *formula = nullptr;
        if (type == QLatin1String(Multi_Values::BasisType::ForwardOpen)) {
            formula = ui->tFormula_le;
            check = ui->tOpenComp_check;
            compare = ui->tOpenComp_cbx;
            value = ui->tOpenComp_lineEdit;
        } else if (type == QLatin1String(Multi_Values::BasisType::ForwardClose)) {
            formula = ui->tFormula_le;
            check = ui->tCloseComp_check;
            compare = ui->tCloseComp_cbx;
            value = ui->tCloseComp_lineEdit;
        } else if (type == QLatin1String(Multi_Values::BasisType::ReverseOpen)) {
            formula = ui->fFormula_le;
            check = ui->fOpenComp_check;
            compare = ui->fOpenComp_cbx;
            value = ui->fOpenComp_lineEdit;
        } else if (type == QLatin1String(Multi_Values::BasisType::ReverseClose)) {
            formula = ui->fFormula_le;
            check = ui->fCloseComp_check;
            compare = ui->fCloseComp_cbx;
            value = ui->fCloseComp_lineEdit;
        } else {
            continue;
        }
        formula->setText(basis.value(B::BasisFormula).toString());
        check->setChecked(true);
        // A comparison value that is not among the combo's data gives index -1, which leaves the
        // combo with no selection.
        compare->setCurrentIndex(compare->findData(basis.value(B::BasisCompare).toString()));
        value->setText(basis.value(B::BasisValue).toString());
    }
    connectForward();
    connectReverse();

    // Rows are appended to whatever the table already holds, and the counter is incremented before
    // use: two legs shown after a fresh counter get keys 1 and 2.
    for (const QVariant &l : strategyMap.value(D::StrategyID).toList()) {
        const QVariantMap leg = l.toMap();
        ++m_rowCounter;
        const QString account = leg.value(L::TradingAccount).toString();
        const QString symbol = leg.value(L::Symbol).toString();
        const QString side = leg.value(L::Side).toString();
        const QString activePassive = leg.value(L::ActivePassive).toString();
        const QString orderPrice = leg.value(L::OrderPrice).toString();
        const QString insureTag = leg.value(L::InsureTag).toString();
        KrRecord record;
        record[0] = cell(leg.value(L::OrderNum).toString(), leg.value(L::OrderNum).toString());
        // Each cell keeps the stored raw value under "256" and readable text under "0"; columns 3,
        // 14 and 15 get no cell.
        record[1] = cell(accountText(account), account, QStringLiteral("combox"));
        record[2] = cell(CBusinessDataBase::GetInstance()->getSecurityIDBySymbol(symbol), symbol,
                         QStringLiteral("searchBox"));
        record[4] = cell(sideText(side), side, QStringLiteral("combox"));
        record[6] = cell(activePassiveText(activePassive), activePassive, QStringLiteral("combox"));
        record[7] = cell(leg.value(L::PrincipalRatio).toString(), leg.value(L::PrincipalRatio).toString(),
                         QStringLiteral("lineEdit"));
        record[8] = cell(leg.value(L::PositionRatio).toString(), leg.value(L::PositionRatio).toString(),
                         QStringLiteral("lineEdit"));
        for (int column : {9, 10, 11})
            record[column] = editorOnly(QStringLiteral("lineEdit"));
        record[12] = cell(orderPriceText(orderPrice), orderPrice, QStringLiteral("combox"));
        record[13] = cell(leg.value(L::OrderOverPrice).toString(), leg.value(L::OrderOverPrice).toString(),
                          QStringLiteral("lineEdit"));
        record[16] = cell(insureTagText(insureTag), insureTag, QStringLiteral("combox"));
        record[kKeyColumn] = {{QStringLiteral("256"), m_rowCounter}};
        ui->tableView->addRecordData(record);
    }

    ui->allOrderQty_le->setText(strategyMap.value(D::TotalOrderQty).toString());
    ui->ActiveCancel_check->setChecked(strategyMap.value(D::AutoActiveCancel).toBool());
    ui->PassiveCancel_check->setChecked(strategyMap.value(D::AutoPassiveCancel).toBool());
    ui->tCancleinterval_spx->setValue(strategyMap.value(D::ActiveInterval).toDouble());
    ui->fCancleinterval_spx->setValue(strategyMap.value(D::PassiveInterval).toDouble());
    ui->demoliOrder_check->setChecked(strategyMap.value(D::DemoliOrder).toBool());
    ui->proOpen_check->setChecked(strategyMap.value(D::BanOpen).toBool());
    ui->chaseOrder_check->setChecked(strategyMap.value(D::ChaseOrder).toBool());
    ui->chaseOrder_spx->setValue(strategyMap.value(D::Chasetick).toInt());
    ui->chaseInterval_spx->setValue(strategyMap.value(D::ChaseInterval).toDouble());
    ui->chaseQty_spx->setValue(strategyMap.value(D::ChaseQty).toInt());
    // As with the comparisons, an unknown chase type leaves the combo at index -1.
    ui->chaseType_cbx->setCurrentIndex(ui->chaseType_cbx->findData(strategyMap.value(D::ChaseType).toString()));

    const QVariantList effectTimes = strategyMap.value(D::EffectTime).toList();
    const QList<QPair<QTimeEdit *, QTimeEdit *>> windows = {{ui->validDate1_start, ui->validDate1_end},
                                                            {ui->validDate2_start, ui->validDate2_end},
                                                            {ui->validDate3_start, ui->validDate3_end}};
    // Each entry overwrites the date range, so the dates of the last entry are shown, while
    // entries 0 to 2 also set time windows 1 to 3. With four entries, the windows come from the
    // first three and the dates from the fourth.
    for (int i = 0; i < effectTimes.size(); ++i) {
        const QVariantMap effect = effectTimes.at(i).toMap();
        // an unparsable time is invalid, and the editors ignore invalid values
        const QDateTime start = QDateTime::fromString(effect.value(E::EffectTimeStart).toString(), kDateTimeFormat);
        const QDateTime end = QDateTime::fromString(effect.value(E::EffectTimeEnd).toString(), kDateTimeFormat);
        ui->validDate_start->setDate(start.date());
        ui->validDate_end->setDate(end.date());
        if (i < windows.size()) {
            windows.at(i).first->setTime(start.time());
            windows.at(i).second->setTime(end.time());
        }
    }
}

void StrategySetDialog::skinStyleSheetChanged(const QVariant &styleSheet)
{
    // An invalid variant keeps the current style sheet.
    if (styleSheet.isValid())
        setStyleSheet(styleSheet.toString());
}

void StrategySetDialog::slotClickedIndexModel(const QModelIndex &index)
{
    // A read-only form opens no editor, and a click just closes any editor that is open.
    if (!m_editable) {
        slotClosePersistentEditor();
        return;
    }
    if (!index.isValid()) {
        qDebug() << "StrategySetDialog::slotClickedIndexModel invalid index";
        return;
    }
    static const QList<int> editable = {1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 16};
    // Clicks on other columns, or on the cell already being edited, leave the current editor as it
    // is.
    if (!editable.contains(KrModelIndex::column(index)) || index == m_currentEditingIndex)
        return;
    // The new editor is opened before the old one is closed; an invalid remembered index has row
    // -1, so the first time nothing is closed.
    ui->tableView->openPersistentEditor(index);
    if (m_currentEditingIndex.row() >= 0)
        ui->tableView->closePersistentEditor(m_currentEditingIndex);
    m_currentEditingIndex = index;
}

void StrategySetDialog::slotClosePersistentEditor()
{
    // Nothing is open when the remembered index is invalid, since its row is then -1.
    if (m_currentEditingIndex.row() < 0)
        return;
    ui->tableView->closePersistentEditor(m_currentEditingIndex);
    // Keeps the edited cell current after its editor goes, and then forgets it, so the next click
    // on that cell opens a new editor.
    ui->tableView->setCurrentIndex(m_currentEditingIndex);
    m_currentEditingIndex = QPersistentModelIndex();
}

namespace {
// buy and sell words swap places; "平" is the stand-in for the swap
QString mirrored(QString formula)
{
    // The three replacements swap the two words by way of a third: "买A卖B" becomes "平A卖B", then
    // "平A买B", then "卖A买B".
    formula.replace(QStringLiteral("买"), QStringLiteral("平"));
    formula.replace(QStringLiteral("卖"), QStringLiteral("买"));
    formula.replace(QStringLiteral("平"), QStringLiteral("卖"));
    return formula;
}
} // namespace

void StrategySetDialog::slotForwardFormula()
{
    // Without this disconnect, writing the reverse field would fire slotReverseFormula, which
    // would rewrite the field being typed in.
    disconnect(m_reverseConnection);
    ui->fFormula_le->setText(mirrored(ui->tFormula_le->text()));
    connectReverse();
}

void StrategySetDialog::slotReverseFormula()
{
    // The same guard as in slotForwardFormula, in the other direction.
    disconnect(m_forwardConnection);
    ui->tFormula_le->setText(mirrored(ui->fFormula_le->text()));
    connectForward();
}

void StrategySetDialog::slotAddBtnClicked()
{
    // A new leg has editors in every editable column but no text or values yet.
    KrRecord record;
    for (int column : {1, 4, 6, 12, 16})
        record[column] = editorOnly(QStringLiteral("combox"));
    record[2] = editorOnly(QStringLiteral("searchBox"));
    for (int column : {7, 8, 9, 10, 11, 13})
        record[column] = editorOnly(QStringLiteral("lineEdit"));
    // The key is the counter before it is incremented, so legs added to a fresh form get keys 0, 1
    // and so on.
    record[kKeyColumn] = {{QStringLiteral("256"), m_rowCounter}};
    ++m_rowCounter;
    ui->tableView->addRecordData(record);
    // The letters follow row positions, so they are redone after every addition.
    relabelLegs();
}

void StrategySetDialog::relabelLegs()
{
    KrRecordModel *model = ui->tableView->recordModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        // QList::value returns an empty string past the 26th row, so legs beyond Z get no letter.
        const QString label = m_letters.value(row);
        // Both the shown text and the raw value of column 0 become the letter, so row 2 gets "C".
        model->setCell(row, 0, QStringLiteral("0"), label);
        model->setCell(row, 0, QStringLiteral("256"), label);
    }
}
