// The eight-lane form of MultibandGainKernel, compiled for AVX2 and entered only where the processor has it.
#include "dsp/modules/MultibandDynamics/MultibandGainKernel.h"

#include "dsp/lanes/WideLanes.h"

#if CMZ_WIDE_LANES
#include <immintrin.h>

// Only what this file alone uses is compiled for AVX2: the lane type, the passes instantiated for it, and the entry.
#pragma GCC push_options
#pragma GCC target("avx2")
#include "dsp/lanes/Float8.h"
#include "dsp/modules/MultibandDynamics/MultibandGainLanes.h"

namespace cmz::dsp
{
void MultibandGainKernel::runEight(const float* signal, float* level, float* wet, float* dry, int m,
                                   bool withDry) const noexcept
{
    MultibandGainLanes<Float8>::run(*this, signal, level, wet, dry, m, withDry);
}
} // namespace cmz::dsp
#pragma GCC pop_options

#else
namespace cmz::dsp
{
void MultibandGainKernel::runEight(const float* signal, float* level, float* wet, float* dry, int m,
                                   bool withDry) const noexcept
{
    runFour(signal, level, wet, dry, m, withDry);
}
} // namespace cmz::dsp
#endif
