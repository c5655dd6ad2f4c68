#pragma once

// A real preset library for the benchmarks: presets exactly as the program writes them (every parameter, about
// 3 KB each) in 20 subfolders, with a sound or a picture beside each. Written once per machine into the system's
// temporary folder and kept for later runs (a marker file says a library is whole); an instance reaches it
// through a link from its user preset folder. A benchmark times the library only while it is listed whole: a cut
// list would be timed for a library it does not hold.
#include "plugin/GainAudioProcessor.h"
#include "presets/PresetManager.h"
#include "tests/support/TemporaryAppData.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <fstream>
#include <string>

namespace bench_library
{
constexpr int subfolders = 20;

inline bool writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

inline std::string presetAsTheProgramWritesIt()
{
    GainAudioProcessor source;
    juce::MemoryOutputStream written;
    source.apvts.copyState().createXml()->writeTo(written);
    return written.toString().toStdString();
}

// `presets` presets and `others` other files, spread over the subfolders; written once per machine.
inline juce::File library(int presets, int others)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("wump_bench_library_" + juce::String(presets) + "_" + juce::String(others));
    const auto whole = folder.getChildFile(".whole");
    if (whole.existsAsFile())
        return folder;

    folder.deleteRecursively();
    const auto preset = presetAsTheProgramWritesIt();
    for (int s = 0; s < subfolders; ++s)
        folder.getChildFile("Pack " + juce::String(s).paddedLeft('0', 2)).createDirectory();
    const auto inFolder = [&](int i)
    { return folder.getChildFile("Pack " + juce::String(i % subfolders).paddedLeft('0', 2)); };
    for (int i = 0; i < presets; ++i)
        writeBytes(inFolder(i).getChildFile("Preset " + juce::String(i) + ".xml").getFullPathName().toStdString(),
                   preset);
    for (int i = 0; i < others; ++i)
        writeBytes(inFolder(i)
                       .getChildFile("Sound " + juce::String(i) + (i % 2 == 0 ? ".wav" : ".png"))
                       .getFullPathName()
                       .toStdString(),
                   "data");
    whole.create();
    return folder;
}

// `presets` presets directly in one folder, with a sound or a picture beside each where `withOthers`; written once
// per machine.
inline juce::File flatLibrary(int presets, bool withOthers)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile(juce::String(withOthers ? "wump_bench_flat_library_" : "wump_bench_flat_") +
                                          juce::String(presets));
    const auto whole = folder.getChildFile(".whole");
    if (whole.existsAsFile())
        return folder;
    folder.deleteRecursively();
    folder.createDirectory();
    const auto preset = presetAsTheProgramWritesIt();
    for (int i = 0; i < presets; ++i)
    {
        writeBytes(folder.getChildFile("Preset " + juce::String(i) + ".xml").getFullPathName().toStdString(), preset);
        if (withOthers)
            writeBytes(folder.getChildFile("Sound " + juce::String(i) + (i % 2 == 0 ? ".wav" : ".png"))
                           .getFullPathName()
                           .toStdString(),
                       "data");
    }
    whole.create();
    return folder;
}

// As many files beside the presets as there are presets: a sound or a picture beside each.
inline int othersBeside(int presets)
{
    return presets;
}

// Runs the message loop until the instance has taken in the list its construction asked the process's library
// for (the reading goes on beside the instance's construction).
inline void takeInTheList(PresetManager& manager)
{
    const auto limit = juce::Time::getMillisecondCounter() + 600000;
    while (juce::Time::getMillisecondCounter() < limit)
    {
        if (!manager.isRefreshingInBackground())
        {
            manager.takePublishedList();
            if (manager.hasList())
                return;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
}

// What keeps the instance's list from being the whole library of `presets` presets (a save running beside may have
// added one); empty when nothing does.
inline std::string cutFromTheWhole(const PresetManager& manager, int presets)
{
    if (manager.isListComplete() && manager.getPresets().size() >= static_cast<size_t>(presets))
        return {};
    return "listed " + std::to_string(manager.getPresets().size()) + " of " + std::to_string(presets) +
           (manager.isListComplete() ? "" : ", not every preset");
}

// True when the instance's list is the whole library; else the benchmark is marked failed (outside paused timing),
// so that no figure of a cut list is taken for the library's.
inline bool listedWhole(benchmark::State& state, const PresetManager& manager, int presets)
{
    const auto cut = cutFromTheWhole(manager, presets);
    if (!cut.empty())
        state.SkipWithError(cut.c_str());
    return cut.empty();
}

// Makes the library (none when `presets` is 0: an empty folder) the user preset folder of `folders`.
inline void useAsUserPresets(const TemporaryAppData& folders, int presets, int others)
{
    const auto presetFolder = folders.userPresets();
    if (presets == 0)
    {
        presetFolder.createDirectory();
        return;
    }
    presetFolder.getParentDirectory().createDirectory();
    library(presets, others).createSymbolicLink(presetFolder, true);
}
} // namespace bench_library
