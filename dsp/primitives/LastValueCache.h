#pragma once

#include <cstdint>
#include <cstring>

namespace cmz::dsp
{
// Remembers a pure function's last argument and result, for settings that are turned into coefficients on every
// block but seldom move. The argument is compared by its bits, so a repeat hands back exactly what the function
// would have given again (the sign of a zero and not-a-numbers included).
template <typename Result> class LastValueCache
{
public:
    template <typename Compute> Result get(float argument, Compute&& compute)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &argument, sizeof bits);
        if (!held || bits != lastBits)
        {
            lastResult = compute(argument);
            lastBits = bits;
            held = true;
        }
        return lastResult;
    }

private:
    std::uint32_t lastBits = 0;
    bool held = false;
    Result lastResult{};
};
} // namespace cmz::dsp
