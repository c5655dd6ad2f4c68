// Changes kept beside the settings file by processes that ended while their writes failed, 1,000 of them (as many
// processes ending while another held the lock, or older builds, which kept one file each): what a new holder's read
// costs the thread a host builds an instance on, and what the write that takes them all into the file costs.
#include "presets/PreferencesFileFormat.h"
#include "presets/PreferencesWriter.h"
#include "presets/WumpPrefs.h"
#include "tests/support/TemporaryAppData.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace kept_changes
{
constexpr int keptFiles = 1000;

// `keptFiles` files of kept changes beside the settings file, each of a few keys, every key with a stamp of its own.
void keepChanges(const juce::File& settings)
{
    const auto at = PreferencesFileFormat::ChangeStamp::now();
    for (int i = 0; i < keptFiles; ++i)
    {
        PreferencesFileFormat::Changes changes;
        for (int k = 0; k < 3; ++k)
            changes.emplace_back("key" + juce::String((i * 3 + k) % 40), juce::String(i),
                                 PreferencesFileFormat::ChangeStamp{at.micros + i, at.origin});
        const auto name = "ui.settings.pending-" + juce::String::toHexString((juce::int64)i).paddedLeft('0', 12) +
                          "-1-bench-0000";
        PreferencesFileFormat::writeChanges(settings.getSiblingFile(name), changes);
    }
}

struct Home
{
    Home()
    {
        settings().getParentDirectory().createDirectory();
        juce::SharedResourcePointer<WumpPrefs> prefs;
        for (int k = 0; k < 40; ++k)
            prefs->properties->setValue("key" + juce::String(k), "start");
        PreferencesWriter::getInstance().waitUntilIdle(60000);
    }
    static juce::File settings() { return WumpPrefs::getPreferencesFile(); }

    juce::ScopedJuceInitialiser_GUI juceInit;
    TemporaryAppData folders;
};

void newHolderWithKeptFiles(benchmark::State& state)
{
    Home home;
    for (auto _ : state)
    {
        state.PauseTiming();
        PreferencesWriter::getInstance().waitUntilIdle(60000);
        keepChanges(Home::settings());
        state.ResumeTiming();
        const juce::SharedResourcePointer<WumpPrefs> prefs;
        benchmark::DoNotOptimize(prefs->properties->getValue("key0"));
    }
    PreferencesWriter::getInstance().waitUntilIdle(60000);
}
BENCHMARK(newHolderWithKeptFiles)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void writeTakingInKeptFiles(benchmark::State& state)
{
    Home home;
    int round = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        PreferencesWriter::getInstance().waitUntilIdle(60000);
        keepChanges(Home::settings());
        state.ResumeTiming();
        // A change, and the writes that take it and every kept change into the file, until nothing is left.
        {
            juce::SharedResourcePointer<WumpPrefs> prefs;
            prefs->properties->setValue("written", ++round);
        }
        PreferencesWriter::getInstance().waitUntilIdle(60000);
    }
    state.counters["left beside"] =
        Home::settings().getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "ui.settings.pending-*");
}
BENCHMARK(writeTakingInKeptFiles)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
} // namespace kept_changes
