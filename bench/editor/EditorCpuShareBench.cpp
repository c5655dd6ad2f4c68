// The share of one core that an open editor takes while audio plays: the editor in a real window on an X
// server, the processor fed 512-sample blocks of a music-like signal at 48 kHz in real time on a thread of its
// own, default settings (fresh preferences), visual effects on and off; and the same with the WUMP macro at
// full, where the effects are driven hardest; and with silence, the cost of an editor where nothing moves. What is
// measured is the CPU time of the message thread (timer ticks, layout, painting, handing pixels to the X server) over
// 10 s of wall time, after a second of settling. Needs an X display (scripts/bench-editor-cpu.sh starts a private
// Xvfb); without one the benchmark reports an error and measures nothing.
#include "editor/GainAudioProcessorEditor.h"
#include "bench/editor/EditorWindowBench.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using namespace editorbench;

constexpr double settleSeconds = 1.0;
constexpr double measureSeconds = 10.0;

void BM_EditorCpuShare(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    if (!hasDisplay(state))
        return;

    // Fresh preferences and no presets: the settings an editor opens with the first time.
    FreshPreferences preferences;

    const bool effects = state.range(0) != 0;
    double share = 0.0, processShare = 0.0, audioShare = 0.0;
    float macro = 0.0f;
    {
        GainAudioProcessor processor;
        processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor.prepareToPlay(sampleRate, blockSize);
        processor.vfxEnabled = effects;
        if (state.range(1) >= 0)
        {
            auto* wump = processor.apvts.getParameter("wump");
            wump->setValueNotifyingHost(wump->convertTo0to1((float)state.range(1)));
        }
        macro = processor.apvts.getRawParameterValue("wump")->load();

        auto editor = std::make_unique<GainAudioProcessorEditor>(processor);
        editor->setTopLeftPosition(40, 40);
        editor->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible(true);

        AudioThread audio(processor, state.range(2) != 0);

        // The message loop runs as a host's does, blocking until something arrives (runDispatchLoopUntil would
        // poll every millisecond and bill the editor for it); the readings are taken on the message thread by
        // timers after the settling second and at the end, and the last one ends the loop.
        struct Reading
        {
            std::chrono::steady_clock::time_point wall;
            double cpu = 0.0, process = 0.0, audio = 0.0;
        };
        Reading first, last;
        auto read = [&audio] {
            return Reading{std::chrono::steady_clock::now(), threadCpuSeconds(), processCpuSeconds(),
                           audio.cpuSeconds()};
        };
        for (auto _ : state)
        {
            juce::Timer::callAfterDelay((int)(settleSeconds * 1000.0), [&] { first = read(); });
            juce::Timer::callAfterDelay((int)((settleSeconds + measureSeconds) * 1000.0),
                                        [&]
                                        {
                                            last = read();
                                            juce::MessageManager::getInstance()->stopDispatchLoop();
                                        });
            juce::MessageManager::getInstance()->runDispatchLoop();

            const double wall = std::chrono::duration<double>(last.wall - first.wall).count();
            state.SetIterationTime(wall);
            share = 100.0 * (last.cpu - first.cpu) / wall;
            audioShare = 100.0 * (last.audio - first.audio) / wall;
            processShare = 100.0 * ((last.process - first.process) - (last.audio - first.audio)) / wall;
        }

        editor->removeFromDesktop();
        editor.reset();
    }
    // Percent of one core: the message thread alone, every thread but the audio one, the audio thread.
    state.counters["editor_pct"] = share;
    state.counters["non_audio_pct"] = processShare;
    state.counters["audio_pct"] = audioShare;
    state.counters["wump"] = macro;
    // JUCE hands the window's repaints to the X server at the display's refresh rate; where the server reports
    // none (0 here, as a bare Xvfb does) it runs at 100 Hz, which costs more wake-ups than a 60 Hz desktop.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        state.counters["refresh_hz"] = display->verticalFrequencyHz.value_or(0.0);
}
// The macro at its default (-1), where the effects are not driven, and at full, where sparks fly; last, the
// floor: the host calls the processor with silence and nothing on screen moves.
BENCHMARK(BM_EditorCpuShare)
    ->ArgNames({"vfx", "wump", "music"})
    ->Args({1, -1, 1})
    ->Args({0, -1, 1})
    ->Args({1, 127, 1})
    ->Args({0, 127, 1})
    ->Args({1, -1, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
} // namespace
