#include "dsp/AllpassCascade.h"

#include "dsp/Float4.h"

#include <algorithm>
#include <type_traits>

namespace cmz::dsp
{
namespace
{
constexpr int pairsPerGroup = 4;

constexpr int positions = AllpassCascade::maxSamples + 1;

// Two stages in the lanes of one register: lanes 0 and 1 hold the lower stage (left, right), lanes 2 and 3
// the upper one, which runs one sample behind so that its input is the lower stage's previous output. The
// coefficients at pipeline position j (four floats each): the lower stage's for sample j, the upper's for
// sample j - 1. Plain float storage, so that nothing is cleared on the way in.
struct PairLanes
{
    alignas(16) float a1[4 * positions];
    alignas(16) float a2[4 * positions];
    alignas(16) float a3[4 * positions];
    alignas(16) float k2[4 * positions]; // 2 k, exactly
    Float4 s1, s2;

    void set(int position, int lane, float c1, float c2, float c3, float k) noexcept
    {
        const int at = 4 * position + lane;
        a1[at] = a1[at + 1] = c1;
        a2[at] = a2[at + 1] = c2;
        a3[at] = a3[at + 1] = c3;
        k2[at] = k2[at + 1] = 2.0f * k;
    }
};

// Advances a gliding stage's ramps the way its per-sample step does and records the coefficients that each
// sample uses into its lanes of the pair (lane 0 and sample j at position j for the lower stage, lane 2 and
// position j + 1 for the upper one); a stage at rest uses the same ones throughout.
void collectCoefficients(StereoStateVariableFilter& stage, int numSamples, PairLanes& p, int lane) noexcept
{
    const int shift = lane / 2;
    int i = 0;
    if (stage.isRamping())
    {
        // Local copies of the ramps, so their running values can stay in registers.
        auto gRamp = stage.gRamp;
        auto kRamp = stage.kRamp;
        auto gainRamp = stage.gainRamp;
        float g[AllpassCascade::maxSamples], k[AllpassCascade::maxSamples];
        for (; i < numSamples && (gRamp.isSmoothing() || kRamp.isSmoothing() || gainRamp.isSmoothing()); ++i)
        {
            g[i] = gRamp.getNextValue();
            k[i] = kRamp.getNextValue();
            gainRamp.getNextValue();
        }
        stage.gRamp = gRamp;
        stage.kRamp = kRamp;
        stage.gainRamp = gainRamp;

        svf::StepCoefficients last{};
        for (int j = 0; j < i; ++j)
        {
            last = svf::stepCoefficients(g[j], k[j]);
            p.set(j + shift, lane, last.a1, last.a2, last.a3, k[j]);
        }

        if (stage.isRamping())
        {
            stage.a1 = last.a1;
            stage.a2 = last.a2;
            stage.a3 = last.a3;
            stage.kNow = k[i - 1];
        }
        else
        {
            stage.snapToTargets(); // the glide ended on its targets; this also brings the weights up to date
        }
    }

    for (int j = i; j < numSamples; ++j)
        p.set(j + shift, lane, stage.a1, stage.a2, stage.a3, stage.kNow);
    // The position where this stage has no sample: any finite numbers, its lanes are held there.
    p.set(shift == 0 ? numSamples : 0, lane, 0.0f, 0.0f, 0.0f, 0.0f);
}

// The lanes of a missing upper stage of the last pair: zero coefficients pass them through (x - 0 bp) and
// their states stay zero.
void passThrough(int numSamples, PairLanes& p) noexcept
{
    for (int j = 0; j <= numSamples; ++j)
        p.set(j, 2, 0.0f, 0.0f, 0.0f, 0.0f);
}

// One all-pass step of a pair at pipeline position j; the arithmetic of svf::tick and the all-pass output.
// At the ends of the stretch one of the two stages has no sample: its lanes keep their states.
template <bool Masked> inline Float4 stepPair(PairLanes& p, int j, Float4 x, Float4 active) noexcept
{
    const Float4 a1 = Float4::load(p.a1 + 4 * j), a2 = Float4::load(p.a2 + 4 * j), a3 = Float4::load(p.a3 + 4 * j);
    const Float4 d = x - p.s2;
    const Float4 bp = a1 * p.s1 + a2 * d;
    const Float4 lp = p.s2 + a2 * p.s1 + a3 * d;
    const Float4 s1 = Float4(2.0f) * bp - p.s1;
    const Float4 s2 = Float4(2.0f) * lp - p.s2;
    if constexpr (Masked)
    {
        p.s1 = Float4::select(active, s1, p.s1);
        p.s2 = Float4::select(active, s2, p.s2);
    }
    else
    {
        p.s1 = s1;
        p.s2 = s2;
    }
    return x - Float4::load(p.k2 + 4 * j) * bp;
}

// Pairs input: lanes 2 and 3 of `below` (the previous pair's upper stage, or the input sample) become lanes 0
// and 1, lanes 0 and 1 of `own` (this pair's lower stage) become lanes 2 and 3.
inline Float4 pairInput(Float4 below, Float4 own) noexcept
{
#if CMZ_FLOAT4_SSE2
    return Float4(_mm_shuffle_ps(below.v, own.v, _MM_SHUFFLE(1, 0, 3, 2)));
#else
    return Float4::lanes(below.lane(2), below.lane(3), own.lane(0), own.lane(1));
#endif
}

// Pairs pipelined: at step t pair g works at position t - 2g, each pair taking the previous pair's output of
// the step before. Every stage sees the same inputs and coefficients, in the same order, as on its own.
template <int Pairs> void runPipeline(PairLanes* pairs, float* left, float* right, int numSamples) noexcept
{
    Float4 out[Pairs];
    const Float4 lowerOnly = Float4::lanes(0.0f, 0.0f, 0.0f, 0.0f) < Float4::lanes(1.0f, 1.0f, 0.0f, 0.0f);
    const Float4 upperOnly = Float4::lanes(0.0f, 0.0f, 0.0f, 0.0f) < Float4::lanes(0.0f, 0.0f, 1.0f, 1.0f);

    const auto step = [&](int t, auto masked)
    {
        constexpr bool edges = decltype(masked)::value;
        // Highest pair first, so that every pair reads its neighbour's output of the previous step.
        for (int g = Pairs - 1; g >= 0; --g)
        {
            const int j = t - 2 * g;
            if constexpr (edges)
                if (j < 0 || j > numSamples)
                    continue;
            const Float4 below =
                g > 0 ? out[g - 1]
                      : Float4::lanes(0.0f, 0.0f, t < numSamples ? left[t] : 0.0f, t < numSamples ? right[t] : 0.0f);
            const Float4 x = pairInput(below, out[g]);
            if constexpr (edges)
            {
                if (j == 0)
                    out[g] = stepPair<true>(pairs[g], j, x, lowerOnly);
                else if (j == numSamples)
                    out[g] = stepPair<true>(pairs[g], j, x, upperOnly);
                else
                    out[g] = stepPair<false>(pairs[g], j, x, lowerOnly);
            }
            else
            {
                out[g] = stepPair<false>(pairs[g], j, x, lowerOnly);
            }
            if (g == Pairs - 1 && j > 0)
            {
                left[j - 1] = out[g].lane(2);
                right[j - 1] = out[g].lane(3);
            }
        }
    };

    const int lastStep = numSamples + 2 * Pairs - 2;
    const int steadyFrom = 2 * Pairs - 1, steadyTo = numSamples - 1; // every pair strictly inside
    int t = 0;
    for (; t <= lastStep && t < steadyFrom; ++t)
        step(t, std::true_type{});
    for (; t <= steadyTo; ++t)
        step(t, std::false_type{});
    for (; t <= lastStep; ++t)
        step(t, std::true_type{});
}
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
    for (int first = 0; first < numStages; first += 2 * pairsPerGroup)
    {
        const int count = std::min(2 * pairsPerGroup, numStages - first);
        const int numPairs = (count + 1) / 2;
        for (int g = 0; g < numPairs; ++g)
        {
            const int lower = first + 2 * g, upper = lower + 1;
            const bool hasUpper = 2 * g + 1 < count;
            collectCoefficients(stages[lower], numSamples, pairs[g], 0);
            if (hasUpper)
                collectCoefficients(stages[upper], numSamples, pairs[g], 2);
            else
                passThrough(numSamples, pairs[g]);
            const auto& a = stages[lower];
            pairs[g].s1 = Float4::lanes(a.ic1eq[0], a.ic1eq[1], hasUpper ? stages[upper].ic1eq[0] : 0.0f,
                                        hasUpper ? stages[upper].ic1eq[1] : 0.0f);
            pairs[g].s2 = Float4::lanes(a.ic2eq[0], a.ic2eq[1], hasUpper ? stages[upper].ic2eq[0] : 0.0f,
                                        hasUpper ? stages[upper].ic2eq[1] : 0.0f);
        }

        switch (numPairs)
        {
        case 4:
            runPipeline<4>(pairs, left, right, numSamples);
            break;
        case 3:
            runPipeline<3>(pairs, left, right, numSamples);
            break;
        case 2:
            runPipeline<2>(pairs, left, right, numSamples);
            break;
        default:
            runPipeline<1>(pairs, left, right, numSamples);
            break;
        }

        for (int g = 0; g < numPairs; ++g)
        {
            auto& a = stages[first + 2 * g];
            a.ic1eq[0] = pairs[g].s1.lane(0);
            a.ic1eq[1] = pairs[g].s1.lane(1);
            a.ic2eq[0] = pairs[g].s2.lane(0);
            a.ic2eq[1] = pairs[g].s2.lane(1);
            if (2 * g + 1 < count)
            {
                auto& b = stages[first + 2 * g + 1];
                b.ic1eq[0] = pairs[g].s1.lane(2);
                b.ic1eq[1] = pairs[g].s1.lane(3);
                b.ic2eq[0] = pairs[g].s2.lane(2);
                b.ic2eq[1] = pairs[g].s2.lane(3);
            }
        }
    }
}
} // namespace cmz::dsp
