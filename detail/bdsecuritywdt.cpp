/*
 * Fills the instruction detail widget's four tables and wires its tabs, paging controls and
 * parameter window. Construction prepares every table with default header sets. setheadlist then
 * swaps in the header sets and hidden columns for the instruction's type. updatetable puts the
 * detail record in place and publishes its entrust property, side, price decimals and price to
 * CurrentInstructionContext. The reported-order and bookkeeping tables load on the first switch to
 * either of their tabs, through query and loadBook, which both build rows with orderRow. Reported
 * orders are kept whole in orders and shown one page at a time; currentPage is shared by the
 * buttons, the combo box and the page edit.
 */
#include "bdsecuritywdt.h"
#include "rowroles.h"
#include "bdordertmodeldelegatedetalied.h"
#include "instructionmanagermodeldeletage.h"
#include "ui_bdsecuritywdt.h"

#include "algotradelogicnew.h"
#include "cbusinessdatabase.h"
#include "cdatabase.h"
#include "currentinstructioncontext.h"
#include "hostconstants.h"
#include "instructionbusinessdatainterface.h"
#include "krcommondatamgr.h"
#include "krdialog.h"
#include "krtableview.h"
#include "paramsettinggwidget.h"
#include "strategysetdialog.h"
#include "velabusinessdatainterface.h"
#include "velautils.h"
#include "velawidget.h"

#include <QDebug>
#include <QIntValidator>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QSignalBlocker>

using namespace RowRoles;

namespace {

// Header set of the progress table at construction, and the one setheadlist applies again for
// block trade types.
const QString ProgressKey = QStringLiteral("nimbo_instructiondetail");
// the detail table's header set of the types that have none of their own
const QString DetailKey = QStringLiteral("nimbo_instructionindetailed");
// Detail header set of block trade types, applied when the type is set and again after each detail
// record arrives.
const QString DzDetailKey = QStringLiteral("nimbo_instructionindetaileddz");
// Indexed by the page size combo box; pageSize clamps the index to 0..2, so these three are the
// only page sizes.
const int PageSizes[] = {50, 100, 200};

// Exact, case-sensitive comparison with each listed name; an empty list matches nothing.
bool oneOf(const QString &type, std::initializer_list<const char *> types)
{
    for (const char *t : types)
        if (type == QLatin1String(t))
            return true;
    return false;
}

bool isHkSharesType(const QString &type)
{
    return oneOf(type, {"instructionTypeHKShareZL", "instructionTypeHKShareFHZL", "instructionTypeHKShareSFFH"});
}

bool isHkConnectType(const QString &type)
{
    return oneOf(type, {"instructionTypeHKZL", "instructionTypeHKFHZL", "instructionTypeHKSFFH"});
}

// the detail header set of a Hong Kong type
QString hongKongDetailKey(const QString &type)
{
    // Any Hong Kong type ending in neither suffix gets the ZL set, e.g. "instructionTypeHKFHZL"
    // gets the FHZL set and "instructionTypeHKZL" falls through to the last return.
    if (type.endsWith(QLatin1String("SFFH")))
        return QStringLiteral("nimbo_instruction_HKSFFH_detail");
    if (type.endsWith(QLatin1String("FHZL")))
        return QStringLiteral("nimbo_instruction_HKFHZL_detail");
    return QStringLiteral("nimbo_instruction_HKZL_detail");
}

bool isHStockCirculation(const QString &symbol)
{
    // An empty symbol is false without asking the business data interface.
    return !symbol.isEmpty()
           && VelaBusinessDataInterface::GetSecuritySubTypeBySymbol(symbol)
                  == QLatin1String(Vela_Values::MdcSubSecurityType::HStcokCirculation);
}

QString orderStatusText(const QString &code)
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("0"), QStringLiteral("已报")},     {QStringLiteral("1"), QStringLiteral("部分成交")},
        {QStringLiteral("2"), QStringLiteral("全部成交")}, {QStringLiteral("4"), QStringLiteral("已撤单")},
        {QStringLiteral("5"), QStringLiteral("部成部撤")}, {QStringLiteral("6"), QStringLiteral("待撤")},
        {QStringLiteral("8"), QStringLiteral("废单")},     {QStringLiteral("A"), QStringLiteral("待报")}};
    // An unknown code is shown as itself and an empty one as Dashes, e.g. "3" shows "3".
    return texts.value(code, code.isEmpty() ? Dashes : code);
}

QString orDashes(const QString &text)
{
    return text.isEmpty() ? Dashes : text;
}

// The shown text goes under R0, with Dashes for empty text, and the raw value under R256: `user`
// when given, else the text itself. For example, setCell(row, 1, "") stores Dashes under R0 and an
// empty string under R256.
void setCell(BDSecurityWdt::Row &row, int column, const QString &text, const QVariant &user = QVariant())
{
    row[column].insert(R0, orDashes(text));
    row[column].insert(R256, user.isValid() ? user : QVariant(text));
}

// Read-only, one-row selection without check boxes or serial numbers; setUpTables runs it on each
// of the four tables before their header sets are set.
void prepareTable(KrTableView *table)
{
    table->setCheckBoxShow(false);
    table->setSerialNumberColumnPropety(false);
    table->setGridStyle(Qt::PenStyle(3));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
}

// centred texts, and the widths the stored header set gives
void alignColumns(KrTableView *table)
{
    for (int column = 0; column < table->recordModel()->recordColumnCount(); ++column)
        table->setColumnTextAlignment(column, Qt::Alignment(132));
    // A head without Head_ColumnIndex uses its position in the list; a zero or missing width
    // leaves the column's current width.
    const QList<QVariantMap> heads = table->recordModel()->headList();
    for (int i = 0; i < heads.size(); ++i) {
        const QVariantMap &head = heads.at(i);
        const int width = head.value(QStringLiteral("Head_Width")).toInt();
        const int column = head.value(QStringLiteral("Head_ColumnIndex"), i).toInt();
        if (width > 0 && column >= 0)
            table->setColumnWidth(column, width);
    }
}
} // namespace

BDSecurityWdt::BDSecurityWdt(QWidget *parent, const QString &instructionType)
    : QWidget(parent), ui(new Ui::BDSecurityWdt), instructionType(instructionType)
{
    // The AesStrategy metatypes are registered only when not yet known, so each later widget skips
    // the registration.
    if (!QMetaType::isRegistered(QMetaType::type("AesStrategy")))
        qRegisterMetaType<AesStrategy>("AesStrategy");
    if (!QMetaType::isRegistered(QMetaType::type("QList<AesStrategy>")))
        qRegisterMetaType<QList<AesStrategy>>("QList<AesStrategy>");
    ui->setupUi(this);
    setUpTables();

    // Input is limited to 0..999999 here; eventFilter still clamps the page to 1..pageCount on
    // Enter.
    ui->lineEdit->setValidator(new QIntValidator(0, 999999, ui->lineEdit));
    ui->lineEdit->installEventFilter(this);
    ui->label_2->setText(QStringLiteral("/1"));
    // Both paging buttons stay disabled until query has counted the orders.
    ui->pushButton_2->setEnabled(false);
    ui->pushButton_3->setEnabled(false);
    connect(ui->pushButton, &QPushButton::clicked, this, &BDSecurityWdt::slot_btn);
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &BDSecurityWdt::slotcurrentChanged);

    AlgoTradeLogicNew *algo = AlgoTradeLogicNew::GetInstance();
    connect(algo, &AlgoTradeLogicNew::sigQryAlgoStrategiesRsp, this, &BDSecurityWdt::slotShowTableData);
    // The cached strategy list is taken now and replaced each time sigQryAlgoStrategiesRsp reaches
    // slotShowTableData.
    strategies = algo->GetAllStrategies(Algo_Values::AlgoGlobalType::instruction);
    qDebug() << "retList count is" << strategies.count();
}

BDSecurityWdt::~BDSecurityWdt()
{
    delete ui;
}

bool BDSecurityWdt::isHongKongType(const QString &type)
{
    return isHkConnectType(type) || isHkSharesType(type);
}

bool BDSecurityWdt::isBlockTradeType(const QString &type)
{
    // These types get the ProgressKey and DzDetailKey header sets, and their amounts may be marked
    // in HKD.
    return oneOf(type, {"dzzl", "dgfh", "dzfh", "instructionTypeStockDZZD", "instructionTypeStockDZFH"});
}

bool BDSecurityWdt::isArbitrageType(const QString &type)
{
    return type == QLatin1String("instructionTypeTLCLZD");
}

QList<QVariantMap> BDSecurityWdt::headList(const QString &key, bool hkd)
{
    // Only Head_DisplayRole of the two named heads changes. With hkd, "指令价格" becomes "指令价格(HKD)";
    // every other head comes back as stored.
    QList<QVariantMap> heads = CDataBase::GetInstance()->getPluginHeadDataInfo(key);
    if (!hkd)
        return heads;
    const QString display = QStringLiteral("Head_DisplayRole");
    for (QVariantMap &head : heads) {
        const QString text = head.value(display).toString();
        if (text == QStringLiteral("累计交易金额") || text == QStringLiteral("指令价格"))
            head.insert(display, text + QStringLiteral("(HKD)"));
    }
    return heads;
}

void BDSecurityWdt::setUpTables()
{
    const bool hongKong = isHongKongType(instructionType);
    // tableView shows progress, tableView_3 the bookkeeping, tableView_detailed the detail record
    // and tableView_2 the reported orders.
    const QList<KrTableView *> tables{ui->tableView, ui->tableView_3, ui->tableView_detailed, ui->tableView_2};
    for (KrTableView *table : tables)
        prepareTable(table);

    ui->tableView->setHeadList(headList(ProgressKey));
    ui->tableView->setKrTableItemDelegate(new InstructionManagerModelDeletage(this));
    // Column visibility is set only after the header list it works on is in place.
    applyProgressColumns();

    ui->tableView_3->setKrTableItemDelegate(new KrItemModelDeletage(this));
    ui->tableView_2->setKrTableItemDelegate(new KrItemModelDeletage(this));
    ui->tableView_3->setHeadList(headList(hongKong ? QStringLiteral("nimbo_instructionin_HK_remember")
                                                   : QStringLiteral("nimbo_instructioninNormalEntrust")));
    ui->tableView_2->setHeadList(headList(hongKong ? QStringLiteral("pexar_HK_insmultiaccountorderview")
                                                   : QStringLiteral("pexar_insmultiaccountorderview")));
    ui->tableView_detailed->setHeadList(headList(DetailKey));
    if (hongKong) {
        // column 11 of the Hong Kong detail sets opens the algorithm parameters
        auto *delegate = new BDOrdertModelDelegateDetalied(this);
        ui->tableView_detailed->setKrTableItemDelegate(delegate);
        // The delegate reports the pressed row; the slot reads that row's column 11.
        connect(delegate, &BDOrdertModelDelegateDetalied::signalPushButtonDistributePressed, this,
                &BDSecurityWdt::slotPushButtonDistributePressed);
    } else {
        ui->tableView_detailed->setKrTableItemDelegate(new InstructionManagerModelDeletage(this));
    }
    for (KrTableView *table : tables)
        alignColumns(table);
    // at least 130 for the amounts, progress and ids; a wider stored width stands
    for (int column : {5, 6, 7, 9, 10})
        ui->tableView->setColumnWidth(column, qMax(130, ui->tableView->columnWidth(ui->tableView->recordModel()->viewColumn(column))));
}

// Columns 4 (market) and 6 (exchange rate) of the progress table, by type.
void BDSecurityWdt::applyProgressColumns()
{
    const QString &type = instructionType;
    // Hong Kong types show both columns, the two TL types only the rate, and block trade and the
    // listed share and bond types only the market; any other type, e.g. "ggzl", hides both.
    bool market = false;
    bool rate = false;
    if (isHongKongType(type)) {
        market = rate = true;
    } else if (oneOf(type, {"instructionTypeTLBDZD", "instructionTypeTLPCZD"})) {
        rate = true;
    } else if (isBlockTradeType(type)
               || oneOf(type, {"gszl", "gsfh", "gssf", "zqzl", "tgzqzl", "tgzqjy", "zqfh", "zlfh"})) {
        market = true;
    }
    ui->tableView->setColumnShow(4, market);
    ui->tableView->setColumnShow(6, rate);
}

void BDSecurityWdt::applyDetailHead(const QString &key, const QList<int> &hidden)
{
    // The symbol comes from the first detail row once updatetable has put one there, else from the
    // content given to setheadlist.
    const QString symbol = ui->tableView_detailed->getRowCount() > 0
                               ? ui->tableView_detailed->getRowData(0).value(2).value(R356).toString()
                               : m_content.value(QLatin1String(Pexar_Fields::Security::symbol)).toString();
    // HKD marking applies only to block trade types whose symbol has the HStcokCirculation sub
    // type.
    const bool hkd = isBlockTradeType(instructionType) && isHStockCirculation(symbol);
    ui->tableView_detailed->setHeadList(headList(key, hkd));
    for (int column : hidden)
        ui->tableView_detailed->setColumnShow(column, false);
    alignColumns(ui->tableView_detailed);
}

// Stores the content, id and key, then picks the header sets by type; the first matching branch
// wins.
void BDSecurityWdt::setheadlist(QString type, QVariantMap data, QString id, QString key)
{
    instructionType = type;
    m_content = data;
    m_headId = id;
    m_headKey = key;
    // An empty id keeps the id already given by setinstructionIdAndCurrNode.
    if (!id.isEmpty())
        instructionId = id;
    detailKey = key;

    QString progress;
    // Reset so a second call keeps nothing of the previous type's detail set or hidden columns.
    m_detailHeadKey.clear();
    m_detailHidden.clear();
    m_otherType = false;
    if (isHongKongType(type)) {
        progress = QStringLiteral("nimbo_instruction_hk_process");
        m_detailHeadKey = hongKongDetailKey(type);
    } else if (oneOf(type, {"instructionTypeTLBDZD", "instructionTypeTLPCZD"})) {
        progress = QStringLiteral("nimbo_instruction_muti_process");
        m_detailHeadKey = QStringLiteral("nimbo_instruction_muti_detail");
        m_detailHidden = {5};
    } else if (oneOf(type, {"sffh", "zlfh", "xysf"})) {
        m_detailHeadKey = QStringLiteral("nimbo_instructionindetailedggsf");
        m_detailHidden = {5};
    } else if (oneOf(type, {"gszl", "gsfh", "gssf"})) {
        m_detailHeadKey = QStringLiteral("nimbo_instructionindetailedgs");
        m_detailHidden = {5, 10, 13};
    } else if (isBlockTradeType(type)) {
        progress = ProgressKey;
        m_detailHeadKey = DzDetailKey;
        m_detailHidden = {5};
    } else if (oneOf(type, {"ggzl", "ggfh", "zqzl", "tgzqzl", "tgzqjy", "zqfh", "xyzl", "xyfh"})) {
        m_detailHeadKey = QStringLiteral("nimbo_instructionindetailedggjj");
        m_detailHidden = {5, 11, 12, 13, 14, 15, 16};
    } else {
        // Such types keep the DetailKey set; updatetable then shows columns 14 and 16 only when
        // the record fills them.
        m_otherType = true;
    }
    // Only Hong Kong, TL and block trade types change the progress header set; others keep the one
    // set last.
    if (!progress.isEmpty()) {
        ui->tableView->setHeadList(headList(progress));
        alignColumns(ui->tableView);
    }
    applyProgressColumns();
    if (!m_detailHeadKey.isEmpty())
        applyDetailHead(m_detailHeadKey, m_detailHidden);
    if (isArbitrageType(type))
        embedStrategySettings(data);
}

// A multi-leg arbitrage instruction shows its strategy settings, read-only, in place of the
// record table; an instruction without its own legs shows those of its strategy.
void BDSecurityWdt::embedStrategySettings(const QVariantMap &content)
{
    // Embeds at most once; later calls keep the first strategy view.
    if (m_strategyView)
        return;
    namespace D = Multi_Fields::MulitStrDetailInfo;
    const QString name = content.value(QStringLiteral("strategyName")).toString();
    const AesStrategy strategy = AlgoTradeLogicNew::GetInstance()->GetStrategy(name);
    QVariantMap map = content;
    if (content.value(QLatin1String(D::StrategyID)).toList().isEmpty())
        map = strategy.extra().value(QStringLiteral("strategyMap")).toMap();
    m_strategyView = new StrategySetDialog(this);
    m_strategyView->resetDialog();
    // A strategy that cannot be found is titled with the content's strategyName.
    m_strategyView->showInstruction(map, strategy.isValid() ? strategy.alias() : name);
    const int at = ui->tabWidget->indexOf(ui->tab_33);
    // tab_33 is removed only while it is still in the tab widget; the view is inserted either way.
    if (at >= 0)
        ui->tabWidget->removeTab(at);
    ui->tabWidget->insertTab(0, m_strategyView, QStringLiteral("指令明细"));
    ui->tabWidget->setCurrentIndex(0);
}

void BDSecurityWdt::setProgressData(const QList<QMap<int, QVariantMap>> &rows)
{
    // The table is cleared before loading, so each call replaces the whole progress list.
    ui->tableView->clear();
    ui->tableView->updateRecordDataList(rows);
}

void BDSecurityWdt::setHostValue(int value)
{
    hostValue = value;
}

void BDSecurityWdt::updatetable(QMap<int, QVariantMap> record, InstrutionInfoMutiDay multiDay)
{
    // the values the parameter editors read, in the order they depend on nothing else
    const QString tradingAccount = record.value(0).value(R256).toString();
    // The account is looked up by column 0's R256 value, falling back to its shown R0 text when
    // R256 is empty.
    const QList<tagUserAccountInfo> accounts = VelaBusinessDataInterface::GetAccountInfoListFromTrade(
        tradingAccount.isEmpty() ? record.value(0).value(R0).toString() : tradingAccount, true);
    // an account of the ordinary fund property trades with the ordinary entrust property; without
    // an account the instruction's own entrust property stands, never a previous instruction's
    if (!accounts.isEmpty())
        CurrentInstructionContext::setEntrustProp(accounts.first().fundProp == 1 ? QStringLiteral("0")
                                                                                 : QString::number(accounts.first().fundProp));
    else
        CurrentInstructionContext::setEntrustProp(record.value(4).value(R258).toString());
    // "1" under column 4's R256 is Buy; any other value, empty included, is Sell.
    CurrentInstructionContext::setSide(record.value(4).value(R256).toString() == QLatin1String("1") ? QStringLiteral("Buy")
                                                                                                 : QStringLiteral("Sell"));
    const QString symbol = record.value(2).value(R356).toString();
    // Bond repurchase symbols get three price decimals, all others two.
    CurrentInstructionContext::setPriceDecimals(
        KrCommonDataMgr::instance().getBondRepurchaseSymbolList().contains(symbol) ? 3 : 2);
    CurrentInstructionContext::setPrice(record.value(7).value(R256).toDouble());

    // The detail table holds one record at a time.
    ui->tableView_detailed->clear();
    ui->tableView_detailed->addRecordData(record);
    // Applied again now that the record's symbol, not the content's, decides the HKD marking.
    if (isBlockTradeType(instructionType))
        applyDetailHead(DzDetailKey, {5});
    if (m_otherType) {
        // columns 14 and 16 only where the record has something to show
        for (int column : {14, 16}) {
            const QString text = record.value(column).value(R0).toString();
            ui->tableView_detailed->setColumnShow(column, !text.isEmpty() && text != Dashes);
        }
    }

    const int at = ui->tabWidget->indexOf(ui->tab_22);
    if (at >= 0) {
        const QString title = multiDay.isMutiDay ? QStringLiteral("指令簿记") : QStringLiteral("指令薄记");
        // Renamed only when the title differs. The blocker keeps slotcurrentChanged from loading
        // the orders when removal moves the current index, and the previous index is then
        // restored.
        if (ui->tabWidget->tabText(at) != title) {
            QSignalBlocker blocker(ui->tabWidget);
            const int current = ui->tabWidget->currentIndex();
            ui->tabWidget->removeTab(at);
            ui->tabWidget->insertTab(at, ui->tab_22, title);
            ui->tabWidget->setCurrentIndex(current);
        }
    }
}

void BDSecurityWdt::setinstructionIdAndCurrNode(const QString &id, const int &currentNode)
{
    instructionId = id;
    // node goes to loadBook as the KrInstructionNodeType of the bookkeeping query; it is 4 until
    // set here.
    node = currentNode;
    qDebug() << "minstructionId is" << instructionId << node;
}

// Builds columns 0 to 13, each with the shown text under R0 and the raw value under R256.
BDSecurityWdt::Row BDSecurityWdt::orderRow(const QVariantMap &order, ShowType showType)
{
    namespace S = Pexar_Fields::Security;
    Row row;
    const QString symbol = order.value(QLatin1String(S::symbol)).toString();
    // The symbol's price precision is used for both the order price and the average price.
    const int decimals = InstructionBusinessDataInterface::getPricePrecisionBySymbol(symbol, QString());
    auto quantity = [&](const char *field) {
        const double value = order.value(QLatin1String(field)).toDouble();
        return VelaUtils::TransQtyShowType(value, showType);
    };
    auto price = [&](const char *field) {
        const double value = order.value(QLatin1String(field)).toDouble();
        // A zero or negative price shows Dashes, e.g. avgPx 0 before any fill; 10.5 with 3
        // decimals shows "10.500".
        return value > 0 ? QString::number(value, 'f', decimals) : Dashes;
    };
    const QString time = order.value(QLatin1String(S::transActTime)).toString();
    // Only the part after the last space is shown, the full value kept raw; a time without a space
    // is shown whole.
    setCell(row, 0, time.section(QLatin1Char(' '), -1), time);
    setCell(row, 1, order.value(QLatin1String(S::clOrdID)).toString());
    setCell(row, 2, order.value(QLatin1String(Pexar_Fields::UserAccount::tradingAccount)).toString());
    // The security id is shown and the symbol kept as the raw value.
    setCell(row, 3, order.value(QLatin1String(S::securityID)).toString(), symbol);
    setCell(row, 4, VelaBusinessDataInterface::GetSecurityChineseName(symbol));
    const QString side = order.value(QLatin1String(S::side)).toString();
    // Sides other than "1" and "2" show Dashes through setCell.
    setCell(row, 5, side == QLatin1String("1") ? QStringLiteral("买入") : side == QLatin1String("2") ? QStringLiteral("卖出") : QString(), side);
    // Known sides also carry a colour name under key "9": the rise colour for buy, the down colour
    // for sell.
    if (side == QLatin1String("1") || side == QLatin1String("2"))
        row[5].insert(QStringLiteral("9"), (side == QLatin1String("1") ? VelaUtils::RiseColor() : VelaUtils::DownColor()).name());
    setCell(row, 6, price(S::price), order.value(QLatin1String(S::price)));
    setCell(row, 7, quantity(S::orderQty), order.value(QLatin1String(S::orderQty)));
    setCell(row, 8, quantity(S::cumQty), order.value(QLatin1String(S::cumQty)));
    setCell(row, 9, price(S::avgPx), order.value(QLatin1String(S::avgPx)));
    setCell(row, 10, quantity(S::leavesQty), order.value(QLatin1String(S::leavesQty)));
    setCell(row, 11, quantity(S::cancelQty), order.value(QLatin1String(S::cancelQty)));
    const QString status = order.value(QLatin1String(Pexar_Fields::System::requestExeStatus)).toString();
    setCell(row, 12, orderStatusText(status), status);
    setCell(row, 13, order.value(QLatin1String(Pexar_Fields::System::textDescription)).toString());
    return row;
}

int BDSecurityWdt::pageSize() const
{
    // An index of -1, as with no current item, gives the first size.
    const int index = qBound(0, ui->comboBox->currentIndex(), 2);
    return PageSizes[index];
}

int BDSecurityWdt::pageCount() const
{
    const int size = pageSize();
    // Ceiling division, e.g. 201 orders at 100 per page give 3 pages; no orders give 0.
    return orders.size() / size + (orders.size() % size ? 1 : 0);
}

void BDSecurityWdt::query(int pageSizeIndex)
{
    orders.clear();
    ui->tableView_2->clear();
    // All orders are fetched at once; paging only slices this list.
    const QList<QVariantMap> list = InstructionBusinessDataInterface::GetAllEntrustByInstructionId(instructionId, detailKey);
    orders.reserve(list.size());
    for (const QVariantMap &order : list)
        orders.append(orderRow(order, hostValue));
    qDebug() << "mdetailList is" << orders.size() << instructionId;

    {
        // the page size is set here; its change handler would query again
        QSignalBlocker blocker(ui->comboBox);
        ui->comboBox->setCurrentIndex(qBound(0, pageSizeIndex, 2));
    }
    ui->lineEdit->setText(QStringLiteral("1"));
    // With no orders the label reads "/0".
    ui->label_2->setText(QStringLiteral("/") + QString::number(pageCount()));
    currentPage = 1;
    showPage(1);
    // Paging is possible only with more orders than one page; only then does the page edit become
    // writable.
    const bool paged = orders.size() > pageSize();
    ui->pushButton_2->setEnabled(false);
    ui->pushButton_3->setEnabled(paged);
    ui->lineEdit->setReadOnly(!paged);
}

void BDSecurityWdt::showPage(int page)
{
    const int size = pageSize();
    // A page of 0 or below shows the first page; a page past the end leaves the table empty.
    const int first = qMax(0, (page - 1) * size);
    ui->tableView_2->clear();
    if (first < orders.size())
        ui->tableView_2->insertRecordDataList(0, orders.mid(first, size));
}

void BDSecurityWdt::updatePagingButtons()
{
    ui->pushButton_2->setEnabled(currentPage > 1);
    // Next stays enabled while orders remain past the current page, e.g. page 2 at 100 per page
    // with 250 orders.
    ui->pushButton_3->setEnabled(pageSize() * currentPage < orders.size());
    ui->lineEdit->setText(QString::number(currentPage));
}

void BDSecurityWdt::on_pushButton_2_clicked()
{
    if (currentPage <= 1)
        return;
    --currentPage;
    showPage(currentPage);
    updatePagingButtons();
}

void BDSecurityWdt::on_pushButton_3_clicked()
{
    // Same rule as the next button's enabled state, so a click on the last page does nothing.
    if (pageSize() * currentPage >= orders.size())
        return;
    ++currentPage;
    showPage(currentPage);
    updatePagingButtons();
}

void BDSecurityWdt::on_comboBox_currentIndexChanged(int index)
{
    // A new page size fetches all orders again and returns to page 1; query blocks this signal
    // when it sets the index itself.
    query(index);
}

bool BDSecurityWdt::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lineEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter jumps to the typed page, clamped to 1..pageCount; e.g. typing 9 with 3 pages
            // shows page 3 and rewrites the edit to 3.
            int page = ui->lineEdit->text().toInt();
            if (page <= 0) {
                page = 1;
                ui->lineEdit->setText(QStringLiteral("1"));
            }
            const int count = pageCount();
            // With no orders count is 0, so the typed page stays and an empty table is shown.
            if (page >= count && count > 0) {
                page = count;
                ui->lineEdit->setText(QString::number(count));
            }
            currentPage = page;
            showPage(page);
            ui->pushButton_2->setEnabled(page > 1);
            ui->pushButton_3->setEnabled(page < count);
            // The key is consumed so it goes no further than this filter.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BDSecurityWdt::slotcurrentChanged(int index)
{
    qDebug() << "slotcurrentChanged" << index;
    QWidget *page = ui->tabWidget->widget(index);
    // Loads only once, on the first switch to tab_22 or tab_44; every later switch returns here.
    if (loaded || (page != ui->tab_22 && page != ui->tab_44))
        return;
    loaded = true;
    query(0);
    loadBook();
}

void BDSecurityWdt::loadBook()
{
    // Same row form as the reported orders, from the historical normal entrusts of this
    // instruction and node, shown without paging.
    ui->tableView_3->clear();
    QList<Row> rows;
    const QList<QVariantMap> book =
        InstructionBusinessDataInterface::GetAllNormalHisEntrustByInstructionId(instructionId, KrInstructionNodeType(node));
    rows.reserve(book.size());
    for (const QVariantMap &order : book)
        rows.append(orderRow(order, hostValue));
    ui->tableView_3->insertRecordDataList(0, rows);
}

void BDSecurityWdt::slotShowTableData(QList<AesStrategy> list)
{
    // Each response replaces the whole cached list.
    strategies = list;
    qDebug() << "aseStrategyList.count()" << strategies.count();
}

void BDSecurityWdt::slot_btn()
{
    emit signalClose();
}

void BDSecurityWdt::slotPushButtonDistributePressed(int row)
{
    const Row record = ui->tableView_detailed->getRowData(row);
    // Column 11 of the pressed row holds the strategy name under R257 and its parameters as JSON
    // text under R258.
    const QString name = record.value(11).value(R257).toString();
    const AesStrategy strategy = AlgoTradeLogicNew::GetInstance()->GetStrategy(name);
    if (!strategy.isValid()) {
        VelaWidget::ShowTipMsgBox(QStringLiteral("未找到该指令的算法策略%1").arg(name), this);
        return;
    }
    // Text that is not a JSON object gives an empty map, so only the inserted keys reach the form.
    QVariantMap values = QJsonDocument::fromJson(record.value(11).value(R258).toString().toUtf8()).toVariant().toMap();
    // The strategy name fills 实例类型ID only when the parameters lack it.
    if (!values.contains(QStringLiteral("实例类型ID")))
        values.insert(QStringLiteral("实例类型ID"), name);
    values.insert(QStringLiteral("clinstructiontype"), instructionType);

    QPointer<KrDialog> dialog = new KrDialog(QStringLiteral("策略参数查看"), true, this, 2);
    auto *form = new ParamSettinggWidget(dialog);
    // the strategy stands in the (disabled) choice of the form
    form->additemcbx_algoType({strategy});
    form->SetCurrentAlgoTypeByName(strategy.name());
    QString formats = strategy.paramFormats();
    const QString result = form->InitWidgetByValueAndParam(values, formats);
    // A result other than "0" is the format error text; the dialog is deleted without being shown.
    if (result != QLatin1String("0")) {
        delete dialog.data();
        VelaWidget::ShowWarningMsgBox(QStringLiteral("算法参数格式有误：%1").arg(result), this);
        return;
    }
    dialog->addWidget(form);
    connect(form, &ParamSettinggWidget::BtnCancelClickedSignal, this, &BDSecurityWdt::OnCancelSignalcheck);
    // OnCancelSignalcheck accepts the dialog through this pointer, which turns null once the
    // dialog is gone.
    m_paramDialog = dialog;
    dialog->exec();
    // the window may have gone with its parent while it was open
    delete dialog.data();
}

void BDSecurityWdt::OnCancelSignalcheck(QVariantMap params, AesStrategy strategy)
{
    Q_UNUSED(params)
    Q_UNUSED(strategy)
    // the parameters are only looked at: "确定" closes the window
    if (m_paramDialog)
        m_paramDialog->accept();
}
