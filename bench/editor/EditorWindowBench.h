#pragma once

// What the benchmarks of an editor in a real window share: a music-like loop played to the processor in real
// time on a thread of its own, fresh preferences in a folder of their own, and a message loop that times each
// of its passes.
#include "plugin/GainAudioProcessor.h"
#include "presets/AppDataFolders.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <time.h>
#include <cstdio>
#include <cstdlib>

namespace juce
{
// One pass of JUCE's own message loop over every source that has something ready (the X connection, the posted
// messages and timers). Declared here because JUCE keeps it to itself; it is what runDispatchLoopUntil calls.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace editorbench
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1.0e-9;
}

inline double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1.0e-9;
}

inline double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Four bars at 120 bpm, looped: a kick on every beat, a snare-like noise burst on two and four, a bass line on
// the roots and a sustained three-note chord, peaking around -6 dBFS, with the two channels slightly apart.
inline juce::AudioBuffer<float> makeMusicLoop()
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

// Fresh preferences and no presets for as long as it lives: the settings an editor opens with the first time.
class FreshPreferences
{
public:
    FreshPreferences()
    {
        folder.getChildFile("user").createDirectory();
        folder.getChildFile("common").createDirectory();
        AppDataFolders::setOverridesForTesting(folder.getChildFile("user"), folder.getChildFile("common"));
    }

    ~FreshPreferences()
    {
        AppDataFolders::clearOverridesForTesting();
        folder.deleteRecursively();
    }

private:
    juce::File folder = juce::File::createTempFile("wump_bench_home");
};

// Runs the message loop itself, one pass at a time, and keeps the longest pass: while a pass runs, nothing
// else on the message thread (a mouse event, a timer, a repaint) can be answered.
class StallClock
{
public:
    // Runs passes for about the given time, or until `done` answers true.
    void run(double milliseconds, const std::function<bool()>& done = {})
    {
        const double end = nowMs() + milliseconds;
        while (nowMs() < end && !(done && done()))
            pass();
    }

    // Runs something on the message thread as one pass of its own, as an event handler would be.
    void runAsPass(const std::function<void()>& work)
    {
        const double start = nowMs(), startCpu = threadCpuMs();
        work();
        note(nowMs() - start, threadCpuMs() - startCpu);
    }

    double longestMs() const { return longest; }
    // The same pass's longest share of this thread's CPU time: on a machine busy with other work the wall
    // figure includes time the thread waited to be scheduled, this one does not (nor time spent waiting for
    // the X server).
    double longestCpuMs() const { return longestCpu; }
    void reset() { longest = longestCpu = 0.0; }

private:
    void pass()
    {
        const double start = nowMs(), startCpu = threadCpuMs();
        if (juce::dispatchNextMessageOnSystemQueue(true))
            note(nowMs() - start, threadCpuMs() - startCpu);
        else
            juce::Thread::sleep(1);
    }

    static double threadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1.0e6;
    }

    void note(double ms, double cpuMs)
    {
        if (ms > 25.0)
            logLongPass(ms, cpuMs);
        longest = std::max(longest, ms);
        longestCpu = std::max(longestCpu, cpuMs);
    }

    // With WUMP_PASS_LOG naming a file, every pass over 25 ms is appended to it as its start and end on the
    // monotonic clock (ns), its wall and its CPU milliseconds: lined up with `perf record -k CLOCK_MONOTONIC`,
    // the samples taken inside the long passes show what held the thread.
    static void logLongPass(double ms, double cpuMs)
    {
        const char* path = std::getenv("WUMP_PASS_LOG");
        if (path == nullptr)
            return;
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        const double endNs = (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
        if (FILE* out = std::fopen(path, "a"))
        {
            std::fprintf(out, "%.0f %.0f %.2f %.2f\n", endNs - ms * 1e6, endNs, ms, cpuMs);
            std::fclose(out);
        }
    }

    double longest = 0.0, longestCpu = 0.0;
};

// False, and the benchmark marked as skipped, when there is no X display to open a window on.
inline bool hasDisplay(benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        state.SkipWithError("needs an X display: run scripts/bench-editor-cpu.sh");
        return false;
    }
    return true;
}
} // namespace editorbench
