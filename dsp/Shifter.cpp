#include "dsp/Shifter.h"

#include "dsp/ParameterMakers.h"

namespace cmz::dsp
{
void Shifter::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    layout.add(makeFloat(makeParameterId(prefix, "coarse"), "Coarse", {-24.0f, 24.0f, 0.01f, 1.0f}, 0.0f));
    layout.add(makeFloat(makeParameterId(prefix, "spread"), "Spread", {0.0f, 100.0f, 0.1f, 1.0f}, 12.0f));
    layout.add(makeFloat(makeParameterId(prefix, "window"), "Window", {1.0f, 200.0f, 0.1f, 0.4f}, 10.0f));
    layout.add(makeFloat(makeParameterId(prefix, "dryWet"), "Dry/Wet", {0.0f, 100.0f, 0.1f, 1.0f}, 100.0f));
}

void Shifter::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    coarseParam = bindRaw(tree, prefix, "coarse");
    spreadParam = bindRaw(tree, prefix, "spread");
    windowParam = bindRaw(tree, prefix, "window");
    dryWetParam = bindRaw(tree, prefix, "dryWet");
}

void Shifter::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    reset();
}

void Shifter::reset() {}

void Shifter::process(juce::AudioBuffer<float>& buffer)
{
    juce::ignoreUnused(buffer);
}
} // namespace cmz::dsp
