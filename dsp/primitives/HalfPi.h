#pragma once

namespace cmz::dsp
{
// A quarter turn in float (pi / 2 rounded to the nearest float): the angle of an equal-power crossfade's
// full wet side, sin(mix * halfPi) wet and cos(mix * halfPi) dry.
inline constexpr float halfPi = 1.5707964f;
} // namespace cmz::dsp
