#include "dsp/ThreeBandCrossover.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace cmz::dsp
{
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

bool ThreeBandCrossover::clearIfNotFinite() noexcept
{
    float sum = 0.0f;
    for (const auto* section : {&lowSplit, &highSplit, &lowAllpass})
        for (const float state : section->state)
            sum += state * 0.0f;
    if (sum == 0.0f)
        return false;
    reset();
    return true;
}

// The ten integrator states of one channel, held in registers through a loop.
struct ThreeBandCrossover::Running
{
    float l1, l2, l3, l4; // low split, two stages
    float h1, h2, h3, h4; // high split, two stages
    float p1, p2;         // all-pass of the low band at the high split

    explicit Running(const ThreeBandCrossover& x) noexcept
        : l1(x.lowSplit.state[0]), l2(x.lowSplit.state[1]), l3(x.lowSplit.state[2]), l4(x.lowSplit.state[3]),
          h1(x.highSplit.state[0]), h2(x.highSplit.state[1]), h3(x.highSplit.state[2]), h4(x.highSplit.state[3]),
          p1(x.lowAllpass.state[0]), p2(x.lowAllpass.state[1])
    {
    }

    void storeInto(ThreeBandCrossover& x) const noexcept
    {
        x.lowSplit.state[0] = l1;
        x.lowSplit.state[1] = l2;
        x.lowSplit.state[2] = l3;
        x.lowSplit.state[3] = l4;
        x.highSplit.state[0] = h1;
        x.highSplit.state[1] = h2;
        x.highSplit.state[2] = h3;
        x.highSplit.state[3] = h4;
        x.lowAllpass.state[0] = p1;
        x.lowAllpass.state[1] = p2;
    }

    void step(const TptCoefficients& cL, const TptCoefficients& cH, const TptCoefficients& cA, float x, float& low,
              float& mid, float& high) noexcept
    {
        // Fourth-order Linkwitz-Riley low-pass at the low split; the first stage's all-pass minus it is the
        // matching high-pass.
        const auto low1 = cL.process(x, l1, l2);
        const float lpLow = cL.process(low1.low, l3, l4).low;
        const float upper = (low1.low - cL.k * low1.band + low1.high) - lpLow;

        const auto high1 = cH.process(upper, h1, h2);
        const float lpMid = cH.process(high1.low, h3, h4).low;
        mid = lpMid;
        high = (high1.low - cH.k * high1.band + high1.high) - lpMid;

        // The low band gets the high split's all-pass so that all three bands share one phase response.
        const auto allpass = cA.process(lpLow, p1, p2);
        low = allpass.low - cA.k * allpass.band + allpass.high;
    }
};

void ThreeBandCrossover::process(const float* in, float* low, float* mid, float* high, int n) noexcept
{
    const TptCoefficients cL = lowSplit.coefficients;
    const TptCoefficients cH = highSplit.coefficients;
    const TptCoefficients cA = lowAllpass.coefficients;
    Running r(*this);
    for (int i = 0; i < n; ++i)
        r.step(cL, cH, cA, in[i], low[i], mid[i], high[i]);
    r.storeInto(*this);
}

void ThreeBandCrossover::processPair(ThreeBandCrossover& a, ThreeBandCrossover& b, const float* inA, const float* inB,
                                     float* const* bandsA, float* const* bandsB, int n) noexcept
{
    // Two independent recursions in one loop keep the core busy while each waits on its own chain.
    const TptCoefficients aL = a.lowSplit.coefficients, aH = a.highSplit.coefficients, aA = a.lowAllpass.coefficients;
    const TptCoefficients bL = b.lowSplit.coefficients, bH = b.highSplit.coefficients, bA = b.lowAllpass.coefficients;
    Running ra(a), rb(b);
    float* const lowA = bandsA[0];
    float* const midA = bandsA[1];
    float* const highA = bandsA[2];
    float* const lowB = bandsB[0];
    float* const midB = bandsB[1];
    float* const highB = bandsB[2];
    for (int i = 0; i < n; ++i)
    {
        ra.step(aL, aH, aA, inA[i], lowA[i], midA[i], highA[i]);
        rb.step(bL, bH, bA, inB[i], lowB[i], midB[i], highB[i]);
    }
    ra.storeInto(a);
    rb.storeInto(b);
}
} // namespace cmz::dsp
