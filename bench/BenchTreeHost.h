#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A bare processor owning a parameter tree built from one module layout, so a benchmark can run
// a module on realistic settings.
class BenchTreeHost : public juce::AudioProcessor
{
public:
    explicit BenchTreeHost(juce::AudioProcessorValueTreeState::ParameterLayout layout)
    {
        juce::MessageManager::getInstance();
        state = std::make_unique<juce::AudioProcessorValueTreeState>(*this, nullptr, "ChainParams", std::move(layout));
    }
    ~BenchTreeHost() override { state.reset(); }

    juce::AudioProcessorValueTreeState& tree() { return *state; }

    void set(const juce::String& id, float value)
    {
        if (auto* p = state->getParameter(id))
            p->setValueNotifyingHost(p->convertTo0to1(value));
    }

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

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
};

// 48 kHz stereo blocks of 512 samples of low-level noise, processed in place, repeated; reports
// the time per sample frame (both channels) as "per_sample".
template <typename Module> void runModuleBenchmark(benchmark::State& state, Module& module, int blockSize = 512)
{
    module.prepare({48000.0, (juce::uint32)blockSize, 2});
    juce::AudioBuffer<float> input(2, blockSize), buffer(2, blockSize);
    juce::Random random(1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            input.setSample(ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        module.process(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    // Time per sample frame, printed with its unit (e.g. "61.2ns").
    state.counters["per_sample"] = benchmark::Counter(
        (double)blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename Module> juce::AudioProcessorValueTreeState::ParameterLayout layoutOf(const juce::String& prefix)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    Module::addParameters(layout, prefix);
    return layout;
}
