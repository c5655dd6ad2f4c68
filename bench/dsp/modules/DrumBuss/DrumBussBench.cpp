#include "BenchTreeHost.h"

#include "dsp/modules/DrumBuss/DrumBuss.h"

// Every stage busy: compressor, legacy soft limiter, crunch, transients, boom.
static void BM_DrumBuss(benchmark::State& state)
{
    BoundModule<cmz::dsp::DrumBuss> drumBuss(
        "d_",
        {{"comp", 1.0f}, {"drive", 40.0f}, {"crunch", 30.0f}, {"damp", 20.0f}, {"transients", 50.0f}, {"boom", 30.0f}});
    drumBuss.module.oversample2x = state.range(0) != 0;
    runModuleBenchmark(state, drumBuss.module);
}
BENCHMARK(BM_DrumBuss)->ArgName("oversample2x")->Arg(0)->Arg(1);

// The three slots of the WUMP chain at the default macro position: soft clip, no compressor, crunch or boom,
// transients cut on two of them, a 17 % wet mix. Arguments: the slot (0, 1, 2), the block size.
static void BM_DrumBussWump(benchmark::State& state)
{
    const struct
    {
        float drive, transients, decay;
    } slots[] = {{39.6825f, -100.0f, 0.0f}, {25.3968f, 0.0f, 0.0f}, {24.6032f, -100.0f, 100.0f}};
    const auto& s = slots[state.range(0)];
    BoundModule<cmz::dsp::DrumBuss> drumBuss("d_", {{"drive", s.drive},
                                                    {"distType", 1.0f},
                                                    {"distortionMode", 1.0f},
                                                    {"transients", s.transients},
                                                    {"decay", s.decay},
                                                    {"freq", 50.0f},
                                                    {"dryWet", 50.0f * 44.0f / 127.0f},
                                                    {"output", 6.0f}});
    drumBuss.module.oversample2x = false;
    runModuleBenchmark(state, drumBuss.module, static_cast<int>(state.range(1)));
}
BENCHMARK(BM_DrumBussWump)->ArgNames({"slot", "block"})->ArgsProduct({{0, 1, 2}, {512, 64}});
