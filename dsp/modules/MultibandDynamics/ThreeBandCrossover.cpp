/*
 * Splits a signal into low, mid and high bands with two fourth-order Linkwitz-Riley splits and an
 * all-pass that realigns the low band, for one channel or for two channels at once. Each Section
 * keeps its rate, clamped frequency, coefficients and integrator states. prepare sets the rate,
 * designs and clears; setSplits redesigns only on a change. Every processing call loads the states
 * into registers (Running, or the staggered registers of pairStaggered), runs the samples and
 * writes the states back, so the next block continues where this one ended. The pair paths keep
 * channel a and channel b in separate lanes, each with its own coefficients and states.
 */
#include "dsp/modules/MultibandDynamics/ThreeBandCrossover.h"
#include "dsp/lanes/WideLanes.h"

#include "dsp/lanes/TptLanes.h"

#include <algorithm>
#include <type_traits>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace cmz::dsp
{
// The stored sampleRate is what setSplits compares with the current rate to decide whether a
// redesign is due.
void ThreeBandCrossover::Section::design(double newRate, float hz)
{
    // A split at or above Nyquist makes tan() blow up; keep every split safely inside the band.
    const auto limit = static_cast<float>(0.49 * newRate);
    // Below 10 Hz, and for a NaN (every comparison with it fails), the split becomes 10 Hz; above
    // 0.49 of the rate it is capped, e.g. 30000 Hz at 48000 Hz becomes 23520 Hz.
    const float clamped = hz >= 10.0f ? std::min(hz, limit) : 10.0f;
    sampleRate = newRate;
    frequency = clamped;
    coefficients.setButterworth(newRate, clamped);
}

void ThreeBandCrossover::prepare(double sampleRate)
{
    // A zero, negative or NaN rate falls back to 44100 Hz so the designs below always get a usable
    // rate.
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    // Both coefficients and states are renewed, so no state built at an earlier rate runs with the
    // new coefficients.
    redesign();
    reset();
}

void ThreeBandCrossover::setSplits(float lowSplitHz, float highSplitHz)
{
    // Skips only when both requested values equal the last ones and the low split was designed at
    // the current rate; the raw requests are compared, not the clamped ones, so a NaN request
    // never matches and always redesigns.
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
    // The low band's all-pass is designed from the same rate and frequency as highSplit, so it
    // gets the same coefficients and the same phase as that split.
    lowAllpass.design(rate, lastHighSplit);
}

void ThreeBandCrossover::reset() noexcept
{
    // Clears every integrator state of the three sections; the coefficients stay as designed.
    for (auto* section : {&lowSplit, &highSplit, &lowAllpass})
        std::fill(std::begin(section->state), std::end(section->state), 0.0f);
}

bool ThreeBandCrossover::clearIfNotFinite() noexcept
{
    // A finite state times zero is zero, while an infinity or NaN times zero is NaN, so the sum
    // stays zero only when all ten states are finite.
    float sum = 0.0f;
    for (const auto* section : {&lowSplit, &highSplit, &lowAllpass})
        for (const float state : section->state)
            sum += state * 0.0f;
    if (sum == 0.0f)
        return false;
    // One non-finite state clears all of them; true tells the caller a reset happened.
    reset();
    return true;
}

// The ten integrator states of one channel (or of a channel per lane), held in registers through a loop.
template <typename T> struct ThreeBandCrossover::Running
{
    T l1, l2, l3, l4; // low split, two stages
    T h1, h2, h3, h4; // high split, two stages
    T p1, p2;         // all-pass of the low band at the high split

    // Loads one crossover's states; process uses it with T = float.
    explicit Running(const ThreeBandCrossover& x) noexcept
        : l1(x.lowSplit.state[0]), l2(x.lowSplit.state[1]), l3(x.lowSplit.state[2]), l4(x.lowSplit.state[3]),
          h1(x.highSplit.state[0]), h2(x.highSplit.state[1]), h3(x.highSplit.state[2]), h4(x.highSplit.state[3]),
          p1(x.lowAllpass.state[0]), p2(x.lowAllpass.state[1])
    {
    }

    // Puts a's and b's value of each state side by side in one register; storeInto with lanes 0
    // and 1 reads them back.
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

    // Writes the states back so the next block starts from them; lane picks the channel when T
    // holds several.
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

    // Serves float with TptCoefficients and Float4 with TptLanes; each process call updates its
    // two states in place, so the order of the calls is the signal's path.
    template <typename Coefficients>
    void step(const Coefficients& cL, const Coefficients& cH, const Coefficients& cA, T x, T& low, T& mid,
              T& high) noexcept
    {
        // Fourth-order Linkwitz-Riley low-pass at the low split; the first stage's all-pass minus it is the
        // matching high-pass.
        const auto low1 = cL.process(x, l1, l2);
        const T lpLow = cL.process(low1.low, l3, l4).low;
        // upper carries everything above the low split into the high split.
        const T upper = (low1.low - cL.k * low1.band + low1.high) - lpLow;

        const auto high1 = cH.process(upper, h1, h2);
        const T lpMid = cH.process(high1.low, h3, h4).low;
        mid = lpMid;
        // The high split divides upper the same way, so mid + high is that split's all-pass of
        // upper.
        high = (high1.low - cH.k * high1.band + high1.high) - lpMid;

        // The low band gets the high split's all-pass so that all three bands share one phase response.
        const auto allpass = cA.process(lpLow, p1, p2);
        // Since cA equals cH (see redesign), low + mid + high is the input through the low split's
        // all-pass and then the high split's, not the input itself.
        low = allpass.low - cA.k * allpass.band + allpass.high;
    }
};

void ThreeBandCrossover::process(const float* in, float* low, float* mid, float* high, int n) noexcept
{
    // The loop works on local copies of coefficients and states; the states are written back once
    // at the end, and n of zero leaves them unchanged.
    const TptCoefficients cL = lowSplit.coefficients;
    const TptCoefficients cH = highSplit.coefficients;
    const TptCoefficients cA = lowAllpass.coefficients;
    Running<float> r(*this);
    for (int i = 0; i < n; ++i)
        r.step(cL, cH, cA, in[i], low[i], mid[i], high[i]);
    r.storeInto(*this);
}

void ThreeBandCrossover::processPair(ThreeBandCrossover& a, ThreeBandCrossover& b, const float* inA, const float* inB,
                                     float* const* bandsA, float* const* bandsB, int n) noexcept
{
    // Eight lanes only where the processor has AVX2; otherwise the four-lane form.
    if (wideLanesAvailable())
        processPairEight(a, b, inA, inB, bandsA, bandsB, n);
    else
        processPairFour(a, b, inA, inB, bandsA, bandsB, n);
}

void ThreeBandCrossover::processPairFour(ThreeBandCrossover& a, ThreeBandCrossover& b, const float* inA,
                                         const float* inB, float* const* bandsA, float* const* bandsB, int n) noexcept
{
#if CMZ_FLOAT4_SSE2
    // With SSE2 registers the staggered pipeline is taken; otherwise each channel in its own lane.
    pairStaggered(a, b, inA, inB, bandsA, bandsB, n);
#else
    pairInLanes(a, b, inA, inB, bandsA, bandsB, n);
#endif
}

void ThreeBandCrossover::pairInLanes(ThreeBandCrossover& a, ThreeBandCrossover& b, const float* inA, const float* inB,
                                     float* const* bandsA, float* const* bandsB, int n) noexcept
{
    // The two channels in the lanes of one register: each lane does the arithmetic of process().
    const TptLanes cL(a.lowSplit.coefficients, b.lowSplit.coefficients);
    const TptLanes cH(a.highSplit.coefficients, b.highSplit.coefficients);
    const TptLanes cA(a.lowAllpass.coefficients, b.lowAllpass.coefficients);
    // Channel a in lane 0 and b in lane 1, matching the lane0 and lane1 reads and the two
    // storeInto calls.
    Running<Float4> r(a, b);
    float* const lowA = bandsA[0];
    float* const midA = bandsA[1];
    float* const highA = bandsA[2];
    float* const lowB = bandsB[0];
    float* const midB = bandsB[1];
    float* const highB = bandsB[2];
    for (int i = 0; i < n; ++i)
    {
        Float4 low, mid, high;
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

#if CMZ_FLOAT4_SSE2
// The arrangement of the eight-lane form (ThreeBandCrossoverEight) in three four-lane registers: the first holds
// the two low-split stages (lanes 0, 1 on sample t, lanes 2, 3 on t - 2), the second the two high-split stages
// (t - 4, t - 6), the third the low band's all-pass in lanes 2 and 3 (t - 4). Each stage takes what its feeder gave
// two steps before and does the arithmetic of process().
void ThreeBandCrossover::pairStaggered(ThreeBandCrossover& a, ThreeBandCrossover& b, const float* inA, const float* inB,
                                       float* const* bandsA, float* const* bandsB, int n) noexcept
{
    // Four lanes of one section kind: lanes 0, 1 get the first coefficient pair, lanes 2, 3 the
    // second; all three uses pass the same section twice, since both stages of a split share its
    // coefficients.
    struct Stage
    {
        // gk is g + k, precomputed so the high output needs one multiply of the first state.
        __m128 g, gk, a, k;

        Stage(const TptCoefficients& lower0, const TptCoefficients& lower1, const TptCoefficients& upper0,
              const TptCoefficients& upper1) noexcept
            : g(_mm_setr_ps(lower0.g, lower1.g, upper0.g, upper1.g)),
              gk(_mm_add_ps(g, _mm_setr_ps(lower0.k, lower1.k, upper0.k, upper1.k))),
              a(_mm_setr_ps(lower0.a, lower1.a, upper0.a, upper1.a)),
              k(_mm_setr_ps(lower0.k, lower1.k, upper0.k, upper1.k))
        {
        }

        // One step of the section arithmetic; high, band and low-pass out, the new states in n1, n2.
        void run(__m128 x, __m128 s1, __m128 s2, __m128& high, __m128& band, __m128& lp, __m128& n1,
                 __m128& n2) const noexcept
        {
            // high = (x - (g + k) s1 - s2) a, band = g high + s1, lp = g band + s2; then the new
            // states band + g high and lp + g band.
            high = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(gk, s1)), s2), a);
            const __m128 gh = _mm_mul_ps(g, high);
            band = _mm_add_ps(gh, s1);
            const __m128 gb = _mm_mul_ps(g, band);
            lp = _mm_add_ps(gb, s2);
            n1 = _mm_add_ps(band, gh);
            n2 = _mm_add_ps(lp, gb);
        }

        // low - k band + high
        __m128 allpass(__m128 high, __m128 band, __m128 lp) const noexcept
        {
            return _mm_add_ps(_mm_sub_ps(lp, _mm_mul_ps(k, band)), high);
        }
    };

    const Stage lowStages(a.lowSplit.coefficients, b.lowSplit.coefficients, a.lowSplit.coefficients,
                          b.lowSplit.coefficients);
    const Stage highStages(a.highSplit.coefficients, b.highSplit.coefficients, a.highSplit.coefficients,
                           b.highSplit.coefficients);
    const Stage allpassStage(a.lowAllpass.coefficients, b.lowAllpass.coefficients, a.lowAllpass.coefficients,
                             b.lowAllpass.coefficients);

    // States i of a and b in lanes 0, 1 and states j in lanes 2, 3: for a split, the first stage's
    // states 0, 1 and the second stage's 2, 3, matching its Stage's lanes.
    const auto pairOf = [](const Section& x, const Section& y, int i, int j)
    { return _mm_setr_ps(x.state[i], y.state[i], x.state[j], y.state[j]); };
    __m128 l1 = pairOf(a.lowSplit, b.lowSplit, 0, 2), l2 = pairOf(a.lowSplit, b.lowSplit, 1, 3);
    __m128 h1 = pairOf(a.highSplit, b.highSplit, 0, 2), h2 = pairOf(a.highSplit, b.highSplit, 1, 3);
    // The all-pass runs only in lanes 2 and 3; lanes 0 and 1 are loaded the same way but never
    // written back.
    __m128 p1 = pairOf(a.lowAllpass, b.lowAllpass, 0, 0), p2 = pairOf(a.lowAllpass, b.lowAllpass, 1, 1);

    // What a step leaves for the step two later, by the step's parity.
    __m128 lowL[2], lowH[2], restL[2], allpassL[2], allpassH[2], lowBand[2];
    // Zeroed so the first steps read defined values; lanes whose sample does not exist yet are
    // masked out of the state updates, and nothing before step 6 is stored.
    for (int q = 0; q < 2; ++q)
        lowL[q] = lowH[q] = restL[q] = allpassL[q] = allpassH[q] = lowBand[q] = _mm_setzero_ps();

    // Lanes 2 and 3 of the returned registers: the low, mid and high bands of sample t - 6 (left, right).
    struct Bands
    {
        __m128 low, mid, high;
    };

    // Bitwise blend: lanes where the comparison mask is all ones take x, all zeros take y.
    const auto select = [](__m128 mask, __m128 x, __m128 y)
    { return _mm_or_ps(_mm_and_ps(mask, x), _mm_andnot_ps(mask, y)); };

    // masked is std::true_type at the edges, where some lanes hold samples outside 0 .. n - 1 and
    // must not move their states, and std::false_type in the full middle, where every lane
    // advances.
    const auto step = [&](int t, __m128 in, auto masked, __m128 activeL, __m128 activeH) noexcept
    {
        // Step t reads the slot of its parity, which step t - 2 filled, and refills it for step t
        // + 2; odd and even steps never share a slot.
        const int p = t & 1;
        // Lanes 0, 1 the input of sample t, lanes 2, 3 the first stage's low-pass of sample t - 2,
        // which feeds the second stage.
        const __m128 xL = _mm_shuffle_ps(in, lowL[p], _MM_SHUFFLE(1, 0, 1, 0));
        // Lanes 0, 1 the upper signal of sample t - 4 (lanes 2, 3 of restL), lanes 2, 3 the high
        // split's first-stage low-pass of sample t - 6.
        const __m128 xH = _mm_shuffle_ps(restL[p], lowH[p], _MM_SHUFFLE(1, 0, 3, 2));
        // Lanes 2, 3 hold the two-stage low-pass of sample t - 4, the low band before its
        // all-pass; the results of lanes 0, 1 are not read.
        const __m128 xA = lowL[p];

        __m128 hiL, bandL, lpL, nl1, nl2, hiH, bandH, lpH, nh1, nh2, hiA, bandA, lpA, np1, np2;
        lowStages.run(xL, l1, l2, hiL, bandL, lpL, nl1, nl2);
        highStages.run(xH, h1, h2, hiH, bandH, lpH, nh1, nh2);
        allpassStage.run(xA, p1, p2, hiA, bandA, lpA, np1, np2);
        if constexpr (decltype(masked)::value)
        {
            l1 = select(activeL, nl1, l1);
            l2 = select(activeL, nl2, l2);
            h1 = select(activeH, nh1, h1);
            h2 = select(activeH, nh2, h2);
            // The all-pass lanes 2, 3 work on sample t - 4, as lanes 0, 1 of the high stages do,
            // so they copy that activity.
            const __m128 activeA = _mm_shuffle_ps(activeH, activeH, _MM_SHUFFLE(1, 0, 1, 0));
            p1 = select(activeA, np1, p1);
            p2 = select(activeA, np2, p2);
        }
        else
        {
            static_cast<void>(activeL);
            static_cast<void>(activeH);
            l1 = nl1;
            l2 = nl2;
            h1 = nh1;
            h2 = nh2;
            p1 = np1;
            p2 = np2;
        }

        const __m128 apL = lowStages.allpass(hiL, bandL, lpL);
        const __m128 apH = highStages.allpass(hiH, bandH, lpH);
        // Lanes 2, 3: the first-stage all-pass of sample t - 2 (from step t - 2, moved up from
        // lanes 0, 1) minus the two-stage low-pass of that sample, the upper signal that the high
        // stages read at step t + 2.
        const __m128 newRestL = _mm_sub_ps(_mm_shuffle_ps(allpassL[p], allpassL[p], _MM_SHUFFLE(1, 0, 1, 0)), lpL);
        // Lanes 2, 3: the high band of sample t - 6, its first-stage all-pass from step t - 2
        // minus its two-stage low-pass.
        const __m128 restH = _mm_sub_ps(_mm_shuffle_ps(allpassH[p], allpassH[p], _MM_SHUFFLE(1, 0, 1, 0)), lpH);
        // All three belong to sample t - 6: lowBand is the all-pass made at step t - 2, and lanes
        // 2, 3 of lpH are the mid band.
        const Bands out{lowBand[p], lpH, restH};

        lowL[p] = lpL;
        lowH[p] = lpH;
        restL[p] = newRestL;
        allpassL[p] = apL;
        allpassH[p] = apH;
        // The low band of sample t - 4, emitted two steps later with that sample's other bands.
        lowBand[p] = allpassStage.allpass(hiA, bandA, lpA);
        return out;
    };

    float* const lines[2][3] = {{bandsA[0], bandsA[1], bandsA[2]}, {bandsB[0], bandsB[1], bandsB[2]}};
    // Writes sample s of all six lines from lanes 2 and 3; used at the edges, where steps come one
    // at a time.
    const auto storeOne = [&lines](int s, const Bands& y)
    {
        alignas(16) float v[3][4];
        _mm_store_ps(v[0], y.low);
        _mm_store_ps(v[1], y.mid);
        _mm_store_ps(v[2], y.high);
        for (int c = 0; c < 2; ++c)
            for (int band = 0; band < 3; ++band)
                lines[c][band][s] = v[band][2 + c];
    };
    // Four samples of a band, their pairs in lanes 2 and 3 of q0 .. q3, into the band's two lines.
    const auto storeFour = [](float* left, float* right, __m128 q0, __m128 q1, __m128 q2, __m128 q3)
    {
        // first holds lanes 2, 3 of q0 then q1, second those of q2 and q3; their even lanes give
        // the four left samples, the odd lanes the right.
        const __m128 first = _mm_shuffle_ps(q0, q1, _MM_SHUFFLE(3, 2, 3, 2));
        const __m128 second = _mm_shuffle_ps(q2, q3, _MM_SHUFFLE(3, 2, 3, 2));
        _mm_storeu_ps(left, _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(right, _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    };

    // Each lane's sample lies this far behind t: the low-split stages at t and t - 2, the
    // high-split stages at t - 4 and t - 6.
    const __m128 offsetsL = _mm_setr_ps(0.0f, 0.0f, 2.0f, 2.0f);
    const __m128 offsetsH = _mm_setr_ps(4.0f, 4.0f, 6.0f, 6.0f);
    // For whole-number positions, position < n - 0.5 means position <= n - 1, so a lane is active
    // only on samples 0 .. n - 1.
    const __m128 last = _mm_set1_ps(static_cast<float>(n) - 0.5f);
    const auto activeAt = [&last](__m128 position)
    { return _mm_and_ps(_mm_cmpge_ps(position, _mm_setzero_ps()), _mm_cmplt_ps(position, last)); };
    const auto edgeStep = [&](int t)
    {
        const __m128 now = _mm_set1_ps(static_cast<float>(t));
        // Past the end the input is zero; those lanes are inactive, and lanes 2, 3 of in are never
        // read since xL takes only lanes 0, 1.
        const __m128 in = t < n ? _mm_setr_ps(inA[t], inB[t], 0.0f, 0.0f) : _mm_setzero_ps();
        const Bands y =
            step(t, in, std::true_type{}, activeAt(_mm_sub_ps(now, offsetsL)), activeAt(_mm_sub_ps(now, offsetsH)));
        // Step t completes sample t - 6, so the first six steps only fill the pipeline.
        if (t >= 6)
            storeOne(t - 6, y);
    };

    // Sample n - 1 leaves at step n + 5: n = 3 runs steps 0 .. 8 and stores samples 0 .. 2; n = 0
    // runs steps 0 .. 5 with every lane masked, so the states stay as they were.
    const int lastStep = n + 5;
    int t = 0;
    for (; t <= lastStep && t < 6; ++t)
        edgeStep(t);
    const __m128 none = _mm_setzero_ps();
    // From t = 6 while t + 3 <= n - 1, all four steps have every lane on a real sample (t - 6 .. t
    // + 3), so no masking is needed; their outputs, samples t - 6 .. t - 3, are stored four at a
    // time.
    for (; t + 3 < n; t += 4)
    {
        const __m128 a4 = _mm_loadu_ps(inA + t);
        const __m128 b4 = _mm_loadu_ps(inB + t);
        // a0 b0 a1 b1 and a2 b2 a3 b3; each step reads only lanes 0, 1, so movehl brings the
        // second pair down.
        const __m128 first = _mm_unpacklo_ps(a4, b4);
        const __m128 second = _mm_unpackhi_ps(a4, b4);
        const Bands y0 = step(t, first, std::false_type{}, none, none);
        const Bands y1 = step(t + 1, _mm_movehl_ps(first, first), std::false_type{}, none, none);
        const Bands y2 = step(t + 2, second, std::false_type{}, none, none);
        const Bands y3 = step(t + 3, _mm_movehl_ps(second, second), std::false_type{}, none, none);
        const int s = t - 6;
        storeFour(bandsA[0] + s, bandsB[0] + s, y0.low, y1.low, y2.low, y3.low);
        storeFour(bandsA[1] + s, bandsB[1] + s, y0.mid, y1.mid, y2.mid, y3.mid);
        storeFour(bandsA[2] + s, bandsB[2] + s, y0.high, y1.high, y2.high, y3.high);
    }
    // Masked again: the last inputs run through and the pipeline drains up to step n + 5.
    for (; t <= lastStep; ++t)
        edgeStep(t);

    alignas(16) float v[6][4];
    for (auto [i, x] :
         {std::pair{0, l1}, std::pair{1, l2}, std::pair{2, h1}, std::pair{3, h2}, std::pair{4, p1}, std::pair{5, p2}})
        _mm_store_ps(v[i], x);
    ThreeBandCrossover* const channels[2] = {&a, &b};
    for (int c = 0; c < 2; ++c)
    {
        ThreeBandCrossover& x = *channels[c];
        x.lowSplit.state[0] = v[0][c];
        x.lowSplit.state[1] = v[1][c];
        // Stage-two states come from lanes 2, 3, as pairOf loaded them.
        x.lowSplit.state[2] = v[0][2 + c];
        x.lowSplit.state[3] = v[1][2 + c];
        x.highSplit.state[0] = v[2][c];
        x.highSplit.state[1] = v[3][c];
        x.highSplit.state[2] = v[2][2 + c];
        x.highSplit.state[3] = v[3][2 + c];
        // Only lanes 2, 3 of the all-pass ran on real samples, so only they go back.
        x.lowAllpass.state[0] = v[4][2 + c];
        x.lowAllpass.state[1] = v[5][2 + c];
    }
}
#endif
} // namespace cmz::dsp
