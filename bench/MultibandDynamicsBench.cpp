#include "dsp/MultibandDynamics.h"

#include "BenchTreeHost.h"

namespace
{
// 48 kHz stereo noise at about -12 dBFS through the module with its layout defaults (all bands on, both laws
// active). Arguments: block size, oversampling (0 or 1).
void multibandDynamics(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    const bool oversample = state.range(1) != 0;

    BoundModule<cmz::dsp::MultibandDynamics> bound("outer_mbd.", {});
    auto& module = bound.module;
    module.oversample2x = oversample;
    module.prepare({48000.0, static_cast<juce::uint32>(blockSize), 2});

    timeStreamedBlocks(state, module, noiseBlock(48000, 0.25f), blockSize);
}
} // namespace

BENCHMARK(multibandDynamics)->ArgNames({"block", "os2x"})->ArgsProduct({{512, 64}, {0, 1}});
