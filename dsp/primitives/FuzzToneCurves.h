#pragma once

namespace cmz::dsp
{
// The fuzz-tone width w turned into the tone filter's Q: 1.252 / w^0.645 up to w = 1.9 (w held at
// 0.05 or more), then a geometric fall to 0.25 at w = 3 and flat beyond. Not-a-number counts as 1.
float fuzzToneQForWidth(float width) noexcept;

// The fuzz-tone width turned into its wet amount: 1 up to w = 1.9, 1 - ((w - 1.9) / 1.1)^2.5 up to
// w = 3, then 0. Not-a-number counts as 1.
float fuzzToneMixForWidth(float width) noexcept;
} // namespace cmz::dsp
