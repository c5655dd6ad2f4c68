// The eight-lane form of ThreeBandCrossover::processPair, compiled for AVX2 and entered only where the processor has
// it.
#include "dsp/modules/MultibandDynamics/ThreeBandCrossover.h"

#include "dsp/lanes/WideLanes.h"

#if CMZ_WIDE_LANES
#include <immintrin.h>

// Only what this file alone uses is compiled for AVX2.
#pragma GCC push_options
#pragma GCC target("avx2")
#include "dsp/modules/MultibandDynamics/ThreeBandCrossoverEight.h"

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

#else
namespace cmz::dsp
{
void ThreeBandCrossover::processPairEight(ThreeBandCrossover& a, ThreeBandCrossover& b, const float* inA,
                                          const float* inB, float* const* bandsA, float* const* bandsB, int n) noexcept
{
    processPairFour(a, b, inA, inB, bandsA, bandsB, n);
}
} // namespace cmz::dsp
#endif
