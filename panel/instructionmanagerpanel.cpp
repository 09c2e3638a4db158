/*
 * Runs one page of the instruction workflow in the mode that setInsManType sets. That call hides
 * the widgets the mode does not use and installs the mode's cell-button delegate, and the radio
 * buttons and filters emit signalGetInstructionByNodeTypet for the presenter to load. Each load
 * comes back through slotGetInstructionByNodeTypet, whose per-mode update mostly tries, in order:
 * adopting presenter-sorted rows, merging the presenter's change list, merging against the last
 * list, then per-key updates and inserts. m_mergedRows, m_mergedKeys, m_mergedValid and the stored
 * model revision record what the table held after the last load, so a merge runs only when nothing
 * else has changed the table since.
 */
#include "instructionmanagerpanel.h"
#include "ui_instructionmanagerpanel.h"

#include "algotradelogicnew.h"
#include "bdordertmodeldelegate.h"
#include "bdordertmodeldelegatedistribute.h"
#include "bdordertmodeldelegateexcution.h"
#include "cdatabase.h"
#include "commandtabledelegate.h"
#include "hostconstants.h"
#include "instancemgr.h"
#include "krrelease.h"
#include "instructionexecuteinfo.h"
#include "instructionbusinessdatainterface.h"
#include "velabusinessdatainterface.h"
#include "velautils.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QListWidgetItem>
#include <QRadioButton>
#include <QSet>
#include <QShortcut>
#include <algorithm>

namespace {

// Each cell of a row is a map from a role number, written as text, to a value; these are the role
// keys this page reads.
const QString kDisplay = QStringLiteral("0");
const QString kUser = QStringLiteral("256");
const QString kStatusCode = QStringLiteral("258");
// Loads and filters set the sort indicator to column 20, descending; column 34 holds the
// instruction key that ties rows together across loads.
constexpr int kSortColumn = 20;
constexpr int kKeyColumn = 34;

// the row key: the instruction key of column 34
QString keyOf(const QMap<int, QVariantMap> &row)
{
    // A row without column 34, or without its display entry, yields an empty key, because value()
    // returns defaults.
    return row.value(kKeyColumn).value(kDisplay).toString();
}

// the entries under the basis key of an instruction's JSON detail text; a text that
// does not parse counts as an empty list
int basisCount(const QString &detailText)
{
    // JSON that is not an object (an array, a scalar or a parse error) gives 0, and so does a
    // basis value that is not an array, because toArray then returns an empty array.
    const QJsonDocument doc = QJsonDocument::fromJson(detailText.toUtf8());
    if (!doc.isObject())
        return 0;
    return doc.object().value(QLatin1String(Multi_Fields::MulitStrDetailInfo::Basis)).toArray().size();
}

// For this instruction type, finished or unfinished is judged by comparing basis entries with
// detail records, not by the first order's remaining quantity.
const QString kArbitrageType = QStringLiteral("instructionTypeTLCLZD");

QStringList keysOf(const QList<QMap<int, QVariantMap>> &rows)
{
    QStringList keys;
    keys.reserve(rows.size());
    for (const auto &row : rows)
        keys.append(keyOf(row));
    return keys;
}

// Hands what a load replaced to a worker thread to free: freeing thousands of maps would
// hold up the GUI thread. Data still shared with the new load costs nothing there either.
template <typename T>
void releaseElsewhere(T data)
{
    // Callers std::move or std::exchange into the parameter, so once this returns the panel holds
    // no reference to the data.
    krReleaseLater(std::move(data));
}

} // namespace

InstructionManagerPanel::InstructionManagerPanel(QWidget *parent)
    : QWidget(parent), ui(new Ui::InstructionManagerPanel)
{
    // the content maps of a load cross from the presenter's thread to this panel
    if (!QMetaType::isRegistered(QMetaType::type("QMap<QString,QVariantMap>")))
        qRegisterMetaType<QMap<QString, QVariantMap>>("QMap<QString,QVariantMap>");
    // the execution record travels to the presenter inside a QVariant
    InstructionExecuteInfo::registerMetaTypes();
    // showType starts as the workstation's stored display unit; slotBalanceQtyShowTypeChanged
    // replaces it later.
    showType = VelaUtils::GetCurrentShowType();
    ui->setupUi(this);
    // The algorithm logic singleton is initialised before makeConnections subscribes to its
    // signalStatusUpdated.
    AlgoTradeLogicNew::GetInstance()->init();
    initWidgets();
    makeConnections();
}

InstructionManagerPanel::~InstructionManagerPanel()
{
    if (leftShortcut)
        leftShortcut->deleteLater();
    if (rightShortcut)
        rightShortcut->deleteLater();
    // Deleting ui frees only the holder of the widget pointers that setupUi filled; the widgets
    // are children of the panel and are destroyed with it.
    delete ui;
}

bool InstructionManagerPanel::isCancellableCode(const QString &statusCode)
{
    return PresenterClass::isCancellableCode(statusCode);
}

void InstructionManagerPanel::initWidgets()
{
    // Mode 0 applies until setInsManType sets the page's real mode.
    insManType = 0;
    ui->waitRadioButton->setChecked(true);

    ui->pushButton_query->setVisible(false);
    ui->checkPushButton->setVisible(false);
    ui->pushButton_ExceutePass->hide();
    ui->pushButton_Exceuterefuse->hide();
    ui->widget_3->hide();

    waitCheckedId.clear();
    allCheckedId.clear();

    ui->listWidget->setStyleSheet(QStringLiteral("QListWidget{border:1px solid gray; color:black; }"));

    ui->tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->tableView->setItemSelectable(true);
    // rows are the same instruction across loads when their instruction keys are equal
    ui->tableView->setKeyColumn(kKeyColumn);

    const QList<tagUserAccountInfo> accounts =
        VelaBusinessDataInterface::GetFundAccountListByFundProp(1, 16, false, QStringList(), true);
    ui->comboBox_account->SetAccountList(accounts);
    ui->comboBox_account->SetAllAccountEnable(true);
    ui->comboBox_account->SetDisplayMode(0);

    // matchingRows compares column 11's display text with the text of this combo box, so these
    // entries must match the status texts exactly; the first entry switches the state filter off.
    ui->comboBox_state->addItems({QStringLiteral("全部状态"), QStringLiteral("待流转"), QStringLiteral("待审批"),
                                  QStringLiteral("待分发"), QStringLiteral("待执行"), QStringLiteral("待复核"),
                                  QStringLiteral("已拒绝"), QStringLiteral("成功"), QStringLiteral("已驳回"),
                                  QStringLiteral("失败"), QStringLiteral("执行"), QStringLiteral("创建"),
                                  QStringLiteral("待撤销"), QStringLiteral("已撤销")});

    // matchingRows compares the item data with column 23's user value; -1 switches the node filter
    // off.
    ui->comboBox_node->addItem(QStringLiteral("全部节点"), -1);
    ui->comboBox_node->addItem(QStringLiteral("指令下达"), 0);
    ui->comboBox_node->addItem(QStringLiteral("指令审批"), 1);
    ui->comboBox_node->addItem(QStringLiteral("指令分发"), 2);
    ui->comboBox_node->addItem(QStringLiteral("指令执行"), 3);

    ui->codeNumber->setContextMenuPolicy(Qt::NoContextMenu);
    ui->codeNumber->setSearchMode(1);
    // slotAddSymbolList applies the same search mode and minimum match length again each time it
    // gets a new security list.
    ui->codeNumber->setMinMatchLength(6);

    for (VelaPushButton *b : {ui->btn_cancel, ui->pushButton_query, ui->btn_approval_ok, ui->btn_approval_cancel,
                              ui->distributePushButton, ui->refusePushButton, ui->checkPushButton,
                              ui->pushButton_BatchExecute, ui->pushButton_ExceutePass, ui->pushButton_Exceuterefuse})
        b->setStyleType(VelaPushButton::BtnStyleType::Framed);
}

void InstructionManagerPanel::makeConnections()
{
    connect(AlgoTradeLogicNew::GetInstance(), &AlgoTradeLogicNew::signalStatusUpdated, this,
            &InstructionManagerPanel::slotStatusUpdated);
    // the index of status pushes is rebuilt on the first push after the table changed
    KrRecordModel *model = ui->tableView->recordModel();
    // The dirty flag makes rowOfInstance rebuild its instance-to-key index on the next status
    // push, because inserts, removals, layout changes and resets can all move rows.
    auto stale = [this] { m_instanceIndexDirty = true; };
    connect(model, &QAbstractItemModel::rowsInserted, this, stale);
    connect(model, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(model, &QAbstractItemModel::layoutChanged, this, stale);
    connect(model, &QAbstractItemModel::modelReset, this, stale);
    // A change that slotStatusUpdated makes while m_pushing is set leaves the index alone: it
    // writes only column 24, never column 35 or the key column that the index reads.
    connect(model, &QAbstractItemModel::dataChanged, this, [this] {
        if (!m_pushing)
            m_instanceIndexDirty = true;
    });
    connect(ui->pushButton_query, &QPushButton::clicked, this, &InstructionManagerPanel::slotQuery);
    connect(ui->checkPushButton, &QPushButton::clicked, this, &InstructionManagerPanel::slotcheckPushButton);
    connect(ui->distributePushButton, &QPushButton::clicked, this, &InstructionManagerPanel::slotdistributePushButton);
    connect(ui->refusePushButton, &QPushButton::clicked, this, &InstructionManagerPanel::slotrefusePushButton);
    connect(ui->pushButton_ExceutePass, &QPushButton::clicked, this, &InstructionManagerPanel::passForInstructionExcute);
    connect(ui->pushButton_Exceuterefuse, &QPushButton::clicked, this,
            &InstructionManagerPanel::refuseForInstructionExcute);
    connect(ui->pushButton_BatchExecute, &QPushButton::clicked, this,
            &InstructionManagerPanel::slotInstructionBatchExecute);
    connect(ui->waitRadioButton, &QRadioButton::clicked, this, &InstructionManagerPanel::slotwaitRadioButton);
    connect(ui->checkedRadioButton, &QRadioButton::clicked, this, &InstructionManagerPanel::slotcheckedRadioButton);
    connect(ui->allRadioButton, &QRadioButton::clicked, this, &InstructionManagerPanel::slotallRadioButton);
    connect(ui->codeNumber, &KrSearchBox::selectStockCodeChange, this, &InstructionManagerPanel::slotChangeCode);
    connect(ui->codeNumber, &QLineEdit::textChanged, this, &InstructionManagerPanel::slottextchanged);
    for (QRadioButton *b : {ui->excuteAllRadioButton, ui->excuteCancelRadioButton, ui->excuteFinishedRadioButton,
                            ui->excuteUnfinishRadioButton})
        connect(b, &QRadioButton::clicked, this, &InstructionManagerPanel::slotExcuteScreen);
    connect(ui->comboBox_account, &VelaAccountComboBox::signalAccountChanged, this,
            &InstructionManagerPanel::applyFilters);

    // scoped to the panel: two pages in one window must not take each other's arrow keys
    leftShortcut = new QShortcut(QKeySequence(Qt::Key_Left), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    rightShortcut = new QShortcut(QKeySequence(Qt::Key_Right), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(leftShortcut, &QShortcut::activated, this, &InstructionManagerPanel::slotLeftKeyActived);
    connect(rightShortcut, &QShortcut::activated, this, &InstructionManagerPanel::slotRightKeyActived);

    // The filter receives key presses in the search box, so that eventFilter can move focus left
    // or right from it.
    ui->codeNumber->installEventFilter(this);
}

void InstructionManagerPanel::setInsManType(int mode)
{
    // Each call creates a new delegate parented to the panel and connects it; the table uses the
    // delegate that was set last.
    insManType = mode;
    // The execution filter row and the batch-execution controls start hidden; only the execution
    // modes show them again below.
    ui->excuteWidget->hide();
    ui->pushButton_BatchExecute->hide();
    ui->label_BatchExecuteHint->hide();

    VelaTableView *table = ui->tableView;
    switch (mode) {
    case InstOrder:
    case AutoPlan:
        ui->widget_2->hide();
        ui->widget_3->hide();
        excutionDelegate = new BDOrdertModelDelegateExcution(this);
        connect(excutionDelegate, &BDOrdertModelDelegateExcution::signalPushButtonPressed_instructioninfo, this,
                &InstructionManagerPanel::slotPushButtonPressed_instructioninfo);
        connect(excutionDelegate, &BDOrdertModelDelegateExcution::signalPushButtonPressed, this,
                &InstructionManagerPanel::slotOperatePushButtonPressed);
        table->setKrTableItemDelegate(excutionDelegate);
        break;
    case InstExam:
        ui->btn_cancel->setVisible(false);
        ui->distributePushButton->setVisible(false);
        ui->refusePushButton->setVisible(false);
        ui->waitRadioButton->setText(QStringLiteral("待审批"));
        ui->checkPushButton->setText(QStringLiteral("自动审批设置"));
        ui->widget->hide();
        ui->widget_3->hide();
        commandDelegate = new CommandTableDelegate(this);
        connect(commandDelegate, &CommandTableDelegate::signalOperateAgree, this,
                &InstructionManagerPanel::slotOperateAgree);
        connect(commandDelegate, &CommandTableDelegate::signalOperateDisAgree, this,
                &InstructionManagerPanel::slotOperateDisAgree);
        connect(commandDelegate, &CommandTableDelegate::signalinstruction, this,
                &InstructionManagerPanel::slotinstruction);
        table->setKrTableItemDelegate(commandDelegate);
        break;
    case InstDist:
        ui->btn_approval_ok->setVisible(false);
        ui->btn_approval_cancel->setVisible(false);
        ui->btn_cancel->setVisible(false);
        // Distribution shows a check box in the header; slotHeadCheckStateChanged and
        // slotRowCheckStateChanged then keep at most one row checked.
        table->getKrTableHorizontalHeader()->setCheckBoxShow(true);
        ui->waitRadioButton->setText(QStringLiteral("待分发"));
        ui->checkPushButton->setText(QStringLiteral("自动分发设置"));
        ui->widget->hide();
        distributeDelegate = new BDOrdertModelDelegateDistribute(this);
        connect(distributeDelegate, &BDOrdertModelDelegateDistribute::signalPushButtonDistributePressed, this,
                &InstructionManagerPanel::slotPushButtonDistributePressed);
        // A click on a row fills the trader list from the execute user group of that row's
        // instruction (slotclicked).
        connect(table, &QAbstractItemView::clicked, this, &InstructionManagerPanel::slotclicked);
        table->setKrTableItemDelegate(distributeDelegate);
        break;
    case InstExcuActive:
    case InstExcuCheck:
        ui->btn_cancel->setVisible(false);
        ui->widget->hide();
        ui->widget_2->hide();
        ui->widget_3->hide();
        ui->excuteWidget->show();
        for (QRadioButton *b : {ui->excuteUnfinishRadioButton, ui->excuteFinishedRadioButton,
                                ui->excuteCancelRadioButton, ui->excuteAllRadioButton})
            b->setVisible(true);
        ui->excuteAllRadioButton->setChecked(true);
        ui->pushButton_ExceutePass->setVisible(mode == InstExcuCheck);
        ui->pushButton_Exceuterefuse->setVisible(mode == InstExcuCheck);
        // batch execution of H-share full-circulation instructions belongs to the execution view
        ui->pushButton_BatchExecute->setVisible(mode == InstExcuActive);
        ui->label_BatchExecuteHint->setVisible(mode == InstExcuActive);
        orderDelegate = new BDOrdertModelDelegate(this);
        connect(orderDelegate, &BDOrdertModelDelegate::signalPushButtonPressed_instructioninfo, this,
                &InstructionManagerPanel::slotPushButtonPressed_instructioninfo);
        connect(orderDelegate, &BDOrdertModelDelegate::singalPushButtonPress_algorithm, this,
                &InstructionManagerPanel::slotPushButtonPress_algorithm);
        connect(table, &QAbstractItemView::doubleClicked, this, &InstructionManagerPanel::slotdoubleClicked);
        connect(table, &QAbstractItemView::clicked, this, &InstructionManagerPanel::slotExcuteForPutEvent);
        // pressed records the instruction key of the row, which eventFilter uses when the context
        // menu opens.
        connect(table, &QAbstractItemView::pressed, this, &InstructionManagerPanel::slotRightKeyPressed);
        // context-menu events reach the viewport, the rest the table
        table->installEventFilter(this);
        table->viewport()->installEventFilter(this);
        table->setKrTableItemDelegate(orderDelegate);
        break;
    default:
        break;
    }

    // The head list is stored under a name that includes the mode number, so each mode keeps its
    // own columns and widths.
    table->SetTableName(QStringLiteral("InstructionManager/InstructionManagerPanelNew") + QString::number(mode));

    // Column 24, the algorithm instance button, is hidden in these four modes and stays shown in
    // the others; columns 28 and 29 are hidden in every mode.
    if (mode == InstOrder || mode == InstExam || mode == InstDist || mode == AutoPlan)
        table->setColumnShow(24, false);
    table->setColumnShow(29, false);
    table->setColumnShow(28, false);
    // The range test relies on the order of the mode constants; the else branch hides the cancel
    // column 25 only when AutoPlan lies outside that range.
    if (mode >= InstOrder && mode <= InstExcuCheck) {
        table->setColumnShow(0, false);
        table->setColumnShow(3, false);
    } else if (mode == AutoPlan) {
        table->setColumnShow(25, false);
    }
}

// flag is only logged; a null member pointer skips the query.
void InstructionManagerPanel::InitQueryCallBack(int flag, void (InstructionManagerPanel::*query)())
{
    qDebug() << "Init Instruction " << flag;
    if (query)
        (this->*query)();
}

KrInstructionNodeType InstructionManagerPanel::queryNode() const
{
    // a page asks for the node its mode works at, as the presenter reloads it
    return PresenterClass::nodeForMode(insManType);
}

// ---- queries ----------------------------------------------------------------------

void InstructionManagerPanel::slotQuery()
{
    retire(detailDataMap);
    ui->tableView->clear();
    // Approval and distribution ask for status "1", the same as their waiting view; the other
    // modes ask for "0", the same as the all view.
    const QString status = (insManType == InstExam || insManType == InstDist) ? QStringLiteral("1") : QStringLiteral("0");
    emit signalGetInstructionByNodeTypet(queryNode(), status);
}

void InstructionManagerPanel::slotwaitRadioButton()
{
    // Clearing the waiting view's kept check means the distribution header box keeps nothing
    // checked there until a row is checked again.
    waitCheckedId.clear();
    retire(detailDataMap);
    retire(strPalamData);
    ui->tableView->clear();
    emit signalGetInstructionByNodeTypet(queryNode(), QStringLiteral("1"));
}

void InstructionManagerPanel::slotcheckedRadioButton()
{
    ui->tableView->clear();
    retire(detailDataMap);
    retire(strPalamData);
    emit signalGetInstructionByNodeTypet(queryNode(), QStringLiteral("2"));
}

void InstructionManagerPanel::slotallRadioButton()
{
    allCheckedId.clear();
    retire(detailDataMap);
    retire(strPalamData);
    ui->tableView->clear();
    emit signalGetInstructionByNodeTypet(queryNode(), QStringLiteral("0"));
}

void InstructionManagerPanel::slotExcuteScreen()
{
    qDebug() << "InstructionManagerPanel::slotExcuteScreen" << ui->excuteAllRadioButton->isChecked()
             << ui->excuteUnfinishRadioButton->isChecked() << ui->excuteFinishedRadioButton->isChecked()
             << ui->excuteCancelRadioButton->isChecked();
    // Every execution filter reloads the execute node with an empty status; tableupate_Excute
    // reads which radio button is checked when the rows arrive.
    emit signalGetInstructionByNodeTypet(KrInstructionNode_Execute, QString());
}

// ---- filters ----------------------------------------------------------------------

bool InstructionManagerPanel::filtersAtRest() const
{
    // True only when no filter narrows the list, so that callers can pass allRows on as it is
    // instead of copying it through matchingRows.
    return ui->comboBox_account->IsAllAccountSelected() && ui->comboBox_state->currentText() == QStringLiteral("全部状态")
           && ui->comboBox_node->currentData().toInt() == -1 && m_chosenCode.isEmpty();
}

QList<InstructionManagerPanel::Row> InstructionManagerPanel::matchingRows(const QList<Row> &rows) const
{
    // the filter widgets are read once per list, not once per row
    const bool anyAccount = ui->comboBox_account->IsAllAccountSelected();
    const QString account = ui->comboBox_account->GetCurFundAccount();
    const QString state = ui->comboBox_state->currentText();
    const bool anyState = state == QStringLiteral("全部状态");
    const int node = ui->comboBox_node->currentData().toInt();
    // the code last chosen in the search box, never its half-typed text; it filters only as a whole
    const QString &code = m_chosenCode;
    QList<Row> result;
    for (const Row &row : rows) {
        // The filters read column 2 (account), column 11 (state text), column 23 (node, user role)
        // and column 4 (code). A missing cell reads as empty text or 0, so with a node filter set,
        // a row without column 23 matches only node 0.
        if (!anyAccount && row.value(2).value(kDisplay).toString() != account)
            continue;
        if (!anyState && row.value(11).value(kDisplay).toString() != state)
            continue;
        if (node != -1 && row.value(23).value(kUser).toInt() != node)
            continue;
        if (!code.isEmpty() && row.value(4).value(kDisplay).toString() != code)
            continue;
        result.append(row);
    }
    return result;
}

QList<InstructionManagerPanel::Row> InstructionManagerPanel::cancellableRows(const QList<Row> &rows) const
{
    QList<Row> result;
    // A row is cancellable when isCancellableCode accepts the status-code role of its column 1.
    for (const Row &row : rows)
        if (isCancellableCode(row.value(1).value(kStatusCode).toString()))
            result.append(row);
    return result;
}

void InstructionManagerPanel::applyFilters()
{
    VelaTableView *table = ui->tableView;
    // radioButton is the cancellable view and radioButton_2 the all view. At rest, the all view
    // passes allRows to updateRecordDataList without clearing the table first.
    if (filtersAtRest()) {
        if (ui->radioButton->isChecked()) {
            table->clear();
            table->updateRecordDataList(cancellableRows(allRows));
        } else {
            table->updateRecordDataList(allRows);
        }
    } else {
        QList<Row> matching = matchingRows(allRows);
        table->clear();
        if (ui->radioButton->isChecked())
            matching = cancellableRows(matching);
        table->updateRecordDataList(matching);
    }
    // Every path ends with the descending sort indicator on column 20, the same as a load.
    table->setSortIndicator(kSortColumn, Qt::DescendingOrder);
}

void InstructionManagerPanel::on_radioButton_2_clicked()
{
    VelaTableView *table = ui->tableView;
    table->clear();
    table->updateRecordDataList(filtersAtRest() ? allRows : matchingRows(allRows));
    table->setSortIndicator(kSortColumn, Qt::DescendingOrder);
}

void InstructionManagerPanel::on_radioButton_clicked()
{
    VelaTableView *table = ui->tableView;
    table->clear();
    // The cancellable test and the filters each judge one row alone, so applying them in this
    // order gives the same rows as applyFilters does.
    const QList<Row> rows = cancellableRows(allRows);
    table->updateRecordDataList(filtersAtRest() ? rows : matchingRows(rows));
    table->setSortIndicator(kSortColumn, Qt::DescendingOrder);
}

void InstructionManagerPanel::slottextchanged(const QString &s)
{
    // a typed code takes effect only once it is chosen from the suggestions
    if (s.trimmed().isEmpty()) {
        // Clearing or blanking the box drops the code filter at once; other edits leave
        // m_chosenCode as it was.
        m_chosenCode.clear();
        applyFilters();
    }
}

void InstructionManagerPanel::slotChangeCode(QString s)
{
    // blanks are no code
    m_chosenCode = s.trimmed();
    applyFilters();
}

void InstructionManagerPanel::slotStockCodeClear()
{
    m_chosenCode.clear();
    applyFilters();
}

void InstructionManagerPanel::on_comboBox_account_tradingAccountChanged(QString arg1)
{
    Q_UNUSED(arg1)
    applyFilters();
}

void InstructionManagerPanel::on_comboBox_state_currentIndexChanged(QString arg1)
{
    Q_UNUSED(arg1)
    applyFilters();
}

void InstructionManagerPanel::on_comboBox_node_activated(QString arg1)
{
    Q_UNUSED(arg1)
    applyFilters();
}

void InstructionManagerPanel::slotcheckPushButton() {}

// ---- keyboard ---------------------------------------------------------------------

void InstructionManagerPanel::slotLeftKeyActived()
{
    moveFocusByArrow(1);
}

void InstructionManagerPanel::slotRightKeyActived()
{
    moveFocusByArrow(2);
}

void InstructionManagerPanel::moveFocusByArrow(int direction)
{
    QList<QWidget *> ring;
    if (insManType == InstOrder || insManType == AutoPlan)
        ring = {ui->comboBox_account, ui->comboBox_state, ui->comboBox_node, ui->codeNumber, ui->radioButton,
                ui->radioButton_2};
    else if (insManType == InstExcuActive || insManType == InstExcuCheck)
        ring = {ui->excuteUnfinishRadioButton, ui->excuteFinishedRadioButton, ui->excuteCancelRadioButton,
                ui->excuteAllRadioButton};
    else
        return;

    // The last widget in the ring that has focus is the current one; when none has focus, the
    // arrow keys do nothing.
    int current = -1;
    for (int i = 0; i < ring.size(); ++i)
        if (ring.at(i)->hasFocus())
            current = i;
    if (current < 0)
        return;
    const int n = ring.size();
    // The index wraps at both ends: with six widgets, forward from index 5 gives (5 + 1) % 6 = 0
    // and back from 0 gives (0 + 6 - 1) % 6 = 5.
    QWidget *target = ring.at(direction == 2 ? (current + 1) % n : (current + n - 1) % n);

    focusNextChild();
    target->setFocus(Qt::OtherFocusReason);
    if (insManType == InstExcuActive || insManType == InstExcuCheck) {
        // In the execution modes the ring holds only radio buttons, so the cast holds; landing on
        // one checks it and reloads the execute node.
        static_cast<QRadioButton *>(target)->setChecked(true);
        slotExcuteScreen();
    } else if (target == ui->codeNumber) {
        // Landing on the search box selects its text, so the next typed code replaces it.
        ui->codeNumber->selectAll();
    } else if (target == ui->radioButton) {
        ui->radioButton->setChecked(true);
        on_radioButton_clicked();
    } else if (target == ui->radioButton_2) {
        ui->radioButton_2->setChecked(true);
        on_radioButton_2_clicked();
    }
}

bool InstructionManagerPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Left and right in the search box move focus directly instead of going through the ring;
    // returning false still passes the key on to the box.
    if (watched == ui->codeNumber && event->type() == QEvent::KeyPress && ui->codeNumber->hasFocus()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Left) {
            ui->comboBox_state->setFocus();
        } else if (key == Qt::Key_Right) {
            qDebug() << "event number " << ui->codeNumber->hasFocus();
            // Right also checks the cancellable view and refills the table, the same as landing on
            // radioButton through the ring.
            ui->radioButton->setFocus();
            ui->radioButton->setChecked(true);
            on_radioButton_clicked();
        }
        return false;
    }
    // A context menu on the table or its viewport, after a press has recorded a key, is consumed
    // here (true) even when that instruction has left the table.
    if ((watched == ui->tableView || watched == ui->tableView->viewport()) && event->type() == QEvent::ContextMenu
        && !pressedKey.isEmpty()) {
        qDebug() << "###testFlow: "
                 << "InstructionManagerPanel::eventFilter"
                 << "popup";
        // the instruction pressed, wherever a reload has put it; none when it is gone
        const int row = ui->tableView->getRowByKey(pressedKey);
        if (row >= 0)
            popupMenuWindow(row);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void InstructionManagerPanel::slotRightKeyPressed(QModelIndex index)
{
    // An invalid index (row -1) clears the key, so eventFilter leaves the next context menu to the
    // table.
    pressedKey = index.row() >= 0 ? keyOf(ui->tableView->getRowData(index.row())) : QString();
}

void InstructionManagerPanel::showEvent(QShowEvent *event)
{
    activateWindow();
    // Focus goes to the account box only in the modes where it is visible.
    if (ui->comboBox_account->isVisible())
        ui->comboBox_account->setFocus();
    QWidget::showEvent(event);
}

// ---- host lists -------------------------------------------------------------------

void InstructionManagerPanel::slotAddSymbolList(QStringList symbolList)
{
    ui->codeNumber->setSecurityList(symbolList);
    ui->codeNumber->setMinMatchLength(6);
    ui->codeNumber->setSearchMode(1);
    ui->codeNumber->setMaxFilterShowSize(200);
}

void InstructionManagerPanel::slotBalanceQtyShowTypeChanged(int showType)
{
    this->showType = showType;
    qDebug() << "InstructionManagerPanel::slotBalanceQtyShowTypeChanged"
             << " showType: " << showType;
}

void InstructionManagerPanel::slotclicked(QModelIndex index)
{
    ui->listWidget->clear();
    const Row row = ui->tableView->getRowData(index.row());
    qDebug() << "assetAccount is" << row.value(2).value(kUser).toString();
    fillTraderList(row);
}

void InstructionManagerPanel::slotrefreshuser()
{
    const QModelIndex current = ui->tableView->currentIndex();
    if (!current.isValid())
        return;
    ui->listWidget->clear();
    fillTraderList(ui->tableView->getRowData(current.row()));
}

void InstructionManagerPanel::fillTraderList(const Row &row)
{
    // Column 1's user value is the instruction id. The first record returned for it supplies the
    // execute user group; with no record, the list stays empty.
    const QString id = row.value(1).value(kUser).toString();
    const QList<tagInstructionInfo> infos = InstructionBusinessDataInterface::GetInstructionByInstructionId(queryNode(), id);
    if (infos.isEmpty())
        return;
    const QStringList users = InstructionBusinessDataInterface::GetExcuteUsers(infos.first().executeUserGroup);
    for (const QString &user : users) {
        // Empty names are skipped, and the first radio button added is checked as the default
        // trader.
        if (user.isEmpty())
            continue;
        auto *item = new QListWidgetItem(ui->listWidget);
        auto *button = new QRadioButton(user, ui->listWidget);
        ui->listWidget->setItemWidget(item, button);
        if (ui->listWidget->row(item) == 0)
            button->setChecked(true);
    }
}

// ---- loads ------------------------------------------------------------------------

void InstructionManagerPanel::slotGetInstructionByNodeTypet(QList<QMap<int, QVariantMap>> dataList,
                                                            QMap<QString, QList<QMap<int, QVariantMap>>> detailDataMap,
                                                            QMap<QString, QVariantMap> strPalamData)
{
    // adoptPrepared, mergePreparedChanges, mergeWholeList and mergeChangedOnly set this flag when
    // they leave m_mergedRows and m_mergedKeys describing the table; it becomes m_mergedValid
    // below.
    m_mergedThisLoad = false;
    switch (insManType) {
    case InstOrder:
    case AutoPlan:
        // allRows takes the new list and the old list is released on a worker thread; the filter
        // slots later work from allRows.
        releaseElsewhere(std::exchange(allRows, dataList));
        qDebug() << "curretnt" << allRows.size();
        // The all view (radioButton_2) shows every row of the load, narrowed only by the filters
        // in syncTableRows.
        if (ui->radioButton_2->isChecked()) {
            syncTableRows(allRows);
        } else {
            QList<Row> rows;
            const QSet<QString> batchCancelled(batchCancelIds.cbegin(), batchCancelIds.cend());
            for (const Row &row : qAsConst(dataList)) {
                // The cancellable view keeps rows whose status code isCancellableCode accepts. A
                // pending single cancellation hides cancelledId; a batch hides batchCancelIds only
                // when no single cancellation is pending.
                if (!isCancellableCode(row.value(1).value(kStatusCode).toString()))
                    continue;
                // a cancellation just sent stays out of the cancellable view until the next load
                if (singleCancelPending && keyOf(row) == cancelledId)
                    continue;
                if (!singleCancelPending && batchCancelPending && batchCancelled.contains(keyOf(row)))
                    continue;
                rows.append(row);
            }
            // Each pending flag lasts one load. When both are pending, the single one is cleared
            // first and the batch stays pending for the next load.
            if (singleCancelPending) {
                singleCancelPending = false;
                cancelledId.clear();
            } else if (batchCancelPending) {
                batchCancelPending = false;
                batchCancelIds.clear();
            }
            syncTableRows(rows);
        }
        break;
    case InstExam:
        tableupate_sp(dataList);
        break;
    case InstDist:
        tableupate_ff(dataList);
        break;
    case InstExcuActive:
    case InstExcuCheck:
        qDebug() << "InstructionManagerPanel::slotGetInstructionByNodeTypet" << dataList.size();
        // The execution modes first drop rows whose instruction type the configuration does not
        // assign to this mode.
        tableupate_Excute(filterByInstructionMode(dataList));
        break;
    default:
        break;
    }
    ui->tableView->setSortIndicator(kSortColumn, Qt::DescendingOrder);
    // the next load may merge only what changed while the table stays as this one leaves it
    m_mergedValid = m_mergedThisLoad;
    // The next merge compares this revision with the model's revision to tell whether anything
    // changed the table between loads.
    m_mergedRevision = ui->tableView->recordModel()->revision();
    // When no merge ran during this load, the kept rows and keys no longer describe the table, so
    // they are dropped.
    if (!m_mergedValid) {
        releaseElsewhere(std::exchange(m_mergedRows, {}));
        m_mergedKeys.clear();
    }
    qInfo() << "slotGetInstructionByNodeTypet update mid";
    // isSharedWith skips the exchange when the presenter sent the same map data as last time.
    if (!this->detailDataMap.isSharedWith(detailDataMap))
        releaseElsewhere(std::exchange(this->detailDataMap, detailDataMap));
    if (!this->strPalamData.isSharedWith(strPalamData))
        releaseElsewhere(std::exchange(this->strPalamData, strPalamData));
    // A load can change the instance column without moving any row, so the status-push index is
    // rebuilt in every case.
    m_instanceIndexDirty = true;
    // The trader list belonged to the row clicked before this load.
    if (insManType == InstDist)
        ui->listWidget->clear();
    if (!m_retired.empty())
        releaseElsewhere(std::exchange(m_retired, {}));
    // (made for this load's rows only)
    if (m_prepared)
        releaseElsewhere(std::exchange(m_prepared, {}));
}

bool InstructionManagerPanel::mergeChangedOnly(const QList<Row> &rows, QStringList &keys)
{
    KrRecordModel *model = ui->tableView->recordModel();
    // asMerged means the table is still exactly as the last load left it, judged by the stored
    // revision.
    const bool asMerged = m_mergedValid && m_mergedRevision == model->revision();
    // Only a list of the same length, with the same key at every position, can be merged in place.
    // A difference turns sameKeys off, but the loop still collects every key for the caller.
    bool sameKeys = asMerged && rows.size() == m_mergedRows.size();
    QList<Row> changed;
    QStringList changedKeys;
    keys.clear();
    keys.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        // A row that shares its data with the row at the same position last time is unchanged: its
        // stored key is reused and the row is not sent to the model.
        if (i < m_mergedRows.size() && row.isSharedWith(m_mergedRows.at(i))) {
            keys.append(m_mergedKeys.at(i));
            continue;
        }
        const QString key = keyOf(row);
        if (sameKeys && key != m_mergedKeys.at(i))
            sameKeys = false;
        keys.append(key);
        // Rows with new data are gathered only while the keys still line up; once sameKeys is off,
        // the gathered rows are never used.
        if (sameKeys) {
            changed.append(row);
            changedKeys.append(key);
        }
    }
    // The merge base takes this list whatever the outcome, so the next load compares against it.
    releaseElsewhere(std::exchange(m_mergedRows, rows));
    m_mergedKeys = keys;
    m_mergedThisLoad = true;
    if (!sameKeys)
        return false;
    QList<Row> replaced;
    // updateRecords returns the positions of list entries whose key the model does not hold; any
    // such entry makes the merge incomplete, and the caller then runs its own fallback.
    const bool complete = model->updateRecords(changed, changedKeys, &replaced).isEmpty();
    releaseElsewhere(std::move(replaced));
    return complete;
}

int InstructionManagerPanel::removeRowsMissingFrom(const QStringList &keys, bool logCount)
{
    KrRecordModel *model = ui->tableView->recordModel();
    // Rows whose key is not among the load's keys are removed in one removeRows call; the return
    // value is how many were removed.
    const QList<int> missing = model->rowsWithKeysNotIn(QSet<QString>(keys.cbegin(), keys.cend()));
    if (logCount)
        qDebug() << "ilistmap.count()" << missing.size();
    if (!missing.isEmpty())
        model->removeRows(missing);
    return missing.size();
}

void InstructionManagerPanel::updateOrInsertOnTop(const QList<Row> &list, const QStringList &keys)
{
    QList<Row> replaced;
    // Rows whose key is already in the table are updated in place; updateRecords returns the list
    // positions of the others.
    const QList<int> missing = ui->tableView->recordModel()->updateRecords(list, keys, &replaced);
    releaseElsewhere(std::move(replaced));
    QList<Row> added;
    QHash<QString, int> addedByKey;
    for (int i : missing) {
        const QString &key = keys.at(i);
        auto pending = addedByKey.constFind(key);
        if (pending != addedByKey.constEnd()) {
            // a second record of a key just added replaces it where it stands
            added[pending.value()] = list.at(i);
            continue;
        }
        if (insManType == InstExam)
            qDebug() << "插入的ID为" << list.at(i).value(1).value(kDisplay).toString();
        addedByKey.insert(key, added.size());
        added.append(list.at(i));
    }
    // one insert at the top, in the order repeated inserts at row 0 would leave
    std::reverse(added.begin(), added.end());
    // For example, new keys A, B and C in list order go in as C, B, A at row 0, the same order
    // that inserting A, then B, then C at row 0 one at a time would leave.
    ui->tableView->insertRecordDataList(0, added);
}

void InstructionManagerPanel::updateOrInsertAtPosition(const QList<Row> &list, const QStringList &keys)
{
    VelaTableView *table = ui->tableView;
    QList<Row> replaced;
    const QList<int> missing = table->recordModel()->updateRecords(list, keys, &replaced);
    releaseElsewhere(std::move(replaced));
    QList<QPair<int, Row>> added; // position in the list, row; positions ascend
    QHash<QString, int> addedByKey;
    for (int position : missing) {
        const QString &key = keys.at(position);
        auto pending = addedByKey.constFind(key);
        if (pending != addedByKey.constEnd()) {
            added[pending.value()].second = list.at(position);
            continue;
        }
        addedByKey.insert(key, added.size());
        added.append(qMakePair(position, list.at(position)));
    }
    // inserting at ascending positions one by one leaves the j-th new row at
    // min(position, rows before + j); contiguous runs go in with one call each
    const int before = table->getRowCount();
    int i = 0;
    // Example: with 5 rows before and new rows at list positions 1, 2 and 9, the first goes to
    // min(1, 5) = 1; the second to min(2, 6) = 2, which continues the run; the third to min(9, 7)
    // = 7, not 3, so it starts a second insert at row 7.
    while (i < added.size()) {
        const int first = qMin(added.at(i).first, before + i);
        QList<Row> run{added.at(i).second};
        int j = i + 1;
        while (j < added.size() && qMin(added.at(j).first, before + j) == first + (j - i)) {
            run.append(added.at(j).second);
            ++j;
        }
        table->insertRecordDataList(first, run);
        i = j;
    }
}

void InstructionManagerPanel::slotRowsPrepared(KrPreparedRowsPtr prepared)
{
    // Only the latest prepared rows are kept, and an earlier set not yet used is released; the
    // load clears this again when it ends.
    if (m_prepared)
        releaseElsewhere(std::exchange(m_prepared, {}));
    m_prepared = std::move(prepared);
}

void InstructionManagerPanel::syncTableRows(const QList<Row> &list)
{
    // The cheapest path goes first: presenter-sorted rows into an empty table, then the
    // presenter's change list, then the walk against the last list. mergeWholeList fills keys even
    // when it declines, so the final removal and insert reuse them.
    const QList<Row> rows = filtersAtRest() ? list : matchingRows(list);
    if (adoptPrepared(rows))
        return;
    if (m_prepared && mergePreparedChanges(rows, GoneRows::Remove))
        return;
    QStringList keys;
    if (mergeWholeList(rows, keys))
        return;
    removeRowsMissingFrom(keys);
    updateOrInsertOnTop(rows, keys);
}

bool InstructionManagerPanel::adoptPrepared(const QList<Row> &rows)
{
    // A query emptied the table, and every view ends up showing every row of the load, sorted:
    // the rows come keyed and sorted from the presenter's thread (the sort breaks ties by key,
    // so the order the rows would have gone in makes no difference).
    VelaTableView *table = ui->tableView;
    KrRecordModel *model = table->recordModel();
    // A sort the user chose wins over the default of column 20 descending; fits rejects prepared
    // rows that were sorted any other way.
    const int sortColumn = table->userSorted() ? table->sortColumn() : kSortColumn;
    const Qt::SortOrder order = table->userSorted() ? table->sortOrder() : Qt::DescendingOrder;
    // Only an empty model can adopt. adoptSorted may still refuse, and the caller then merges as
    // usual.
    if (model->rowCount() != 0 || !m_prepared || !m_prepared->fits(rows, kKeyColumn, sortColumn, order)
        || !model->adoptSorted(m_prepared->sorted, m_prepared->sortedIndex, m_prepared->columns, m_prepared->checked,
                               sortColumn, order))
        return false;
    // The adopted list becomes the merge base, together with the keys the presenter computed for
    // it.
    releaseElsewhere(std::exchange(m_mergedRows, rows));
    m_mergedKeys = m_prepared->keys;
    m_mergedThisLoad = true;
    return true;
}

bool InstructionManagerPanel::mergePreparedChanges(const QList<Row> &rows, GoneRows goneRows)
{
    // The presenter's thread told what changed since the list the last merge took: the same
    // merge as walking every row here (mergeWholeList, or the key merges of the other views),
    // done on the rows that changed. The page sorts the table after every load, and its sort
    // breaks ties by key, so where a new row goes in does not change where it ends.
    KrRecordModel *model = ui->tableView->recordModel();
    const KrPreparedRows &p = *m_prepared;
    const int m = m_mergedRows.size();
    const bool removing = goneRows != GoneRows::Keep;
    // changesFrom must confirm that the presenter's diff leads from exactly the last merged list
    // to this one. The model must also be unchanged since that merge, with a key list of matching
    // length and no key twice.
    if (!p.changesFrom(m_mergedRows, rows, kKeyColumn) || !m_mergedValid || m_mergedRevision != model->revision()
        || m_mergedKeys.size() != m || !model->keysUnique())
        return false;
    // a view that takes gone rows out holds exactly the last list
    if (removing && model->rowCount() != m)
        return false;
    // every step is checked before the table changes
    QList<int> gone;
    if (removing) {
        // Each gone key must still have a row; the first key without one abandons the merge before
        // anything has changed.
        gone.reserve(p.gone.size());
        for (const QString &key : p.gone) {
            const int row = model->rowOfKey(key);
            if (row < 0)
                return false;
            gone.append(row);
        }
    }
    QList<Row> changed, added;
    QStringList changedKeys;
    QSet<QString> addedKeys;
    for (int at : p.added) {
        const QString &key = p.keys.at(at);
        if (addedKeys.contains(key))
            return false;
        addedKeys.insert(key);
        if (model->rowOfKey(key) >= 0) {
            // a row a view kept from an earlier load: updated where it stands
            if (removing)
                return false;
            changed.append(rows.at(at));
            changedKeys.append(key);
            continue;
        }
        added.append(rows.at(at));
    }
    // Each changed row must already be in the table, so that it can be updated in place.
    for (int at : p.changed) {
        if (model->rowOfKey(p.keys.at(at)) < 0)
            return false;
        changed.append(rows.at(at));
        changedKeys.append(p.keys.at(at));
    }
    // For example, 10 rows held, 2 gone and 3 added must give an 11-row list; any other count
    // means the diff does not describe the table.
    if (removing && m - gone.size() + added.size() != rows.size())
        return false;
    // (a load with no new or gone rows merges without the count, as the walk does)
    if (goneRows == GoneRows::RemoveLogged && (!p.added.isEmpty() || !p.gone.isEmpty()))
        qDebug() << "ilistmap.count()" << gone.size();
    QList<Row> replaced;
    // The positions updateRecords returns are not read, because every key passed here was checked
    // against rowOfKey above.
    model->updateRecords(changed, changedKeys, &replaced);
    releaseElsewhere(std::move(replaced));
    if (insManType == InstExam)
        for (const Row &row : qAsConst(added))
            qDebug() << "插入的ID为" << row.value(1).value(kDisplay).toString();
    // new rows on top in the order repeated inserts at row 0 would leave, gone ones out, in one step
    std::reverse(added.begin(), added.end());
    model->replaceRows(gone, 0, added);
    releaseElsewhere(std::exchange(m_mergedRows, rows));
    // The merge keys become the presenter's keys, which line up with rows.
    releaseElsewhere(std::exchange(m_mergedKeys, p.keys));
    m_mergedThisLoad = true;
    return true;
}

bool InstructionManagerPanel::mergeWholeList(const QList<Row> &rows, QStringList &keys)
{
    KrRecordModel *model = ui->tableView->recordModel();
    const QList<Row> &old = m_mergedRows;
    const int n = rows.size(), m = old.size();
    // the table holds one row for each key of the last list
    const bool asMerged = m_mergedValid && m_mergedRevision == model->revision() && m_mergedKeys.size() == m
                          && model->rowCount() == m && m > 0;
    // Without an intact last merge there is nothing to align against, so the position-by-position
    // merge decides.
    if (!asMerged)
        return mergeChangedOnly(rows, keys);

    // rows of the new list against rows of the last one, by shared data; a few rows either
    // way (new or gone ones) are skipped to find the next shared pair
    constexpr int kWindow = 8;
    QVector<int> keyFrom(n, -1); // the position in the last list whose key a row takes
    QVector<int> newOnes, oldOnes; // positions without a shared partner
    int i = 0, j = 0;
    while (i < n && j < m) {
        if (rows.at(i).isSharedWith(old.at(j))) {
            keyFrom[i++] = j++;
            continue;
        }
        // Example: with last list A B C D and new list A C D, A pairs with A; B finds no partner;
        // looking ahead in the last list finds C one step on. B then goes to oldOnes and the walk
        // resumes at C.
        int d = 1;
        while (d <= kWindow && j + d < m && !rows.at(i).isSharedWith(old.at(j + d)))
            ++d;
        if (d <= kWindow && j + d < m) {
            for (int g = 0; g < d; ++g)
                oldOnes.append(j + g);
            j += d;
            continue;
        }
        // Otherwise the walk looks ahead in the new list for the current old row, and the rows it
        // skips there are new.
        d = 1;
        while (d <= kWindow && i + d < n && !rows.at(i + d).isSharedWith(old.at(j)))
            ++d;
        if (d <= kWindow && i + d < n) {
            for (int g = 0; g < d; ++g)
                newOnes.append(i + g);
            i += d;
            continue;
        }
        // When neither side finds a partner within 8 steps, both rows count as unpartnered and are
        // matched by key below.
        newOnes.append(i++);
        oldOnes.append(j++);
    }
    while (i < n)
        newOnes.append(i++);
    while (j < m)
        oldOnes.append(j++);

    // the keys of the unpartnered rows of the last list, before the list of keys moves on
    QHash<QString, int> oldKeys; // key -> table row
    // The merge goes ahead only while unpartnered rows number at most 64, or at most an eighth of
    // the new list when that is larger; for 1000 rows the limit is 125.
    bool aligned = newOnes.size() + oldOnes.size() <= qMax(64, n / 8);
    for (int q : qAsConst(oldOnes)) {
        if (!aligned)
            break;
        const QString &key = m_mergedKeys.at(q);
        const int row = model->rowOfKey(key);
        // Each unpartnered old key must be in the table exactly once; a key missing from the
        // model, or repeated among them, stops the merge.
        aligned = row >= 0 && !oldKeys.contains(key);
        oldKeys.insert(key, row);
    }
    // every key: moved from the last list where the row is shared, read where it is not
    QStringList lastKeys = std::exchange(m_mergedKeys, {});
    keys.clear();
    keys.reserve(n);
    for (int p = 0; p < n; ++p) {
        // (swapped, not copied: a copy would touch every key's text)
        keys.append(QString());
        if (keyFrom.at(p) >= 0)
            keys.last().swap(lastKeys[keyFrom.at(p)]);
        else
            keys.last() = keyOf(rows.at(p));
    }
    // (the last list may hold the only reference to rows this load replaced)
    releaseElsewhere(std::exchange(m_mergedRows, rows));
    m_mergedKeys = keys;
    m_mergedThisLoad = true;
    releaseElsewhere(std::move(lastKeys));
    // Even when the rows do not line up, the merge base has already moved to this list, so the
    // caller's fallback and the next load both work from it.
    if (!aligned)
        return false;

    QList<Row> changed, added;
    QStringList changedKeys;
    QSet<QString> newKeys;
    for (int p : qAsConst(newOnes)) {
        const QString &key = keys.at(p);
        if (newKeys.contains(key))
            return false; // a key twice in the list
        newKeys.insert(key);
        // An unpartnered new row whose key was among the unpartnered old ones is updated in place,
        // as happens with a row the presenter built anew under the same key.
        if (oldKeys.contains(key)) {
            changed.append(rows.at(p));
            changedKeys.append(key);
        } else if (model->rowOfKey(key) >= 0) {
            return false; // the key of a partnered row: twice in the list
        } else {
            added.append(rows.at(p));
        }
    }
    QList<int> gone;
    // Old keys not seen among the new rows are gone; their table rows are removed in the same
    // model step as the inserts below.
    for (auto it = oldKeys.cbegin(); it != oldKeys.cend(); ++it)
        if (!newKeys.contains(it.key()))
            gone.append(it.value());
    QList<Row> replaced;
    model->updateRecords(changed, changedKeys, &replaced);
    releaseElsewhere(std::move(replaced));
    // new rows on top in the order repeated inserts at row 0 would leave, gone ones out, in one step
    std::reverse(added.begin(), added.end());
    model->replaceRows(gone, 0, added);
    return true;
}

void InstructionManagerPanel::tableupate_sp(const QList<Row> &dataList)
{
    if (adoptPrepared(dataList))
        return;
    QStringList keys;
    // Only the waiting and all views merge; any other view hands the whole list to
    // updateRecordDataList.
    if (!ui->waitRadioButton->isChecked() && !ui->allRadioButton->isChecked()) {
        ui->tableView->updateRecordDataList(dataList);
        return;
    }
    // The waiting view drops rows that have left the load and logs how many; the all view keeps
    // them.
    if (m_prepared
        && mergePreparedChanges(dataList, ui->waitRadioButton->isChecked() ? GoneRows::RemoveLogged : GoneRows::Keep))
        return;
    if (mergeChangedOnly(dataList, keys))
        return;
    if (ui->waitRadioButton->isChecked()) {
        removeRowsMissingFrom(keys, true);
        updateOrInsertOnTop(dataList, keys);
    } else if (ui->allRadioButton->isChecked()) {
        updateOrInsertOnTop(dataList, keys);
    }
}

void InstructionManagerPanel::tableupate_ff(const QList<Row> &dataList)
{
    if (adoptPrepared(dataList))
        return;
    QStringList keys;
    if (!ui->waitRadioButton->isChecked() && !ui->allRadioButton->isChecked()) {
        ui->tableView->updateRecordDataList(dataList);
        return;
    }
    if (m_prepared
        && mergePreparedChanges(dataList, ui->waitRadioButton->isChecked() ? GoneRows::RemoveLogged : GoneRows::Keep))
        return;
    if (mergeChangedOnly(dataList, keys))
        return;
    if (ui->waitRadioButton->isChecked()) {
        // every row the load no longer has leaves the waiting view, even when the
        // counts agree: an equal count may hold another set of instructions
        removeRowsMissingFrom(keys, true);
        // The same steps as tableupate_sp, except that new rows go in at their list positions
        // instead of on top.
        updateOrInsertAtPosition(dataList, keys);
    } else if (ui->allRadioButton->isChecked()) {
        updateOrInsertAtPosition(dataList, keys);
    }
}

QList<InstructionManagerPanel::Row> InstructionManagerPanel::filterByInstructionMode(const QList<Row> &dataList)
{
    // the same list as last time: the same rows pass (a change of the configuration reaches the
    // page as rows built anew)
    if (dataList.isSharedWith(m_modeFilterInput))
        return m_modeFilterOutput;
    // Each instruction type's configuration value is looked up once per call and cached in
    // keepType.
    QHash<QString, bool> keepType;
    auto keepsType = [&](const QString &type) {
        auto it = keepType.constFind(type);
        if (it == keepType.constEnd()) {
            const QString mode = CDataBase::GetInstance()->GetStaticCfgValue(QStringLiteral("InstructionMode"), type);
            // The active execution page keeps types configured as "active"; the check page keeps
            // types configured as "normalCheck" or "algoCheck".
            const bool keep = insManType == InstExcuActive
                                  ? mode == QLatin1String("active")
                                  : (mode == QLatin1String("normalCheck") || mode == QLatin1String("algoCheck"));
            it = keepType.insert(type, keep);
        }
        return it.value();
    };
    auto keeps = [&](const Row &row) {
        // (read in place: a copy of the cell would cost more than the decision)
        const auto cell = row.constFind(20);
        if (cell == row.constEnd())
            return keepsType(QString());
        const auto code = cell->constFind(kStatusCode);
        return keepsType(code == cell->constEnd() ? QString() : code->toString());
    };
    QList<Row> result;
    // Every row passed last time and the presenter's thread told what changed since: the rows
    // new or built anew decide whether every row passes again.
    bool allPass = false;
    // This shortcut needs every row to have passed last time (the output shares the input) and a
    // prepared diff from the last input to this one; then only the added and changed rows need
    // testing.
    if (m_prepared && !m_modeFilterInput.isEmpty() && m_modeFilterOutput.isSharedWith(m_modeFilterInput)
        && m_prepared->changesFrom(m_modeFilterInput, dataList, kKeyColumn)) {
        allPass = true;
        for (int at : m_prepared->added)
            allPass = allPass && keeps(dataList.at(at));
        for (int at : m_prepared->changed)
            allPass = allPass && keeps(dataList.at(at));
    }
    // a query's rows: the types they hold decide whether every row passes
    if (!allPass && m_prepared && m_prepared->rows.isSharedWith(dataList) && m_prepared->tagColumn == 20
        && m_prepared->tagRole == kStatusCode && !dataList.isEmpty()) {
        allPass = true;
        for (const QString &type : m_prepared->tags)
            allPass = allPass && keepsType(type);
    }
    if (allPass) {
        result = dataList;
    } else {
        for (const Row &row : dataList)
            if (keeps(row))
                result.append(row);
        // When no row was dropped, the load's own list is returned, so that later shared-data
        // checks against it still hold.
        if (result.size() == dataList.size())
            result = dataList; // (the load itself: what was made for it on the presenter's thread fits)
    }
    // Both lists are remembered for the shortcuts of the next call.
    m_modeFilterInput = dataList;
    m_modeFilterOutput = result;
    return result;
}

void InstructionManagerPanel::tableupate_Excute(const QList<Row> &list)
{
    VelaTableView *table = ui->tableView;
    qDebug() << "InstructionManagerPanel::tableupate_Excute"
             << "dataList: " << list.size();

    // Checked rows are remembered by key, because the merge may move them; they are checked again
    // at the end.
    QSet<QString> checkedKeys;
    for (int row : table->getRowsByCheckStatus(true))
        checkedKeys.insert(keyOf(table->getRowData(row)));

    QList<Row> chosen;
    if (ui->excuteAllRadioButton->isChecked()) {
        chosen = list;
    } else {
        // The checked radio button picks the classifier; the all button keeps every row.
        bool (*classifier)(const tagInstructionInfo *) = nullptr;
        if (ui->excuteCancelRadioButton->isChecked())
            classifier = &isCancelledInstruction;
        else if (ui->excuteFinishedRadioButton->isChecked())
            classifier = &isFinishedInstruction;
        else if (ui->excuteUnfinishRadioButton->isChecked())
            classifier = &isUnfinishedInstruction;
        if (classifier) {
            // the records of all rows in one read of the book, not one look-up per row
            QStringList ids;
            ids.reserve(list.size());
            for (const Row &row : list)
                ids.append(row.value(1).value(kDisplay).toString());
            // The callback's index is the row's position in list, and a null record is never
            // chosen by any classifier.
            InstructionBusinessDataInterface::VisitInstructionsByInstructionIds(
                ids, [&](int i, const tagInstructionInfo *info) {
                    if (classifier(info))
                        chosen.append(list.at(i));
                });
        }
    }

    const QModelIndex current = table->currentIndex();
    // The current row is also remembered by key, so that it can be made current again after the
    // merge.
    const QString currentKey = current.isValid() ? keyOf(table->getRowData(current.row())) : QString();

    // a view shows only what its button chose: rows from another view or gone from the node leave
    QStringList keys;
    // The execution fallback removes gone rows, updates kept ones in place, and appends new ones
    // at the end of the table.
    if (!adoptPrepared(chosen) && !(m_prepared && mergePreparedChanges(chosen, GoneRows::Remove))
        && !mergeChangedOnly(chosen, keys)) {
        removeRowsMissingFrom(keys);
        QList<Row> replaced;
        QList<Row> added;
        for (int i : table->recordModel()->updateRecords(chosen, keys, &replaced))
            added.append(chosen.at(i));
        releaseElsewhere(std::move(replaced));
        table->insertRecordDataList(table->getRowCount(), added);
    }

    if (current.isValid()) {
        const int row = table->getRowByKey(currentKey);
        if (row >= 0) {
            qInfo() << "@fdsafd";
            table->setCurrentIndex(table->index(row, 0), true);
        }
    }
    if (!checkedKeys.isEmpty()) {
        // Rows are checked again by position within getViewData, which holds the keys as they now
        // stand.
        const QList<Row> rows = table->getViewData();
        for (int row = 0; row < rows.size(); ++row)
            if (checkedKeys.contains(keyOf(rows.at(row))))
                table->setCheckStatusByRow(row, true);
    }
}

// The host holds one record per id: the classifiers decide on it, and a record whose execution
// kind they do not know decides nothing (no).
bool InstructionManagerPanel::isCancelledInstruction(const tagInstructionInfo *info)
{
    if (!info)
        return false;
    const QString &status = info->statusText;
    // Both a pending cancellation and a completed one count.
    return status == QStringLiteral("已撤销") || status == QStringLiteral("待撤销");
}

bool InstructionManagerPanel::isFinishedInstruction(const tagInstructionInfo *info)
{
    if (!info)
        return false;
    const QString &status = info->statusText;
    const bool ended =
        status == QStringLiteral("成功") || status == QStringLiteral("失败") || status == QStringLiteral("已驳回");
    // Execution kinds 1 and 2 count as finished once they are executing or have ended; any other
    // nonzero kind never does.
    if (info->executionKind == 1 || info->executionKind == 2)
        return ended || status == QStringLiteral("执行");
    if (info->executionKind != 0)
        return false;
    if (ended)
        return true;
    if (status != QStringLiteral("执行"))
        return false;
    // For this type, the instruction is finished when the detail records match the basis entries
    // in count: with 3 basis entries, 3 details finish it and 2 do not.
    if (info->instructionType() == kArbitrageType)
        return basisCount(info->detailText) == info->details.size();
    // an order list without entries tells nothing about the executed quantity
    return !info->orders.isEmpty() && info->orders.first().leavesQty == 0;
}

// This mirrors isFinishedInstruction, except that an ended status is never unfinished and kinds 1
// and 2 count only while waiting to execute.
bool InstructionManagerPanel::isUnfinishedInstruction(const tagInstructionInfo *info)
{
    if (!info)
        return false;
    const QString &status = info->statusText;
    if (info->executionKind == 1 || info->executionKind == 2)
        return status == QStringLiteral("待执行");
    if (info->executionKind != 0)
        return false;
    if (status == QStringLiteral("待执行"))
        return true;
    if (status != QStringLiteral("执行"))
        return false;
    if (info->instructionType() == kArbitrageType)
        return basisCount(info->detailText) != info->details.size();
    // An executing row with an empty order list is neither finished nor unfinished.
    return !info->orders.isEmpty() && info->orders.first().leavesQty != 0;
}

// ---- status pushes and check boxes ------------------------------------------------

void InstructionManagerPanel::slotStatusUpdated(const QString &instanceID, const QString &status)
{
    qDebug() << "收到算法实例状态推送" << instanceID << "当前状态" << status;
    VelaTableView *table = ui->tableView;
    // A push for an instance that no row shows is dropped.
    const int found = rowOfInstance(instanceID);
    if (found < 0)
        return;

    QString strategyName;
    {
        // the record is copied while the map still holds it, so it cannot go away under us
        InstanceMgr *mgr = InstanceMgr::instance();
        QReadLocker mapLocker(&mgr->lock());
        if (InstanceInfoBase *info = mgr->findInstance(instanceID)) {
            QReadLocker infoLocker(mgr->getLocker());
            const InstanceInfoBase copy = *info;
            strategyName = copy.strategyName();
        }
    }
    // Without a strategy name the label is the status text alone, and when both are empty the cell
    // shows "--".
    const QString alias = strategyName.isEmpty()
                              ? QString()
                              : AlgoTradeLogicNew::GetInstance()->getStrategyByStrategyName(strategyName).alias();
    QString text = alias + PresenterClass::instanceStatusLabel(status);
    if (text.isEmpty())
        text = QStringLiteral("--");

    Row row = table->getRowData(found);
    // The text is written under two role keys of column 24, and then the whole row is written
    // back.
    row[24].insert(kUser, text);
    row[24].insert(QStringLiteral("257"), text);
    // m_pushing stops the dataChanged that this write causes from marking the instance index
    // dirty.
    m_pushing = true;
    table->updataRecordData(row);
    m_pushing = false;
}

int InstructionManagerPanel::rowOfInstance(const QString &instanceId)
{
    const QList<Row> &rows = ui->tableView->recordModel()->records();
    if (m_instanceIndexDirty) {
        m_keyByInstance.clear();
        for (int i = rows.size() - 1; i >= 0; --i) // the first row of an instance is written last
            m_keyByInstance.insert(rows.at(i).value(35).value(kUser).toString(), keyOf(rows.at(i)));
        m_instanceIndexDirty = false;
    }
    auto it = m_keyByInstance.constFind(instanceId);
    if (it == m_keyByInstance.constEnd())
        return -1;
    // The row found by key must still show that instance; a stale match falls back to a full scan.
    auto shows = [&](int row) { return row >= 0 && rows.at(row).value(35).value(kUser).toString() == instanceId; };
    const int row = ui->tableView->getRowByKey(it.value());
    if (shows(row))
        return row;
    // rows sharing a key: the key leads to another of them
    for (int i = 0; i < rows.size(); ++i)
        if (shows(i))
            return i;
    return -1;
}

void InstructionManagerPanel::slotHeadCheckStateChanged(int state)
{
    // Only state 2 acts; any other state leaves the rows' boxes as they are.
    if (state != 2)
        return;
    VelaTableView *table = ui->tableView;
    const QList<Row> rows = table->getViewData();
    switch (insManType) {
    case InstOrder:
    case AutoPlan:
        // In issue and planning, check-all checks only cancellable rows and unchecks the rest.
        for (int i = 0; i < rows.size(); ++i)
            table->setCheckStatusByRow(i, isCancellableCode(rows.at(i).value(1).value(kStatusCode).toString()));
        break;
    case InstExam:
        // In approval, only rows at node 1 whose column 11 user value is 待审批 get checked.
        for (int i = 0; i < rows.size(); ++i)
            table->setCheckStatusByRow(i, rows.at(i).value(23).value(kUser).toInt() == 1
                                              && rows.at(i).value(11).value(kUser).toString() == QStringLiteral("待审批"));
        break;
    case InstDist: {
        // one instruction at a time goes to a trader: the header box keeps the single checked row
        QString keep;
        if (ui->waitRadioButton->isChecked())
            keep = waitCheckedId;
        else if (ui->allRadioButton->isChecked())
            keep = allCheckedId;
        for (int i = 0; i < rows.size(); ++i)
            table->setCheckStatusByRow(i, !keep.isEmpty() && keyOf(rows.at(i)) == keep);
        break;
    }
    default:
        break;
    }
}

void InstructionManagerPanel::slotRowCheckStateChanged(int iRow, int state)
{
    // Only distribution limits checks to a single row.
    if (insManType != InstDist)
        return;
    VelaTableView *table = ui->tableView;
    const bool waitView = ui->waitRadioButton->isChecked();
    const bool allView = ui->allRadioButton->isChecked();
    // On state 1, a row awaiting distribution (待分发) in the waiting or all view becomes that view's
    // single checked row, and the row checked before it is unchecked; any other row is unchecked
    // again.
    if (state == 1) {
        const Row row = table->getRowData(iRow);
        const bool waiting = row.value(11).value(kDisplay).toString() == QStringLiteral("待分发");
        if (waiting && (waitView || allView)) {
            QString &checkedId = waitView ? waitCheckedId : allCheckedId;
            if (!checkedId.isEmpty()) {
                const int previous = table->getRowByKey(checkedId);
                if (previous >= 0 && previous != iRow)
                    table->setCheckStatusByRow(previous, false);
            }
            checkedId = keyOf(row);
        } else {
            table->setCheckStatusByRow(iRow, false);
        }
        table->update();
    } else if (waitView) {
        waitCheckedId.clear();
    } else if (allView) {
        allCheckedId.clear();
    }
}
