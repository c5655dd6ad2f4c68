#include "dsp/AllpassCascade.h"

#include "dsp/Float4.h"
#include "dsp/PairPipeline.h"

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
    Float4 s1, s2;
    Float4 c1, c2, c3, twoK;
    bool varying = false;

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

    template <bool Masked> Float4 step(int j, Float4 x, Float4 active) noexcept;
};

// A pair whose stages both rest: their held coefficients for the whole stretch (zeros for a missing upper
// stage, which then passes its lanes through: x - 0 bp).
void restingLanes(const StereoStateVariableFilter& lower, const StereoStateVariableFilter* upper,
                  PairLanes& p) noexcept
{
    const float u1 = upper != nullptr ? upper->a1 : 0.0f, u2 = upper != nullptr ? upper->a2 : 0.0f;
    const float u3 = upper != nullptr ? upper->a3 : 0.0f, uk = upper != nullptr ? 2.0f * upper->kNow : 0.0f;
    const float lk = 2.0f * lower.kNow;
    p.c1 = Float4::lanes(lower.a1, lower.a1, u1, u1);
    p.c2 = Float4::lanes(lower.a2, lower.a2, u2, u2);
    p.c3 = Float4::lanes(lower.a3, lower.a3, u3, u3);
    p.twoK = Float4::lanes(lk, lk, uk, uk);
    p.varying = false;
}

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
        alignas(16) float g[AllpassCascade::maxSamples], k[AllpassCascade::maxSamples];
        for (; i < numSamples && (gRamp.isSmoothing() || kRamp.isSmoothing() || gainRamp.isSmoothing()); ++i)
        {
            g[i] = gRamp.getNextValue();
            k[i] = kRamp.getNextValue();
            gainRamp.getNextValue();
        }
        stage.gRamp = gRamp;
        stage.kRamp = kRamp;
        stage.gainRamp = gainRamp;

        // Four samples at a time, each lane the arithmetic of svf::stepCoefficients. Lanes past the glide
        // repeat its last values; their positions are written again below or hold no sample of this stage.
        const int rounded = (i + 3) & ~3;
        for (int j = i; j < rounded; ++j)
        {
            g[j] = g[i - 1];
            k[j] = k[i - 1];
        }
        for (int j = 0; j < rounded; j += 4)
        {
            const Float4 gj = Float4::load(g + j), kj = Float4::load(k + j);
            const Float4 c1 = Float4(1.0f) / (Float4(1.0f) + gj * (gj + kj));
            const Float4 c2 = gj * c1;
            PairLanes::setFour(p.a1, j + shift, lane, c1);
            PairLanes::setFour(p.a2, j + shift, lane, c2);
            PairLanes::setFour(p.a3, j + shift, lane, gj * c2);
            PairLanes::setFour(p.k2, j + shift, lane, Float4(2.0f) * kj);
        }

        if (stage.isRamping())
        {
            const svf::StepCoefficients last = svf::stepCoefficients(g[i - 1], k[i - 1]);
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

// One all-pass step of a pair at pipeline position j (for PairPipeline); the arithmetic of svf::tick and the
// all-pass output. At the ends of the stretch one of the two stages has no sample: its lanes keep their states.
template <bool Masked> inline Float4 PairLanes::step(int j, Float4 x, Float4 active) noexcept
{
    Float4 w1 = c1, w2 = c2, w3 = c3, wk = twoK;
    if (varying)
    {
        w1 = Float4::load(a1 + 4 * j);
        w2 = Float4::load(a2 + 4 * j);
        w3 = Float4::load(a3 + 4 * j);
        wk = Float4::load(k2 + 4 * j);
    }
    const Float4 d = x - s2;
    const Float4 bp = w1 * s1 + w2 * d;
    const Float4 lp = s2 + w2 * s1 + w3 * d;
    const Float4 n1 = Float4(2.0f) * bp - s1;
    const Float4 n2 = Float4(2.0f) * lp - s2;
    if constexpr (Masked)
    {
        s1 = Float4::select(active, n1, s1);
        s2 = Float4::select(active, n2, s2);
    }
    else
    {
        s1 = n1;
        s2 = n2;
    }
    return x - wk * bp;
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
            if (!stages[lower].isRamping() && !(hasUpper && stages[upper].isRamping()))
            {
                restingLanes(stages[lower], hasUpper ? &stages[upper] : nullptr, pairs[g]);
            }
            else
            {
                pairs[g].varying = true;
                collectCoefficients(stages[lower], numSamples, pairs[g], 0);
                if (hasUpper)
                    collectCoefficients(stages[upper], numSamples, pairs[g], 2);
                else
                    passThrough(numSamples, pairs[g]);
            }
            const auto& a = stages[lower];
            pairs[g].s1 = Float4::lanes(a.ic1eq[0], a.ic1eq[1], hasUpper ? stages[upper].ic1eq[0] : 0.0f,
                                        hasUpper ? stages[upper].ic1eq[1] : 0.0f);
            pairs[g].s2 = Float4::lanes(a.ic2eq[0], a.ic2eq[1], hasUpper ? stages[upper].ic2eq[0] : 0.0f,
                                        hasUpper ? stages[upper].ic2eq[1] : 0.0f);
        }

        PairPipeline::runUpToFour(pairs, numPairs, left, right, numSamples,
                                  [left, right](int i, Float4 y)
                                  {
                                      left[i] = y.lane(2);
                                      right[i] = y.lane(3);
                                  });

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
