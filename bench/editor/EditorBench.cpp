// Message-thread cost of an open editor: one timer tick, and one full paint of the whole window at the
// smallest common and the largest scale (the static backdrop already cached, as in normal use).
#include "editor/GainAudioProcessorEditor.h"

#include "plugin/GainAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
struct OpenEditor
{
    juce::ScopedJuceInitialiser_GUI gui;
    GainAudioProcessor processor;
    std::unique_ptr<GainAudioProcessorEditor> editor;

    OpenEditor(float scale, bool effects)
    {
        processor.vfxEnabled = effects;
        editor = std::make_unique<GainAudioProcessorEditor>(processor);
        editor->setEditorScale(scale);
        auto* wump = processor.apvts.getParameter("wump");
        wump->setValueNotifyingHost(1.0f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
        for (int i = 0; i < 30; ++i)
        {
            processor.outputPeak = 1.0f;
            editor->timerCallback();
            juce::Thread::sleep(16);
        }
    }
};

void BM_EditorTimerTick(benchmark::State& state)
{
    OpenEditor open(1.0f, state.range(0) != 0);
    for (auto _ : state)
    {
        open.processor.outputPeak = 1.0f;
        open.editor->timerCallback();
    }
}
BENCHMARK(BM_EditorTimerTick)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_EditorFullPaint(benchmark::State& state)
{
    const float scale = (float)state.range(0) / 10.0f;
    OpenEditor open(scale, true);
    juce::Image image(juce::Image::ARGB, open.editor->getWidth(), open.editor->getHeight(), true);
    // Past the quarter second after the last resize, so the backdrop is cached as in use.
    juce::Thread::sleep(300);
    {
        juce::Graphics g(image);
        open.editor->paintEntireComponent(g, true);
    }
    for (auto _ : state)
    {
        juce::Graphics g(image);
        open.editor->paintEntireComponent(g, true);
    }
    state.counters["width"] = open.editor->getWidth();
}
BENCHMARK(BM_EditorFullPaint)->Arg(10)->Arg(25)->Unit(benchmark::kMillisecond);
} // namespace
