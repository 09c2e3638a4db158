#pragma once
// Host constants the presenter uses beyond the common ones of
// hostconstants.h. Included at the end of hostconstants.h.

namespace Vela_Fields {
namespace SecurityProvideLoan {
constexpr char ExpTime[] = "10950";
} // namespace SecurityProvideLoan
} // namespace Vela_Fields

namespace Nimbo_Values {
namespace Nimbo_Values_SymbolType {
// special types of the reference data besides bond and bond_repo
constexpr char fund[] = "fund";
constexpr char future[] = "future";
} // namespace Nimbo_Values_SymbolType
} // namespace Nimbo_Values
