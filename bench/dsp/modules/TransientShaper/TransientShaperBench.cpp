/*
 * Times the TransientShaper streaming one second of synthetic stereo material at 512- and
 * 64-sample blocks. Its depth, amount and speed are set directly rather than through bound
 * parameters.
 */
#include "dsp/modules/TransientShaper/TransientShaper.h"

#include "BenchTreeHost.h"

#include <cmath>

namespace
{
// 48 kHz stereo drum-like material (decaying noise bursts every 100 ms) at +50 %, with the processor's depth.
// Argument: block size.
void transientShaper(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));

    cmz::dsp::TransientShaper shaper;
    shaper.settings.positiveDepthDb = 30.0f;
    shaper.updateFromSettings();
    shaper.setUnboundAmount(50.0f);
    shaper.setUnboundSpeed(100.0f);
    shaper.prepare({48000.0, static_cast<juce::uint32>(blockSize), 2});

    const int sourceLength = 48000;
    juce::AudioBuffer<float> source(2, sourceLength);
    // The fixed seed gives every run the same material.
    juce::Random random(2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sourceLength; ++i)
        {
            // Since i % 4800 restarts every 4800 samples, this gain falls by a factor of e every
            // 600 samples; for example, 1200 samples into a burst it is e^-2, about 0.135.
            const float envelope = std::exp(-static_cast<float>(i % 4800) / 600.0f);
            source.setSample(c, i, 0.5f * envelope * (random.nextFloat() * 2.0f - 1.0f));
        }

    timeStreamedBlocks(state, shaper, source, blockSize);
}
} // namespace

BENCHMARK(transientShaper)->ArgName("block")->Arg(512)->Arg(64);
