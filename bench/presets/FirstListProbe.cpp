// One process as a host that runs each plug-in in its own process starts one: it makes an instance and runs its
// message loop until the instance has a list, then until the reading its construction asked for has published.
// Built as a program of its own (not part of wump_bench), so that every run is a fresh process with nothing read
// yet, as the first instance of a plug-in process is. The benchmarks of the first list start it.
//
//   wump_first_list_probe <user app-data folder> <common app-data folder>
//
// The index folder is the one the environment gives (XDG_CACHE_HOME). Prints one line:
//   first=<ms> read=<ms> cpu=<ms> presets=<n> complete=<0|1> walks=<n>
// first: from the instance's construction to its first list; read: to the list of the reading it asked for;
// cpu: the process's CPU time (every thread) over the same span; walks: the walks of the folders it made (none
// where it took another process's walk).
#include "plugin/GainAudioProcessor.h"
#include "presets/AppDataFolders.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace
{
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    setenv("DISPLAY", "none", 1);
    juce::ScopedJuceInitialiser_GUI juce;
    AppDataFolders::setOverridesForTesting(juce::File(argv[1]), juce::File(argv[2]));

    using Clock = std::chrono::steady_clock;
    const auto msSince = [](Clock::time_point start)
    { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };

    const auto cpuAtStart = cpuMs();
    const auto start = Clock::now();
    double first = -1, read = -1;
    int presets = 0;
    bool complete = false;
    {
        GainAudioProcessor processor;
        auto& manager = *processor.presetManager;
        // Looked at from the message loop, which otherwise sleeps until there is something to do, as a host's does:
        // every 5 ms until the first list, then every 20 ms (the reading's end is known within that). A loop that
        // woke every millisecond would cost a process that waits for another's walk more CPU than the library's own
        // waiting.
        struct Watch : juce::Timer
        {
            std::function<bool()> done;
            void timerCallback() override
            {
                if (done())
                {
                    stopTimer();
                    juce::MessageManager::getInstance()->stopDispatchLoop();
                }
            }
        } watch;
        const auto limit = Clock::now() + std::chrono::minutes(10);
        watch.done = [&]
        {
            manager.takePublishedList();
            if (first < 0 && manager.hasList())
            {
                first = msSince(start);
                watch.startTimer(20);
            }
            if (manager.hasList() && !manager.isRefreshingInBackground())
            {
                manager.takePublishedList();
                read = msSince(start);
                return true;
            }
            return Clock::now() > limit;
        };
        if (!watch.done())
        {
            if (!watch.isTimerRunning())
                watch.startTimer(5);
            juce::MessageManager::getInstance()->runDispatchLoop();
        }
        presets = static_cast<int>(manager.getPresets().size());
        complete = manager.isListComplete();
    }
    std::printf("first=%.1f read=%.1f cpu=%.1f presets=%d complete=%d walks=%ld\n", first, read, cpuMs() - cpuAtStart,
                presets, complete ? 1 : 0, PresetLibrary::walksSoFar());
    std::fflush(stdout);
    AppDataFolders::clearOverridesForTesting();
    return read >= 0 ? 0 : 1;
}
