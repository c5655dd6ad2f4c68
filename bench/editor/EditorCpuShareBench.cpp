// The share of one core that an open editor takes while audio plays: the editor in a real window on an X
// server, the processor fed 512-sample blocks of a music-like signal at 48 kHz in real time on a thread of its
// own, default settings (fresh preferences), visual effects on and off; and the same with the WUMP macro at
// full, where the effects are driven hardest; and with silence, the cost of an editor where nothing moves. What is
// measured is the CPU time of the message thread (timer ticks, layout, painting, handing pixels to the X server) over
// 10 s of wall time, after a second of settling. Needs an X display (scripts/bench-editor-cpu.sh starts a private
// Xvfb); without one the benchmark reports an error and measures nothing.
#include "editor/GainAudioProcessorEditor.h"

#include "plugin/GainAudioProcessor.h"
#include "presets/AppDataFolders.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <time.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double settleSeconds = 1.0;
constexpr double measureSeconds = 10.0;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1.0e-9;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1.0e-9;
}

// Four bars at 120 bpm, looped: a kick on every beat, a snare-like noise burst on two and four, a bass line on
// the roots and a sustained three-note chord, peaking around -6 dBFS, with the two channels slightly apart.
juce::AudioBuffer<float> makeMusicLoop()
{
    const int length = (int)(sampleRate * 8.0);
    juce::AudioBuffer<float> loop(2, length);
    juce::Random random(7);
    const double beat = 0.5;
    const double roots[4] = {55.0, 43.65, 49.0, 41.2};
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double inBeat = std::fmod(t, beat);
        const int beatIndex = (int)(t / beat);
        const double root = roots[(beatIndex / 4) % 4];
        const double kick =
            std::exp(-inBeat * 18.0) * std::sin(2.0 * juce::MathConstants<double>::pi *
                                                (50.0 * inBeat + 60.0 * (1.0 - std::exp(-inBeat * 30.0)) / 30.0));
        const double snare = (beatIndex % 2 == 1) ? std::exp(-inBeat * 25.0) * (random.nextFloat() * 2.0 - 1.0) : 0.0;
        const double bass =
            0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * root * t) * (0.6 + 0.4 * std::exp(-inBeat * 4.0));
        double chord = 0.0;
        for (const double ratio : {4.0, 5.04, 5.99})
            chord += std::sin(2.0 * juce::MathConstants<double>::pi * root * ratio * t);
        const double mix = 0.35 * kick + 0.15 * snare + 0.18 * bass + 0.04 * chord;
        loop.setSample(0, i, (float)mix);
        loop.setSample(1, i, (float)(mix * 0.9 + 0.02 * chord));
    }
    return loop;
}

// Calls processBlock in real time: one block every 512 / 48000 s, whatever a block takes to process.
class AudioThread
{
public:
    AudioThread(GainAudioProcessor& p, bool music) : processor(p), loop(makeMusicLoop())
    {
        if (!music)
            loop.clear();
        worker = std::thread([this] { run(); });
    }

    ~AudioThread()
    {
        stop = true;
        worker.join();
    }

    double cpuSeconds() const { return cpu.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> block(2, blockSize);
        juce::MidiBuffer midi;
        int position = 0;
        const auto period = std::chrono::duration<double>(blockSize / sampleRate);
        auto next = std::chrono::steady_clock::now();
        while (!stop)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample(ch, i, loop.getSample(ch, (position + i) % loop.getNumSamples()));
            position = (position + blockSize) % loop.getNumSamples();
            processor.processBlock(block, midi);
            cpu = threadCpuSeconds();
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    }

    GainAudioProcessor& processor;
    juce::AudioBuffer<float> loop;
    std::atomic<bool> stop{false};
    std::atomic<double> cpu{0.0};
    std::thread worker;
};

void BM_EditorCpuShare(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        state.SkipWithError("needs an X display: run scripts/bench-editor-cpu.sh");
        return;
    }

    // Fresh preferences and no presets: the settings an editor opens with the first time.
    const auto folder = juce::File::createTempFile("wump_bench_home");
    folder.getChildFile("user").createDirectory();
    folder.getChildFile("common").createDirectory();
    AppDataFolders::setOverridesForTesting(folder.getChildFile("user"), folder.getChildFile("common"));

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
    AppDataFolders::clearOverridesForTesting();
    folder.deleteRecursively();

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
