// The parts of MultibandDynamics that run in eight lanes, compiled for AVX2 and entered only where the processor
// has it (MultibandGainKernel::wideAvailable).
#include "dsp/MultibandDynamics.h"

#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

// Only what this file alone uses is compiled for AVX2.
#pragma GCC push_options
#pragma GCC target("avx2")
#include "dsp/Float8.h"

namespace cmz::dsp
{
// The numbers of detectLevelsPair with both channels in one register: lanes 0..2 hold the bands of the left
// channel, lanes 4..6 those of the right. Four samples at a time are turned from band lines into per-sample
// registers and back.
void MultibandDynamics::detectLevelsEight(int n) noexcept
{
    // Lane k = 4c + b holds band b of channel c. Lanes 3 and 7, and any lane past numBands, keep
    // zero gain and state, and their values are never written back to a follower.
    float s[8] = {}, g[8] = {}, a[8] = {}, r[8] = {}, ar[8] = {}, rr[8] = {};
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < numBands; ++b)
        {
            const auto& f = followers[static_cast<size_t>(b)][static_cast<size_t>(c)];
            const int k = c * 4 + b;
            s[k] = rmsDetection ? f.meanSquareState : f.peakState;
            g[k] = bands[static_cast<size_t>(b)].inputGain;
            a[k] = f.attackCoefficient;
            r[k] = f.releaseCoefficient;
            ar[k] = 1.0f - f.attackCoefficient;
            rr[k] = 1.0f - f.releaseCoefficient;
        }
    Float8 state = Float8::load(s);
    const Float8 gain = Float8::load(g), attack = Float8::load(a), release = Float8::load(r),
                 attackRest = Float8::load(ar), releaseRest = Float8::load(rr);

    const bool rms = rmsDetection;
    const auto step = [&](Float8 x) noexcept
    {
        const Float8 v = gain * x;
        const Float8 input = rms ? v * v : Float8::abs(v);
        const Float8 e = state;
        // Each lane chooses on its own: attack when the new input exceeds the level, release
        // otherwise. With an attack of 0.9, a level of 0 meeting an input of 1 rises to 0.1.
        state = Float8::select(input > e, e * attack + input * attackRest, e * release + input * releaseRest);
        return state;
    };

    // The band lines alternate by channel in scratch, with 0, 2 and 4 for the left and 1, 3 and 5
    // for the right. The levels go to 6 to 11 in the same pattern.
    const float* const bandLeft[] = {scratch(0), scratch(2), scratch(4)};
    const float* const bandRight[] = {scratch(1), scratch(3), scratch(5)};
    float* const levelLeft[] = {scratch(6), scratch(8), scratch(10)};
    float* const levelRight[] = {scratch(7), scratch(9), scratch(11)};

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m128 l0 = _mm_loadu_ps(bandLeft[0] + i), l1 = _mm_loadu_ps(bandLeft[1] + i),
               l2 = _mm_loadu_ps(bandLeft[2] + i), l3 = _mm_setzero_ps();
        __m128 r0 = _mm_loadu_ps(bandRight[0] + i), r1 = _mm_loadu_ps(bandRight[1] + i),
               r2 = _mm_loadu_ps(bandRight[2] + i), r3 = _mm_setzero_ps();
        // After the transpose, l0 holds the three left bands of sample i in lanes 0 to 2 with 0 in
        // lane 3, l1 holds those of sample i + 1, and so on.
        _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        // The four steps run in sample order, because each one starts from the state the previous
        // one left.
        const __m256 e0 = step(Float8(_mm256_set_m128(r0, l0))).v;
        const __m256 e1 = step(Float8(_mm256_set_m128(r1, l1))).v;
        const __m256 e2 = step(Float8(_mm256_set_m128(r2, l2))).v;
        const __m256 e3 = step(Float8(_mm256_set_m128(r3, l3))).v;
        l0 = _mm256_castps256_ps128(e0);
        l1 = _mm256_castps256_ps128(e1);
        l2 = _mm256_castps256_ps128(e2);
        l3 = _mm256_castps256_ps128(e3);
        r0 = _mm256_extractf128_ps(e0, 1);
        r1 = _mm256_extractf128_ps(e1, 1);
        r2 = _mm256_extractf128_ps(e2, 1);
        r3 = _mm256_extractf128_ps(e3, 1);
        // Transposing back turns the per-sample levels into band lines again, and the fourth row,
        // which comes from the zero band, is dropped.
        _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_storeu_ps(levelLeft[0] + i, l0);
        _mm_storeu_ps(levelLeft[1] + i, l1);
        _mm_storeu_ps(levelLeft[2] + i, l2);
        _mm_storeu_ps(levelRight[0] + i, r0);
        _mm_storeu_ps(levelRight[1] + i, r1);
        _mm_storeu_ps(levelRight[2] + i, r2);
    }
    // The last n mod 4 samples go one at a time through the same step, with the unused lanes left
    // at 0.
    for (; i < n; ++i)
    {
        float x[8] = {};
        for (int b = 0; b < numBands; ++b)
        {
            x[b] = bandLeft[b][i];
            x[4 + b] = bandRight[b][i];
        }
        step(Float8::load(x)).store(x);
        for (int b = 0; b < numBands; ++b)
        {
            levelLeft[b][i] = x[b];
            levelRight[b][i] = x[4 + b];
        }
    }

    // Only the state of the active mode is written back, and the follower's other state is left
    // untouched.
    state.store(s);
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < numBands; ++b)
        {
            auto& f = followers[static_cast<size_t>(b)][static_cast<size_t>(c)];
            (rms ? f.meanSquareState : f.peakState) = s[c * 4 + b];
        }
}
} // namespace cmz::dsp
#pragma GCC pop_options
#else
namespace cmz::dsp
{
// Without GCC on x86, the two-channel pass does the work; this file reproduces its numbers in
// lanes.
void MultibandDynamics::detectLevelsEight(int n) noexcept
{
    detectLevelsPair(n);
}
} // namespace cmz::dsp
#endif
