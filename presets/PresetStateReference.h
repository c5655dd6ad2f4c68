#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// What a host's state records of the current preset: its file, as a path below the folder it came from and which
// folder (user or factory), its name, and whether the parameters changed since it was loaded or saved. Stored as
// attributes of the state's root beside everything else it holds, so that builds that know nothing of them read
// the rest as before; a state with no preset current says so.
//
// A state may come from someone else's project: what it names is outside input. Only a path that stays below its
// folder, with every part a plain name, and a name that is the file's own are taken; anything else (a climb out, an
// absolute path, a huge or malformed value) reads as no preset. The file itself is judged where it lies (file()):
// one reached through a link that leaves the folder is no preset of the folder.
struct PresetStateReference
{
    bool isFactory = false;
    // Below the folder, its parts joined by "/".
    juce::String path;
    juce::String name;
    bool changed = false;

    // The reference of a preset file, when it lies below its folder (as a list gives it); none otherwise.
    static std::optional<PresetStateReference> of(const juce::File& file, bool isFactory, const juce::String& name);

    // Adds the reference (none: "no preset current") to a state's root.
    static void write(juce::ValueTree& state, const std::optional<PresetStateReference>& reference);
    // What a state's root says: none for a state that names no preset (one written before presets were stored, or
    // with none current) and for one whose reference is not sound.
    static std::optional<PresetStateReference> read(const juce::ValueTree& state);

    // The file it names, where that is a file of its folder now, reached without leaving the folder: none when the
    // folder is unavailable, the file is not there, or a link on the way leads out of the folder. Whether it holds a
    // preset is the list's to say.
    juce::File file() const;

    bool operator==(const PresetStateReference& other) const
    {
        return isFactory == other.isFactory && path == other.path && name == other.name && changed == other.changed;
    }
};
