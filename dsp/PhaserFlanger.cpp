/*
 * Registers the sixteen parameters of the phaser, flanger and doubler module under a caller-given
 * prefix, then binds one pointer to each by the same ids. Ids are built by makeParameterId from
 * the prefix and a suffix, so addParameters and bindParameters must get the same prefix. prepare
 * stores a positive sample rate and then resets.
 */
#include "dsp/PhaserFlanger.h"

#include "dsp/ParameterMakers.h"

namespace cmz::dsp
{
void PhaserFlanger::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                  const juce::String& prefix)
{
    // The choice names are listed in index order, so the default index 1 starts a fresh instance
    // on Flanger.
    layout.add(
        makeChoice(makeParameterId(prefix, "mode"), "Mode", juce::StringArray{"Phaser", "Flanger", "Doubler"}, 1));
    layout.add(makeFloat(makeParameterId(prefix, "amount"), "Amount", {0.0f, 100.0f, 0.1f, 1.0f}, 75.0f));
    layout.add(makeFloat(makeParameterId(prefix, "modFreq"), "Mod Freq", {0.01f, 20.0f, 0.001f, 0.3f}, 0.15f));
    layout.add(makeFloat(makeParameterId(prefix, "modPhaseDeg"), "Mod Phase", {0.0f, 360.0f, 0.1f, 1.0f}, 0.0f));
    layout.add(makeFloat(makeParameterId(prefix, "centerFreq"), "Center Freq", {50.0f, 15000.0f, 0.1f, 0.3f}, 400.0f));
    layout.add(makeFloat(makeParameterId(prefix, "spread"), "Spread", {0.0f, 100.0f, 0.1f, 1.0f}, 35.0f));
    layout.add(makeInt(makeParameterId(prefix, "notches"), "Notches", 1, 42, 4));
    layout.add(makeFloat(makeParameterId(prefix, "flangerTime"), "Flanger Time", {0.1f, 20.0f, 0.01f, 0.5f}, 2.5f));
    layout.add(makeFloat(makeParameterId(prefix, "doublerTime"), "Doubler Time", {5.0f, 150.0f, 0.1f, 0.5f}, 80.0f));
    layout.add(makeFloat(makeParameterId(prefix, "feedback"), "Feedback", {0.0f, 100.0f, 0.1f, 1.0f}, 0.0f));
    layout.add(makeFloat(makeParameterId(prefix, "warmth"), "Warmth", {0.0f, 100.0f, 0.1f, 1.0f}, 0.0f));
    layout.add(makeFloat(makeParameterId(prefix, "dryWet"), "Dry/Wet", {0.0f, 100.0f, 0.1f, 1.0f}, 100.0f));
    layout.add(makeBool(makeParameterId(prefix, "invertWet"), "Invert Wet", false));
    layout.add(makeFloat(makeParameterId(prefix, "safeBassFreq"), "Safe Bass", {0.0f, 3000.0f, 0.1f, 0.5f}, 0.0f));
    // Default index 0 selects the first-order stages.
    layout.add(makeChoice(makeParameterId(prefix, "stageOrder"), "Stage Order",
                          juce::StringArray{"1st (legacy)", "2nd (resonant)"}, 0));
    // The default Q, 0.7071, is 1/sqrt(2).
    layout.add(makeFloat(makeParameterId(prefix, "stageQ"), "Stage Q", {0.5f, 15.0f, 0.01f, 0.5f}, 0.7071f));
}

void PhaserFlanger::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    // Each suffix here must match one registered in addParameters. The pointers are only read
    // through, as their const members declare.
    modeParam = bindRaw(tree, prefix, "mode");
    amountParam = bindRaw(tree, prefix, "amount");
    modFreqParam = bindRaw(tree, prefix, "modFreq");
    modPhaseDegParam = bindRaw(tree, prefix, "modPhaseDeg");
    centerFreqParam = bindRaw(tree, prefix, "centerFreq");
    spreadParam = bindRaw(tree, prefix, "spread");
    notchesParam = bindRaw(tree, prefix, "notches");
    flangerTimeParam = bindRaw(tree, prefix, "flangerTime");
    doublerTimeParam = bindRaw(tree, prefix, "doublerTime");
    feedbackParam = bindRaw(tree, prefix, "feedback");
    warmthParam = bindRaw(tree, prefix, "warmth");
    dryWetParam = bindRaw(tree, prefix, "dryWet");
    invertWetParam = bindRaw(tree, prefix, "invertWet");
    safeBassFreqParam = bindRaw(tree, prefix, "safeBassFreq");
    stageOrderParam = bindRaw(tree, prefix, "stageOrder");
    stageQParam = bindRaw(tree, prefix, "stageQ");
}

void PhaserFlanger::prepare(const juce::dsp::ProcessSpec& spec)
{
    // A zero or negative rate in the spec falls back to 44100 Hz, so sampleRate is always positive
    // after prepare.
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    // Called after the rate is stored, so reset sees the new rate.
    reset();
}

void PhaserFlanger::reset() {}

void PhaserFlanger::process(juce::AudioBuffer<float>& buffer)
{
    juce::ignoreUnused(buffer);
}
} // namespace cmz::dsp
