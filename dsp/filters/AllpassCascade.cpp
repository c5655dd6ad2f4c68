#include "dsp/filters/AllpassCascade.h"

#include "dsp/lanes/Float4.h"
#include "dsp/lanes/PairPipeline.h"

#include <algorithm>

namespace cmz::dsp
{
namespace
{
constexpr int pairsPerGroup = 4;

constexpr int positions = AllpassCascade::maxSamples + 1;

// Two stages in the lanes of one register: lanes 0 and 1 hold the lower stage (left, right), lanes 2 and 3
// the upper one, which runs one sample behind so that its input is the lower stage's previous output. A pair
// whose stages both rest keeps its coefficients in registers (c1, c2, c3, twoK). A pair with a gliding stage
// reads them per pipeline position j (four floats each): the lower stage's for sample j, the upper's for
// sample j - 1. Plain float storage, so that nothing is cleared on the way in.
struct PairLanes
{
    alignas(16) float a1[4 * positions];
    alignas(16) float a2[4 * positions];
    alignas(16) float a3[4 * positions];
    alignas(16) float k2[4 * positions]; // 2 k, exactly
    Float4 c1, c2, c3, twoK;
    bool varying = false;
    bool kVarying = false; // the k rows are written; otherwise twoK holds for the whole stretch

    // The same number in both lanes of one stage at one position.
    static void setTwo(float* row, float c) noexcept
    {
#if CMZ_FLOAT4_SSE2
        _mm_storel_pi(reinterpret_cast<__m64*>(row), _mm_set1_ps(c));
#else
        row[0] = row[1] = c;
#endif
    }

    void set(int position, int lane, float c1v, float c2v, float c3v, float k) noexcept
    {
        const int at = 4 * position + lane;
        setTwo(a1 + at, c1v);
        setTwo(a2 + at, c2v);
        setTwo(a3 + at, c3v);
        if (kVarying)
            setTwo(k2 + at, 2.0f * k);
    }

    // Four successive positions from position on, one sample per lane of v, each in both lanes of the stage.
    static void setFour(float* array, int position, int lane, Float4 v) noexcept
    {
        float* row = array + 4 * position + lane;
#if CMZ_FLOAT4_SSE2
        const __m128 low = _mm_unpacklo_ps(v.v, v.v);
        const __m128 high = _mm_unpackhi_ps(v.v, v.v);
        _mm_storel_pi(reinterpret_cast<__m64*>(row), low);
        _mm_storeh_pi(reinterpret_cast<__m64*>(row + 4), low);
        _mm_storel_pi(reinterpret_cast<__m64*>(row + 8), high);
        _mm_storeh_pi(reinterpret_cast<__m64*>(row + 12), high);
#else
        for (int i = 0; i < 4; ++i)
            row[4 * i] = row[4 * i + 1] = v.lane(i);
#endif
    }
};

// A pair whose stages both rest: their held coefficients for the whole stretch (zeros for a missing upper
// stage, which then passes its lanes through: x - 0 bp).
void restingLanes(const StereoStateVariableFilter& lower, const StereoStateVariableFilter* upper, PairLanes& p) noexcept
{
    const float u1 = upper != nullptr ? upper->a1 : 0.0f, u2 = upper != nullptr ? upper->a2 : 0.0f;
    const float u3 = upper != nullptr ? upper->a3 : 0.0f, uk = upper != nullptr ? 2.0f * upper->kNow : 0.0f;
    const float lk = 2.0f * lower.kNow;
    p.c1 = Float4::lanes(lower.a1, lower.a1, u1, u1);
    p.c2 = Float4::lanes(lower.a2, lower.a2, u2, u2);
    p.c3 = Float4::lanes(lower.a3, lower.a3, u3, u3);
    p.twoK = Float4::lanes(lk, lk, uk, uk);
    p.varying = false;
    p.kVarying = false;
}

// The ramp values of up to two stages for numSamples samples, each ramp advanced the way the per-sample
// step advances it; the four running values of both stages are independent, so they advance side by side.
// A ramp at rest gives its target (and stays as it is), so a glide that ends inside the stretch continues
// with its target, as the stage's own processing does.
void advanceRamps(StereoStateVariableFilter& lower, StereoStateVariableFilter* upper, int numSamples, float* gLower,
                  float* kLower, float* gUpper, float* kUpper) noexcept
{
    // Local copies of the ramps, so their running values can stay in registers.
    auto gl = lower.gRamp, kl = lower.kRamp;
    if (!kl.isSmoothing() && (upper == nullptr || !upper->kRamp.isSmoothing()))
    {
        // Both k at rest: each k is its target throughout, only the g ramps move.
        std::fill(kLower, kLower + numSamples, kl.getTargetValue());
        if (upper != nullptr)
        {
            std::fill(kUpper, kUpper + numSamples, upper->kRamp.getTargetValue());
            auto gu = upper->gRamp;
            for (int j = 0; j < numSamples; ++j)
            {
                gLower[j] = gl.getNextValue();
                gUpper[j] = gu.getNextValue();
            }
            upper->gRamp = gu;
            if (upper->gainRamp.isSmoothing())
                for (int j = 0; j < numSamples; ++j)
                    upper->gainRamp.getNextValue();
        }
        else
        {
            for (int j = 0; j < numSamples; ++j)
                gLower[j] = gl.getNextValue();
        }
    }
    else if (upper != nullptr)
    {
        auto gu = upper->gRamp, ku = upper->kRamp;
        for (int j = 0; j < numSamples; ++j)
        {
            gLower[j] = gl.getNextValue();
            gUpper[j] = gu.getNextValue();
            kLower[j] = kl.getNextValue();
            kUpper[j] = ku.getNextValue();
        }
        upper->gRamp = gu;
        upper->kRamp = ku;
        if (upper->gainRamp.isSmoothing())
            for (int j = 0; j < numSamples; ++j)
                upper->gainRamp.getNextValue();
    }
    else
    {
        for (int j = 0; j < numSamples; ++j)
        {
            gLower[j] = gl.getNextValue();
            kLower[j] = kl.getNextValue();
        }
    }
    lower.gRamp = gl;
    lower.kRamp = kl;
    if (lower.gainRamp.isSmoothing())
        for (int j = 0; j < numSamples; ++j)
            lower.gainRamp.getNextValue();
}

// Records the coefficients that each sample of a gliding stage uses into its lanes of the pair (lane 0 and
// sample j at position j for the lower stage, lane 2 and position j + 1 for the upper one): four samples at
// a time, each lane the arithmetic of svf::stepCoefficients. g and k hold numSamples values and finite ones up
// to the next multiple of four, whose positions hold no sample of this stage. Then leaves the stage as its
// own processing would: still gliding with the last coefficients, or snapped to its targets.
void collectGliding(StereoStateVariableFilter& stage, const float* g, const float* k, int numSamples, PairLanes& p,
                    int lane) noexcept
{
    const int shift = lane / 2;
    for (int j = 0; j < numSamples; j += 4)
    {
        const Float4 gj = Float4::load(g + j), kj = Float4::load(k + j);
        const Float4 c1 = Float4(1.0f) / (Float4(1.0f) + gj * (gj + kj));
        const Float4 c2 = gj * c1;
        PairLanes::setFour(p.a1, j + shift, lane, c1);
        PairLanes::setFour(p.a2, j + shift, lane, c2);
        PairLanes::setFour(p.a3, j + shift, lane, gj * c2);
        if (p.kVarying)
            PairLanes::setFour(p.k2, j + shift, lane, Float4(2.0f) * kj);
    }
    // The position where this stage has no sample: any finite numbers, its lanes are held there.
    p.set(shift == 0 ? numSamples : 0, lane, 0.0f, 0.0f, 0.0f, 0.0f);

    if (stage.isRamping())
    {
        const int last = numSamples - 1;
        const svf::StepCoefficients c = svf::stepCoefficients(g[last], k[last]);
        stage.a1 = c.a1;
        stage.a2 = c.a2;
        stage.a3 = c.a3;
        stage.kNow = k[last];
    }
    else
    {
        stage.snapToTargets(); // the glide ended on its targets; this also brings the weights up to date
    }
}

// A stage at rest in a pair with a gliding one: its held coefficients at every position (zeros for a missing
// upper stage, which then passes its lanes through: x - 0 bp, its states staying zero).
void collectResting(const StereoStateVariableFilter* stage, int numSamples, PairLanes& p, int lane) noexcept
{
    const float c1 = stage != nullptr ? stage->a1 : 0.0f, c2 = stage != nullptr ? stage->a2 : 0.0f;
    const float c3 = stage != nullptr ? stage->a3 : 0.0f, k = stage != nullptr ? stage->kNow : 0.0f;
    for (int j = 0; j <= numSamples; ++j)
        p.set(j, lane, c1, c2, c3, k);
}

// Both stages of a pair with at least one gliding stage.
void collectPair(StereoStateVariableFilter& lower, StereoStateVariableFilter* upper, int numSamples,
                 PairLanes& p) noexcept
{
    constexpr int room = AllpassCascade::maxSamples + 3;
    alignas(16) float gLower[room], kLower[room], gUpper[room], kUpper[room];
    const bool lowerGlides = lower.isRamping();
    const bool upperGlides = upper != nullptr && upper->isRamping();

    // The k of each stage over the stretch: a resting stage keeps its held k, a gliding one whose k ramp rests
    // uses that ramp's target. When neither moves, both stay in twoK and no k rows are written.
    p.kVarying = lower.kRamp.isSmoothing() || (upperGlides && upper->kRamp.isSmoothing());
    if (!p.kVarying)
    {
        const float lk = 2.0f * (lowerGlides ? lower.kRamp.getTargetValue() : lower.kNow);
        const float uk = upper == nullptr ? 0.0f : 2.0f * (upperGlides ? upper->kRamp.getTargetValue() : upper->kNow);
        p.twoK = Float4::lanes(lk, lk, uk, uk);
    }
    advanceRamps(lower, upperGlides ? upper : nullptr, numSamples, gLower, kLower, gUpper, kUpper);

    // The lanes past the stretch repeat its last values, so that every lane holds finite numbers.
    const int rounded = (numSamples + 3) & ~3;
    for (int j = numSamples; j < rounded; ++j)
    {
        gLower[j] = gLower[numSamples - 1];
        kLower[j] = kLower[numSamples - 1];
        if (upperGlides)
        {
            gUpper[j] = gUpper[numSamples - 1];
            kUpper[j] = kUpper[numSamples - 1];
        }
    }

    if (lowerGlides)
        collectGliding(lower, gLower, kLower, numSamples, p, 0);
    else
        collectResting(&lower, numSamples, p, 0);
    if (upperGlides)
        collectGliding(*upper, gUpper, kUpper, numSamples, p, 2);
    else
        collectResting(upper, numSamples, p, 2);
    p.varying = true;
}

// What the pipeline works on: a pair's states and resting coefficients by value, its rows by pointer. Kept in
// a small local array whose address goes nowhere else, so the compiler can hold the states in registers
// across the stretch instead of storing and reloading them at every step.
struct PairRun
{
    Float4 s1, s2;
    Float4 c1, c2, c3, twoK;
    const PairLanes* rows = nullptr;
    bool varying = false;
    bool kVarying = false;

    // One all-pass step of the pair at pipeline position j (for PairPipeline); the arithmetic of svf::tick
    // and the all-pass output. At the ends of the stretch one of the two stages has no sample: its lanes keep
    // their states.
    template <bool Masked> Float4 step(int j, Float4 x, Float4 active) noexcept
    {
        Float4 w1 = c1, w2 = c2, w3 = c3, wk = twoK;
        if (varying)
        {
            w1 = Float4::load(rows->a1 + 4 * j);
            w2 = Float4::load(rows->a2 + 4 * j);
            w3 = Float4::load(rows->a3 + 4 * j);
            if (kVarying)
                wk = Float4::load(rows->k2 + 4 * j);
        }
        const Float4 d = x - s2;
        const Float4 bp = w1 * s1 + w2 * d;
        const Float4 lp = s2 + w2 * s1 + w3 * d;
        const Float4 n1 = Float4(2.0f) * bp - s1;
        const Float4 n2 = Float4(2.0f) * lp - s2;
        PairPipeline::commit<Masked>(s1, s2, n1, n2, active);
        return x - wk * bp;
    }
};
} // namespace

void AllpassCascade::process(StereoStateVariableFilter* stages, int numStages, float* left, float* right,
                             int numSamples) noexcept
{
    if (stages == nullptr || left == nullptr || numStages <= 0 || numSamples <= 0)
        return;

    const bool allAllpass =
        std::all_of(stages, stages + numStages, [](const auto& s) { return s.mode == svf::allpass; });
    if (right == nullptr || numSamples > maxSamples || !allAllpass)
    {
        for (int s = 0; s < numStages; ++s)
            stages[s].processBlock(left, right, numSamples);
        return;
    }

    PairLanes pairs[pairsPerGroup];
    PairRun runs[pairsPerGroup];
    for (int first = 0; first < numStages; first += 2 * pairsPerGroup)
    {
        const int count = std::min(2 * pairsPerGroup, numStages - first);
        const int numPairs = (count + 1) / 2;
        for (int g = 0; g < numPairs; ++g)
        {
            const int lower = first + 2 * g, upper = lower + 1;
            const bool hasUpper = 2 * g + 1 < count;
            if (!stages[lower].isRamping() && !(hasUpper && stages[upper].isRamping()))
            {
                restingLanes(stages[lower], hasUpper ? &stages[upper] : nullptr, pairs[g]);
            }
            else
            {
                collectPair(stages[lower], hasUpper ? &stages[upper] : nullptr, numSamples, pairs[g]);
            }
            const auto& a = stages[lower];
            auto& r = runs[g];
            r.s1 = Float4::lanes(a.ic1eq[0], a.ic1eq[1], hasUpper ? stages[upper].ic1eq[0] : 0.0f,
                                 hasUpper ? stages[upper].ic1eq[1] : 0.0f);
            r.s2 = Float4::lanes(a.ic2eq[0], a.ic2eq[1], hasUpper ? stages[upper].ic2eq[0] : 0.0f,
                                 hasUpper ? stages[upper].ic2eq[1] : 0.0f);
            r.c1 = pairs[g].c1;
            r.c2 = pairs[g].c2;
            r.c3 = pairs[g].c3;
            r.twoK = pairs[g].twoK;
            r.rows = &pairs[g];
            r.varying = pairs[g].varying;
            r.kVarying = pairs[g].kVarying;
        }

        PairPipeline::runUpToFour(runs, numPairs, left, right, numSamples,
                                  [left, right](int i, Float4 y)
                                  {
                                      left[i] = y.lane(2);
                                      right[i] = y.lane(3);
                                  });

        for (int g = 0; g < numPairs; ++g)
        {
            auto& a = stages[first + 2 * g];
            a.ic1eq[0] = runs[g].s1.lane(0);
            a.ic1eq[1] = runs[g].s1.lane(1);
            a.ic2eq[0] = runs[g].s2.lane(0);
            a.ic2eq[1] = runs[g].s2.lane(1);
            if (2 * g + 1 < count)
            {
                auto& b = stages[first + 2 * g + 1];
                b.ic1eq[0] = runs[g].s1.lane(2);
                b.ic1eq[1] = runs[g].s1.lane(3);
                b.ic2eq[0] = runs[g].s2.lane(2);
                b.ic2eq[1] = runs[g].s2.lane(3);
            }
        }
    }
}
} // namespace cmz::dsp
