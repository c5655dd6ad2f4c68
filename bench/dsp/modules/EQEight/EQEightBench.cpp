#include "dsp/modules/EQEight/EQEight.h"

#include "BenchTreeHost.h"

namespace
{
// Eight bands as a busy EQ uses them: steep cuts at both ends, two shelves, four bells.
void switchOnEightBands(BenchTreeHost& host)
{
    using E = cmz::dsp::EQEight;
    const struct
    {
        int type;
        float hz, db, q;
    } bands[] = {{E::lowCut48, 40.0f, 0.0f, 0.7f},    {E::lowShelf, 120.0f, 3.0f, 0.7f},
                 {E::peak, 300.0f, -4.0f, 1.2f},      {E::peak, 900.0f, 2.0f, 2.0f},
                 {E::peak, 2500.0f, -3.0f, 1.0f},     {E::peak, 5000.0f, 4.0f, 0.8f},
                 {E::highShelf, 9000.0f, 2.5f, 0.7f}, {E::highCut48, 18000.0f, 0.0f, 0.7f}};
    for (int i = 0; i < 8; ++i)
    {
        const auto b = "eq.band" + juce::String(i + 1) + "_";
        host.set(b + "on", 1.0f);
        host.set(b + "type", static_cast<float>(bands[i].type));
        host.set(b + "freq", bands[i].hz);
        host.set(b + "gain", bands[i].db);
        host.set(b + "q", bands[i].q);
    }
}

// Arguments: active bands (0 or 8), block size. 48 kHz stereo noise.
void BM_EQEight(benchmark::State& state)
{
    const int bands = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    BenchTreeHost host(layoutOf<cmz::dsp::EQEight>("eq."));
    if (bands > 0)
        switchOnEightBands(host);
    cmz::dsp::EQEight eq;
    eq.bindParameters(host.tree(), "eq.");
    eq.prepare({48000.0, static_cast<juce::uint32>(block), 2});

    const auto input = noiseBlock(block, 0.25f);
    auto warmUp = input;
    for (int i = 0; i < 100; ++i) // past the start-up glides
        eq.process(warmUp);
    timeBlocks(state, eq, input);
}
} // namespace

BENCHMARK(BM_EQEight)->ArgNames({"bands", "block"})->Args({0, 512})->Args({0, 64})->Args({8, 512})->Args({8, 64});

namespace
{
// EQs as the chains set them: arg 0, three bands (two resting bells and a shelf); 1, eight stages (a steep
// low cut, two bells, a shelf and a gentle high cut). Block 512 or 64. As wide as the processor allows, or kept
// to four lanes.
void runChainSettings(benchmark::State& state, int lanes)
{
    using E = cmz::dsp::EQEight;
    struct Band
    {
        int number, type;
        float hz, db, q;
    };
    const std::vector<Band> small = {{2, E::peak, 200.0f, 0.0f, 0.707f},
                                     {3, E::peak, 1000.0f, 0.0f, 0.707f},
                                     {4, E::highShelf, 7260.0f, 2.4f, 1.34f}};
    const std::vector<Band> steep = {{1, E::lowCut48, 124.0f, 0.0f, 0.61f},
                                     {2, E::peak, 147.0f, -8.6f, 1.29f},
                                     {3, E::peak, 3593.0f, -7.1f, 1.29f},
                                     {4, E::highShelf, 16675.0f, -0.37f, 0.707f},
                                     {8, E::highCut12, 5503.0f, 0.0f, 0.27f}};
    const int block = static_cast<int>(state.range(1));
    BenchTreeHost host(layoutOf<E>("eq."));
    for (const auto& b : state.range(0) == 0 ? small : steep)
    {
        const auto p = "eq.band" + juce::String(b.number) + "_";
        host.set(p + "on", 1.0f);
        host.set(p + "type", static_cast<float>(b.type));
        host.set(p + "freq", b.hz);
        host.set(p + "gain", b.db);
        host.set(p + "q", b.q);
    }
    E eq;
    eq.limitLanes(lanes);
    eq.bindParameters(host.tree(), "eq.");
    eq.prepare({48000.0, static_cast<juce::uint32>(block), 2});
    const auto input = noiseBlock(block, 0.25f);
    auto warmUp = input;
    for (int i = 0; i < 100; ++i)
        eq.process(warmUp);
    timeBlocks(state, eq, input);
}

void BM_EQEightChainSettings(benchmark::State& state)
{
    runChainSettings(state, 8);
}

void BM_EQEightChainSettingsFourLanes(benchmark::State& state)
{
    runChainSettings(state, 4);
}
} // namespace

BENCHMARK(BM_EQEightChainSettings)->ArgNames({"steep", "block"})->ArgsProduct({{0, 1}, {512, 64}});
BENCHMARK(BM_EQEightChainSettingsFourLanes)->ArgNames({"steep", "block"})->ArgsProduct({{0, 1}, {512, 64}});
