#include "dsp/MultibandDynamics.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace
{
// Just enough of an AudioProcessor to own a parameter tree with the module's layout defaults.
class BenchTreeHost : public juce::AudioProcessor
{
public:
    explicit BenchTreeHost(juce::AudioProcessorValueTreeState::ParameterLayout layout)
    {
        juce::MessageManager::getInstance();
        tree = std::make_unique<juce::AudioProcessorValueTreeState>(*this, nullptr, "ChainParams", std::move(layout));
    }
    ~BenchTreeHost() override { tree.reset(); }

    const juce::String getName() const override { return "BenchTreeHost"; }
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

    std::unique_ptr<juce::AudioProcessorValueTreeState> tree;
};

// 48 kHz stereo noise at about -12 dBFS through the module with its layout defaults (all bands on, both laws
// active). Arguments: block size, oversampling (0 or 1).
void multibandDynamics(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    const bool oversample = state.range(1) != 0;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    cmz::dsp::MultibandDynamics::addParameters(layout, "outer_mbd.");
    BenchTreeHost host(std::move(layout));

    cmz::dsp::MultibandDynamics module;
    module.bindParameters(*host.tree, "outer_mbd.");
    module.oversample2x = oversample;
    module.prepare({48000.0, static_cast<juce::uint32>(blockSize), 2});

    const int sourceLength = 48000;
    juce::AudioBuffer<float> source(2, sourceLength);
    juce::Random random(1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sourceLength; ++i)
            source.setSample(c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

    juce::AudioBuffer<float> block(2, blockSize);
    int position = 0;
    for (auto _ : state)
    {
        if (position + blockSize > sourceLength)
            position = 0;
        for (int c = 0; c < 2; ++c)
            block.copyFrom(c, 0, source, c, position, blockSize);
        position += blockSize;
        module.process(block);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }

    const auto samples = static_cast<double>(state.iterations()) * blockSize;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    // Seconds per sample frame (both channels); shown with an SI prefix, e.g. "25n" for 25 ns.
    state.counters["time_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(multibandDynamics)->ArgNames({"block", "os2x"})->ArgsProduct({{512, 64}, {0, 1}});
