#pragma once

#include <cstdint>

namespace cmz::dsp
{
// Marsaglia's 32-bit xorshift (13, 17, 5): the next state of a cheap noise source. A state of 0 stays 0, so a
// caller seeds it with anything else.
inline std::uint32_t xorshift(std::uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}
} // namespace cmz::dsp
