/*
 * Splits one channel, or two channels side by side, into low, mid and high bands using two
 * fourth-order Linkwitz-Riley splits in series, plus an all-pass on the low band. Each Section
 * keeps its coefficients and integrator state. prepare or setSplits designs all three sections.
 * The process calls read those coefficients, carry the states through a Running copy held in
 * locals, and write them back at the end of the block. processPair puts the two channels into
 * register lanes, taking the eight-lane path when the processor supports it and the four-lane path
 * otherwise.
 */
#include "dsp/ThreeBandCrossover.h"

#include "dsp/TptLanes.h"

#include <algorithm>
#include <type_traits>
#include <initializer_list>
#include <iterator>

namespace cmz::dsp
{
void ThreeBandCrossover::Section::design(double newRate, float hz)
{
    // A split at or above Nyquist makes tan() blow up; keep every split safely inside the band.
    const auto limit = static_cast<float>(0.49 * newRate);
    // Not-a-number fails the >= test and becomes 10 Hz as well. At 48000 Hz the limit is 23520 Hz,
    // so a request of 30000 Hz is designed at 23520 Hz.
    const float clamped = hz >= 10.0f ? std::min(hz, limit) : 10.0f;
    sampleRate = newRate;
    frequency = clamped;
    coefficients.setButterworth(newRate, clamped);
}

void ThreeBandCrossover::prepare(double sampleRate)
{
    // A zero, negative or not-a-number rate falls back to 44100 Hz; the sections are redesigned
    // before their states are cleared.
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    redesign();
    reset();
}

void ThreeBandCrossover::setSplits(float lowSplitHz, float highSplitHz)
{
    // If the rate has changed since the sections were last designed, they are redesigned even when
    // both splits repeat. A not-a-number split never compares equal, so it is redesigned on every
    // call.
    if (lowSplitHz == lastLowSplit && highSplitHz == lastHighSplit && lowSplit.sampleRate == rate)
        return;
    lastLowSplit = lowSplitHz;
    lastHighSplit = highSplitHz;
    redesign();
}

void ThreeBandCrossover::redesign()
{
    // Uses the stored split values, so prepare can rebuild the sections at a new rate without
    // being given the splits again.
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
    // A finite state times zero gives zero, while an infinite or not-a-number state gives
    // not-a-number, which makes the whole sum not-a-number. The sum is therefore zero exactly when
    // every state is finite.
    float sum = 0.0f;
    for (const auto* section : {&lowSplit, &highSplit, &lowAllpass})
        for (const float state : section->state)
            sum += state * 0.0f;
    if (sum == 0.0f)
        return false;
    // All ten states are cleared, and true tells the caller that they were.
    reset();
    return true;
}

// The ten integrator states of one channel (or of a channel per lane), held in registers through a loop.
template <typename T> struct ThreeBandCrossover::Running
{
    T l1, l2, l3, l4; // low split, two stages
    T h1, h2, h3, h4; // high split, two stages
    T p1, p2;         // all-pass of the low band at the high split

    explicit Running(const ThreeBandCrossover& x) noexcept
        : l1(x.lowSplit.state[0]), l2(x.lowSplit.state[1]), l3(x.lowSplit.state[2]), l4(x.lowSplit.state[3]),
          h1(x.highSplit.state[0]), h2(x.highSplit.state[1]), h3(x.highSplit.state[2]), h4(x.highSplit.state[3]),
          p1(x.lowAllpass.state[0]), p2(x.lowAllpass.state[1])
    {
    }

    Running(const ThreeBandCrossover& a, const ThreeBandCrossover& b) noexcept
        : l1(pair(a.lowSplit, b.lowSplit, 0)), l2(pair(a.lowSplit, b.lowSplit, 1)), l3(pair(a.lowSplit, b.lowSplit, 2)),
          l4(pair(a.lowSplit, b.lowSplit, 3)), h1(pair(a.highSplit, b.highSplit, 0)),
          h2(pair(a.highSplit, b.highSplit, 1)), h3(pair(a.highSplit, b.highSplit, 2)),
          h4(pair(a.highSplit, b.highSplit, 3)), p1(pair(a.lowAllpass, b.lowAllpass, 0)),
          p2(pair(a.lowAllpass, b.lowAllpass, 1))
    {
    }

    static Float4 pair(const Section& a, const Section& b, int i) noexcept
    {
        return Float4::lanes(a.state[i], b.state[i]);
    }

    // lane picks which channel of a Float4 run is written back; the float form has only one value
    // and ignores it.
    void storeInto(ThreeBandCrossover& x, int lane = 0) const noexcept
    {
        const auto value = [lane](const T& v)
        {
            if constexpr (std::is_same_v<T, float>)
            {
                static_cast<void>(lane);
                return v;
            }
            else
                return v.lane(lane);
        };
        x.lowSplit.state[0] = value(l1);
        x.lowSplit.state[1] = value(l2);
        x.lowSplit.state[2] = value(l3);
        x.lowSplit.state[3] = value(l4);
        x.highSplit.state[0] = value(h1);
        x.highSplit.state[1] = value(h2);
        x.highSplit.state[2] = value(h3);
        x.highSplit.state[3] = value(h4);
        x.lowAllpass.state[0] = value(p1);
        x.lowAllpass.state[1] = value(p2);
    }

    template <typename Coefficients>
    void step(const Coefficients& cL, const Coefficients& cH, const Coefficients& cA, T x, T& low, T& mid,
              T& high) noexcept
    {
        // Fourth-order Linkwitz-Riley low-pass at the low split; the first stage's all-pass minus it is the
        // matching high-pass.
        const auto low1 = cL.process(x, l1, l2);
        const T lpLow = cL.process(low1.low, l3, l4).low;
        const T upper = (low1.low - cL.k * low1.band + low1.high) - lpLow;

        const auto high1 = cH.process(upper, h1, h2);
        const T lpMid = cH.process(high1.low, h3, h4).low;
        mid = lpMid;
        high = (high1.low - cH.k * high1.band + high1.high) - lpMid;

        // The low band gets the high split's all-pass so that all three bands share one phase response.
        const auto allpass = cA.process(lpLow, p1, p2);
        low = allpass.low - cA.k * allpass.band + allpass.high;
    }
};

void ThreeBandCrossover::process(const float* in, float* low, float* mid, float* high, int n) noexcept
{
    // Coefficients are copied into locals so the loop does not reread the members at each sample.
    const TptCoefficients cL = lowSplit.coefficients;
    const TptCoefficients cH = highSplit.coefficients;
    const TptCoefficients cA = lowAllpass.coefficients;
    Running<float> r(*this);
    for (int i = 0; i < n; ++i)
        r.step(cL, cH, cA, in[i], low[i], mid[i], high[i]);
    // States go back into the members only once, after the last sample, so the next block
    // continues where this one stopped.
    r.storeInto(*this);
}

void ThreeBandCrossover::processPair(ThreeBandCrossover& a, ThreeBandCrossover& b, const float* inA, const float* inB,
                                     float* const* bandsA, float* const* bandsB, int n) noexcept
{
    // The processor check runs once, on the first call, and its result is reused for every later
    // pair.
    static const bool wide = wideAvailable();
    if (wide)
        processPairEight(a, b, inA, inB, bandsA, bandsB, n);
    else
        processPairFour(a, b, inA, inB, bandsA, bandsB, n);
}

void ThreeBandCrossover::processPairFour(ThreeBandCrossover& a, ThreeBandCrossover& b, const float* inA,
                                         const float* inB, float* const* bandsA, float* const* bandsB, int n) noexcept
{
    // The two channels in the lanes of one register: each lane does the arithmetic of process().
    const TptLanes cL(a.lowSplit.coefficients, b.lowSplit.coefficients);
    const TptLanes cH(a.highSplit.coefficients, b.highSplit.coefficients);
    const TptLanes cA(a.lowAllpass.coefficients, b.lowAllpass.coefficients);
    Running<Float4> r(a, b);
    // bandsA and bandsB each hold three outputs in the order low, mid, high.
    float* const lowA = bandsA[0];
    float* const midA = bandsA[1];
    float* const highA = bandsA[2];
    float* const lowB = bandsB[0];
    float* const midB = bandsB[1];
    float* const highB = bandsB[2];
    for (int i = 0; i < n; ++i)
    {
        Float4 low, mid, high;
        // Channel a rides in lane 0 and channel b in lane 1; the read-back below and the storeInto
        // calls follow the same assignment.
        r.step(cL, cH, cA, Float4::lanes(inA[i], inB[i]), low, mid, high);
        lowA[i] = low.lane0();
        lowB[i] = low.lane1();
        midA[i] = mid.lane0();
        midB[i] = mid.lane1();
        highA[i] = high.lane0();
        highB[i] = high.lane1();
    }
    r.storeInto(a, 0);
    r.storeInto(b, 1);
}
} // namespace cmz::dsp
