// The editor's fifteen knobs: the factory, the settings that differ from a knob's defaults, and the value
// texts of IN, OUT, DECAY and SHIFT.
#include "editor/GainAudioProcessorEditor.h"

#include "editor/KnobValueText.h"
#include "plugin/GainAudioProcessor.h"
#include "plugin/ShiftSync.h"

namespace
{
// One row of the knob table: the parameter the knob is attached to, the label and unit it shows,
// and the description used for its tooltip.
struct KnobSpec
{
    const char* paramID;
    const char* label;
    const char* unit;
    const char* description;
};

// In creation order: the index is the knob's slot (EditorLayout::Knob).
constexpr KnobSpec knobSpecs[EditorLayout::numKnobs] = {
    {"buzz", "FUZZ", "%", "Adds some fuzzy noise to your sound"},
    {"wd_wide", "WIDE", "%", "Gives your sound some stereo width"},
    {"disp", "AMOUNT", "%", "Smears sharp hits into a deep swooping tail"},
    {"disp_freq", "FREQ", "Hz", "Where that swoop sits"},
    {"shift", "SHIFT", "", "Slides the whole sound up or down for a metallic wobble"},
    {"shift_freq", "X OVER", "Hz", "Keeps everything below this out of the wobble"},
    {"ts_amount", "AMOUNT", "%", "Sharpens or softens the attack of every hit"},
    {"ts_speed", "DECAY", "ms",
     "How long each hit's boost or cut takes to fade back out - the hit is always caught instantly, this only "
     "sets the let-go. Shorter is snappier, longer is smoother"},
    {"tight", "TIGHT", "%", "Tightens up reverbs or long tails - low is a slow fade, high cuts it off"},
    {"in_gain", "IN", "dB", "Level going into the plugin"},
    {"out_gain", "OUT", "dB", "Level coming out of the plugin"},
    {"in_hp", "IN HP", "Hz", "Cuts the lows before the effects"},
    {"in_lp", "IN LP", "Hz", "Cuts the highs before the effects"},
    {"out_hp", "OUT HP", "Hz", "Cuts the lows on the way out"},
    {"out_lp", "OUT LP", "Hz", "Cuts the highs on the way out"},
};
} // namespace

// Builds one knob on the processor's parameter tree and shows it as a child of the editor. A
// double-click reset goes through getResetValue, so it returns to the current preset's value
// before falling back to the parameter default.
void GainAudioProcessorEditor::makeKnob(std::unique_ptr<WumpKnob>& holder, const juce::String& paramID,
                                        const juce::String& label, const juce::String& unit,
                                        const juce::String& description)
{
    holder = std::make_unique<WumpKnob>(processor.apvts, paramID, label, unit);
    holder->description = description;
    // The tooltip is refreshed only after the description is set.
    holder->updateTooltip();
    holder->resetValueFunction = [this](const juce::String& id, double defaultValue)
    { return getResetValue(id, defaultValue); };
    addAndMakeVisible(*holder);
}

void GainAudioProcessorEditor::makeKnobs()
{
    using namespace EditorLayout;
    // Spec i fills slot i, so the table's order has to match EditorLayout's knob indices.
    for (int i = 0; i < numKnobs; ++i)
    {
        const auto& k = knobSpecs[i];
        makeKnob(knobs[static_cast<size_t>(i)], k.paramID, k.label, k.unit, k.description);
    }
    const auto knob = [this](int i) -> WumpKnob& { return *knobs[static_cast<size_t>(i)]; };

    // The four filter knobs start hidden. This loop relies on inHpKnob through outLpKnob being
    // consecutive slots.
    for (int i = inHpKnob; i <= outLpKnob; ++i)
        knob(i).setVisible(false);

    // IN and OUT are centred on a 0 dB detent. For example, a drag ending at 0.3 dB lands on 0,
    // while one at 0.7 dB stays where it is.
    for (int i : {inGainKnob, outGainKnob})
    {
        knob(i).bipolar = true;
        knob(i).detentValue = 0.0;
        knob(i).snapDistance = 0.5;
        knob(i).setValueTextFunction([](double v) { return formatGainDb(v); });
        knob(i).repaint();
    }

    knob(dispAmountKnob).markerStyle = 1;
    knob(dispAmountKnob).repaint();
    knob(dispFreqKnob).useParameterRange = true;
    knob(dispFreqKnob).repaint();
    knob(shiftFreqKnob).useParameterRange = true;
    knob(shiftFreqKnob).repaint();

    // The transient amount is also bipolar about 0, with a wider catch: 2.0 snaps to 0, but 3.0
    // does not.
    auto& transient = knob(transientAmountKnob);
    transient.markerStyle = 1;
    transient.bipolar = true;
    transient.detentValue = 0.0;
    transient.snapDistance = 2.5;
    transient.repaint();

    auto& decay = knob(decayKnob);
    decay.useParameterRange = true;
    // DECAY turns the other way, and it formats and parses its own millisecond text.
    decay.inverted = true;
    decay.setValueTextFunction([](double v) { return formatTransientDecay(static_cast<float>(v)); });
    decay.setTextParseFunction([](const juce::String& text) { return parseDecayText(text); });
    decay.repaint();

    auto& shift = knob(shiftKnob);
    shift.markerStyle = 2;
    shift.bipolar = true;
    // 64 is the centre of the shift range, the value that reads "OFF".
    shift.detentValue = 64.0;
    // Exactly the band that reads "OFF": a drag snaps to the centre while the shift is under half a hertz.
    shift.snapDistance = static_cast<double>(shiftValueFromHz(0.5f) - 64.0f);
    shift.dragSkew = 2.5;
    // Both text functions check the sync mode on every call, so the shown text changes when the
    // sync toggle does.
    shift.setValueTextFunction([this](double v) { return formatShiftValue(v); });
    shift.setTextParseFunction([this](const juce::String& text) { return parseShiftText(text); });
    shift.repaint();

    knob(wideKnob).onValueChange = [this] { applyWideDirection(); };
    // Called once here so the particle direction matches WIDE's restored value before anyone
    // touches the knob.
    applyWideDirection();
}

void GainAudioProcessorEditor::applyWideDirection()
{
    auto* wide = getKnob(EditorLayout::wideKnob);
    // Knobs are null until makeKnobs has filled their slots.
    if (wide == nullptr)
        return;
    // Sparks fly outwards while WIDE is up; switching direction starts the field afresh.
    const bool outward = wide->getNormalisedValue() > 0.0;
    // When the direction is unchanged, nothing happens, so repeated value changes leave the
    // particles running.
    if (outward == particles.outward)
        return;
    particles.outward = outward;
    particles.sparks.clear();
    particles.streaks.clear();
}

bool GainAudioProcessorEditor::isShiftSynced() const
{
    // A missing shift_sync parameter counts as unsynced. Otherwise any raw value above 0.5 counts
    // as synced.
    const auto* sync = processor.apvts.getRawParameterValue("shift_sync");
    return sync != nullptr && sync->load() > 0.5f;
}

juce::String GainAudioProcessorEditor::formatShiftValue(double value) const
{
    return ::formatShiftValue(value, isShiftSynced());
}

double GainAudioProcessorEditor::parseShiftText(const juce::String& text) const
{
    return ::parseShiftText(text, isShiftSynced());
}
