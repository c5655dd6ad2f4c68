// What the process's preset list costs the message thread when a save changes it, at 10,000, 50,000 and 100,000
// presets (20 folders, as a reading lists them): the list made with one entry more (a save under a new name), the
// same file saved over, an entry gone, and the look-ups a save and a name check make (a file's place, a name's
// places). The list is made in memory, as a reading leaves it, so only the list's own work is measured (the
// preset actions benchmarks measure the whole save with its file).
#include "presets/PresetList.h"
#include "presets/PresetListOrder.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace preset_list_bench
{
const juce::File root("/nonexistent/wump-bench/User");

PresetEntry entryOf(const juce::String& name, const juce::String& folder)
{
    return {name, nullptr, false, root.getChildFile(folder).getChildFile(name + ".xml"), folder};
}

// `count` presets in 20 folders, in the list's order, each with values of its own (as a reading leaves them).
std::shared_ptr<const PresetList> listOf(int count)
{
    std::vector<PresetEntry> entries;
    entries.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        entries.push_back(entryOf("Preset " + juce::String(i).paddedLeft('0', 6),
                                  "Pack " + juce::String(i % 20).paddedLeft('0', 2)));
    PresetListOrder::sort(entries);
    return std::make_shared<const PresetList>(std::move(entries), true, 1);
}

void BM_ListTakesANewEntry(benchmark::State& state)
{
    const auto list = listOf(static_cast<int>(state.range(0)));
    int saves = 0;
    for (auto _ : state)
    {
        auto made = list->withEntry(entryOf("Saved " + juce::String(++saves), {}), {}, 2);
        benchmark::DoNotOptimize(made);
        state.PauseTiming();
        made.reset(); // what a replaced list costs is paid beside the message thread
        state.ResumeTiming();
    }
}

void BM_ListTakesAFileSavedOver(benchmark::State& state)
{
    const auto list = listOf(static_cast<int>(state.range(0)));
    const auto entry = list->entries()[list->entries().size() / 2];
    for (auto _ : state)
    {
        auto made = list->withEntry(entry, {}, 2);
        benchmark::DoNotOptimize(made);
        state.PauseTiming();
        made.reset();
        state.ResumeTiming();
    }
}

void BM_ListLosesAnEntry(benchmark::State& state)
{
    const auto list = listOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        auto made = list->without(list->size() / 3, true, 2);
        benchmark::DoNotOptimize(made);
        state.PauseTiming();
        made = PresetList();
        state.ResumeTiming();
    }
}

void BM_ListLooksUpAFileAndAName(benchmark::State& state)
{
    const auto list = listOf(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state)
    {
        const auto& entry = list->entries()[(i += 7919) % list->entries().size()];
        benchmark::DoNotOptimize(list->indexOfFile(entry.file));
        benchmark::DoNotOptimize(list->placesNamed(entry.name.toLowerCase()));
    }
}

void sizes(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"presets"});
    for (const auto presets : {10000, 50000, 100000})
        bench->Args({presets});
    bench->Unit(benchmark::kMicrosecond);
}
} // namespace preset_list_bench

BENCHMARK(preset_list_bench::BM_ListTakesANewEntry)->Apply(preset_list_bench::sizes)->Iterations(50);
BENCHMARK(preset_list_bench::BM_ListTakesAFileSavedOver)->Apply(preset_list_bench::sizes)->Iterations(50);
BENCHMARK(preset_list_bench::BM_ListLosesAnEntry)->Apply(preset_list_bench::sizes)->Iterations(50);
BENCHMARK(preset_list_bench::BM_ListLooksUpAFileAndAName)->Apply(preset_list_bench::sizes);
