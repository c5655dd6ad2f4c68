// The eight-lane form of MultibandGainKernel, compiled for AVX2 and entered only where the processor has it.
#include "dsp/MultibandGainKernel.h"

#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
#define CMZ_GAIN_KERNEL_WIDE 1
#else
#define CMZ_GAIN_KERNEL_WIDE 0
#endif

#if CMZ_GAIN_KERNEL_WIDE
#include <immintrin.h>

// Only what this file alone uses is compiled for AVX2: the lane type, the passes instantiated for it, and the entry.
#pragma GCC push_options
#pragma GCC target("avx2")
#include "dsp/Float8.h"
#include "dsp/MultibandGainLanes.h"

namespace cmz::dsp
{
void MultibandGainKernel::runEight(const float* signal, float* level, float* wet, float* dry, int m,
                                   bool withDry) const noexcept
{
    MultibandGainLanes<Float8>::run(*this, signal, level, wet, dry, m, withDry);
}
} // namespace cmz::dsp
#pragma GCC pop_options

namespace cmz::dsp
{
bool MultibandGainKernel::wideAvailable() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
} // namespace cmz::dsp
#else
namespace cmz::dsp
{
void MultibandGainKernel::runEight(const float* signal, float* level, float* wet, float* dry, int m,
                                   bool withDry) const noexcept
{
    runFour(signal, level, wet, dry, m, withDry);
}

bool MultibandGainKernel::wideAvailable() noexcept
{
    return false;
}
} // namespace cmz::dsp
#endif
