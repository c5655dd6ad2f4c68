// The eight-lane form of ThreeBandCrossover::processPair, compiled for AVX2 and entered only where the processor has
// it.
#include "dsp/ThreeBandCrossover.h"

#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

// Only what this file alone uses is compiled for AVX2.
#pragma GCC push_options
#pragma GCC target("avx2")
#include "dsp/ThreeBandCrossoverEight.h"

namespace cmz::dsp
{
void ThreeBandCrossover::processPairEight(ThreeBandCrossover& a, ThreeBandCrossover& b, const float* inA,
                                          const float* inB, float* const* bandsA, float* const* bandsB, int n) noexcept
{
    ThreeBandCrossoverEight::BandLines lines{bandsA, bandsB};
    ThreeBandCrossoverEight::run(a, b, inA, inB, n, lines);
}
} // namespace cmz::dsp
#pragma GCC pop_options

namespace cmz::dsp
{
bool ThreeBandCrossover::wideAvailable() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
} // namespace cmz::dsp
#else
namespace cmz::dsp
{
void ThreeBandCrossover::processPairEight(ThreeBandCrossover& a, ThreeBandCrossover& b, const float* inA,
                                          const float* inB, float* const* bandsA, float* const* bandsB, int n) noexcept
{
    processPairFour(a, b, inA, inB, bandsA, bandsB, n);
}

bool ThreeBandCrossover::wideAvailable() noexcept
{
    return false;
}
} // namespace cmz::dsp
#endif
