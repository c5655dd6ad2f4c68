#include "dsp/ThreeBandCrossover.h"

#include <algorithm>
#include <iterator>

namespace cmz::dsp
{
namespace
{
// One trapezoidal Butterworth stage; returns the low-pass and hands out band and high outputs.
inline float tptStage(float x, float g, float k, float a, float& s1, float& s2, float& bp, float& hp) noexcept
{
    hp = (x - (k + g) * s1 - s2) * a;
    bp = g * hp + s1;
    s1 = bp + g * hp;
    const float lp = g * bp + s2;
    s2 = lp + g * bp;
    return lp;
}
} // namespace

void ThreeBandCrossover::Section::design(double newRate, float hz)
{
    // A split at or above Nyquist makes tan() blow up; keep every split safely inside the band.
    const auto limit = static_cast<float>(0.49 * newRate);
    const float clamped = hz >= 10.0f ? std::min(hz, limit) : 10.0f;
    sampleRate = newRate;
    frequency = clamped;
    coefficients.setButterworth(newRate, clamped);
}

void ThreeBandCrossover::prepare(double sampleRate)
{
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    redesign();
    reset();
}

void ThreeBandCrossover::setSplits(float lowSplitHz, float highSplitHz)
{
    if (lowSplitHz == lastLowSplit && highSplitHz == lastHighSplit && lowSplit.sampleRate == rate)
        return;
    lastLowSplit = lowSplitHz;
    lastHighSplit = highSplitHz;
    redesign();
}

void ThreeBandCrossover::redesign()
{
    lowSplit.design(rate, lastLowSplit);
    highSplit.design(rate, lastHighSplit);
    lowAllpass.design(rate, lastHighSplit);
}

void ThreeBandCrossover::reset() noexcept
{
    for (auto* section : {&lowSplit, &highSplit, &lowAllpass})
        std::fill(std::begin(section->state), std::end(section->state), 0.0f);
}

void ThreeBandCrossover::process(const float* in, float* low, float* mid, float* high, int n) noexcept
{
    const float gL = lowSplit.coefficients.g;
    const float kL = lowSplit.coefficients.k;
    const float aL = lowSplit.coefficients.a;
    const float gH = highSplit.coefficients.g;
    const float kH = highSplit.coefficients.k;
    const float aH = highSplit.coefficients.a;
    const float gA = lowAllpass.coefficients.g;
    const float kA = lowAllpass.coefficients.k;
    const float aA = lowAllpass.coefficients.a;

    float l1 = lowSplit.state[0], l2 = lowSplit.state[1], l3 = lowSplit.state[2], l4 = lowSplit.state[3];
    float h1 = highSplit.state[0], h2 = highSplit.state[1], h3 = highSplit.state[2], h4 = highSplit.state[3];
    float p1 = lowAllpass.state[0], p2 = lowAllpass.state[1];

    for (int i = 0; i < n; ++i)
    {
        float bp = 0.0f, hp = 0.0f, bp2 = 0.0f, hp2 = 0.0f;

        // Fourth-order Linkwitz-Riley low-pass at the low split; the first stage's all-pass minus it is the
        // matching high-pass.
        const float lp1 = tptStage(in[i], gL, kL, aL, l1, l2, bp, hp);
        const float lpLow = tptStage(lp1, gL, kL, aL, l3, l4, bp2, hp2);
        const float upper = (lp1 - kL * bp + hp) - lpLow;

        const float lpUpper1 = tptStage(upper, gH, kH, aH, h1, h2, bp, hp);
        const float lpMid = tptStage(lpUpper1, gH, kH, aH, h3, h4, bp2, hp2);
        mid[i] = lpMid;
        high[i] = (lpUpper1 - kH * bp + hp) - lpMid;

        // The low band gets the high split's all-pass so that all three bands share one phase response.
        const float lpA = tptStage(lpLow, gA, kA, aA, p1, p2, bp, hp);
        low[i] = lpA - kA * bp + hp;
    }

    lowSplit.state[0] = l1;
    lowSplit.state[1] = l2;
    lowSplit.state[2] = l3;
    lowSplit.state[3] = l4;
    highSplit.state[0] = h1;
    highSplit.state[1] = h2;
    highSplit.state[2] = h3;
    highSplit.state[3] = h4;
    lowAllpass.state[0] = p1;
    lowAllpass.state[1] = p2;
}
} // namespace cmz::dsp
