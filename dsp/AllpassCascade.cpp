#include "dsp/AllpassCascade.h"

#include <algorithm>

namespace cmz::dsp
{
namespace
{
constexpr int groupSize = 4;

// Per-sample step coefficients of one stage over the stretch.
struct StageCoefficients
{
    alignas(16) float a1[AllpassCascade::maxSamples];
    alignas(16) float a2[AllpassCascade::maxSamples];
    alignas(16) float a3[AllpassCascade::maxSamples];
    alignas(16) float k[AllpassCascade::maxSamples];
};

// Advances a gliding stage's ramps the way its per-sample step does and records the coefficients that
// each sample uses; a stage at rest uses the same ones throughout.
void collectCoefficients(StereoStateVariableFilter& stage, int numSamples, StageCoefficients& c) noexcept
{
    int i = 0;
    if (stage.isRamping())
    {
        // Local copies of the ramps, so their running values can stay in registers.
        auto gRamp = stage.gRamp;
        auto kRamp = stage.kRamp;
        auto gainRamp = stage.gainRamp;
        float g[AllpassCascade::maxSamples];
        for (; i < numSamples && (gRamp.isSmoothing() || kRamp.isSmoothing() || gainRamp.isSmoothing()); ++i)
        {
            g[i] = gRamp.getNextValue();
            c.k[i] = kRamp.getNextValue();
            gainRamp.getNextValue();
        }
        stage.gRamp = gRamp;
        stage.kRamp = kRamp;
        stage.gainRamp = gainRamp;

        for (int j = 0; j < i; ++j)
        {
            const svf::StepCoefficients s = svf::stepCoefficients(g[j], c.k[j]);
            c.a1[j] = s.a1;
            c.a2[j] = s.a2;
            c.a3[j] = s.a3;
        }

        if (stage.isRamping())
        {
            stage.a1 = c.a1[i - 1];
            stage.a2 = c.a2[i - 1];
            stage.a3 = c.a3[i - 1];
            stage.kNow = c.k[i - 1];
        }
        else
        {
            stage.snapToTargets(); // the glide ended on its targets; this also brings the weights up to date
        }
    }

    std::fill(c.a1 + i, c.a1 + numSamples, stage.a1);
    std::fill(c.a2 + i, c.a2 + numSamples, stage.a2);
    std::fill(c.a3 + i, c.a3 + numSamples, stage.a3);
    std::fill(c.k + i, c.k + numSamples, stage.kNow);
}

template <int Stages>
void runGroup(StereoStateVariableFilter* stages, const StageCoefficients* c, float* left, float* right,
              int numSamples) noexcept
{
    float l1[Stages], l2[Stages], r1[Stages], r2[Stages];
    for (int s = 0; s < Stages; ++s)
    {
        l1[s] = stages[s].ic1eq[0];
        r1[s] = stages[s].ic1eq[1];
        l2[s] = stages[s].ic2eq[0];
        r2[s] = stages[s].ic2eq[1];
    }

    const svf::MixWeights unused;
    for (int i = 0; i < numSamples; ++i)
    {
        float xl = left[i];
        float xr = right[i];
        for (int s = 0; s < Stages; ++s)
        {
            const float a1 = c[s].a1[i], a2 = c[s].a2[i], a3 = c[s].a3[i], k = c[s].k[i];
            const svf::Taps tl = svf::tick(xl, l1[s], l2[s], a1, a2, a3);
            const svf::Taps tr = svf::tick(xr, r1[s], r2[s], a1, a2, a3);
            xl = svf::output<svf::allpass>(xl, tl, k, unused);
            xr = svf::output<svf::allpass>(xr, tr, k, unused);
        }
        left[i] = xl;
        right[i] = xr;
    }

    for (int s = 0; s < Stages; ++s)
    {
        stages[s].ic1eq[0] = l1[s];
        stages[s].ic1eq[1] = r1[s];
        stages[s].ic2eq[0] = l2[s];
        stages[s].ic2eq[1] = r2[s];
    }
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

    StageCoefficients coefficients[groupSize];
    for (int first = 0; first < numStages; first += groupSize)
    {
        const int count = std::min(groupSize, numStages - first);
        for (int s = 0; s < count; ++s)
            collectCoefficients(stages[first + s], numSamples, coefficients[s]);

        switch (count)
        {
        case 4:
            runGroup<4>(stages + first, coefficients, left, right, numSamples);
            break;
        case 3:
            runGroup<3>(stages + first, coefficients, left, right, numSamples);
            break;
        case 2:
            runGroup<2>(stages + first, coefficients, left, right, numSamples);
            break;
        default:
            runGroup<1>(stages + first, coefficients, left, right, numSamples);
            break;
        }
    }
}
} // namespace cmz::dsp
