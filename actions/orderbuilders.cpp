// The orders a review pass sends for one reviewed instruction: direct orders,
// an algorithm instance, or a securities-lending order. Every builder first opens
// the instruction's parent order at the host.
#include "instructionmanagerpanel.h"
#include "ui_instructionmanagerpanel.h"
#include "workflowrow.h"

#include "algotradelogicnew.h"
#include "cbusinessdatabase.h"
#include "commonquotahandler.h"
#include "hostconstants.h"
#include "instructionbusinessdatainterface.h"
#include "krtradehandler.h"
#include "velaagreementsignwidget.h"
#include "velabusinessdatainterface.h"
#include "velaquestionnairewidget.h"
#include "velawidget.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

using namespace WorkflowRow;

namespace {

// Role keys of a row cell: "0" is the role the record fields call display, and "256" is the role
// most order fields read.
const QString kDisplay = QStringLiteral("0");
const QString kUser = QStringLiteral("256");
// Tolerance for the price comparisons: a price must pass a limit by more than this to count as
// beyond it.
constexpr double kEpsilon = 1e-10;

// A missing column or role gives an empty text.
QString text(const Row &row, int column, const QString &role)
{
    return row.value(column).value(role).toString();
}

QString key(const char *name)
{
    return QLatin1String(name);
}

// The instruction content of column 36; a text that does not parse gives an empty map.
QVariantMap contentOf(const Row &row)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text(row, 36, kUser).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning().noquote() << "解析JSon失败，原因:" << error.errorString();
        return QVariantMap();
    }
    // Valid JSON that is not an object also gives an empty map, because object() of an array is
    // empty.
    return doc.object().toVariantMap();
}

// The content of the host's own record of the instruction (what the row does not carry).
QVariantMap recordContent(const QString &id)
{
    const QList<tagInstructionInfo> infos =
        InstructionBusinessDataInterface::GetInstructionByInstructionId(KrInstructionNode_Execute, id);
    if (infos.isEmpty())
        return QVariantMap();
    // Only the first record is read, and its content is not checked for parse errors, so text that
    // does not parse gives an empty map.
    return QJsonDocument::fromJson(infos.first().content.toUtf8()).object().toVariantMap();
}

// The types whose quantity is counted in display units and divided by the display factor.
bool scalesQuantity(const QString &type)
{
    // dgfh is both a scaled type and a block type. Every other direct type sends the row quantity
    // unchanged.
    return type == QLatin1String("dgfh") || type == QLatin1String("gsfh") || type == QLatin1String("zqfh")
           || type == QLatin1String("xyfh");
}

bool isHkType(const QString &type)
{
    return type == QLatin1String("instructionTypeHKFHZL") || type == QLatin1String("instructionTypeHKShareFHZL");
}

bool isBlockType(const QString &type)
{
    return type == QLatin1String("dgfh") || type == QLatin1String("instructionTypeStockDZFH");
}

bool handlesDirectOrders(const QString &type)
{
    // The types HKCommonFHorder builds orders for; it returns an untouched response for any other
    // type.
    return isHkType(type) || isBlockType(type) || type == QLatin1String("gsfh") || type == QLatin1String("zqfh")
           || type == QLatin1String("xyfh") || type == QLatin1String("ggfh");
}

// Entrust type of a margin review order by its margin side type (column 30, "256").
QString marginEntrustType(int sideType)
{
    // For example, side type 7 gives credit financing and 5 gives credit margin. Any value outside
    // 0–7, including the -1 passed for an empty cell, gives an empty entrust type.
    switch (sideType) {
    case 0:
    case 4:
        return key(Pexar_Values::EntrustType::creditTransactions);
    case 1:
    case 7:
        return key(Pexar_Values::EntrustType::creditFinancing);
    case 2:
    case 3:
    case 5:
    case 6:
        return key(Pexar_Values::EntrustType::creditMargin);
    default:
        return QString();
    }
}

// The order station's business name of a direct-order type.
const char *directBusinessName(const QString &type)
{
    if (isHkType(type))
        return Nimbo_Keys::BusinessName::HKStockTradeOpStation;
    if (isBlockType(type))
        return Nimbo_Keys::BusinessName::InstructionBondBigTraderOrder;
    if (type == QLatin1String("gsfh"))
        return Nimbo_Keys::BusinessName::InstructionBondFixTraderOrder;
    if (type == QLatin1String("zqfh"))
        return Nimbo_Keys::BusinessName::InstructionBondNormalTraderOrder;
    if (type == QLatin1String("xyfh"))
        return Nimbo_Keys::BusinessName::MarginTradeInstructionOpstation;
    // Reached by ggfh, the only direct type not matched above.
    return Nimbo_Keys::BusinessName::InstructionStockOrder;
}

// The order station's business name of an algorithmic type; empty for others.
QString algoBusinessName(const QString &type)
{
    // Built on the first call. An unlisted type yields an empty name.
    static const QHash<QString, QString> names{
        {QStringLiteral("gssf"), key(Nimbo_Keys::BusinessName::InstructionBondFixTraderOrder)},
        {QStringLiteral("zlfh"), key(Nimbo_Keys::BusinessName::InstructionBondNormalTraderOrder)},
        {QStringLiteral("dzfh"), key(Nimbo_Keys::BusinessName::InstructionBondBigTraderOrder)},
        {QStringLiteral("sffh"), key(Nimbo_Keys::BusinessName::InstructionStockOrder)},
        {QStringLiteral("instructionTypeHKShareSFFH"), key(Nimbo_Keys::BusinessName::HKCirculateInstructs)},
        {QStringLiteral("instructionTypeHKSFFH"), key(Nimbo_Keys::BusinessName::HKStockTradeOpStation)},
        {QStringLiteral("xysf"), key(Nimbo_Keys::BusinessName::MarginTradeInstructionOpstation)}};
    return names.value(type);
}

// The counterparty as the one-element party group "453" ("448" party id, "452" role).
QVariantList partyGroup(const QString &partyId, int role)
{
    return QVariantList{QVariantMap{{QStringLiteral("448"), partyId}, {QStringLiteral("452"), role}}};
}

// The trading account the orders of a row go to: the instruction's own, else the fund's first.
QString orderAccount(const Row &row, const QString &fundAccount)
{
    const QString own = text(row, 25, QStringLiteral("356"));
    return own.isEmpty() ? fundAccount : own;
}

// One security of a reviewed instruction's orders.
struct Leg {
    QString symbol;
    QString side;
    QString account;
    QString exchange;
    qint64 qty = 0;
    double price = 0;
};

// The securities of an instruction whose row lists several (column 4 joins them): one per
// detail of the host's record; empty for an instruction of one security.
QList<Leg> extraLegs(const Row &row)
{
    QList<Leg> legs;
    // A single-security row has no comma in column 4, so it keeps the one order built from the
    // row.
    if (!text(row, 4, kUser).contains(QLatin1Char(',')))
        return legs;
    const QList<tagInstructionInfo> infos = InstructionBusinessDataInterface::GetInstructionByInstructionId(
        KrInstructionNode_Execute, instructionId(row, kDisplay));
    if (infos.isEmpty())
        return legs;
    // Each detail gives one leg with its own quantity and limit price as stored at the host. An
    // instruction without a host record also yields no legs.
    for (const tagInstructionDetail &d : infos.first().details)
        legs.append(Leg{VelaBusinessDataInterface::GetSymbolBySecurityIDAndExchange(d.securityId, d.exchange), d.side,
                        d.tradingAccount, d.exchange, d.orderQty, d.limitPrice});
    return legs;
}

// a factor the quantity can be divided by, giving a whole quantity an order can carry
// (a factor of 1e-300 would otherwise overflow the 64-bit quantity)
bool validFactor(double factor, qint64 quantity)
{
    if (!std::isfinite(factor) || factor <= 0)
        return false;
    // NaN, infinite, zero and negative factors fail before any division. Example: a quantity of
    // 1000 with factor 0.001 gives 1,000,000, which passes.
    return std::abs(double(quantity) / factor) < 9.0e15;
}

} // namespace

// Opens the parent order for the row's instruction. The account sent to the host is the first
// trading account of the fund in column 2, or empty if the fund has none. On success the host's
// answer is the parent order id. On failure it warns, puts the host's text in rsp with code -1 and
// returns false, so every builder stops before sending anything.
bool InstructionManagerPanel::openParentOrder(const Row &row, QString &account, QString &parentOrderId,
                                              KrNormalRsp &rsp)
{
    const QList<tagUserAccountInfo> accounts =
        VelaBusinessDataInterface::GetAccountInfoListFromFund(text(row, 2, kDisplay), true);
    account = accounts.isEmpty() ? QString() : accounts.first().tradingAccount;
    // Starts non-zero, so if the call leaves it unchanged the request counts as failed.
    int code = -1;
    const QString answer = InstructionBusinessDataInterface::ExcuteInstruction(account, instructionId(row, kDisplay),
                                                                             operatingNode(row), code);
    if (code != 0) {
        VelaWidget::ShowWarningMsgBox(QStringLiteral("获取父订单失败,失败原因：\n") + answer, this);
        rsp.code = -1;
        rsp.text = answer;
        return false;
    }
    parentOrderId = answer;
    const QStringList symbols{text(row, 4, kUser)};
    // Subscribes the quotes of the row symbol. The price check and the agreement step, which read
    // that symbol's snapshot, both run after this call.
    CommonQuotaHandler::instance()->SubscribeSecurityQuotation(symbols, 1, 0);
    emit signalSubscribeSecurityQuotation(QVariant(symbols));
    return true;
}

// Returns a question text when the row price in column 31 lies outside the symbol's limits.
// Returns empty when the price is within them or the snapshot lacks the prices.
QString InstructionManagerPanel::priceLimitQuestion(const Row &row) const
{
    const QString symbol = text(row, 4, kUser);
    const double price = row.value(31).value(kUser).toDouble();
    const QVariantMap quote = CommonQuotaHandler::instance()->GetSnapshot(symbol);
    const auto px = [&](const char *name) { return quote.value(QLatin1String(name)).toDouble(); };

    // The BjSelectedStock sub-type is checked directly against MaxPx and MinPx. A zero MaxPx, or a
    // MinPx at or below 0.0100000001, skips that side of the check.
    if (VelaBusinessDataInterface::GetSecuritySubTypeBySymbol(symbol)
        == QLatin1String(Vela_Values::MdcSubSecurityType::BjSelectedStock)) {
        const double maxPx = px("MaxPx");
        const double minPx = px("MinPx");
        if (maxPx > kEpsilon && price > maxPx + kEpsilon)
            return QStringLiteral("委托价格超过了标的%2的涨停价").arg(symbol);
        if (minPx > 0.0100000001 && minPx - kEpsilon > price)
            return QStringLiteral("委托价格低于了标的%2的跌停价").arg(symbol);
        return QString();
    }

    const double high = px("HighPx");
    const double low = px("LowPx");
    const double preClose = px("PreClosePx");
    // Example: previous close 10, high 12, low 9 gives upper = max(12, 13) = 13 and lower = min(7,
    // 9) = 7, so a price of 13.5 is reported against 130% of the previous close. With no trade
    // yet, low is 0 and lower stays 7.
    const double upper = qMax(high, 1.3 * preClose);
    double lower = 0.7 * preClose;
    if (low > kEpsilon)
        lower = qMin(lower, low);
    const QString id = instructionId(row, kDisplay);
    if (upper > kEpsilon && price - upper > kEpsilon)
        return QStringLiteral("指令编号%1的委托价格超过了标的%2%3！是否继续下单？")
            .arg(id, symbol,
                 qFuzzyCompare(upper, high) ? QStringLiteral("当日已成交的最高价格") : QStringLiteral("前收盘价的130%"));
    if (lower > kEpsilon && lower - price > kEpsilon)
        return QStringLiteral("指令编号%1的委托价格低于了标的%2%3！是否继续下单？")
            .arg(id, symbol,
                 qFuzzyCompare(lower, low) ? QStringLiteral("当日已成交的最低价格") : QStringLiteral("前收盘价的70%"));
    return QString();
}

// Runs the block-trade questionnaire, then the agreement signing for the account. Returns false if
// either is declined; otherwise it hands back the signing serial number.
bool InstructionManagerPanel::signBlockTradeAgreements(const QString &account, const Row &row, QString &serialNo)
{
    VelaQuestionnaireWidget questionnaire(this);
    questionnaire.SetTradingAccount(account);
    questionnaire.SetQuestionnaire(key(Vela_Values::QuestionnaireId::BulkTradeOrder));
    if (questionnaire.exec() == 0)
        return false;

    const QString symbol = text(row, 4, kUser);
    const double preClose = CommonQuotaHandler::instance()->GetSnapshot(symbol).value(QStringLiteral("PreClosePx")).toDouble();
    const double price = row.value(31).value(kUser).toDouble();
    // The side code is the display text before any '_'.
    const QString side = text(row, 30, kDisplay).section(QLatin1Char('_'), 0, 0);
    QStringList agreements;
    // The price agreement is added only when the price differs from the previous close by more
    // than 5%. With a close of 10, a price of 10.6 needs it and 10.4 does not.
    if (std::fabs(price - preClose) > preClose * 0.05 + kEpsilon)
        agreements.append(key(Vela_Values::ProtocolId::BulkPriceIndicate));
    agreements.append(key(Vela_Values::ProtocolId::BulkRiskUncover));
    if (Vela_Values::SideUnion::buyItemList.contains(side))
        agreements.append(key(Vela_Values::ProtocolId::BulkTransfereeCommit));

    // The signing dialog is created once and reused. Its agreement and account lists are reset on
    // every call.
    if (!m_agreementWidget) {
        m_agreementWidget = new VelaAgreementSignWidget(false, true, this);
        m_agreementWidget->SetSignCountDown(0);
        m_agreementWidget->SetOrderStationKey(key(Nimbo_Keys::BusinessName::BondBigTraderOrder));
    }
    m_agreementWidget->SetAgreementList(agreements);
    m_agreementWidget->SetTradingAccountList(QStringList{account});
    if (m_agreementWidget->exec() != 1)
        return false;
    serialNo = m_agreementWidget->GetSerialNo();
    return true;
}

// Builds and emits the direct orders of a reviewed instruction of a handled type. Step by step, it
// checks the display factors, opens the parent order and runs the price or agreement checks for
// instructionTypeStockDZFH. It then fills a base order from the row, adjusts it by type and splits
// it into one order per leg when the host record lists several securities. Finally it returns rsp
// after emitting signalStockBuyOrder with it.
KrNormalRsp InstructionManagerPanel::HKCommonFHorder(QMap<int, QVariantMap> &row, const QString &typeCode)
{
    KrNormalRsp rsp;
    if (!handlesDirectOrders(typeCode))
        return rsp;
    const QString id = instructionId(row, kDisplay);
    const QString symbol = text(row, 4, kUser);

    // the quantity is divided by the display factor: a factor that cannot divide refuses the
    // instruction before anything reaches the host
    const QList<Leg> legs = extraLegs(row);
    // Column 32 under "256" is the instruction quantity.
    const qint64 rowQty = row.value(32).value(kUser).toLongLong();
    double factor = 1.0;
    if (scalesQuantity(typeCode)) {
        // Without legs only the row symbol is checked, so factor ends as that symbol's factor,
        // which the quantity below uses.
        QList<QPair<QString, qint64>> quantities{{symbol, rowQty}};
        if (!legs.isEmpty()) {
            quantities.clear();
            for (const Leg &leg : legs)
                quantities.append({leg.symbol, leg.qty});
        }
        for (const auto &q : qAsConst(quantities)) {
            factor = VelaBusinessDataInterface::GetDispFactorBySymbol(q.first);
            if (!validFactor(factor, q.second)) {
                rsp.code = -1;
                rsp.text = QStringLiteral("指令%1的证券%2显示系数为%3，无法计算委托数量，未发送委托！")
                               .arg(id, q.first, QString::number(factor));
                VelaWidget::ShowWarningMsgBox(rsp.text, this);
                return rsp;
            }
        }
    }

    QString fundAccount;
    QString parentOrderId;
    if (!openParentOrder(row, fundAccount, parentOrderId, rsp))
        return rsp;
    const QString account = orderAccount(row, fundAccount);

    QString serialNo;
    if (typeCode == QLatin1String("instructionTypeStockDZFH")) {
        // Symbols for which IsBjOrGz holds only get the price-limit question. Declining it refuses
        // the instruction with the question as the text.
        if (VelaBusinessDataInterface::IsBjOrGz(symbol)) {
            const QString question = priceLimitQuestion(row);
            if (!question.isEmpty() && VelaWidget::ShowQuestionMsgBox(question, this, 0) == 0) {
                rsp.code = -1;
                rsp.text = question;
                return rsp;
            }
        } else if (VelaBusinessDataInterface::GetSecuritySubTypeBySymbol(symbol)
                   != QLatin1String(Vela_Values::MdcSubSecurityType::HStcokCirculation)) {
            if (!signBlockTradeAgreements(account, row, serialNo))
                return rsp;
        }
    }

    // Scaled types divide by the display factor and truncate, so 5005 with factor 10 gives 500.
    const qint64 quantity = scalesQuantity(typeCode) ? qint64(double(rowQty) / factor) : rowQty;
    const double price = row.value(31).value(kUser).toDouble();
    const QString priceType = text(row, 7, kUser);
    // Not const, because block types replace it with the symbol's first listed exchange.
    QString exchange = text(row, 37, kUser);

    QVariantMap order;
    // Each order gets its own client order id from the shared business data base.
    order.insert(key(Pexar_Fields::Security::clOrdID), CBusinessDataBase::GetInstance()->getClientOrderID());
    order.insert(key(Pexar_Fields::Security::parentOrderID), parentOrderId);
    order.insert(key(Pexar_Fields::Security::symbol), symbol);
    order.insert(key(Pexar_Fields::Security::securityID), CBusinessDataBase::GetInstance()->getSecurityIDBySymbol(symbol));
    order.insert(key(Pexar_Fields::Security::securityIDSource), key(Pexar_Values::SecurityIDSource::securityID));
    order.insert(key(Pexar_Fields::Security::side), text(row, 30, kDisplay));
    order.insert(key(Pexar_Fields::Security::price), price);
    order.insert(key(Pexar_Fields::Security::orderQty), quantity);
    order.insert(key(Pexar_Fields::Security::tradingAction), key(Pexar_Values::TradingAction::normal));
    order.insert(key(Pexar_Fields::Security::transActTime),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HH:mm:ss.zzz")));
    order.insert(key(Pexar_Fields::UserAccount::tradingAccount), account);
    order.insert(key(Pexar_Fields::UserAccount::OrderSource), QStringLiteral("instruction"));

    // Defaults that the type branches below may override before they are written into the order.
    QString entrustType = key(Pexar_Values::EntrustType::entrust);
    QString entrustProp = text(row, 34, QStringLiteral("258"));
    QString station = VelaBusinessDataInterface::GetVelaOrderStation(key(directBusinessName(typeCode)));
    if (isHkType(typeCode)) {
        entrustProp = key(Pexar_Values::EntrustProp::trading);
        // The HK types fill timeInForce from the content's transActTime entry.
        order.insert(key(Pexar_Fields::Security::timeInForce),
                     contentOf(row).value(key(Pexar_Fields::Security::transActTime)).toString());
    } else if (isBlockType(typeCode)) {
        entrustType = QStringLiteral("5");
        // The lookup may return several exchanges joined by commas, and the first one is used. An
        // empty result keeps the exchange from column 37.
        const QString exchanges = CBusinessDataBase::GetInstance()->GetSecurityExchangeBySymbol(symbol);
        if (!exchanges.isEmpty())
            exchange = exchanges.split(QLatin1Char(',')).first();
        // The counterparty from column 25 goes into the party group with role 17, and the
        // agreement number comes from column 28.
        order.insert(QStringLiteral("453"), partyGroup(text(row, 25, kUser), 17));
        order.insert(key(Pexar_Fields::Security::engagedID), text(row, 28, kUser));
        // Only instructionTypeStockDZFH outside the IsBjOrGz branch signs agreements. dgfh never
        // signs, so its serial number stays empty.
        if (!serialNo.isEmpty())
            order.insert(key(Vela_Fields::Agreement::SignSerialNo), serialNo);
    } else if (typeCode == QLatin1String("gsfh")) {
        // Shenzhen share transfers are agreed trades: the agreement number and the counterparty's seat
        if (VelaBusinessDataInterface::GetASecurityExchangeBySymbol(symbol) == QLatin1String(Pexar_Values::Exchange::sz)) {
            order.insert(key(Pexar_Fields::Security::engagedID), text(row, 28, kUser));
            order.insert(QStringLiteral("453"), partyGroup(text(row, 5, kUser), 102));
        }
    } else if (typeCode == QLatin1String("xyfh")) {
        // An empty side type is mapped to -1 because toInt gives 0 for an empty cell, and 0 would
        // select credit transactions.
        entrustType = marginEntrustType(text(row, 30, kUser).isEmpty() ? -1 : row.value(30).value(kUser).toInt());
        entrustProp = key(Pexar_Values::EntrustProp::trading);
    } else if (typeCode == QLatin1String("ggfh")) {
        entrustProp = key(Pexar_Values::EntrustProp::trading);
        // ggfh reads the instance type from the host record, not from the row, to decide whether
        // to add the JC-01 fee id.
        if (recordContent(id).value(QStringLiteral("实例类型ID")).toString() == QLatin1String("JC-01"))
            AlgoTradeLogicNew::GetInstance()->FillFeeIDForOrderStation(order, QStringLiteral("S_JC_Design"));
    }
    order.insert(key(Pexar_Fields::Security::entrustType), entrustType);
    order.insert(key(Pexar_Fields::UserAccount::entrustProp), entrustProp);
    order.insert(key(Pexar_Fields::Security::orderStation), station);
    order.insert(key(Pexar_Fields::UserAccount::securityExchange), exchange);
    // The security account is looked up from the final account and exchange, so it follows the
    // block-type exchange change.
    order.insert(key(Pexar_Fields::UserAccount::securityAccount),
                 VelaBusinessDataInterface::GetCurrentSecurityAccountByTradingAndExchange(account, exchange));

    // Both limit and unlimited price types send a limit order at the row price. Any other price
    // type becomes a market order, whose price fields are passed to
    // KrTradeHandler::getPriceParamsByPriceType together with the quantity.
    if (priceType == QLatin1String(Pexar_Values::PriceType::limit) || priceType == QLatin1String(Vela_Values::PriceType::UnlimitPrice)) {
        order.insert(key(Pexar_Fields::Security::orderType), key(Pexar_Values::OrderType::limit));
    } else {
        order.insert(key(Pexar_Fields::Security::orderType), key(Pexar_Values::OrderType::market));
        KrTradeHandler::getPriceParamsByPriceType(priceType, quantity, order);
    }

    QList<QVariantMap> orders{order};
    if (!legs.isEmpty()) {
        // an instruction of several securities: one order per security, each with its own
        // account, side, quantity and price
        orders.clear();
        for (const Leg &leg : legs) {
            // Each leg starts from the base order and keeps its parent id, type fields, station
            // and order type. It then replaces the per-security fields.
            QVariantMap one = order;
            const QString legAccount = leg.account.isEmpty() ? account : leg.account;
            // The factors were all checked by the loop at the top, so this division stays within
            // range. Example: a leg of 2000 with factor 100 gives 20.
            const double legFactor = scalesQuantity(typeCode) ? VelaBusinessDataInterface::GetDispFactorBySymbol(leg.symbol) : 1.0;
            one.insert(key(Pexar_Fields::Security::clOrdID), CBusinessDataBase::GetInstance()->getClientOrderID());
            one.insert(key(Pexar_Fields::Security::symbol), leg.symbol);
            one.insert(key(Pexar_Fields::Security::securityID), CBusinessDataBase::GetInstance()->getSecurityIDBySymbol(leg.symbol));
            one.insert(key(Pexar_Fields::Security::side), leg.side);
            one.insert(key(Pexar_Fields::Security::price), leg.price);
            one.insert(key(Pexar_Fields::Security::orderQty), qint64(double(leg.qty) / legFactor));
            one.insert(key(Pexar_Fields::UserAccount::tradingAccount), legAccount);
            one.insert(key(Pexar_Fields::UserAccount::securityExchange), leg.exchange);
            one.insert(key(Pexar_Fields::UserAccount::securityAccount),
                       VelaBusinessDataInterface::GetCurrentSecurityAccountByTradingAndExchange(legAccount, leg.exchange));
            orders.append(one);
        }
    }
    QString type = typeCode;
    emit signalStockBuyOrder(orders, rsp, type);
    return rsp;
}

// Starts an algorithm instance for the reviewed instruction. It opens the parent order and builds
// the strategy parameters from the row content and row fields. It then asks the host to create the
// instance under the strategy named in the content. A result of "0" is success, with the new
// instance id in the text; any other result text is returned with code -1.
KrNormalRsp InstructionManagerPanel::HKCommonSFFHorder(QMap<int, QVariantMap> &row, const QString &typeCode)
{
    KrNormalRsp rsp;
    QString fundAccount;
    QString parentOrderId;
    if (!openParentOrder(row, fundAccount, parentOrderId, rsp))
        return rsp;
    const QString id = instructionId(row, kDisplay);

    // a content that does not parse starts the algorithm with the row's own fields only
    const QVariantMap content = contentOf(row);
    QVariantMap params;
    // Content keys are copied except the four listed. The row fields inserted later overwrite any
    // content key of the same name.
    for (auto it = content.constBegin(); it != content.constEnd(); ++it) {
        if (it.key() == QStringLiteral("实例类型ID") || it.key() == QLatin1String(Pexar_Fields::Security::transActTime)
            || it.key() == QLatin1String("clinstructiontype") || it.key() == QLatin1String("rateingQty"))
            continue;
        params.insert(it.key(), it.value());
    }
    const QString instanceType = content.value(QStringLiteral("实例类型ID")).toString();
    // There is no type check here: a type missing from algoBusinessName gives an empty name to the
    // station lookup.
    const QString station = VelaBusinessDataInterface::GetVelaOrderStation(algoBusinessName(typeCode));
    params.insert(key(Pexar_Fields::Security::orderStation), station);
    if (instanceType == QLatin1String("JC-01"))
        AlgoTradeLogicNew::GetInstance()->FillFeeIDForOrderStation(params, QStringLiteral("S_JC_Design"));

    const QString account = orderAccount(row, fundAccount);
    const QString exchange = text(row, 37, kUser);
    const QString quantity = text(row, 32, kUser);
    params.insert(key(Algo_Fields::AlgoInstContentInfo::Symbol), text(row, 4, kUser));
    params.insert(key(Algo_Fields::AlgoInstContentInfo::Quantity), quantity);
    params.insert(key(Algo_Fields::AlgoInstContentInfo::TradingAccount), account);
    params.insert(key(Algo_Fields::AlgoInstContentInfo::SecurityAccount),
                  VelaBusinessDataInterface::GetCurrentSecurityAccountByTradingAndExchange(account, exchange));
    params.insert(key(Algo_Fields::AlgoInstContentInfo::Exchange), exchange);
    params.insert(key(Algo_Fields::AlgoInstContentInfo::PriceLimits),
                  QStringLiteral("%1").arg(row.value(31).value(kUser).toDouble()));
    params.insert(QStringLiteral("母单编号"), parentOrderId);
    params.insert(QStringLiteral("订单描述"), QStringLiteral("insId:%1").arg(id));
    // The display code and the quantity, written as "code:quantity".
    params.insert(QStringLiteral("指令证券代码和委托数量"), text(row, 4, kDisplay) + QLatin1Char(':') + quantity);

    // The strategy is looked up by the content's strategyName, so an empty content gives an empty
    // name.
    const AesStrategy strategy =
        AlgoTradeLogicNew::GetInstance()->getStrategyByStrategyName(content.value(QStringLiteral("strategyName")).toString());
    qInfo().noquote() << QStringLiteral("点击算法下单按钮，开始下单，指令ID：%1，算法参数：").arg(id) << params;
    QString instanceId;
    QString message;
    const QString result =
        InstructionBusinessDataInterface::AlgoInstructOrder(strategy.name(), params, id, parentOrderId, instanceId, message);
    if (result == QLatin1String("0")) {
        rsp.code = 0;
        rsp.text = QStringLiteral("创建策略成功\n指令编号为:") + id + QStringLiteral("\n策略编号为:") + instanceId;
    } else {
        rsp.code = -1;
        rsp.text = result;
    }
    return rsp;
}

// Sends one securities-lending borrow order once the parent order is open. The term, rate and
// agreement come from the host's record content, not the row, and the quantity comes from column
// 32. The parent order id is carried under "57001".
KrNormalRsp InstructionManagerPanel::SecProFHorder(QMap<int, QVariantMap> &row, const QString &typeCode)
{
    Q_UNUSED(typeCode)
    KrNormalRsp rsp;
    QString fundAccount;
    QString parentOrderId;
    if (!openParentOrder(row, fundAccount, parentOrderId, rsp))
        return rsp;
    const QString id = instructionId(row, kDisplay);
    const QVariantMap content = recordContent(id);
    const QString symbol = text(row, 4, kUser);

    QVariantMap order;
    order.insert(key(Pexar_Fields::UserAccount::tradingAccount), orderAccount(row, fundAccount));
    order.insert(key(Pexar_Fields::Security::symbol), symbol);
    // The security id here is column 4's display text, while the direct orders look it up by
    // symbol.
    order.insert(key(Pexar_Fields::Security::securityID), text(row, 4, kDisplay));
    order.insert(key(Pexar_Fields::UserAccount::securityExchange), text(row, 37, kUser));
    order.insert(key(Vela_Fields::SecurityProvideLoan::term), content.value(QStringLiteral("term")).toString());
    // a borrowing from the market's pool ("3") needs no agreement; any other borrows under one
    if (content.value(QStringLiteral("sproLoanType")).toString() == QLatin1String("3")) {
        order.insert(QStringLiteral("60295"), 2);
    } else {
        order.insert(key(Vela_Fields::SecurityProvideLoan::AgreementNo), content.value(QStringLiteral("AgreementNo")).toString());
        order.insert(QStringLiteral("60295"), 3);
    }
    order.insert(key(Pexar_Fields::Security::orderQty), row.value(32).value(kUser).toLongLong());
    order.insert(key(Vela_Fields::SecurityProvideLoan::ApplyRate), content.value(QStringLiteral("ApplyRate")).toString());
    order.insert(key(Vela_Fields::SecurityProvideLoan::SProLoanEntrustType), key(Vela_Values::SProLoanEntrustType::borrow));
    order.insert(key(Vela_Fields::SecurityProvideLoan::UserType), QStringLiteral("1"));
    order.insert(key(Pexar_Fields::Security::orderStation),
                 VelaBusinessDataInterface::GetVelaOrderStation(key(Nimbo_Keys::BusinessName::SecProInstruction)));
    order.insert(QStringLiteral("57001"), parentOrderId);
    // rsp is returned as it stands after the signal; nothing in this method sets its code.
    emit signalSecProBuyOrder(order, rsp);
    return rsp;
}
