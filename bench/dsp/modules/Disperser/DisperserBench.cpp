#include "dsp/modules/Disperser/Disperser.h"

#include "BenchTreeHost.h"

#include <cmath>

namespace
{
// 4 and 42 stages in the centred layout; 72 as the high band of the split disperser at full DISP
// (40 main stages, 44 extra, packed into the 72 available).
void configure(cmz::dsp::Disperser& d, int stages, bool envelope)
{
    if (stages >= 72)
    {
        d.notchesOverride = 40.0f;
        d.centerOverride = 2000.0f;
        d.spreadOverride = 29.92f;
        d.dryWetOverride = 100.0f;
        d.outputOverride = -2.5f;
        d.spacingScale = 1.3f;
        d.rangeLowHz = 500.0f;
        d.rangeQ = 1.0f;
        d.topQ = 40.0f;
        d.pivotHz = 500.0f;
        d.qCurve = 2.5f;
        d.extraStages = 44.0f;
    }
    else
    {
        d.notchesOverride = static_cast<float>(stages);
    }
    d.envDepth = envelope ? 3.5f : 0.0f;
}

// Arguments: stages (4, 42, 72), envelope (0 or 1), block size. 48 kHz stereo noise.
void BM_Disperser(benchmark::State& state)
{
    const int stages = static_cast<int>(state.range(0));
    const bool envelope = state.range(1) != 0;
    const int block = static_cast<int>(state.range(2));

    cmz::dsp::Disperser d;
    configure(d, stages, envelope);
    d.prepare({48000.0, static_cast<juce::uint32>(block), 2});

    // Noise with a slow swell, so an envelope keeps moving the centre as it would on music.
    const int length = 48000;
    juce::AudioBuffer<float> source(2, length);
    juce::Random rng(1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const float swell = 0.5f + 0.5f * std::sin(6.2831853f * 3.0f * static_cast<float>(i) / length);
            source.setSample(ch, i, swell * (rng.nextFloat() * 0.6f - 0.3f));
        }

    // The copy of fresh input is timed too; it costs a small fraction of a nanosecond per sample.
    timeStreamedBlocks(state, d, source, block);
}
} // namespace

BENCHMARK(BM_Disperser)->ArgNames({"stages", "env", "block"})->ArgsProduct({{4, 42, 72}, {0, 1}, {512, 64}});
