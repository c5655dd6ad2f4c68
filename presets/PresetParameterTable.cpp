/*
 * Gives each preset parameter a fixed index: idsOf collects and sorts a tree's parameter ids, the
 * constructor indexes that list, and find maps an id's UTF-8 text back to its position, or -1.
 */
#include "presets/PresetParameterTable.h"

#include <algorithm>
#include <cstring>

PresetParameterTable::PresetParameterTable(std::vector<juce::String> parameterIds) : ids(std::move(parameterIds))
{
    // Should an id repeat, emplace keeps its first index.
    for (size_t i = 0; i < ids.size(); ++i)
        byId.emplace(ids[i].toStdString(), static_cast<int>(i));
}

std::vector<juce::String> PresetParameterTable::idsOf(juce::AudioProcessorValueTreeState& parameters)
{
    std::vector<juce::String> ids;
    // Only parameters that the tree holds under their own id are taken.
    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (parameters.getParameter(ranged->paramID) == ranged)
                ids.push_back(ranged->paramID);

    // UTF-8 bytes compare as code points do.
    std::sort(ids.begin(), ids.end(),
              [](const juce::String& a, const juce::String& b) { return std::strcmp(a.toRawUTF8(), b.toRawUTF8()) < 0; });
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

int PresetParameterTable::find(const std::string& idText) const
{
    const auto found = byId.find(idText);
    return found != byId.end() ? found->second : -1;
}
