#pragma once
// Keys and values of the algorithm-strategy service: parameter descriptions of
// algorithmic strategies and the settings of multi-leg arbitrage strategies.
// Included at the end of hostconstants.h; reopens its namespaces.

namespace Algo_Fields {
// keys of one parameter description (an element of AesStrategy::paramFormats())
namespace AlgoParamFields {
constexpr char paramName[] = "paramName";
constexpr char paramId[] = "paramId";
constexpr char ui[] = "ui";
constexpr char options[] = "options";
constexpr char strDefault[] = "strDefault";
constexpr char disabled[] = "disabled";
constexpr char remark[] = "remark";
constexpr char columns[] = "columns";
constexpr char valueType[] = "valueType";
constexpr char display[] = "display";
constexpr char value[] = "value";
} // namespace AlgoParamFields
// parameter names with an editor of their own
namespace AlgoInstContentInfo {
constexpr char StockPriceLimit[] = "委托限价";
constexpr char OrderSide[] = "买卖方向";
} // namespace AlgoInstContentInfo
} // namespace Algo_Fields

namespace Algo_Values {
namespace AlgoParamUiType {
constexpr char LineEdit[] = "LineEdit";
constexpr char ComboBox[] = "ComboBox";
constexpr char Radio[] = "Radio";
constexpr char MultiComboBox[] = "MultiComboBox";
constexpr char DateTime[] = "DateTime";
constexpr char SpinBox[] = "SpinBox";
constexpr char Table[] = "Table";
} // namespace AlgoParamUiType
// parameter names (as shown) with a behaviour of their own
namespace AlgoParamId {
constexpr char entrustProp[] = "委托属性";
constexpr char startTime[] = "开始时间";
constexpr char algoStartTime[] = "算法开始时间";
} // namespace AlgoParamId
} // namespace Algo_Values

namespace Multi_Fields {
namespace MulitStrDetailInfo {
// Basis is declared in hostconstants.h
constexpr char StrategyID[] = "StrategyID";
constexpr char TotalOrderQty[] = "TotalOrderQty";
constexpr char AutoActiveCancel[] = "AutoActiveCancel";
constexpr char AutoPassiveCancel[] = "AutoPassiveCancel";
constexpr char ActiveInterval[] = "ActiveInterval";
constexpr char PassiveInterval[] = "PassiveInterval";
constexpr char DemoliOrder[] = "DemoliOrder";
constexpr char BanOpen[] = "BanOpen";
constexpr char ChaseOrder[] = "ChaseOrder";
constexpr char Chasetick[] = "Chasetick";
constexpr char ChaseInterval[] = "ChaseInterval";
constexpr char ChaseQty[] = "ChaseQty";
constexpr char ChaseType[] = "ChaseType";
constexpr char EffectTime[] = "EffectTime";
} // namespace MulitStrDetailInfo
namespace MulitEffectTime {
constexpr char EffectTimeStart[] = "EffectTimeStart";
constexpr char EffectTimeEnd[] = "EffectTimeEnd";
} // namespace MulitEffectTime
namespace MulitStrBasis {
constexpr char BasisType[] = "BasisType";
constexpr char BasisFormula[] = "BasisFormula";
constexpr char BasisCompare[] = "BasisCompare";
constexpr char BasisValue[] = "BasisValue";
} // namespace MulitStrBasis
namespace MulitTableInfo {
constexpr char OrderNum[] = "OrderNum";
constexpr char TradingAccount[] = "TradingAccount";
constexpr char Symbol[] = "Symbol";
constexpr char Side[] = "Side";
constexpr char ActivePassive[] = "ActivePassive";
constexpr char PrincipalRatio[] = "PrincipalRatio";
constexpr char PositionRatio[] = "PositionRatio";
constexpr char InsureTag[] = "InsureTag";
constexpr char OrderPrice[] = "OrderPrice";
constexpr char OrderOverPrice[] = "OrderOverPrice";
} // namespace MulitTableInfo
} // namespace Multi_Fields

namespace Multi_Values {
namespace BasisType {
constexpr char ForwardOpen[] = "ForwardOpen";
constexpr char ForwardClose[] = "ForwardClose";
constexpr char ReverseOpen[] = "ReverseOpen";
constexpr char ReverseClose[] = "ReverseClose";
} // namespace BasisType
namespace BasisCompare {
constexpr char Greater[] = "Greater";
constexpr char GreaterAndEqual[] = "GreaterAndEqual";
constexpr char Less[] = "Less";
constexpr char LessAndEqual[] = "LessAndEqual";
constexpr char Equal[] = "Equal";
} // namespace BasisCompare
namespace Side {
constexpr char Buy[] = "Buy";
constexpr char Sell[] = "Sell";
} // namespace Side
namespace ActivePassive {
constexpr char Active[] = "Active";
constexpr char Passive[] = "Passive";
} // namespace ActivePassive
namespace InsureTag {
constexpr char Speculation[] = "Speculation";
constexpr char Hedging[] = "Hedging";
constexpr char Hedge[] = "Hedge";
constexpr char Arbitrage[] = "Arbitrage";
} // namespace InsureTag
namespace OrderPrice {
constexpr char opponentFirstLevel[] = "opponentFirstLevel";
constexpr char current[] = "current";
constexpr char autoPrice[] = "auto";
} // namespace OrderPrice
namespace ChaseType {
constexpr char current[] = "current";
constexpr char opponentFirstLevel[] = "opponentFirstLevel";
constexpr char autoPrice[] = "auto";
constexpr char marketPrice[] = "marketPrice";
constexpr char highLowLimitPrice[] = "highLowLimitPrice";
} // namespace ChaseType
} // namespace Multi_Values

namespace Vela_Values {
// the algorithm symbol-type marker of the parameter form, by GetAlgoSymbolType
namespace AlgoSymbolType {
constexpr int multi = 0;
constexpr int single = 1;
} // namespace AlgoSymbolType
} // namespace Vela_Values
