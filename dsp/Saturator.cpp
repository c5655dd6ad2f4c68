/*
 * Describes the Saturator's seventeen parameters as one table and builds both the layout and the
 * bound pointers by walking it. Each row gives an id suffix, a display name, a kind and a range. A
 * choice row also carries its item names as one '|'-separated string, with one name per step of
 * its range: Curve's 0 to 7 has eight names, and Post Clip's 0 to 2 has three. The Color toggle is
 * a 0 to 1 row with step 1.
 */
#include "dsp/Saturator.h"

#include "dsp/ParameterTableRow.h"

namespace cmz::dsp
{
namespace
{
using Row = ParameterTableRow;
using Kind = ParameterTableRow::Kind;

// Layout order, which is also the binding order.
const Row rows[Saturator::numParams] = {
    { "drive", "Drive", Kind::floating, 0.0f, 36.0f, 0.01f, 1.0f, 0.0f, 0.0f, nullptr },
    { "curve", "Curve", Kind::choice, 0.0f, 7.0f, 1.0f, 1.0f, 1.0f, 1.0f,
      "Analog Clip|Soft Sine|Medium|Hard|Sinoid Fold|Digital Clip|Waveshaper|Bass Shaper" },
    { "output", "Output", Kind::floating, -36.0f, 24.0f, 0.01f, 1.0f, 0.0f, 0.0f, nullptr },
    { "dryWet", "Dry/Wet", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 100.0f, nullptr },
    { "postClip", "Post Clip", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, 0.0f, "No Clip|Soft Clip|Hard Clip" },
    { "colorOn", "Color", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, nullptr },
    { "amtLo", "Amt Lo", Kind::floating, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr },
    { "amtHi", "Amt Hi", Kind::floating, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr },
    { "colorFreq", "Frequency", Kind::floating, 30.0f, 16000.0f, 0.1f, 0.4f, 1000.0f, 1000.0f, nullptr },
    { "colorWidth", "Width", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 30.0f, 30.0f, nullptr },
    { "bassThresh", "Bass Threshold", Kind::floating, -50.0f, 0.0f, 0.01f, 1.0f, -6.0f, -6.0f, nullptr },
    { "wsDrive", "WS Drive", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 100.0f, nullptr },
    { "wsCurve", "WS Curve", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 5.0f, 5.0f, nullptr },
    { "wsDepth", "WS Depth", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr },
    { "wsLinear", "WS Linear", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 50.0f, nullptr },
    { "wsDamp", "WS Damp", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr },
    { "wsPeriod", "WS Period", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr },
};
} // namespace

// Static, so the layout can be built before any Saturator exists.
void Saturator::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    for (const auto& row : rows)
        addParameterRow(layout, prefix, row);
}

void Saturator::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    // params[i] is looked up by rows[i].suffix. params[Saturator::curve] therefore holds Curve
    // only while the table keeps the Param enum order.
    for (int i = 0; i < numParams; ++i)
        params[(size_t)i] = bindRaw(tree, prefix, rows[i].suffix);
}

void Saturator::prepare(const juce::dsp::ProcessSpec&) {}
void Saturator::reset() {}
void Saturator::process(juce::AudioBuffer<float>&) {}
} // namespace cmz::dsp
