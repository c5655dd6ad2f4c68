// What outside documents of the worst shapes cost: a megabyte read as a state chunk, a preset and a theme, and a
// new instance whose preset folders hold 100 outsize presets and a link to a large system tree.
//
// Every iteration reads names that no earlier one did: JUCE's string pool keeps a name for half a minute after
// its last use, and a name already pooled costs nothing new.
#include "plugin/GainAudioProcessor.h"
#include "presets/AppDataFolders.h"
#include "presets/PresetManager.h"
#include "presets/Scheme.h"
#include "presets/ThemeFiles.h"
#include "tests/support/HostileInputs.h"
#include "tests/support/TemporaryAppData.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <malloc.h>
#include <system_error>

namespace
{
constexpr size_t megabyte = 1 << 20;

enum Shape
{
    distinctElementNames,
    distinctAttributeNames,
    manyElements,
    manyAttributes,
    longText,
    base64Names,
};

const char* shapeName(int shape)
{
    static const char* const names[] = {"distinct_elements", "distinct_attributes", "many_elements",
                                        "many_attributes",   "long_text",           "base64_names"};
    return names[shape];
}

// A document of the shape, about `bytes` long, with `root` and its attributes as the reader needs them.
std::string worstDocument(int shape, const std::string& root, const std::string& rootAttributes, int iteration,
                          size_t bytes = megabyte)
{
    const int fresh = iteration * 100000;
    switch (shape)
    {
    case distinctElementNames:
        return hostile::distinctElements(root, rootAttributes, bytes - 64, fresh);
    case distinctAttributeNames:
        return hostile::distinctAttributes(root, rootAttributes, bytes - 64, 100, fresh);
    case manyElements:
        return hostile::manyElements(root, rootAttributes, bytes - 64);
    case manyAttributes:
    {
        // The same 199 attribute names on element after element.
        std::string element = "<e";
        for (int i = 0; i < 199; ++i)
            element += " " + hostile::fallingName(fresh + i) + "=\"1\"";
        element += "/>";
        std::string out = "<" + root + rootAttributes + ">";
        while (out.size() + element.size() + 32 < bytes)
            out += element;
        return out + "</" + root + ">";
    }
    case longText:
        return "<" + root + rootAttributes + ">" + std::string(bytes - 64 - root.size() * 2, 't') + "</" + root + ">";
    default:
        // One attribute that JUCE's tree conversion would decode into 100 MB (more of them would exhaust memory on
        // code without the mend), then text.
        return "<" + root + rootAttributes + hostile::base64Attribute("100000000.") + ">" +
               std::string(bytes - 128 - root.size() * 2, 't') + "</" + root + ">";
    }
}

void writeFile(const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    hostile::writeRaw(file.getFullPathName().toStdString(), bytes);
}

double megabytesInUse()
{
    const auto info = mallinfo2();
    return (double)(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void BM_WorstMegabyteAsChunk(benchmark::State& state)
{
    TemporaryAppData folders;
    GainAudioProcessor processor;
    int iteration = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto chunk = hostile::chunk(worstDocument((int)state.range(0), "WumpState", " wump=\"3\"", ++iteration));
        state.ResumeTiming();
        processor.setStateInformation(chunk.getData(), (int)chunk.getSize());
    }
    state.SetLabel(shapeName((int)state.range(0)));
}

void BM_WorstMegabyteAsPreset(benchmark::State& state)
{
    TemporaryAppData folders;
    GainAudioProcessor processor;
    const auto file = folders.userPresets().getChildFile("Worst.xml");
    int iteration = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        writeFile(file, worstDocument((int)state.range(0), "Parameters", "", ++iteration, (size_t)state.range(1)));
        state.ResumeTiming();
        processor.presetManager->refreshPresetList();
    }
    state.SetLabel(shapeName((int)state.range(0)));
}

void BM_WorstMegabyteAsTheme(benchmark::State& state)
{
    TemporaryAppData folders;
    registerBuiltInSchemes();
    const auto base = getScheme(0);
    const auto file = folders.themes().getChildFile("Worst.xml");
    int iteration = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        writeFile(file,
                  worstDocument((int)state.range(0), "scheme", " name=\"x\"", ++iteration, (size_t)state.range(1)));
        state.ResumeTiming();
        benchmark::DoNotOptimize(readThemeFiles(folders.themes(), base));
    }
    state.SetLabel(shapeName((int)state.range(0)));
}

// 100 presets in ten nested folders and a link to a large system tree beside them; `bytes` each, of the shape.
// 0 bytes gives presets just within the size cap that hold as many distinct names and elements as a document may.
void fillPresetFolders(const TemporaryAppData& folders, int shape, size_t bytes, int iteration)
{
    auto folder = folders.userPresets();
    for (int i = 0; i < 100; ++i)
    {
        if (i % 10 == 0)
            folder = folder.getChildFile("deeper" + juce::String(i / 10));
        const int fresh = iteration * 1000000 + i * 5000;
        std::string text;
        if (bytes == 0)
        {
            // The root, 254 distinct names and "a": as many names as a document may hold, and nearly as many
            // elements.
            text = "<Parameters>";
            for (int n = 0; n < 254; ++n)
                text += "<" + hostile::fallingName(fresh + n) + "/>";
            for (int n = 0; n < 3800; ++n)
                text += "<a/>";
            text += "</Parameters>";
        }
        else if (shape == manyElements)
        {
            text = "<Parameters>";
            while (text.size() + 64 < bytes)
                text += "<PARAM id=\"wump\" value=\"1\"/>";
            text += "</Parameters>";
        }
        else
        {
            text = worstDocument(shape, "Parameters", "", iteration * 100 + i);
        }
        writeFile(folder.getChildFile("Outsize " + juce::String(i) + ".xml"), text);
    }
    const juce::File large("/usr");
    if (large.isDirectory())
        large.createSymbolicLink(folders.userPresets().getChildFile("system"), true);
}

void BM_ConstructWithOutsizePresets(benchmark::State& state)
{
    TemporaryAppData folders;
    {
        GainAudioProcessor warm; // the first instance registers process-wide things once
    }
    int iteration = 0;
    double added = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(folders.userPresets().getFullPathName().toStdString()),
                                    error);
        fillPresetFolders(folders, (int)state.range(0), (size_t)state.range(1), ++iteration);
        const double before = megabytesInUse();
        state.ResumeTiming();

        auto processor = std::make_unique<GainAudioProcessor>();

        state.PauseTiming();
        added = megabytesInUse() - before;
        benchmark::DoNotOptimize(processor->presetManager->getPresetNames().size());
        processor.reset();
        state.ResumeTiming();
    }
    state.counters["added_MB"] = added;
    state.SetLabel(state.range(1) == 0 ? "at_caps" : shapeName((int)state.range(0)));
}
} // namespace

BENCHMARK(BM_WorstMegabyteAsChunk)->DenseRange(0, 5)->Iterations(3)->Unit(benchmark::kMillisecond);
// A megabyte, and the most a preset or theme file may hold.
BENCHMARK(BM_WorstMegabyteAsPreset)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 5, 1), {(int64_t)megabyte, 64 * 1024 - 64}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorstMegabyteAsTheme)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 5, 1), {(int64_t)megabyte, 64 * 1024 - 64}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstructWithOutsizePresets)
    ->ArgNames({"shape", "bytes"})
    ->Args({manyElements, (int64_t)megabyte})
    ->Args({distinctElementNames, (int64_t)megabyte})
    ->Args({0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
