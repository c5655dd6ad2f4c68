#include "chains/SaturatorSlot.h"

#include "chains/WriterUnits.h"

namespace
{
const char* const saturatorNames[SaturatorSlot::numParameters] = {
    "drive",      "curve",      "output",  "dryWet",  "postClip", "colorOn",  "amtLo",  "amtHi",   "colorFreq",
    "colorWidth", "bassThresh", "wsDrive", "wsCurve", "wsDepth",  "wsLinear", "wsDamp", "wsPeriod"};

// Record curve index -> module curve index: the records keep "Bass Shaper" third.
constexpr int moduleCurve[8] = {0, 1, 7, 2, 3, 4, 5, 6};
} // namespace

void SaturatorSlot::bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    parameters.bind(tree, prefix, saturatorNames, numParameters);
}

void writeSaturatorSettings(const SaturatorSlot& slot, const SaturatorSlotSettings& s) noexcept
{
    using namespace writerUnits;
    // The second saturator of the first rank is kept gentle whatever its record says.
    const float driveLimit = slot.getPrefix() == "r1_sat1_" ? 6.0f : 36.0f;
    slot.set(SaturatorSlot::drive, juce::jlimit(0.0f, driveLimit, s.drive));
    slot.set(SaturatorSlot::curve, static_cast<float>(moduleCurve[juce::jlimit(0, 7, static_cast<int>(s.curve))]));
    slot.set(SaturatorSlot::colorOn, onOff(s.colorOn));
    slot.set(SaturatorSlot::colorFreq, s.colorFreq);
    slot.set(SaturatorSlot::colorWidth, s.colorWidth);
    slot.set(SaturatorSlot::output, juce::jlimit(-36.0f, 24.0f, s.output));
    slot.set(SaturatorSlot::dryWet, percent(s.dryWet));
}
