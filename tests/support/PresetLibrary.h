#pragma once

// A large preset library as a user who collects presets has one: thousands of presets side by side, files
// that are no presets among them (sounds and pictures kept beside a preset) and a subfolder of more.
#include <juce_core/juce_core.h>

#include <cstdio>
#include <string>

namespace preset_library
{
// A preset file as the program writes it, giving WUMP a value the preset can be told by.
inline std::string presetText(int wump)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Parameters>\n  <PARAM id=\"wump\" value=\"" +
           std::to_string(wump) + "\"/>\n</Parameters>\n";
}

inline bool writeFile(const juce::File& file, const std::string& bytes)
{
    // Plain stdio: thousands of files through juce::File's stream take several times as long.
    if (auto* f = std::fopen(file.getFullPathName().toRawUTF8(), "wb"))
    {
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && ok;
    }
    return false;
}

struct Library
{
    juce::StringArray topLevelPresets; // in the order written
    juce::StringArray subfolderPresets;
    juce::StringArray allPresets() const
    {
        auto all = topLevelPresets;
        all.addArray(subfolderPresets);
        return all;
    }
};

// `presets` presets directly in `folder`, `others` files beside them that are no presets (".wav" and ".png"),
// and a subfolder "Collected" of `inSubfolder` more files, every other one a preset. Preset n holds WUMP n % 128.
inline Library writeLibrary(const juce::File& folder, int presets, int others, int inSubfolder)
{
    Library library;
    folder.createDirectory();
    for (int i = 0; i < presets; ++i)
    {
        const auto name = "Preset " + juce::String(i).paddedLeft('0', 5);
        if (writeFile(folder.getChildFile(name + ".xml"), presetText(i % 128)))
            library.topLevelPresets.add(name);
    }
    for (int i = 0; i < others; ++i)
        writeFile(folder.getChildFile("Sidecar " + juce::String(i) + (i % 2 == 0 ? ".wav" : ".png")), "data");

    const auto sub = folder.getChildFile("Collected");
    sub.createDirectory();
    for (int i = 0; i < inSubfolder; ++i)
    {
        if (i % 2 == 0)
        {
            const auto name = "Collected " + juce::String(i).paddedLeft('0', 5);
            if (writeFile(sub.getChildFile(name + ".xml"), presetText(i % 128)))
                library.subfolderPresets.add(name);
        }
        else
        {
            writeFile(sub.getChildFile("Collected " + juce::String(i) + ".wav"), "data");
        }
    }
    return library;
}
} // namespace preset_library
