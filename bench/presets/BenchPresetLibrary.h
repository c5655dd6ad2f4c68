#pragma once

// A real preset library for the benchmarks: presets exactly as the program writes them (every parameter, about
// 3 KB each) in 20 subfolders, with sounds and pictures beside them. Written once per machine into the system's
// temporary folder and kept for later runs (a marker file says a library is whole); an instance reaches it
// through a link from its user preset folder.
#include "plugin/GainAudioProcessor.h"
#include "tests/support/TemporaryAppData.h"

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
