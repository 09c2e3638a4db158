#pragma once
// Host constants of the instruction detail windows: reported-order fields and the
// component securities of lending portfolios. Included at the end of hostconstants.h;
// reopens its namespaces.

namespace Pexar_Fields {
namespace Security {
constexpr char cumQty[] = "14";
constexpr char avgPx[] = "6";
constexpr char leavesQty[] = "151";
constexpr char cancelQty[] = "84";
} // namespace Security
} // namespace Pexar_Fields

namespace Vela_Fields {
namespace Security {
// the configuration section that names the settlement type codes
constexpr char SettleType[] = "SettleType";
} // namespace Security
namespace QuantMsgField {
constexpr char weight[] = "weight";
} // namespace QuantMsgField
namespace SecurityProvideLoan {
constexpr char MarketValue[] = "MarketValue";
// the instruction's declaration type: "2" non-agreed, "3" agreed
constexpr char DeclarationType[] = "declarationType";
// the lending rate as a fraction ("0.035")
constexpr char Rate[] = "rate";
// the lending term in days
constexpr char Term[] = "term";
} // namespace SecurityProvideLoan
} // namespace Vela_Fields
