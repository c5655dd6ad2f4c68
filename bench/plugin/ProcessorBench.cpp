// The whole processor at 48 kHz stereo: default settings, every macro at 127, oversampling orders and
// block sizes. "per_sample" is the time per stereo sample frame; real-time factor = 20833 ns / per_sample.
#include "plugin/GainAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace
{
// Converts the plain value to the parameter's 0 to 1 range before setting it; the id must name an
// existing parameter, since the pointer is used as returned.
void setPlain(GainAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

void runProcessor(benchmark::State& state, bool allMacrosFull)
{
    const int order = (int)state.range(0);
    const int blockSize = (int)state.range(1);
    // Makes sure a message manager exists before the processor is built.
    juce::MessageManager::getInstance();
    GainAudioProcessor p;
    if (allMacrosFull)
        for (auto* id : {"wump", "buzz", "wd_wide", "disp"})
            setPlain(p, id, 127.0f);
    // The order is set before prepareToPlay, so the preparation sees the order being timed.
    p.setOversamplingOrder(order);
    p.setRateAndBufferSizeDetails(48000.0, blockSize);
    p.prepareToPlay(48000.0, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::Random random(1);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // Fresh noise within ±0.25 each iteration keeps processed output from being fed back in;
        // this filling is inside the timed loop, so its cost is counted.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
        p.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    // The counter is blockSize frames per iteration, taken as a rate and inverted, giving seconds
    // per stereo frame: 512 frames in 1 ms gives about 1.95 µs per frame.
    state.counters["per_sample"] = benchmark::Counter((double)blockSize, benchmark::Counter::kIsIterationInvariantRate |
                                                                             benchmark::Counter::kInvert);
}

void BM_ProcessorDefaults(benchmark::State& state)
{
    runProcessor(state, false);
}

void BM_ProcessorAllMacrosFull(benchmark::State& state)
{
    runProcessor(state, true);
}

void BM_ProcessorConstruction(benchmark::State& state)
{
    juce::MessageManager::getInstance();
    for (auto _ : state)
    {
        GainAudioProcessor p;
        benchmark::DoNotOptimize(&p);
    }
}
// Heap held by one prepared instance (48 kHz, block 512, order 0 and 4), as the allocator counts it.
void BM_ProcessorMemory(benchmark::State& state)
{
    juce::MessageManager::getInstance();
    const int order = (int)state.range(0);
    double bytes = 0.0;
    for (auto _ : state)
    {
        // Reads only the allocator's count of bytes in use in ordinary chunks, so blocks it maps
        // separately are not in this figure.
        const auto before = mallinfo2().uordblks;
        auto p = std::make_unique<GainAudioProcessor>();
        p->setOversamplingOrder(order);
        p->setRateAndBufferSizeDetails(48000.0, 512);
        p->prepareToPlay(48000.0, 512);
        // Taken while the instance is still alive, so its allocations count; the instance is freed
        // at the end of each iteration, and the last iteration's figure is reported.
        bytes = (double)(mallinfo2().uordblks - before);
        benchmark::DoNotOptimize(p.get());
    }
    state.counters["MiB_per_instance"] = bytes / (1024.0 * 1024.0);
}
} // namespace

BENCHMARK(BM_ProcessorMemory)->Arg(0)->Arg(4)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessorDefaults)
    ->Args({0, 512})
    ->Args({0, 64})
    ->Args({2, 512})
    ->Args({4, 512})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessorAllMacrosFull)
    ->Args({0, 512})
    ->Args({0, 64})
    ->Args({2, 512})
    ->Args({4, 512})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessorConstruction)->Unit(benchmark::kMillisecond);
