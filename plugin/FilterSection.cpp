/*
 * Binds a filter section's parameters and runs one section on a buffer in place. The crossfader
 * gates each block, the high-pass/low-pass bank runs before the two bells, and finishBlock closes
 * the fade.
 */
#include "plugin/FilterSection.h"

void bindFilterSectionParameters(FilterSection& section, juce::AudioProcessorValueTreeState& tree,
                                 const juce::String& prefix)
{
    section.parameters.bind(tree, prefix);
}

void processFilterSection(HpLpFilterBank& filters, BellPair& bells, BypassCrossfader& fader,
                          const FilterSectionSettings& settings, juce::AudioBuffer<float>& buffer)
{
    // A false return skips all filtering for this block.
    if (!fader.beginBlock(buffer, settings.enabled))
        return;
    // Clearing the states when the section restarts keeps old filter history out of the restarted
    // block.
    if (fader.justStarted())
    {
        filters.reset();
        bells.reset();
    }
    filters.process(buffer, settings.hpHz, settings.lpHz, settings.hpSlope, settings.lpSlope, settings.hpResonance,
                    settings.hpShelfDb, settings.lpResonance, settings.lpShelfDb);
    bells.process(buffer, settings.bell1, settings.bell2);
    fader.finishBlock(buffer);
}

void processDrySection(FilterSection& section, juce::AudioBuffer<float>& dry)
{
    processFilterSection(section.filters, section.bells, section.fader, section.parameters.read(), dry);
}
