#pragma once
// Order fields and values, business names and agreement ids that the execution of
// instructions uses. Included at the end of hostconstants.h; reopens its namespaces.
#include <QStringList>

namespace Pexar_Fields {
namespace Security {
constexpr char securityIDSource[] = "22";
constexpr char tradingAction[] = "10012";
constexpr char parentOrderID[] = "10040";
constexpr char execID[] = "17";
} // namespace Security
namespace UserAccount {
constexpr char OrderSource[] = "10008";
} // namespace UserAccount
} // namespace Pexar_Fields

namespace Pexar_Values {
namespace TradingAction {
constexpr char normal[] = "0";
} // namespace TradingAction
} // namespace Pexar_Values

namespace Vela_Fields {
namespace SecurityProvideLoan {
constexpr char term[] = "10951";
constexpr char AgreementNo[] = "10952";
constexpr char ApplyRate[] = "10953";
constexpr char SProLoanEntrustType[] = "10954";
constexpr char UserType[] = "10955";
} // namespace SecurityProvideLoan
namespace Agreement {
// serial number of the agreements the trader signed for a block-trade order
constexpr char SignSerialNo[] = "10960";
} // namespace Agreement
namespace MarketOrder {
// what a market order asks for in place of a price
constexpr char priceType[] = "10970";
constexpr char protectPrice[] = "10971";
} // namespace MarketOrder
} // namespace Vela_Fields

namespace Vela_Values {
namespace PriceType {
constexpr char UnlimitPrice[] = "-1";
} // namespace PriceType
namespace SProLoanEntrustType {
constexpr char borrow[] = "1";
} // namespace SProLoanEntrustType
namespace QuestionnaireId {
constexpr char BulkTradeOrder[] = "BulkTradeOrder";
} // namespace QuestionnaireId
namespace ProtocolId {
constexpr char BulkPriceIndicate[] = "BulkPriceIndicate";
constexpr char BulkRiskUncover[] = "BulkRiskUncover";
constexpr char BulkTransfereeCommit[] = "BulkTransfereeCommit";
} // namespace ProtocolId
namespace SideUnion {
// side codes that buy: plain buy, margin buy, buy to cover
inline const QStringList buyItemList{QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("C")};
} // namespace SideUnion
} // namespace Vela_Values

namespace Nimbo_Keys {
namespace BusinessName {
constexpr char InstructionStockOrder[] = "InstructionStockOrder";
constexpr char InstructionBondFixTraderOrder[] = "InstructionBondFixTraderOrder";
constexpr char InstructionBondNormalTraderOrder[] = "InstructionBondNormalTraderOrder";
constexpr char InstructionBondBigTraderOrder[] = "InstructionBondBigTraderOrder";
constexpr char MarginTradeInstructionOpstation[] = "MarginTradeInstructionOpstation";
constexpr char HKStockTradeOpStation[] = "HKStockTradeOpStation";
constexpr char HKCirculateInstructs[] = "HKCirculateInstructs";
constexpr char SecProInstruction[] = "SecProInstruction";
constexpr char BondBigTraderOrder[] = "BondBigTraderOrder";
} // namespace BusinessName
} // namespace Nimbo_Keys

namespace Algo_Fields {
namespace AlgoInstContentInfo {
constexpr char Symbol[] = "Symbol";
constexpr char Quantity[] = "Quantity";
constexpr char TradingAccount[] = "TradingAccount";
constexpr char SecurityAccount[] = "SecurityAccount";
constexpr char Exchange[] = "Exchange";
constexpr char PriceLimits[] = "PriceLimits";
} // namespace AlgoInstContentInfo
} // namespace Algo_Fields
