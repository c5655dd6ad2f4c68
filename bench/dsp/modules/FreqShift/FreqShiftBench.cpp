#include "dsp/modules/FreqShift/FreqShift.h"

#include "BenchTreeHost.h"

namespace
{
// 48 kHz stereo noise through the shifter at +100 Hz above a 250 Hz crossover; arg 0 is the block size.
void BM_FreqShift(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    cmz::dsp::FreqShift fs;
    fs.prepare({48000.0, static_cast<juce::uint32>(block), 2});
    fs.shiftControl = 100.0f;
    fs.crossoverHz = 250.0f;
    fs.useShiftHz = true;
    fs.shiftHz = 100.0f;

    timeBlocks(state, fs, noiseBlock(block, 0.25f));
}
} // namespace

BENCHMARK(BM_FreqShift)->Arg(512)->Arg(64);
