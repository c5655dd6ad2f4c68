/*
 * Registers and binds fourteen drum-bus parameters from one table of rows. The table and the Param
 * enum share an order, so a Param value indexes both rows and params. A second array fixes the
 * order in which the rows reach the layout. Binding walks the table by index and matches by
 * suffix, so it does not depend on that layout order.
 */
#include "dsp/DrumBuss.h"

#include "dsp/ParameterTableRow.h"

namespace cmz::dsp
{
namespace
{
using Row = ParameterTableRow;
using Kind = ParameterTableRow::Kind;

// Indexed by DrumBuss::Param (binding order).
const Row rows[DrumBuss::numParams] = {
    { "trim", "Trim", Kind::floating, -36.0f, 0.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr },
    { "comp", "Comp", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, nullptr },
    { "drive", "Drive", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 40.0f, 0.0f, nullptr },
    { "distType", "Distortion", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 1.0f, 0.0f, "Soft|Medium|Hard" },
    { "distortionMode", "Distortion Mode", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, "Legacy|SoftClip" },
    { "crunch", "Crunch", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr },
    { "damp", "Damp", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr },
    { "transients", "Transients", Kind::floating, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr },
    { "boom", "Boom", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr },
    { "freq", "Freq", Kind::floating, 30.0f, 300.0f, 0.1f, 0.5f, 50.0f, 80.0f, nullptr },
    { "decay", "Decay", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 50.0f, nullptr },
    { "boomAudition", "Boom Audition", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, nullptr },
    { "dryWet", "Dry/Wet", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 100.0f, nullptr },
    { "output", "Output", Kind::floating, -36.0f, 12.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr },
};

// Each Param must appear exactly once here, since the loop in addParameters adds whatever this
// list names. Reordering it changes only the layout order, not which pointer each Param reads.
const DrumBuss::Param layoutOrder[DrumBuss::numParams] = {
    DrumBuss::trim,  DrumBuss::comp,  DrumBuss::drive,        DrumBuss::distType, DrumBuss::crunch,
    DrumBuss::damp,  DrumBuss::transients, DrumBuss::boom,    DrumBuss::freq,     DrumBuss::decay,
    DrumBuss::boomAudition, DrumBuss::dryWet, DrumBuss::output, DrumBuss::distortionMode,
};
} // namespace

void DrumBuss::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    for (const auto p : layoutOrder)
        addParameterRow(layout, prefix, rows[p]);
}

void DrumBuss::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    // params[i] takes the row at the same index, so rows must stay in Param order for
    // params[drive] to hold the drive value.
    for (int i = 0; i < numParams; ++i)
        params[(size_t)i] = bindRaw(tree, prefix, rows[i].suffix);
}

void DrumBuss::prepare(const juce::dsp::ProcessSpec&) {}
void DrumBuss::reset() {}
void DrumBuss::process(juce::AudioBuffer<float>&) {}
} // namespace cmz::dsp
