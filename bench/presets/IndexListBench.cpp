// The list a process makes from the library's index when nothing changed since a walk wrote it: what every process
// that does not walk the folders itself paid for its first list before the walk's image was kept beside the index.
// BM_ListFromImage is what it pays now: the image mapped and checked, and the entries made only as they are looked
// at (one look-up by file, as an instance that shows its current preset makes; or every entry, as the menu's shaping
// makes). In-process, through the path the library takes
// (PresetScan::listFromIndex on a cache that has read nothing yet), at 10,000, 50,000 and 100,000 presets as the
// program writes them, flat and in 20 folders, a sound or a picture beside each (the index holds those too).
//
// Timed: the wall time (manual time) and, as counters, the CPU time of every thread of the process (getrusage
// RUSAGE_SELF: the list's helper threads count) per list made. The cache and the list are let go of outside the
// measured span: a process keeps them.
#include "bench/presets/BenchPresetLibrary.h"
#include "plugin/GainAudioProcessor.h"
#include "presets/PresetLibraryCache.h"
#include "presets/PresetLibraryIndex.h"
#include "presets/PresetListImage.h"
#include "presets/PresetListOrder.h"
#include "presets/PresetScan.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <utility>

namespace index_list_bench
{
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A library's folders (an empty factory folder beside it) and an index a walk of both wrote.
struct Setup
{
    juce::File factory, user, index, image;
    juce::File someFile; // a file of the list, half way through it
};

constexpr std::uint64_t imageKey = 42;

GainAudioProcessor& processor()
{
    static GainAudioProcessor parameters;
    return parameters;
}

const Setup& setupOf(int presets, bool flat)
{
    static std::map<std::pair<int, bool>, Setup> made;
    static const TemporaryAppData folders;
    auto& setup = made[{presets, flat}];
    if (setup.index != juce::File())
        return setup;

    const auto root = folders.root.getChildFile(juce::String(presets) + (flat ? "_flat" : "_folders"));
    setup.factory = root.getChildFile("factory");
    setup.factory.createDirectory();
    setup.user = flat ? bench_library::flatLibrary(presets, true)
                      : bench_library::library(presets, bench_library::othersBeside(presets));
    setup.index = root.getChildFile("index.sqlite");

    PresetLibraryCache walker;
    const auto table = walker.tableFor(processor().apvts);
    PresetScan scan(walker, *table);
    std::vector<PresetEntry> entries;
    scan.addFolder(entries, setup.factory, true);
    scan.addFolder(entries, setup.user, false);
    walker.writeIndex(*table, setup.index, {setup.factory, setup.user});
    PresetListOrder::sort(entries);
    const PresetList list(std::move(entries), true, 1);
    setup.image = PresetListImage::fileFor(setup.index, imageKey);
    PresetListImage::write(setup.image, imageKey, list, list.digest(), setup.factory, setup.user);
    setup.someFile = list.entries()[static_cast<size_t>(list.size() / 2)].file;
    return setup;
}

// Makes a list with `make(cache, table)` (-> std::optional<PresetList>, none where it failed) once per iteration,
// on a cache that has read nothing, timed: the wall time (manual time) and the process's CPU time (cpu_ms). The list
// and the cache are let go of outside the measured span: a process keeps them.
template <typename Make> void timeLists(benchmark::State& state, int presets, Make&& make)
{
    double cpu = 0;
    for (auto _ : state)
    {
        auto cache = std::make_unique<PresetLibraryCache>();
        const auto table = cache->tableFor(processor().apvts);

        const auto cpuBefore = cpuMs();
        const auto start = std::chrono::steady_clock::now();
        auto list = make(*cache, table);
        const auto wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += cpuMs() - cpuBefore;
        state.SetIterationTime(wall);

        if (!list.has_value() || list->size() != presets)
        {
            state.SkipWithError(("listed " + std::to_string(list.has_value() ? list->size() : -1) + " of " +
                                 std::to_string(presets))
                                    .c_str());
            return;
        }
        list.reset();
        cache.reset();
    }
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
}

// range(0): presets; range(1): 1 flat, 0 in 20 folders.
void BM_ListFromWarmIndex(benchmark::State& state)
{
    const auto presets = static_cast<int>(state.range(0));
    const auto& setup = setupOf(presets, state.range(1) != 0);
    timeLists(state, presets,
              [&setup](PresetLibraryCache& cache, const std::shared_ptr<const PresetParameterTable>& table)
              {
                  auto list =
                      PresetScan(cache, *table).listFromIndex(setup.factory, setup.user, setup.index, nullptr, 1);
                  return list.has_value() && list->isComplete() ? std::move(list) : std::nullopt;
              });
}

// range(0): presets; range(1): 1 flat, 0 in 20 folders; range(2): 1 every entry looked at, 0 one look-up by file.
void BM_ListFromImage(benchmark::State& state)
{
    const auto presets = static_cast<int>(state.range(0));
    const auto& setup = setupOf(presets, state.range(1) != 0);
    const bool everyEntry = state.range(2) != 0;
    timeLists(state, presets,
              [&setup, everyEntry](PresetLibraryCache& cache, const std::shared_ptr<const PresetParameterTable>& table)
              {
                  std::optional<PresetList> list;
                  auto image = PresetListImage::open(setup.image, imageKey);
                  if (image == nullptr)
                      return list;
                  list = PresetList::fromImage(std::move(image),
                                               {setup.factory, setup.user,
                                                cache.valuesFromIndex(*table, setup.factory, setup.index),
                                                cache.valuesFromIndex(*table, setup.user, setup.index), table},
                                               1);
                  size_t names = 0;
                  if (everyEntry)
                      for (const auto& entry : list->entries())
                          names += static_cast<size_t>(entry.name.length());
                  else if (const auto place = list->indexOfFile(setup.someFile); place >= 0)
                      names += static_cast<size_t>(list->entries()[static_cast<size_t>(place)].name.length());
                  benchmark::DoNotOptimize(names);
                  return names > 0 ? std::move(list) : std::nullopt;
              });
}
} // namespace index_list_bench

BENCHMARK(index_list_bench::BM_ListFromWarmIndex)
    ->ArgNames({"presets", "flat"})
    ->ArgsProduct({{10000, 50000, 100000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(index_list_bench::BM_ListFromImage)
    ->ArgNames({"presets", "flat", "every"})
    ->ArgsProduct({{10000, 50000, 100000}, {0, 1}, {0, 1}})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
