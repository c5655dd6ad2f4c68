/*
 * Binds the DrumBuss parameter names under a slot prefix and writes a settings record into them,
 * mapping the damping corner onto the module's log-scaled control.
 */
#include "chains/DrumBussSlot.h"

#include "chains/WriterUnits.h"

#include <cmath>

namespace
{
// Listed in the Parameter enum's order.
const char* const drumBussNames[DrumBussSlot::numParameters] = {
    "trim",       "comp", "drive", "distType", "distortionMode", "crunch", "damp",
    "transients", "boom", "freq",  "decay",    "boomAudition",   "dryWet", "output"};

// The damping corner as the module's 0..100 control: 18 kHz and above is 0, 250 Hz and below is 100.
float dampControl(float cornerHz) noexcept
{
    // The corner is held to 250..18000 Hz first, so the default 20000 Hz gives 0; the geometric
    // middle, about 2121 Hz, gives 50.
    const double d = juce::jlimit(250.0, 18000.0, static_cast<double>(cornerHz));
    const double control = 100.0 * (std::log(18000.0) - std::log(d)) / (std::log(18000.0) - std::log(250.0));
    return static_cast<float>(juce::jlimit(0.0, 100.0, control));
}
} // namespace

void DrumBussSlot::bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    parameters.bind(tree, prefix, drumBussNames, numParameters);
}

void writeDrumBussSettings(const DrumBussSlot& slot, const DrumBussSlotSettings& s, float outputOffsetDb) noexcept
{
    using namespace writerUnits;
    slot.set(DrumBussSlot::trim, decibelsOrFloor(s.trim, -36.0f));
    slot.set(DrumBussSlot::comp, onOff(s.comp));
    // Drive alone is clamped to 0..100 after the percent conversion.
    slot.set(DrumBussSlot::drive, juce::jlimit(0.0f, 100.0f, percent(s.drive)));
    slot.set(DrumBussSlot::distType, static_cast<float>(s.distType));
    slot.set(DrumBussSlot::distortionMode, static_cast<float>(s.distortionMode));
    slot.set(DrumBussSlot::crunch, percent(s.crunch));
    slot.set(DrumBussSlot::damp, dampControl(s.damp));
    slot.set(DrumBussSlot::transients, percent(s.transients));
    slot.set(DrumBussSlot::boom, percent(s.boom));
    slot.set(DrumBussSlot::freq, s.freq);
    slot.set(DrumBussSlot::decay, percent(s.decay));
    slot.set(DrumBussSlot::boomAudition, onOff(s.boomAudition));
    slot.set(DrumBussSlot::dryWet, percent(s.dryWet));
    // The offset is added after the floor, so a negative offset can take the written output below
    // -36 dB.
    slot.set(DrumBussSlot::output, decibelsOrFloor(s.output, -36.0f) + outputOffsetDb);
}
