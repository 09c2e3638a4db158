/*
 * Fills the securities-lending detail widget's two tables from the host's instruction records. The
 * constructor sets both tables up from stored header lists and turns the close button into
 * signalCloseBtnClicked. setDisplayData looks up the instruction by id and builds one detail
 * record from the passed progress row, the instruction's extra fields and account and symbol
 * lookups, then loads it into the detail table. Component rows are listed only when the
 * instruction's exchange is Vela_Values::Exchange::Rqt; for any other exchange the component tab
 * is removed instead.
 */
#include "scrproloanwgt.h"
#include "rowroles.h"
#include "ui_scrproloanwgt.h"

#include "cbusinessdatabase.h"
#include "cdatabase.h"
#include "hostconstants.h"
#include "instructionbusinessdatainterface.h"
#include "krtableview.h"
#include "referencedata.h"
#include "velabusinessdatainterface.h"

#include <QDate>
#include <QDebug>

using namespace RowRoles;

namespace {

// the stored header texts of a table, one head per text
QList<QVariantMap> heads(const QString &key)
{
    QList<QVariantMap> result;
    const QList<QVariantMap> stored = CDataBase::GetInstance()->getPluginHeadDataInfo(key);
    // Each stored head becomes a one-key map holding only its Head_DisplayRole text, so no other
    // stored head property reaches the table. An empty store gives an empty head list.
    for (const QVariantMap &head : stored)
        result.append({{QStringLiteral("Head_DisplayRole"), head.value(QStringLiteral("Head_DisplayRole")).toString()}});
    return result;
}

void prepare(KrTableView *table, const QString &key)
{
    // Heads go in first, so the alignment loop below covers the columns the record model reports
    // once the heads are set. The table is read-only and selects one whole row at a time.
    table->setHeadList(heads(key));
    table->setCheckBoxShow(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    for (int column = 0; column < table->recordModel()->recordColumnCount(); ++column)
        table->setColumnTextAlignment(column, Qt::Alignment(0x84));
}

// QMap::operator[] creates the column's map if it is missing. A second put on the same column
// overwrites the R0 text.
void put(ScrProLoanWgt::Row &row, int column, const QString &text)
{
    row[column].insert(R0, text);
}

// one instruction and a handful of components: the columns take the width of their texts
void fitColumns(KrTableView *table)
{
    // Each column gets its content width plus 16, but never less than 90. A 50-wide column becomes
    // 90 and a 120-wide one becomes 136. The qualified call uses QTableView's own setColumnWidth.
    table->resizeColumnsToContents();
    for (int column = 0; column < table->horizontalHeader()->count(); ++column)
        table->QTableView::setColumnWidth(column, qMax(table->columnWidth(column) + 16, 90));
}

QString extraText(const tagInstructionInfo &info, const char *key)
{
    // A missing key gives an invalid QVariant, so the result is an empty string.
    return info.extra.value(QLatin1String(key)).toString();
}
} // namespace

ScrProLoanWgt::ScrProLoanWgt(QWidget *parent) : QWidget(parent), ui(new Ui::ScrProLoanWgt)
{
    ui->setupUi(this);
    prepare(ui->tab_Detail, QStringLiteral("ScrProLoanDetail"));
    ui->tab_Detail->setSerialNumberColumnPropety(false);
    // In the detail record, column 2 holds the portfolio code.
    ui->tab_Detail->setKeyColumn(QList<int>{2});
    prepare(ui->tab_Comp, QStringLiteral("ScrProLoanComp"));
    // Component rows carry the symbol in column 3 and the portfolio code in column 0.
    ui->tab_Comp->setKeyColumn(QList<int>{3, 0});
    connect(ui->pushButton, &QPushButton::clicked, this, &ScrProLoanWgt::signalCloseBtnClicked);
}

ScrProLoanWgt::~ScrProLoanWgt()
{
    delete ui;
}

QString ScrProLoanWgt::declarationText(const QString &code)
{
    // Only the codes "2" and "3" get labels. Any other code, including an empty one, is returned
    // unchanged.
    if (code == QLatin1String("2"))
        return QStringLiteral("非约定申报");
    if (code == QLatin1String("3"))
        return QStringLiteral("约定申报");
    return code;
}

QString ScrProLoanWgt::rateText(const QString &rate)
{
    bool ok = false;
    const double value = rate.toDouble(&ok);
    return ok ? QString::number(value * 100, 'f', 2) : QString();
}

void ScrProLoanWgt::setDisplayData(const QMap<int, QVariantMap> &row, const QList<QMap<int, QVariantMap>> &rows,
                                   const QString &instructionId, KrInstructionNodeType node)
{
    Q_UNUSED(rows)
    const QList<tagInstructionInfo> infos = InstructionBusinessDataInterface::GetInstructionByInstructionId(node, instructionId);
    // With no instruction or no detail, both tables keep whatever they showed before.
    if (infos.isEmpty() || infos.first().details.isEmpty()) {
        qDebug() << "ScrProLoanWgt::setDisplayData" << "data is empty" << int(node) << instructionId;
        return;
    }
    const tagInstructionInfo &info = infos.first();
    const tagInstructionDetail &detail = info.details.first();

    Row record;
    const QString product = row.value(2).value(R0).toString();
    put(record, 0, product);
    // The product text is also stored under R256 of column 0, next to its display text.
    record[0].insert(R256, product);
    const QList<tagUserAccountInfo> assets =
        VelaBusinessDataInterface::GetAccountInfoListFromAsset(info.assetAccount, true, false);
    // Only the first account found for the asset account is named. No match leaves the cell empty.
    put(record, 1, assets.isEmpty() ? QString() : assets.first().assetAccountName);
    const QString code = row.value(0).value(R0).toString();
    put(record, 2, code);
    // The portfolio symbol is resolved on the Rqt exchange. It is reused below to fetch the
    // components.
    const QString portfolio = VelaBusinessDataInterface::GetSymbolBySecurityIDAndExchange(code, QLatin1String(Vela_Values::Exchange::Rqt));
    const QString portfolioName = VelaBusinessDataInterface::GetSecurityChineseName(portfolio);
    put(record, 3, portfolioName);
    put(record, 4, row.value(6).value(R0).toString());
    put(record, 5, declarationText(extraText(info, Vela_Fields::SecurityProvideLoan::DeclarationType)));
    put(record, 6, QString::number(detail.orderQty));
    put(record, 7, rateText(extraText(info, Vela_Fields::SecurityProvideLoan::Rate)));
    const QString term = extraText(info, Vela_Fields::SecurityProvideLoan::Term);
    // The term goes through toLongLong: "007" shows as "7", and non-numeric text shows as "0".
    put(record, 8, term.isEmpty() ? QString() : QString::number(term.toLongLong()));
    const QString securityAccount =
        SecurityProvideLoanTradeLogic::GetInstance()->GetSecurityAccountByAccountAndExchange(detail.tradingAccount, detail.exchange);
    // Falls back to the raw trading account when no security account is found for it and the
    // exchange.
    put(record, 9, securityAccount.isEmpty() ? detail.tradingAccount : securityAccount);
    put(record, 10, row.value(18).value(R0).toString());
    // Column 11 shows today's date when the widget fills, not a date taken from the instruction.
    put(record, 11, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    // The table is cleared first, so only this instruction's record remains.
    ui->tab_Detail->clear();
    ui->tab_Detail->updateRecordDataList({record});
    fitColumns(ui->tab_Detail);

    qDebug() << "ScrProLoanWgt::setDisplayData" << "exchange" << detail.exchange;
    if (detail.exchange != QLatin1String(Vela_Values::Exchange::Rqt)) {
        // indexOf returns -1 once the tab is gone, so a repeated call removes nothing else.
        const int at = ui->tabWidget->indexOf(ui->tabComponent);
        if (at >= 0)
            ui->tabWidget->removeTab(at);
        return;
    }

    const QList<QVariantMap> components = SecurityProvideLoanTradeLogic::GetInstance()->getAllSymbolInfoListByPortfolioSymbol(portfolio);
    qDebug() << "ScrProLoanWgt::setDisplayData" << "components" << components.size();
    QList<Row> componentRows;
    componentRows.reserve(components.size());
    for (const QVariantMap &component : components) {
        const QString securityId = component.value(QLatin1String(Pexar_Fields::Security::securityID)).toString();
        const QString exchange = component.value(QLatin1String(Pexar_Fields::UserAccount::securityExchange)).toString();
        // Each component's symbol is resolved from its security id and exchange.
        const QString symbol = CBusinessDataBase::GetInstance()->getSymbolBySecurityIDAndExchange(
            securityId, exchange, QLatin1String(Pexar_Values::SecurityIDSource::securityID));
        qDebug() << "symbol" << symbol << "securityId" << securityId << "securityExchange" << exchange;
        Row r;
        put(r, 0, code);
        put(r, 1, portfolioName);
        put(r, 2, QString::number(detail.orderQty));
        put(r, 3, symbol);
        put(r, 4, CBusinessDataBase::GetInstance()->GetSecurityChineseName(symbol));
        // A missing quantity converts to 0 and shows as "0".
        put(r, 5, QString::number(component.value(QLatin1String(Pexar_Fields::Security::orderQty)).toLongLong()));
        const QVariant weight = component.value(QLatin1String(Vela_Fields::QuantMsgField::weight));
        // The weight fraction becomes a percentage: 0.125 gives "12.50%". A missing weight leaves
        // the cell empty.
        put(r, 6, weight.isValid() ? QString::number(weight.toDouble() * 100, 'f', 2) + QLatin1Char('%') : QString());
        const QVariant value = component.value(QLatin1String(Vela_Fields::SecurityProvideLoan::MarketValue));
        put(r, 7, value.isValid() ? QString::number(value.toDouble(), 'f', 2) : QString());
        componentRows.append(r);
    }
    // Old spans are cleared before new rows load, so a span from an earlier portfolio cannot cover
    // the new rows.
    ui->tab_Comp->clearSpans();
    ui->tab_Comp->clear();
    ui->tab_Comp->updateRecordDataList(componentRows);
    // Columns 0 to 2 hold the same portfolio code, name and quantity in every component row, so
    // they are merged. With 4 components, each of those columns becomes one 4-row cell. A single
    // row needs no span.
    if (componentRows.size() > 1)
        for (int column = 0; column < 3; ++column)
            ui->tab_Comp->setSpan(0, column, componentRows.size(), 1);
    fitColumns(ui->tab_Comp);
}
