/*
 * Describes the Overdrive's six parameters as one table, then builds the layout and binds the
 * stored pointers by walking that same table, so both follow one order.
 */
#include "dsp/Overdrive.h"

#include "dsp/ParameterTableRow.h"

namespace cmz::dsp
{
namespace
{
using Row = ParameterTableRow;
using Kind = ParameterTableRow::Kind;

// Entry i is slot i of params: bindParameters looks up rows[i].suffix to fill it, so moving a row
// moves the slot its value lands in.
const Row rows[Overdrive::numParams] = {
    { "bpFreq", "Bandpass Freq", Kind::floating, 60.0f, 18000.0f, 0.1f, 0.4f, 1250.0f, 1250.0f, nullptr },
    { "bpBw", "Bandpass Width", Kind::floating, 0.5f, 9.0f, 0.01f, 1.0f, 6.5f, 6.5f, nullptr },
    { "drive", "Drive", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 30.0f, nullptr },
    { "tone", "Tone", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 50.0f, nullptr },
    { "dynamics", "Dynamics", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 50.0f, nullptr },
    { "dryWet", "Dry/Wet", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 100.0f, nullptr },
};
} // namespace

void Overdrive::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    for (const auto& row : rows)
        addParameterRow(layout, prefix, row);
}

void Overdrive::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    // Needs the prefix that was given to addParameters, or the suffixes find no matching ids.
    for (int i = 0; i < numParams; ++i)
        params[(size_t)i] = bindRaw(tree, prefix, rows[i].suffix);
}

void Overdrive::prepare(const juce::dsp::ProcessSpec&) {}
void Overdrive::reset() {}
void Overdrive::process(juce::AudioBuffer<float>&) {}
} // namespace cmz::dsp
