#include "dsp/EQEight.h"

#include "dsp/ParameterMakers.h"

namespace cmz::dsp
{
const std::array<EQEight::BandDefaults, EQEight::numBands> EQEight::bandDefaults{{
    {lowCut12, 80.0f, 0.0f, 0.7071f, false},
    {lowShelf, 160.0f, 0.0f, 0.7071f, false},
    {peak, 300.0f, 0.0f, 1.0f, false},
    {peak, 600.0f, 0.0f, 1.0f, false},
    {peak, 1500.0f, 0.0f, 1.0f, false},
    {peak, 3500.0f, 0.0f, 1.0f, false},
    {highShelf, 8000.0f, 0.0f, 0.7071f, false},
    {highCut12, 16000.0f, 0.0f, 0.7071f, false},
}};

namespace
{
juce::String bandName(int band, const char* name)
{
    return "band" + juce::String(band) + "_" + name;
}

juce::String bandLabel(int band, const char* what)
{
    return "Band " + juce::String(band) + what;
}
} // namespace

void EQEight::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    layout.add(makeChoice(makeParameterId(prefix, "mode"), "Mode", juce::StringArray{"Stereo", "M/S"}, 0));
    layout.add(makeFloat(makeParameterId(prefix, "outGain"), "Output Gain", {-24.0f, 24.0f, 0.01f, 1.0f}, 0.0f));
    layout.add(makeBool(makeParameterId(prefix, "adaptiveQ"), "Adaptive Q", true));

    const juce::StringArray typeNames{"LC 12", "LC 48", "Low Shelf", "Peak", "Notch", "High Shelf", "HC 12", "HC 48"};

    for (int b = 0; b < numBands; ++b)
    {
        const int n = b + 1;
        const auto& d = bandDefaults[static_cast<size_t>(b)];
        layout.add(makeBool(makeParameterId(prefix, bandName(n, "on")), bandLabel(n, " On"), d.on));
        layout.add(makeChoice(makeParameterId(prefix, bandName(n, "type")), bandLabel(n, " Type"), typeNames, d.type));
        layout.add(makeFloat(makeParameterId(prefix, bandName(n, "freq")), bandLabel(n, " Freq"),
                             {20.0f, 20000.0f, 0.01f, 0.3f}, d.frequency));
        layout.add(makeFloat(makeParameterId(prefix, bandName(n, "gain")), bandLabel(n, " Gain"),
                             {-15.0f, 15.0f, 0.01f, 1.0f}, d.gainDb));
        layout.add(
            makeFloat(makeParameterId(prefix, bandName(n, "q")), bandLabel(n, " Q"), {0.1f, 18.0f, 0.001f, 0.4f}, d.q));
    }
}

void EQEight::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    modeParam = bindRaw(tree, prefix, "mode");
    outGainParam = bindRaw(tree, prefix, "outGain");
    adaptiveQParam = bindRaw(tree, prefix, "adaptiveQ");

    for (int b = 0; b < numBands; ++b)
    {
        const int n = b + 1;
        auto& p = bandParams[static_cast<size_t>(b)];
        p.on = bindRaw(tree, prefix, bandName(n, "on"));
        p.type = bindRaw(tree, prefix, bandName(n, "type"));
        p.freq = bindRaw(tree, prefix, bandName(n, "freq"));
        p.gain = bindRaw(tree, prefix, bandName(n, "gain"));
        p.q = bindRaw(tree, prefix, bandName(n, "q"));
    }
}

void EQEight::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
}

void EQEight::reset() {}

void EQEight::process(juce::AudioBuffer<float>& buffer)
{
    juce::ignoreUnused(buffer);
}
} // namespace cmz::dsp
