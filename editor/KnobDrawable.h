#pragma once

#include "presets/Scheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The macro dial's body: the embedded dial drawing with its grey literals replaced by mixes of the scheme's
// background and text colours (smaller mixes on light schemes), and its printed arc removed, since the editor
// draws its own ticks.
juce::String recolourKnobSvg(const juce::String& svgText, const Scheme& scheme, bool lightScheme);

// The recoloured embedded dial drawing; null when the text does not parse.
std::unique_ptr<juce::Drawable> makeKnobDrawable(const Scheme& scheme);
