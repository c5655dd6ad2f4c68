// What a producer's large preset library costs the message thread, action by action, as a host and a user drive the
// product's own calls: the first instance (constructor and prepare), each further instance (time and heap of its
// own), the menu's first opening and an opening after a save (the menu made and copied as its window copies it),
// a save under a new name, a save over a preset, SET AS DEFAULT with a name, next, previous and a click on a
// preset, an instance's destruction, the heap and resident memory of each further instance and what the process
// keeps once the last instance has gone, and the list taken in after a sync changed every file (the message thread's
// CPU time while it waits for and takes in the reading, which runs beside it). At 10,000, 50,000 and 100,000
// presets as the program writes them, in 20 folders with a file beside each and in one flat folder.
// The libraries are written once into the system's temporary folder and kept for later runs.
#include "bench/presets/BenchPresetLibrary.h"
#include "controls/PresetBrowser.h"
#include "controls/PresetMenuLevels.h"
#include "plugin/GainAudioProcessor.h"
#include "presets/PresetManager.h"
#include "tests/support/TemporaryAppData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace preset_actions
{
juce::File flatLibrary(int presets)
{
    return bench_library::flatLibrary(presets, false);
}

int presetsOf(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

// Temporary application-data folders whose user preset folder is a link to the library.
struct Library
{
    explicit Library(const benchmark::State& state)
    {
        // The desktop is made before the library is read, as in a host whose editors have opened: JUCE makes it
        // with a child process where no X settings are there (gsettings), and after that fork every page of the
        // process takes a fault at its next write. Made with the first bar of a large library in memory, the
        // first action to touch the whole list would be charged for it (a SET AS DEFAULT cost twice a save).
        juce::Desktop::getInstance();
        const auto presets = presetsOf(state);
        const auto source = state.range(1) != 0 ? flatLibrary(presets)
                                                : bench_library::library(presets, bench_library::othersBeside(presets));
        folders.userPresets().getParentDirectory().createDirectory();
        source.createSymbolicLink(folders.userPresets(), true);
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    TemporaryAppData folders;
};

// Runs the message loop until the instance lists the whole library and no reading is on its way.
bool waitForTheWholeList(benchmark::State& state, PresetManager& manager)
{
    const auto limit = juce::Time::getMillisecondCounter() + 600000;
    while (manager.isRefreshingInBackground() || manager.getPresets().size() < static_cast<size_t>(presetsOf(state)))
    {
        if (juce::Time::getMillisecondCounter() > limit)
        {
            state.SkipWithError("the list never came");
            return false;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return bench_library::listedWhole(state, manager, presetsOf(state));
}

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double heapMegabytes()
{
    const auto info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The process's resident memory (what the system holds for it, not only the heap in use).
double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (auto* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// An instance with the whole list, for the actions on it.
struct Instance
{
    explicit Instance(benchmark::State& state) : library(state)
    {
        processor = std::make_unique<GainAudioProcessor>();
        ready = waitForTheWholeList(state, manager());
    }
    ~Instance()
    {
        PresetManager::getUserPresetFolder().getChildFile("Bench Save.xml").deleteFile();
        PresetManager::getUserPresetFolder().getChildFile("Bench Default.xml").deleteFile();
    }

    PresetManager& manager() { return *processor->presetManager; }

    Library library;
    std::unique_ptr<GainAudioProcessor> processor;
    bool ready = false;
};

// The first instance's construction and prepare; beside it, how long the whole list took to come from the
// construction on (wall time: the reading runs beside the message thread).
void BM_FirstInstance(benchmark::State& state)
{
    Library library(state);
    double listSeconds = 0.0;
    for (auto _ : state)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        auto processor = std::make_unique<GainAudioProcessor>();
        processor->prepareToPlay(48000.0, 512);

        state.PauseTiming();
        const auto whole = waitForTheWholeList(state, *processor->presetManager);
        listSeconds += (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        processor.reset();
        if (!whole)
            break;
        state.ResumeTiming();
    }
    state.counters["list_s"] = listSeconds / static_cast<double>(state.iterations());
}

// Time of each further instance's construction and prepare, and the heap each keeps once it holds the list and
// the readings it asked for are done, as it stays in a host's project. With no presets, what an instance keeps of
// its own whatever the library holds.
void BM_FurtherInstance(benchmark::State& state)
{
    Instance first(state);
    if (!first.ready)
        return;
    std::vector<std::unique_ptr<GainAudioProcessor>> further;
    malloc_trim(0);
    const auto heapBefore = heapMegabytes();
    const auto residentBefore = residentMegabytes();
    for (auto _ : state)
    {
        further.push_back(std::make_unique<GainAudioProcessor>());
        further.back()->prepareToPlay(48000.0, 512);
    }
    for (auto& processor : further)
        if (!waitForTheWholeList(state, *processor->presetManager))
            return;
    // A list replaced meanwhile is freed beside the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    state.counters["heap_MB_each"] = (heapMegabytes() - heapBefore) / static_cast<double>(further.size());
    state.counters["resident_MB_each"] = (residentMegabytes() - residentBefore) / static_cast<double>(further.size());
}

// The heap and resident memory the process keeps once the last instance of a large library has gone (against
// what it held before the first was made).
void BM_LastInstanceGone(benchmark::State& state)
{
    Library library(state);
    malloc_trim(0);
    const auto heapBefore = heapMegabytes();
    const auto residentBefore = residentMegabytes();
    for (auto _ : state)
    {
        auto processor = std::make_unique<GainAudioProcessor>();
        if (!waitForTheWholeList(state, *processor->presetManager))
            return;
        processor.reset();
    }
    // What was let go of is freed beside the message thread, once the reading has ended.
    const auto limit = juce::Time::getMillisecondCounter() + 600000;
    while (PresetLibrary::getInstance().files().filesKept() > 0 && juce::Time::getMillisecondCounter() < limit)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(500);
    state.counters["heap_MB_kept"] = heapMegabytes() - heapBefore;
    state.counters["resident_MB_kept"] = residentMegabytes() - residentBefore;
}

// Runs the message loop until the list's menu is shaped (beside the message thread) for the bar's rows.
bool waitForTheMenuShape(benchmark::State& state, PresetBrowser& bar)
{
    const auto limit = juce::Time::getMillisecondCounter() + 600000;
    while (!bar.isPresetMenuShaped())
    {
        if (juce::Time::getMillisecondCounter() > limit)
        {
            state.SkipWithError("the menu was never shaped");
            return false;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

// What the top level's window makes as it opens: the level of each of its rows (a row makes the level it opens as
// its window shows it).
int levelsOfTheRows(const juce::PopupMenu& menu)
{
    int items = 0;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().subMenu != nullptr)
            items += PresetMenuLevels::levelOpenedBy(it.getItem()).getNumItems();
    return items;
}

// The menu made and copied, as a first opening of a new editor's bar shows it (once the list's menu is shaped),
// with the levels its window's rows make.
void BM_MenuFirstOpening(benchmark::State& state)
{
    Instance instance(state);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto bar = std::make_unique<PresetBrowser>(instance.manager());
        bar->setSize(500, 30);
        if (!waitForTheMenuShape(state, *bar))
            break;
        state.ResumeTiming();

        auto shown = bar->buildPresetMenu();
        benchmark::DoNotOptimize(levelsOfTheRows(shown));
    }
}

void BM_MenuOpeningAfterASave(benchmark::State& state)
{
    Instance instance(state);
    PresetBrowser bar(instance.manager());
    bar.setSize(500, 30);
    bar.buildPresetMenu();
    for (auto _ : state)
    {
        state.PauseTiming();
        instance.manager().savePreset("Bench Save");
        if (!waitForTheMenuShape(state, bar))
            break;
        state.ResumeTiming();

        auto shown = bar.buildPresetMenu();
        benchmark::DoNotOptimize(levelsOfTheRows(shown));
    }
}

void BM_SaveUnderANewName(benchmark::State& state)
{
    Instance instance(state);
    int saves = 0;
    for (auto _ : state)
    {
        const auto name = "Bench New " + juce::String(++saves);
        if (!instance.manager().savePreset(name))
            state.SkipWithError("the save wrote nothing");

        state.PauseTiming();
        PresetManager::getUserPresetFolder().getChildFile(name + ".xml").deleteFile();
        state.ResumeTiming();
    }
}

void BM_SaveOverAPreset(benchmark::State& state)
{
    Instance instance(state);
    instance.manager().savePreset("Bench Save");
    for (auto _ : state)
        if (!instance.manager().savePreset("Bench Save"))
            state.SkipWithError("the save wrote nothing");
}

void BM_SetAsDefaultWithAName(benchmark::State& state)
{
    Instance instance(state);
    PresetBrowser bar(instance.manager());
    for (auto _ : state)
        benchmark::DoNotOptimize(bar.setDefaultPreset("Bench Default"));
}

void BM_Next(benchmark::State& state)
{
    Instance instance(state);
    instance.manager().loadPreset(presetsOf(state) / 2);
    for (auto _ : state)
        instance.manager().loadNextPreset();
}

void BM_Previous(benchmark::State& state)
{
    Instance instance(state);
    instance.manager().loadPreset(presetsOf(state) / 2);
    for (auto _ : state)
        instance.manager().loadPreviousPreset();
}

void BM_Click(benchmark::State& state)
{
    Instance instance(state);
    int clicks = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto& presets = instance.manager().getPresets();
        const auto file = presets[(presets.size() / 3 + static_cast<size_t>(clicks++) * 97) % presets.size()].file;
        state.ResumeTiming();

        if (!instance.manager().loadPresetFile(file))
            state.SkipWithError("the click loaded nothing");
    }
}

void BM_Destroy(benchmark::State& state)
{
    Instance instance(state);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<GainAudioProcessor>();
        if (!waitForTheWholeList(state, *processor->presetManager))
            break;
        state.ResumeTiming();

        processor.reset();
    }
}

// The message thread's CPU time taking in the list of a reading of a library whose every file changed: the
// reading runs beside it while the message loop runs a message at a time, and the figure is the message that took
// the list in. (The whole wait would count the loop's own wake-ups, as many as the reading's wall time makes.)
void BM_ListTakenInAfterASync(benchmark::State& state)
{
    Instance instance(state);
    auto& manager = instance.manager();
    static int changes = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto time =
            juce::Time::getCurrentTime() - juce::RelativeTime::hours(1) + juce::RelativeTime::seconds(++changes);
        for (const auto& entry : manager.getPresets())
            entry.file.setLastModificationTime(time);
        const auto before = manager.getPresets().front().values;
        state.ResumeTiming();

        manager.refreshPresetListInBackground();
        const auto limit = juce::Time::getMillisecondCounter() + 600000;
        double takingIn = 0.0;
        while (manager.getPresets().front().values == before && juce::Time::getMillisecondCounter() < limit)
        {
            const auto start = threadSeconds();
            juce::MessageManager::getInstance()->runDispatchLoopUntil(0);
            takingIn = threadSeconds() - start;
        }
        state.SetIterationTime(takingIn);
        if (manager.getPresets().front().values == before)
            state.SkipWithError("the list never came");
    }
}

void libraries(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"presets", "flat"});
    for (const auto presets : {10000, 50000, 100000})
        for (const auto flat : {0, 1})
            bench->Args({presets, flat});
    bench->Unit(benchmark::kMillisecond);
}

// The same, and an empty library: what an instance costs without presets.
void librariesAndNone(benchmark::internal::Benchmark* bench)
{
    bench->Args({0, 0});
    libraries(bench);
}
} // namespace preset_actions

BENCHMARK(preset_actions::BM_FirstInstance)->Apply(preset_actions::libraries)->Iterations(2);
BENCHMARK(preset_actions::BM_FurtherInstance)->Apply(preset_actions::librariesAndNone)->Iterations(4);
BENCHMARK(preset_actions::BM_LastInstanceGone)->Apply(preset_actions::libraries)->Iterations(1);
BENCHMARK(preset_actions::BM_MenuFirstOpening)->Apply(preset_actions::libraries)->Iterations(3);
BENCHMARK(preset_actions::BM_MenuOpeningAfterASave)->Apply(preset_actions::libraries)->Iterations(3);
BENCHMARK(preset_actions::BM_SaveUnderANewName)->Apply(preset_actions::libraries)->Iterations(5);
BENCHMARK(preset_actions::BM_SaveOverAPreset)->Apply(preset_actions::libraries)->Iterations(5);
BENCHMARK(preset_actions::BM_SetAsDefaultWithAName)->Apply(preset_actions::libraries)->Iterations(3);
BENCHMARK(preset_actions::BM_Next)->Apply(preset_actions::libraries)->Iterations(20);
BENCHMARK(preset_actions::BM_Previous)->Apply(preset_actions::libraries)->Iterations(20);
BENCHMARK(preset_actions::BM_Click)->Apply(preset_actions::libraries)->Iterations(20);
BENCHMARK(preset_actions::BM_Destroy)->Apply(preset_actions::libraries)->Iterations(3);
BENCHMARK(preset_actions::BM_ListTakenInAfterASync)->Apply(preset_actions::libraries)->Iterations(2)->UseManualTime();
