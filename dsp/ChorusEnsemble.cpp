/*
 * Declares the chorus/ensemble parameters as a table with one row per Param, in the enum's order.
 * addParameters adds every row to a layout under a prefix. bindParameters, which must run on a
 * tree built from that layout with the same prefix, then looks up each row's suffix and stores the
 * result at the same index. As a result, params[p] always belongs to Param p.
 */
#include "dsp/ChorusEnsemble.h"

#include "dsp/ParameterTableRow.h"

namespace cmz::dsp
{
namespace
{
using Row = ParameterTableRow;
using Kind = ParameterTableRow::Kind;

// Rows must keep the Param order, because both functions below reach a row and its parameter by
// the same index. A new parameter needs a Param entry and a row at the same place.
const Row rows[ChorusEnsemble::numParams] = {
    { "mode", "Mode", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, 0.0f, "Chorus|Ensemble|Vibrato" },
    { "rate", "Rate", Kind::floating, 0.01f, 20.0f, 0.001f, 0.3f, 0.9f, 1.5f, nullptr },
    { "amount", "Amount", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 50.0f, nullptr },
    { "hpEnable", "HP On", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, nullptr },
    { "hpFreq", "HP Freq", Kind::floating, 20.0f, 2000.0f, 0.1f, 0.3f, 50.0f, 200.0f, nullptr },
    { "output", "Output", Kind::floating, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr },
    { "warmth", "Warmth", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr },
    { "dryWet", "Dry/Wet", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 50.0f, nullptr },
    { "width", "Width", Kind::floating, 0.0f, 200.0f, 0.1f, 1.0f, 100.0f, 100.0f, nullptr },
    { "feedback", "Feedback", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr },
    { "fbInvert", "FB Invert", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, nullptr },
    { "delayAuto", "Delay Auto", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, nullptr },
    { "delayMs", "Delay Time", Kind::floating, 1.0f, 20.0f, 0.01f, 0.5f, 20.0f, 6.0f, nullptr },
    { "tapCount", "Tap Count", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, "1 Tap|2 Taps" },
    { "offsetDeg", "Offset", Kind::floating, 0.0f, 180.0f, 0.1f, 1.0f, 180.0f, 180.0f, nullptr },
    { "shape", "Shape", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr },
};
} // namespace

void ChorusEnsemble::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                   const juce::String& prefix)
{
    for (const auto& row : rows)
        addParameterRow(layout, prefix, row);
}

void ChorusEnsemble::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    // Index i pairs rows[i] with params[i], so reordering the rows alone would bind parameters to
    // the wrong Param slots.
    for (int i = 0; i < numParams; ++i)
        params[(size_t)i] = bindRaw(tree, prefix, rows[i].suffix);
}

void ChorusEnsemble::prepare(const juce::dsp::ProcessSpec&) {}
void ChorusEnsemble::reset() {}
void ChorusEnsemble::process(juce::AudioBuffer<float>&) {}
} // namespace cmz::dsp
