#pragma once

// The Q of each second-order stage of the steeper cut slopes: Butterworth cascades of order 4 and 8. The
// resonance raises only the last, highest-Q stage (its Q is multiplied by resonance / butterworthQ). The
// filter bank runs these stages and the editor's EQ curve draws them, so both read this one table.
namespace filterslope
{
inline constexpr float butterworthQ = 0.70710677f;

inline constexpr int stages24 = 2;
inline constexpr float q24[stages24] = {0.5411961f, 1.3065629f};

inline constexpr int stages48 = 4;
inline constexpr float q48[stages48] = {0.50979561f, 0.60134488f, 0.89997619f, 2.5629156f};
} // namespace filterslope
