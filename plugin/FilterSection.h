#pragma once

#include "plugin/BellPair.h"
#include "plugin/BypassCrossfader.h"
#include "plugin/FilterSectionParameters.h"
#include "plugin/HpLpFilterBank.h"

// One filter section (the dry path's; the input and output sections use the same parts as separate
// members): its parameters, its high-pass and low-pass pair, its two bells and its on/off crossfader.
struct FilterSection
{
    FilterSectionParameters parameters;
    HpLpFilterBank filters;
    BellPair bells;
    BypassCrossfader fader;
};

// Message thread, once: binds the section to prefix + "_hp", "_lp", ... of the tree.
void bindFilterSectionParameters(FilterSection& section, juce::AudioProcessorValueTreeState& tree,
                                 const juce::String& prefix);

// Audio thread: runs one section on a buffer in place. The crossfader decides whether it runs (and fades
// when "eq_on" changes); a section that starts again begins from cleared filter states.
void processFilterSection(HpLpFilterBank& filters, BellPair& bells, BypassCrossfader& fader,
                          const FilterSectionSettings& settings, juce::AudioBuffer<float>& buffer);

// Audio thread: the dry section with the values of its bound parameters.
void processDrySection(FilterSection& section, juce::AudioBuffer<float>& dry);
