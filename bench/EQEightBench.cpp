/*
 * Times the eight-band equaliser on 48 kHz stereo noise, with its bands at their defaults or all
 * eight switched on to a busy curve, in blocks of 512 and 64. A minimal processor owns the
 * parameter tree; band settings are written into it before the equaliser binds and prepares. A
 * warm-up of 100 blocks runs untimed before the measured loop.
 */
#include "dsp/EQEight.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// A bare processor that owns a parameter tree for the equaliser to bind to.
class EqBenchHost : public juce::AudioProcessor
{
public:
    EqBenchHost()
    {
        // Creates the JUCE message manager if none exists yet, before the tree is built on this
        // processor.
        juce::MessageManager::getInstance();
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        cmz::dsp::EQEight::addParameters(layout, "eq.");
        // No undo manager is passed; the layout is moved in, so it cannot be reused.
        state = std::make_unique<juce::AudioProcessorValueTreeState>(*this, nullptr, "ChainParams", std::move(layout));
    }

    // The tree refers to this processor, so it is freed here, before the processor base is torn
    // down.
    ~EqBenchHost() override { state.reset(); }

    void set(const juce::String& id, float value)
    {
        // An id that is not in the layout is skipped; plain values are mapped to the 0..1 range
        // the parameter stores.
        if (auto* p = state->getParameter(id))
            p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    juce::AudioProcessorValueTreeState& tree() { return *state; }

    const juce::String getName() const override { return "EqBenchHost"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
};

// Eight bands as a busy EQ uses them: steep cuts at both ends, two shelves, four bells.
void switchOnEightBands(EqBenchHost& host)
{
    using E = cmz::dsp::EQEight;
    // One row per band, in band order 1 to 8; type holds an EQEight filter kind.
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
        // For i = 0 this gives "eq.band1_", so ids read "eq.band1_on", "eq.band1_freq" and so on.
        const auto b = "eq.band" + juce::String(i + 1) + "_";
        host.set(b + "on", 1.0f);
        // The filter kind is written as its numeric value.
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
    EqBenchHost host;
    // With 0 the bands keep their layout defaults.
    if (bands > 0)
        switchOnEightBands(host);
    cmz::dsp::EQEight eq;
    eq.bindParameters(host.tree(), "eq.");
    eq.prepare({48000.0, static_cast<juce::uint32>(block), 2});

    juce::AudioBuffer<float> buffer(2, block);
    juce::Random rng(1);
    auto refill = [&]
    {
        // Uniform noise in [-0.25, 0.25) on both channels, from a fixed seed.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample(ch, i, rng.nextFloat() * 0.5f - 0.25f);
    };
    refill();
    for (int i = 0; i < 100; ++i) // past the start-up glides
        eq.process(buffer);
    // Refilled because the warm-up processed the buffer in place.
    refill();

    // No copy per block: each iteration processes the previous output again, so only the equaliser
    // is timed.
    for (auto _ : state)
    {
        eq.process(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    // One item per stereo sample frame; the inverted rate reads as time per sample.
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * block,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// Four cases: default or eight active bands, each at 512 and 64 samples.
BENCHMARK(BM_EQEight)->ArgNames({"bands", "block"})->Args({0, 512})->Args({0, 64})->Args({8, 512})->Args({8, 64});
