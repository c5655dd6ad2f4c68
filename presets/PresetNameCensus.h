#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>
#include <vector>

// The preset files of the user and factory folders by name ignoring case, as one walk of each found them (their
// names only; nothing is read). Made where the list may lack presets (a walk cut short by its bound): the name
// check, the save's target and a load by name then look here rather than walking the folders at every keystroke.
// The walk lists every XML file however many there are (the entries it looks at are bounded as every walk's).
class PresetNameCensus
{
public:
    PresetNameCensus(const juce::File& userFolder, const juce::File& factoryFolder);

    // The files of that name ignoring case, in the order the walk met them.
    juce::Array<juce::File> filesNamed(const juce::String& name, bool isFactory) const;
    // A file written since (a save).
    void add(const juce::File& file, bool isFactory);

private:
    using ByName = std::unordered_map<juce::String, std::vector<juce::File>>;
    static void walk(const juce::File& folder, ByName& into);

    ByName user, factory;
};
