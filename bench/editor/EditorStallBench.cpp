// How long the editor holds the message thread at the moments a producer meets often: opening and closing the
// advanced panel (the first open in a fresh editor included) and dragging the resize grip from 1x to 2.5x. The
// editor runs in a real window on an X server with music playing into the processor, and the benchmark runs the
// message loop itself, timing every pass: the counter longest_stall_ms is the longest pass, the longest time in
// which no mouse event, timer or repaint could have been answered. Needs an X display
// (scripts/bench-editor-stall.sh starts a private Xvfb).
#include "editor/GainAudioProcessorEditor.h"
#include "bench/editor/EditorWindowBench.h"

#include "presets/WumpPrefs.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace editorbench;

// A processor playing music into an editor in a window of its own, opened with the panel and scale given.
struct EditorWindow
{
    EditorWindow(bool panelOpen, float scale)
    {
        {
            juce::SharedResourcePointer<WumpPrefs> prefs;
            prefs->properties->setValue(WumpPrefs::advancedOpenKey, panelOpen);
            prefs->properties->setValue(WumpPrefs::editorScaleKey, (double)scale);
        }
        processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor.prepareToPlay(sampleRate, blockSize);
        audio = std::make_unique<AudioThread>(processor, true);
        editor = std::make_unique<GainAudioProcessorEditor>(processor);
        editor->setTopLeftPosition(20, 20);
        editor->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible(true);
    }

    ~EditorWindow()
    {
        editor->removeFromDesktop();
        editor.reset();
        audio.reset();
    }

    GainAudioProcessor processor;
    std::unique_ptr<AudioThread> audio;
    std::unique_ptr<GainAudioProcessorEditor> editor;
};

// Opens a fresh editor with the panel closed, lets it settle, then opens and closes the panel a few times by its
// toggle, waiting after each until the animation has ended and the window has been painted at its new size.
void BM_EditorPanelStall(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    if (!hasDisplay(state))
        return;
    FreshPreferences preferences;
    const float scale = (float)state.range(0) / 100.0f;
    double longest = 0.0, firstOpen = 0.0, longestCpu = 0.0;
    for (auto _ : state)
    {
        EditorWindow window(false, scale);
        auto& editor = *window.editor;
        StallClock clock;
        clock.run(1500.0); // the window maps and paints; the first second of frame measurement runs

        for (int round = 0; round < 3; ++round)
            for (const bool open : {true, false})
            {
                clock.reset();
                clock.runAsPass([&] { editor.getAdvancedToggle().onClick(); });
                clock.run(2000.0, [&] { return !editor.isAdvancedAnimating(); });
                clock.run(400.0); // the last step's layout and the paints after it
                if (round == 0 && open)
                    firstOpen = clock.longestMs();
                longest = std::max(longest, clock.longestMs());
                longestCpu = std::max(longestCpu, clock.longestCpuMs());
            }
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["longest_stall_cpu_ms"] = longestCpu;
    state.counters["first_open_stall_ms"] = firstOpen;
    state.counters["scale"] = scale;
}
BENCHMARK(BM_EditorPanelStall)->ArgName("scale_pct")->Arg(100)->Arg(250)->Iterations(1)->Unit(benchmark::kSecond);

// Drags the resize grip of an editor with the panel open from 1x to 2.5x in equal steps of height, each step one
// drag event followed by the time a hand takes to the next one; the longest pass of any step is reported.
void BM_EditorGripStall(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    if (!hasDisplay(state))
        return;
    FreshPreferences preferences;
    const int steps = (int)state.range(0);
    double longest = 0.0, longestCpu = 0.0, longestEvent = 0.0;
    int slowestStep = -1;
    for (auto _ : state)
    {
        EditorWindow window(true, 1.0f);
        auto& editor = *window.editor;
        StallClock clock;
        clock.run(1500.0);

        const int startHeight = editor.getHeight();
        const int endHeight = (int)std::lround(2.5f * (float)editor.getLogicalHeight());
        for (int step = 1; step <= steps; ++step)
        {
            clock.reset();
            const int height = startHeight + (endHeight - startHeight) * step / steps;
            clock.runAsPass([&] { editor.resizeFromGrip(height); });
            longestEvent = std::max(longestEvent, clock.longestMs());
            clock.run(400.0); // past the quarter second in which a resized editor paints without its caches
            if (clock.longestMs() > longest)
            {
                longest = clock.longestMs();
                slowestStep = step;
            }
            longestCpu = std::max(longestCpu, clock.longestCpuMs());
        }
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["longest_stall_cpu_ms"] = longestCpu;
    // The drag event alone (the resize and its layout): the rest of a step's stall is in the paints after it.
    state.counters["longest_drag_event_ms"] = longestEvent;
    state.counters["slowest_step"] = slowestStep;
    state.counters["steps"] = steps;
}
BENCHMARK(BM_EditorGripStall)->ArgName("steps")->Arg(12)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
