// The instruction detail window, opened from a row's content link and detail buttons.
#include "instructionmanagerpanel.h"
#include "rowroles.h"
#include "ui_instructionmanagerpanel.h"
#include "workflowrow.h"

#include "algotradelogicnew.h"
#include "bdsecuritydialog.h"
#include "cdatabase.h"
#include "hostconstants.h"
#include "krdialog.h"
#include "scrproloanwgt.h"
#include "velabusinessdatainterface.h"
#include "velautils.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>

using namespace WorkflowRow;

using namespace RowRoles;

namespace {
const QString LendingType = QStringLiteral("instructionSecurityProFH");
const QString DetailTitle = QStringLiteral("指令状态详情");

QString orDashes(const QString &text)
{
    return text.trimmed().isEmpty() ? Dashes : text;
}

QString text(const QMap<int, QVariantMap> &row, int column, const QString &role)
{
    return row.value(column).value(role).toString();
}

QVariantMap contentOf(const QMap<int, QVariantMap> &row)
{
    return QJsonDocument::fromJson(text(row, 36, R256).toUtf8()).toVariant().toMap();
}

bool isAlgorithmType(const QString &type)
{
    return type == QLatin1String("zlfh") || type == QLatin1String("xysf") || type == QLatin1String("sffh")
           || type == QLatin1String("instructionTypeHKSFFH") || type == QLatin1String("instructionTypeHKShareSFFH");
}

// a content flag given as true, 1 or "1"/"true"
bool flag(const QVariant &value)
{
    const QString t = value.toString().trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true");
}

// What the lending detail reads of the row: the portfolio code, the product, the side and
// the execution kind.
QMap<int, QVariantMap> lendingRow(const QMap<int, QVariantMap> &row)
{
    QMap<int, QVariantMap> r;
    r[0].insert(R0, text(row, 4, R0));
    r[2].insert(R0, text(row, 3, R0));
    r[6].insert(R0, text(row, 6, R0));
    r[18].insert(R0, text(row, 18, R0));
    return r;
}
} // namespace

int InstructionManagerPanel::detailNode(int mode, const QMap<int, QVariantMap> &row)
{
    switch (mode) {
    case 0:
    case 5:
        return rowNode(row);
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
    case 4:
        return 3;
    default:
        return 4;
    }
}

QList<QMap<int, QVariantMap>> InstructionManagerPanel::getprogressrows(const QMap<int, QVariantMap> &row) const
{
    const QString type = text(row, 20, R258);
    const bool openClose = type == QLatin1String("instructionTypeTLBDZD") || type == QLatin1String("instructionTypeTLPCZD");
    QList<QMap<int, QVariantMap>> rows = detailDataMap.value(rowKey(row));
    for (QMap<int, QVariantMap> &r : rows) {
        const QString orderType = text(r, 12, R0);
        r[12].insert(R256, orderType);
        r[12].insert(R0, orderType == QLatin1String(Pexar_Values::OrderType::market)  ? QStringLiteral("市价")
                         : orderType == QLatin1String(Pexar_Values::OrderType::limit) ? QStringLiteral("限价")
                                                                                      : Dashes);
        if (openClose) {
            // the legs of an arbitrage open or close instruction: no exchange rate, the position effect
            const QString effect = type == QLatin1String("instructionTypeTLBDZD") ? QStringLiteral("开仓") : QStringLiteral("平仓");
            r[6] = {{R0, effect}, {R256, effect}};
        }
    }
    return rows;
}

QMap<int, QVariantMap> InstructionManagerPanel::getrecord(QMap<int, QVariantMap> row, InstrutionInfoMutiDay &multiDay)
{
    const QVariantMap content = contentOf(row);
    const QString type = text(row, 20, R258);
    multiDay.isMutiDay = flag(content.value(QStringLiteral("multiDay")));
    multiDay.instanceTypeId = content.value(QStringLiteral("实例类型ID")).toString();
    multiDay.instructionType = content.value(QStringLiteral("clinstructiontype")).toString();

    QMap<int, QVariantMap> r;
    auto put = [&r](int column, const QString &shown, const QVariant &user = QVariant()) {
        r[column].insert(R0, orDashes(shown));
        r[column].insert(R256, user.isValid() ? user : QVariant(shown));
    };

    const QString fund = text(row, 2, R0);
    put(0, fund, text(row, 25, R356)); // behind the fund account: the trading account the orders use
    const QList<tagUserAccountInfo> funds = VelaBusinessDataInterface::GetAccountInfoListFromFund(fund, true);
    put(1, funds.isEmpty() ? QString() : funds.first().fundAccountName);
    put(2, text(row, 4, R0), text(row, 4, R256));
    r[2].insert(R356, text(row, 4, R256));
    put(3, text(row, 5, R0));

    const QString side = text(row, 30, R0);
    const QString entrustProp = text(row, 34, R258);
    bool isBuy = false;
    const QString label = PresenterClass::coverside(type == LendingType ? QString() : type, entrustProp, side,
                                                    text(row, 30, R256), isBuy);
    put(4, label, side);
    r[4].insert(R258, entrustProp);
    if (!label.isEmpty())
        r[4].insert(QStringLiteral("9"), (isBuy ? VelaUtils::RiseColor() : VelaUtils::DownColor()).name());

    const QString exchange = text(row, 37, R256);
    QString market = CDataBase::GetInstance()->GetStaticCfgValue(QStringLiteral("TransExchangeToMarketName"), exchange);
    if (exchange == QLatin1String(Vela_Values::Exchange::bj)) {
        const QString subType = VelaBusinessDataInterface::GetSecuritySubTypeBySymbol(text(row, 4, R256));
        if (subType == QLatin1String(Vela_Values::MdcSubSecurityType::GuZhuanBase)
            || subType == QLatin1String(Vela_Values::MdcSubSecurityType::GuZhuanInnovate))
            market = QStringLiteral("股转");
    }
    put(5, market, exchange);
    put(6, text(row, 7, R0), text(row, 7, R256));
    put(7, text(row, 31, R256));
    const QVariant quantity = row.value(32).value(R256);
    put(8, quantity.isValid() ? QString::number(quantity.toDouble(), 'f', 0) : QString(), quantity);
    put(9, text(row, 18, R0));
    put(10, text(row, 33, R256));

    const QString strategyName = content.value(QStringLiteral("strategyName")).toString();
    if (isAlgorithmType(type) || !strategyName.isEmpty() || BDSecurityWdt::isHongKongType(type)) {
        // the algorithm: its name on the cell's button, what opens its parameters behind it
        const AesStrategy strategy = AlgoTradeLogicNew::GetInstance()->GetStrategy(strategyName);
        const QString alias = strategy.isValid() ? strategy.alias() : strategyName;
        put(11, alias, orDashes(alias));
        r[11].insert(R257, strategyName);
        r[11].insert(R258, text(row, 36, R256));
    } else {
        put(11, text(row, 28, R256)); // the agreement number of block trades and share transfers
    }
    put(12, text(row, 39, R256));
    const QString settleType = text(row, 40, R256);
    const QString settleText =
        CDataBase::GetInstance()->GetStaticCfgValue(QLatin1String(Vela_Fields::Security::SettleType), settleType);
    put(13, settleText.isEmpty() ? settleType : settleText, settleType);

    double amount = 0;
    bool traded = false;
    for (const QMap<int, QVariantMap> &progress : detailDataMap.value(rowKey(row))) {
        const double a = progress.value(5).value(R256).toDouble();
        traded = traded || a != 0;
        amount += a;
    }
    put(14, traded ? QString::number(amount, 'f', 2) : QString(), amount);
    put(15, content.value(QStringLiteral("startTime")).toString());
    put(16, content.value(QStringLiteral("endTime")).toString());
    return r;
}

void InstructionManagerPanel::slotPushButtonPressed_instructioninfo(int row)
{
    openInstructionDetail(row);
}

void InstructionManagerPanel::slotinstruction(int row)
{
    openInstructionDetail(row);
}

void InstructionManagerPanel::slotPushButtonDistributePressed(int row)
{
    openInstructionDetail(row);
}

void InstructionManagerPanel::openInstructionDetail(int rowIndex)
{
    if (rowIndex < 0 || rowIndex >= ui->tableView->getRowCount())
        return;
    // everything the window shows is taken now: a reload while it is open changes the table
    const Row row = ui->tableView->getRowData(rowIndex);
    const QString id = instructionId(row, R256);
    const QString key = rowKey(row);
    const QString type = text(row, 20, R258);
    const int node = detailNode(insManType, row);
    const QList<Row> progress = getprogressrows(row);
    qDebug() << "InstructionManagerPanel::openInstructionDetail" << id << type << node;

    if (type == LendingType) {
        QPointer<KrDialog> dialog = new KrDialog(DetailTitle, true, this, 2);
        auto *lending = new ScrProLoanWgt(dialog);
        lending->setDisplayData(lendingRow(row), progress, id, KrInstructionNodeType(node));
        dialog->addWidget(lending);
        connect(lending, &ScrProLoanWgt::signalCloseBtnClicked, dialog.data(), &KrDialog::slotClosePluginWidget);
        dialog->move(VelaUtils::GetWidgetPos(dialog, 2));
        dialog->exec();
        delete dialog.data();
        return;
    }

    InstrutionInfoMutiDay multiDay;
    const Row record = getrecord(row, multiDay);
    QVariantMap content = strPalamData.value(key);
    if (content.isEmpty())
        content = contentOf(row);
    content.insert(QLatin1String(Pexar_Fields::Security::symbol), text(row, 4, R256));

    QPointer<BDSecurityDialog> dialog = new BDSecurityDialog(type, DetailTitle, true, this, 2);
    dialog->setheadlist(type, content, id, key);
    dialog->setResizeFlag(true);
    dialog->setProgressData(progress);
    dialog->setHostValue(showType);
    dialog->updatetable(record, multiDay);
    dialog->setinstructionIdAndCurrNode(id, node);
    dialog->move(VelaUtils::GetWidgetPos(dialog, 2));
    dialog->exec();
    delete dialog.data();
}
