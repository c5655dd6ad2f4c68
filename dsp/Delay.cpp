#include "dsp/Delay.h"

#include "dsp/ParameterMakers.h"

namespace cmz::dsp
{
void Delay::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    const juce::StringArray shapes{"Sine", "Triangle", "Ramp", "Square", "S&H", "Wander"};
    layout.add(makeBool(makeParameterId(prefix, "stereoLink"), "Stereo Link", true));
    layout.add(makeFloat(makeParameterId(prefix, "timeL"), "Time L", {1.0f, 5000.0f, 0.01f, 0.3f}, 250.0f));
    layout.add(makeFloat(makeParameterId(prefix, "timeR"), "Time R", {1.0f, 5000.0f, 0.01f, 0.3f}, 250.0f));
    layout.add(makeFloat(makeParameterId(prefix, "feedback"), "Feedback", {0.0f, 100.0f, 0.1f, 1.0f}, 30.0f));
    layout.add(makeBool(makeParameterId(prefix, "pingPong"), "Ping Pong", false));
    layout.add(makeBool(makeParameterId(prefix, "filterOn"), "Filter On", false));
    layout.add(makeFloat(makeParameterId(prefix, "filterFreq"), "Filter Freq", {50.0f, 18000.0f, 0.1f, 0.3f}, 1000.0f));
    layout.add(makeFloat(makeParameterId(prefix, "filterWidth"), "Filter Width", {0.1f, 10.0f, 0.01f, 0.5f}, 1.0f));
    layout.add(makeFloat(makeParameterId(prefix, "lfoRate"), "LFO Rate", {0.01f, 20.0f, 0.001f, 0.3f}, 1.0f));
    layout.add(makeChoice(makeParameterId(prefix, "lfoShape"), "LFO Wave", shapes, 0));
    layout.add(makeFloat(makeParameterId(prefix, "lfoDelayAmt"),
                         juce::String::fromUTF8("LFO\xe2\x86\x92"
                                                "Delay"),
                         {0.0f, 100.0f, 0.1f, 1.0f}, 0.0f));
    layout.add(makeFloat(makeParameterId(prefix, "lfoFiltAmt"),
                         juce::String::fromUTF8("LFO\xe2\x86\x92"
                                                "Filter"),
                         {0.0f, 100.0f, 0.1f, 1.0f}, 0.0f));
    layout.add(makeChoice(makeParameterId(prefix, "smoothing"), "Smoothing", juce::StringArray{"Repitch", "Jump"}, 0));
    layout.add(makeFloat(makeParameterId(prefix, "dryWet"), "Dry/Wet", {0.0f, 100.0f, 0.1f, 1.0f}, 50.0f));
}

void Delay::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    stereoLinkParam = bindRaw(tree, prefix, "stereoLink");
    timeLParam = bindRaw(tree, prefix, "timeL");
    timeRParam = bindRaw(tree, prefix, "timeR");
    feedbackParam = bindRaw(tree, prefix, "feedback");
    pingPongParam = bindRaw(tree, prefix, "pingPong");
    filterOnParam = bindRaw(tree, prefix, "filterOn");
    filterFreqParam = bindRaw(tree, prefix, "filterFreq");
    filterWidthParam = bindRaw(tree, prefix, "filterWidth");
    lfoRateParam = bindRaw(tree, prefix, "lfoRate");
    lfoShapeParam = bindRaw(tree, prefix, "lfoShape");
    lfoDelayAmtParam = bindRaw(tree, prefix, "lfoDelayAmt");
    lfoFiltAmtParam = bindRaw(tree, prefix, "lfoFiltAmt");
    smoothingParam = bindRaw(tree, prefix, "smoothing");
    dryWetParam = bindRaw(tree, prefix, "dryWet");
}

void Delay::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    reset();
}

void Delay::reset() {}

void Delay::process(juce::AudioBuffer<float>& buffer)
{
    juce::ignoreUnused(buffer);
}
} // namespace cmz::dsp
