// What a large preset library costs a new instance, which reads both preset folders in its constructor (in the
// host's plug-in scan too):
// - presets of about 3 KB that each hold about 250 distinct names, distinct across files too, at 200, 800 and
//   3200 files: the time should grow no faster than the number of files;
// - 10,000 presets as the program writes them beside 10,000 files that are no presets;
// - a link to a large system tree in the preset folder;
// - a real library: presets exactly as the program writes them (every parameter, about 3 KB each), in 20
//   subfolders, with a sound or a picture beside each: an instance that is the process's only one
//   (against empty preset folders), a further instance while one is alive, the memory each takes, the preset
//   bar's re-read of the list, a save, and, while the preset bar's reading beside its menu is under way (a
//   third of the way through a library whose every file's times changed, as a sync leaves it), an instance let
//   go and a click on a preset. Memory is the heap in use (every arena, mapped blocks included)
//   before and after, so what an earlier iteration freed does not hide what this one holds; the resident size
//   is given beside it. These libraries are written once into the system's temporary folder and kept for later
//   runs (a marker file says a library is whole); the instances reach them through a link from the preset folder.
//
// Every iteration writes names no earlier one did: JUCE's string pool keeps a name for half a minute after its
// last use, and a name already pooled costs nothing new.
#include "bench/presets/BenchPresetLibrary.h"
#include "plugin/GainAudioProcessor.h"
#include "presets/AppDataFolders.h"
#include "presets/PresetLibraryCache.h"
#include "presets/PresetManager.h"
#include "tests/support/HostileInputs.h"
#include "tests/support/TemporaryAppData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// The user preset folder emptied, for an iteration that writes its own presets.
void clearUserPresets(const TemporaryAppData& folders)
{
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(folders.userPresets().getFullPathName().toStdString()), error);
    folders.userPresets().createDirectory();
}

void writeLibraryFile(const juce::File& file, const std::string& bytes)
{
    hostile::writeRaw(file.getFullPathName().toStdString(), bytes);
}

// About 3 KB: two parameters a load reads, and 125 child elements of distinct names, each with one attribute of
// another distinct name: 254 names in all, within every cap of one document.
constexpr int distinctNamesPerPreset = 250;

std::string namedPreset(int firstName)
{
    std::string text = "<Parameters><PARAM id=\"wump\" value=\"3\"/><PARAM id=\"buzz\" value=\"4\"/>";
    for (int n = 0; n < distinctNamesPerPreset; n += 2)
        text += "<" + hostile::fallingName(firstName + n) + " " + hostile::fallingName(firstName + n + 1) + "=\"1\"/>";
    return text + "</Parameters>";
}

void warmUp()
{
    GainAudioProcessor warm; // the first instance registers process-wide things once
}

// One timed construction; false (and the benchmark marked failed) when the instance did not list every preset.
bool constructListingEvery(benchmark::State& state, int count)
{
    auto processor = std::make_unique<GainAudioProcessor>();
    state.PauseTiming();
    bench_library::takeInTheList(*processor->presetManager);
    state.ResumeTiming();

    state.PauseTiming();
    const bool whole = processor->presetManager->getPresets().size() == static_cast<size_t>(count);
    processor.reset();
    state.ResumeTiming();
    if (!whole)
        state.SkipWithError("not every preset was listed");
    return whole;
}

void BM_ConstructWithManyNamedPresets(benchmark::State& state)
{
    TemporaryAppData folders;
    folders.userPresets().createDirectory();
    warmUp();
    const auto count = static_cast<int>(state.range(0));
    int iteration = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        clearUserPresets(folders);
        ++iteration;
        for (int i = 0; i < count; ++i)
            writeLibraryFile(folders.userPresets().getChildFile("Named " + juce::String(i) + ".xml"),
                             namedPreset(iteration * 1000000 + i * distinctNamesPerPreset));
        state.ResumeTiming();

        if (!constructListingEvery(state, count))
            break;
    }
    state.SetComplexityN(count);
}

void BM_ConstructWithLargeLibrary(benchmark::State& state)
{
    TemporaryAppData folders;
    folders.userPresets().createDirectory();
    warmUp();

    // Presets exactly as the program writes them, and as many sounds and pictures kept beside them.
    juce::MemoryOutputStream written;
    {
        GainAudioProcessor source;
        source.apvts.copyState().createXml()->writeTo(written);
    }
    const auto preset = written.toString().toStdString();
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
    {
        auto folder = folders.userPresets();
        if (i % 1000 == 0)
            folder.getChildFile("Pack " + juce::String(i / 1000)).createDirectory();
        folder = folder.getChildFile("Pack " + juce::String(i / 1000));
        writeLibraryFile(folder.getChildFile("Preset " + juce::String(i) + ".xml"), preset);
        writeLibraryFile(folder.getChildFile("Preset " + juce::String(i) + (i % 2 == 0 ? ".wav" : ".png")), "data");
    }

    for (auto _ : state)
    {
        if (!constructListingEvery(state, count))
            break;
    }
}

void BM_ConstructWithLinkToSystemTree(benchmark::State& state)
{
    TemporaryAppData folders;
    folders.userPresets().createDirectory();
    warmUp();
    const juce::File large("/usr");
    if (!large.isDirectory() || !large.createSymbolicLink(folders.userPresets().getChildFile("system"), true))
    {
        state.SkipWithError("no system tree to link to");
        return;
    }

    for (auto _ : state)
    {
        auto processor = std::make_unique<GainAudioProcessor>();

        state.PauseTiming();
        benchmark::DoNotOptimize(processor->presetManager->getPresets().size());
        processor.reset();
        state.ResumeTiming();
    }
}
double heapMegabytes()
{
    const auto info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Temporary application-data folders whose user preset folder is the library (or empty).
struct Folders
{
    explicit Folders(int presets, int others) { bench_library::useAsUserPresets(folders, presets, others); }

    TemporaryAppData folders;
};

int presetsOf(benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

int othersOf(benchmark::State& state)
{
    return bench_library::othersBeside(presetsOf(state));
}

// An instance that is the process's only one, built and let go each iteration. Beside empty folders, one preset
// (which the instance loads, as it loads a preset of any library) tells the library's own cost from a load's.
void BM_OnlyInstance(benchmark::State& state)
{
    Folders folders(presetsOf(state), othersOf(state));
    warmUp();
    double heap = 0.0, resident = 0.0;
    size_t listed = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        malloc_trim(0);
        const auto heapBefore = heapMegabytes(), residentBefore = residentMegabytes();
        state.ResumeTiming();

        auto processor = std::make_unique<GainAudioProcessor>();
        state.PauseTiming();
        bench_library::takeInTheList(*processor->presetManager);
        state.ResumeTiming();

        state.PauseTiming();
        heap = heapMegabytes() - heapBefore;
        resident = residentMegabytes() - residentBefore;
        listed = processor->presetManager->getPresets().size();
        const auto cut = bench_library::cutFromTheWhole(*processor->presetManager, presetsOf(state));
        processor.reset();
        state.ResumeTiming();
        if (!cut.empty())
        {
            state.SkipWithError(cut.c_str());
            break;
        }
    }
    state.counters["heap_MB"] = heap;
    state.counters["rss_MB"] = resident;
    state.counters["listed"] = static_cast<double>(listed);
}

// A further instance while one is alive (as a host builds them in turn while it loads a project).
void BM_FurtherInstance(benchmark::State& state)
{
    Folders folders(presetsOf(state), othersOf(state));
    warmUp();
    GainAudioProcessor first;
    bench_library::takeInTheList(*first.presetManager);
    if (!bench_library::listedWhole(state, *first.presetManager, presetsOf(state)))
        return;
    std::vector<std::unique_ptr<GainAudioProcessor>> further;
    malloc_trim(0);
    const auto heapBefore = heapMegabytes(), residentBefore = residentMegabytes();
    for (auto _ : state)
        further.push_back(std::make_unique<GainAudioProcessor>());
    state.counters["heap_MB_each"] = (heapMegabytes() - heapBefore) / static_cast<double>(further.size());
    state.counters["rss_MB_each"] = (residentMegabytes() - residentBefore) / static_cast<double>(further.size());
}

// The preset bar's re-read, on every click of the pill.
void BM_RefreshPresetList(benchmark::State& state)
{
    Folders folders(presetsOf(state), othersOf(state));
    GainAudioProcessor processor;
    bench_library::takeInTheList(*processor.presetManager);
    for (auto _ : state)
    {
        processor.presetManager->refreshPresetList();
        if (!bench_library::listedWhole(state, *processor.presetManager, presetsOf(state)))
            break;
    }
}

// A save under a new name (the same name each iteration: after the first it replaces the file it wrote).
void BM_SavePreset(benchmark::State& state)
{
    Folders folders(presetsOf(state), othersOf(state));
    GainAudioProcessor processor;
    bench_library::takeInTheList(*processor.presetManager);
    for (auto _ : state)
    {
        if (!processor.presetManager->savePreset("Bench Save"))
        {
            state.SkipWithError("the save wrote nothing");
            break;
        }
        if (!bench_library::listedWhole(state, *processor.presetManager, presetsOf(state) + 1))
            break;
    }
    PresetManager::getUserPresetFolder().getChildFile("Bench Save.xml").deleteFile();
}

// Every preset file of the library with new times, as a sync or an unpacked copy leaves it: the next reading reads
// each one again.
void changeEveryPresetFile(int presets)
{
    static int changes = 0;
    const auto time = juce::Time::getCurrentTime() - juce::RelativeTime::hours(1) + juce::RelativeTime::seconds(++changes);
    const auto library = bench_library::library(presets, bench_library::othersBeside(presets));
    for (const auto& entry : juce::RangedDirectoryIterator(library, true, "*.xml"))
        entry.getFile().setLastModificationTime(time);
}

// Starts the preset bar's reading beside its menu of a library whose every file changed, and returns once a third
// of its files have been read.
void startReadingAndWaitForAThird(PresetManager& manager, int presets)
{
    changeEveryPresetFile(presets);
    const auto before = PresetLibraryCache::filesReadSoFar();
    manager.refreshPresetListInBackground();
    while (PresetLibraryCache::filesReadSoFar() - before < presets / 3 && manager.isRefreshingInBackground())
        std::this_thread::yield();
}

// Lets the messages of a reading that came back reach the instance.
void takeInTheReading(PresetManager& manager)
{
    while (manager.isRefreshingInBackground())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

// An instance let go while its menu's reading is a third of the way through.
void BM_InstanceGoneMidReading(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Folders folders(presetsOf(state), othersOf(state));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<GainAudioProcessor>();
        bench_library::takeInTheList(*processor->presetManager);
        startReadingAndWaitForAThird(*processor->presetManager, presetsOf(state));
        state.ResumeTiming();

        processor.reset();
    }
}

// A click on a preset (one the reading has yet to reach, changed since it was listed) while the reading is a
// third of the way through.
void BM_ClickMidReading(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Folders folders(presetsOf(state), othersOf(state));
    GainAudioProcessor processor;
    bench_library::takeInTheList(*processor.presetManager);
    auto& manager = *processor.presetManager;
    int clicks = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        startReadingAndWaitForAThird(manager, presetsOf(state));
        const auto& presets = manager.getPresets();
        const auto file = presets[(presets.size() / 2 + static_cast<size_t>(++clicks)) % presets.size()].file;
        state.ResumeTiming();

        if (!manager.loadPresetFile(file))
            state.SkipWithError("the click loaded nothing");

        state.PauseTiming();
        takeInTheReading(manager);
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK(BM_ConstructWithManyNamedPresets)
    ->ArgName("presets")
    ->Arg(200)
    ->Arg(800)
    ->Arg(3200)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstructWithLargeLibrary)->ArgName("presets")->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstructWithLinkToSystemTree)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnlyInstance)->ArgName("presets")->Arg(0)->Arg(1)->Arg(10000)->Arg(50000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FurtherInstance)->ArgName("presets")->Arg(0)->Arg(1)->Arg(10000)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshPresetList)->ArgName("presets")->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePreset)->ArgName("presets")->Arg(10000)->Arg(50000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstanceGoneMidReading)->ArgName("presets")->Arg(10000)->Arg(50000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickMidReading)->ArgName("presets")->Arg(10000)->Arg(50000)->Iterations(3)->Unit(benchmark::kMillisecond);
