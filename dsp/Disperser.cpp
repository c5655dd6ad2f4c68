/*
 * Declares five parameters under a prefix: notch count, centre frequency, spread, dry/wet and
 * output. It binds each one to its raw atomic value by the same suffix, so the strings in
 * addParameters and bindParameters must match. prepare keeps the host sample rate, or 44100 when
 * the host reports zero or less.
 */
#include "dsp/Disperser.h"

#include "dsp/ParameterMakers.h"

namespace cmz::dsp
{
void Disperser::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    layout.add(makeInt(makeParameterId(prefix, "notches"), "Notches", 1, maxNotches, 4));
    layout.add(makeFloat(makeParameterId(prefix, "center"), "Disp. Freq.", {70.0f, 18500.0f, 0.1f, 0.28f}, 1000.0f));
    layout.add(makeFloat(makeParameterId(prefix, "spread"), "Spread", {0.0f, 100.0f, 0.1f, 1.0f}, 30.0f));
    layout.add(makeFloat(makeParameterId(prefix, "dryWet"), "Dry/Wet", {0.0f, 100.0f, 0.1f, 1.0f}, 100.0f));
    layout.add(makeFloat(makeParameterId(prefix, "output"), "Output", {-12.0f, 12.0f, 0.01f, 1.0f}, 0.0f));
}

void Disperser::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    // Each pointer is looked up by the suffix it was registered under, so renaming one side alone
    // breaks the binding.
    notchesParam = bindRaw(tree, prefix, "notches");
    centerParam = bindRaw(tree, prefix, "center");
    spreadParam = bindRaw(tree, prefix, "spread");
    dryWetParam = bindRaw(tree, prefix, "dryWet");
    outputParam = bindRaw(tree, prefix, "output");
}

void Disperser::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
}

void Disperser::reset() {}

void Disperser::process(juce::AudioBuffer<float>& buffer)
{
    juce::ignoreUnused(buffer);
}
} // namespace cmz::dsp
