// What shaping a large library's preset menu costs the library's thread that does it (never the message thread): a
// list of 10,000, 50,000 and 100,000 presets named as the program's own library names them, in 20 folders and flat,
// shaped for the 40 rows a level holds at scale 1 on a full-HD screen and for the 16 at scale 2.5. An opening that
// falls before the shape is made shows the menu made before, so this is the time a change waits to show.
#include "presets/PresetList.h"
#include "presets/PresetListOrder.h"
#include "presets/PresetMenuShape.h"

#include <benchmark/benchmark.h>

namespace
{
PresetList listOf(int presets, bool flat)
{
    std::vector<PresetEntry> entries;
    entries.reserve(static_cast<size_t>(presets));
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("wump_menu_shape");
    for (int i = 0; i < presets; ++i)
    {
        PresetEntry entry;
        entry.name = "Preset " + juce::String(i);
        entry.folder = flat ? juce::String() : "Group " + juce::String(i % 20).paddedLeft('0', 2);
        entry.file = root.getChildFile(entry.folder).getChildFile(entry.name + ".xml");
        entries.push_back(std::move(entry));
    }
    PresetListOrder::sort(entries);
    return PresetList(std::move(entries), true, 1);
}

void BM_MenuShape(benchmark::State& state)
{
    const auto list = listOf(static_cast<int>(state.range(0)), state.range(1) != 0);
    const auto rows = static_cast<int>(state.range(2));
    for (auto _ : state)
    {
        PresetMenuShape shape(list, rows, rows);
        benchmark::DoNotOptimize(shape.topLevel().size());
    }
}
} // namespace

BENCHMARK(BM_MenuShape)
    ->ArgNames({"presets", "flat", "rows"})
    ->ArgsProduct({{10000, 50000, 100000}, {0, 1}, {40, 16}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
