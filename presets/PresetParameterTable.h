#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <unordered_map>
#include <vector>

// The parameters a preset file can set in an instance: every parameter of its "Parameters" tree, by id. A
// preset is kept as one value per parameter of this table, so the table is made once and shared by every
// instance whose tree has the same parameters (in a process of one plug-in, all of them).
//
// The ids are in the order JUCE's parameter tree lists its children (by id, code point by code point), which is
// the order of a preset as the program writes it.
class PresetParameterTable
{
public:
    explicit PresetParameterTable(std::vector<juce::String> parameterIds);

    // The ids of a tree's parameters, in the table's order.
    static std::vector<juce::String> idsOf(juce::AudioProcessorValueTreeState& parameters);

    int size() const { return static_cast<int>(ids.size()); }
    const juce::String& id(int index) const { return ids[static_cast<size_t>(index)]; }
    const std::vector<juce::String>& getIds() const { return ids; }

    // The index of the parameter the UTF-8 id names, or -1. Safe to call from several threads at once.
    int find(const std::string& idText) const;
    int find(const juce::String& id) const { return find(id.toStdString()); }

private:
    std::vector<juce::String> ids;
    std::unordered_map<std::string, int> byId;
};
