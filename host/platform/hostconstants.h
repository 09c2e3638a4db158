/*
 * Names for the field keys and values the workstation publishes, each a constexpr character array,
 * apart from a few integer codes, so that it can serve both as a map key and as a compile-time
 * constant. Keys are grouped by owner, Pexar, Vela, Nimbo, Algo and Multi, into a Fields or Keys
 * namespace for keys and a Values namespace for what they may hold. Several namespaces are opened
 * here empty or with a single member; the four headers included at the end reopen them and add the
 * rest. A name therefore needs only this header, wherever its group lives.
 */
#pragma once
// Field keys and values the workstation publishes by name. The plug-in uses them
// only as names; their texts are the workstation's. Areas add their own groups
// in hostconstants_<area>.h (namespaces may be reopened there).

namespace Pexar_Fields {
namespace Security {
// The keys are texts made of digits, not numbers: a lookup has to use the string, and a key that
// holds an integer matches none of them.
constexpr char listID[] = "66";
constexpr char minEntrustRatio[] = "10049";
constexpr char clOrdID[] = "11";
constexpr char orderQty[] = "38";
constexpr char securityID[] = "48";
constexpr char symbol[] = "55";
constexpr char side[] = "54";
constexpr char price[] = "44";
constexpr char orderType[] = "40";
constexpr char timeInForce[] = "59";
constexpr char transActTime[] = "60";
constexpr char entrustType[] = "10011";
constexpr char orderStation[] = "10013";
constexpr char engagedID[] = "10035";
} // namespace Security
namespace UserAccount {
constexpr char tradingAccount[] = "1";
constexpr char assetAccountName[] = "10003";
constexpr char securityExchange[] = "207";
constexpr char loginUserId[] = "553";
constexpr char securityAccount[] = "10005";
constexpr char entrustProp[] = "10007";
} // namespace UserAccount
namespace System {
// The system keys share one flat namespace with no values group here; what each key holds is left
// to the workstation.
constexpr char requestExeStatus[] = "39";
constexpr char textDescription[] = "58";
constexpr char msgType[] = "35";
} // namespace System
namespace Strategy {
// Only the strategy id lives here; the other strategy and algorithm keys come from
// hostconstants_algo.h.
constexpr char strategyID[] = "57002";
} // namespace Strategy
} // namespace Pexar_Fields

namespace Pexar_Values {
namespace Exchange {
constexpr char sh[] = "SH";
constexpr char sz[] = "SZ";
constexpr char bj[] = "BJ";
constexpr char hk[] = "HK";
} // namespace Exchange
namespace EntrustProp {
constexpr char trading[] = "0";
constexpr char rePurchase[] = "R";
constexpr char backToSale[] = "B";
} // namespace EntrustProp
namespace OrderType {
// OrderType::limit and PriceType::limit share a name but have different codes, so the namespace
// decides which field the value belongs to.
constexpr char market[] = "1";
constexpr char limit[] = "2";
} // namespace OrderType
namespace PriceType {
constexpr char limit[] = "0";
} // namespace PriceType
namespace SecurityIDSource {
constexpr char securityID[] = "102";
} // namespace SecurityIDSource
namespace MdcSecurityType {
// Unlike the other values this one is an int, so it is compared with the numeric security type,
// not with a string.
constexpr int FundType = 3;
} // namespace MdcSecurityType
namespace EntrustType {
constexpr char entrust[] = "1";
constexpr char creditTransactions[] = "6";
constexpr char creditMargin[] = "7";
constexpr char creditFinancing[] = "8";
} // namespace EntrustType
} // namespace Pexar_Values

namespace Vela_Fields {
} // namespace Vela_Fields

namespace Vela_Values {
namespace Exchange {
// Vela's bj has the same text as Pexar_Values::Exchange::bj, so a value written with either name
// matches the other.
constexpr char bj[] = "BJ";
constexpr char Rqt[] = "RQT";
} // namespace Exchange
namespace EntrustProp {
constexpr char BulkHStockShare[] = "HSB";
constexpr char AppointTradeSZ[] = "ATS";
} // namespace EntrustProp
namespace MdcSubSecurityType {
constexpr char GuZhuanBase[] = "GZB";
constexpr char GuZhuanInnovate[] = "GZI";
constexpr char BjSelectedStock[] = "BJS";
constexpr char HStcokCirculation[] = "HSC";
} // namespace MdcSubSecurityType
} // namespace Vela_Values

namespace Nimbo_Keys {
namespace EventMsgName {
// Every event and cache name's text equals its identifier, so a name found in a log can be
// searched for directly in the code.
constexpr char INSTRUCTION_Info_Update[] = "INSTRUCTION_Info_Update";
constexpr char INSTRUCTION_RuleInfo_Update[] = "INSTRUCTION_RuleInfo_Update";
constexpr char INSTRUCTION_DOUBLE_UPDATE[] = "INSTRUCTION_DOUBLE_UPDATE";
constexpr char BONDINSTRUCTION_DOUBLE_UPDATE[] = "BONDINSTRUCTION_DOUBLE_UPDATE";
constexpr char BULKINSTRUCTION_DOUBLE_UPDATE[] = "BULKINSTRUCTION_DOUBLE_UPDATE";
constexpr char FIXEDINSTRUCTION_DOUBLE_UPDATE[] = "FIXEDINSTRUCTION_DOUBLE_UPDATE";
constexpr char MARGININSTRUCTION_DOUBLE_UPDATE[] = "MARGININSTRUCTION_DOUBLE_UPDATE";
constexpr char AITBRIGEINSTRUCTION_DOUBLE_UPDATE[] = "AITBRIGEINSTRUCTION_DOUBLE_UPDATE";
constexpr char HKINSTRUCTION_DOUBLE_UPDATE[] = "HKINSTRUCTION_DOUBLE_UPDATE";
constexpr char HKSHARESINSTRUCTION_DOUBLE_UPDATE[] = "HKSHARESINSTRUCTION_DOUBLE_UPDATE";
constexpr char SECURITYPRO_DOUBLE_UPDATE[] = "SECURITYPRO_DOUBLE_UPDATE";
constexpr char INSTRUCTION_DOUBLE_UPDATE_BATCH[] = "INSTRUCTION_DOUBLE_UPDATE_BATCH";
constexpr char INSTRUCTION_Type_Double[] = "INSTRUCTION_Type_Double";
constexpr char INSTRUCTION_COMMON_ALGO_ByINSTRUCT_CHECK[] = "INSTRUCTION_COMMON_ALGO_ByINSTRUCT_CHECK";
constexpr char INSTRUCTION_COMMON_ALGO_CHECK[] = "INSTRUCTION_COMMON_ALGO_CHECK";
constexpr char INSTRUCTION_ALGORUNINFOSUM_Arbitrage[] = "INSTRUCTION_ALGORUNINFOSUM_Arbitrage";
constexpr char INSTRUCTION_COMMON_ALGO_ByINSTRUCT_ACTIVE[] = "INSTRUCTION_COMMON_ALGO_ByINSTRUCT_ACTIVE";
constexpr char INSTRUCTION_COMMON_ALGO_ACTIVE[] = "INSTRUCTION_COMMON_ALGO_ACTIVE";
constexpr char INSTRUCTION_COMMON_ALGOLOG_CHECK[] = "INSTRUCTION_COMMON_ALGOLOG_CHECK";
constexpr char INSTRUCTION_ALGORUNLOGINFO_Arbitrage[] = "INSTRUCTION_ALGORUNLOGINFO_Arbitrage";
constexpr char INSTRUCTION_COMMON_ALGOLOG_ACTIVE[] = "INSTRUCTION_COMMON_ALGOLOG_ACTIVE";
constexpr char INSTRUCTION_ID_CHANGE[] = "INSTRUCTION_ID_CHANGE";
} // namespace EventMsgName
namespace CacheDataName {
constexpr char InstructionManager[] = "InstructionManager";
} // namespace CacheDataName
} // namespace Nimbo_Keys

namespace Nimbo_Values {
namespace Nimbo_Values_SymbolType {
// The other special symbol types, fund and future, are added in hostconstants_presenter.h.
constexpr char bond[] = "bond";
constexpr char bond_repo[] = "bond_repo";
} // namespace Nimbo_Values_SymbolType
} // namespace Nimbo_Values

namespace Algo_Fields {
} // namespace Algo_Fields

namespace Algo_Values {
namespace AlgoGlobalType {
// Integer markers: instruction is 1 and normal is 0, so a value that defaults to zero reads as
// normal.
constexpr int instruction = 1;
constexpr int normal = 0;
} // namespace AlgoGlobalType
} // namespace Algo_Values

namespace Multi_Fields {
namespace MulitStrDetailInfo {
// Basis must stay declared only here: hostconstants_algo.h reopens this namespace, and a second
// definition of the same constexpr array would not compile.
constexpr char Basis[] = "Basis";
} // namespace MulitStrDetailInfo
} // namespace Multi_Fields

#include "hostconstants_algo.h"
#include "hostconstants_presenter.h"
#include "hostconstants_detail.h"
#include "hostconstants_execution.h"
