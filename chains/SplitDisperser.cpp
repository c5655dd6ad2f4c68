#include "chains/SplitDisperser.h"

#include "dsp/OversampledChunks.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const prefix = "dispz_";
} // namespace

// clang-format off
//                                                   notches lowest centre                      spread  dryWet output spacing qScale envDepth attack release rangeLow                       rangeQ topQ  pivot                          qCurve extra
const SplitDisperser::BandDesign SplitDisperser::lowBand {40.0f, 0.0f,                           29.92f, 100.0f, -2.5f, 1.3f,   1.0f,  3.5f,    6.0f,  200.0f, 70.0f,                          1.0f,  0.0f, 500.0f,                         2.0f,  0.0f};
const SplitDisperser::BandDesign SplitDisperser::highBand{40.0f, 1.5f * float(crossoverHz),      29.92f, 100.0f, -2.5f, 1.3f,   1.0f,  3.5f,    6.0f,  200.0f, float(crossoverHz),             1.0f, 40.0f, float(crossoverHz),             2.5f, 44.0f};
// clang-format on

void SplitDisperser::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    cmz::dsp::Disperser::addParameters(layout, prefix);
}

void SplitDisperser::bindParameters(juce::AudioProcessorValueTreeState& tree)
{
    lowDisperser.bindParameters(tree, prefix);
    highDisperser.bindParameters(tree, prefix);
}

void SplitDisperser::prepare(const juce::dsp::ProcessSpec& spec)
{
    const double sampleRate = spec.sampleRate > 0.0 && std::isfinite(spec.sampleRate) ? spec.sampleRate : 44100.0;
    preparedChannels = spec.numChannels >= 1 ? static_cast<int>(spec.numChannels) : 2;
    // Longer blocks run in pieces of this size, so an absurd block size cannot make prepare allocate without bound.
    preparedBlockSize = cmz::dsp::preparedBlockSize(spec.maximumBlockSize);

    const juce::dsp::ProcessSpec usable{sampleRate, static_cast<juce::uint32>(preparedBlockSize),
                                        static_cast<juce::uint32>(preparedChannels)};
    crossover.prepare(usable);
    // Within the filters' legal range even at absurdly low rates.
    crossover.setCutoffFrequency(static_cast<float>(std::min(crossoverHz, 0.49 * sampleRate)));

    lowDisperser.prepare(usable);
    highDisperser.prepare(usable);

    highBandBuffer.setSize(preparedChannels, preparedBlockSize, false, false, true);
    reset();
}

void SplitDisperser::reset()
{
    crossover.reset();
    lowDisperser.reset();
    highDisperser.reset();
    highBandBuffer.clear();
}

void SplitDisperser::apply(cmz::dsp::Disperser& d, const BandDesign& design, float c, float f) noexcept
{
    d.notchesOverride = design.notchesAtFull * c;
    d.centerOverride = std::max(design.lowestCentreHz, f);
    d.spreadOverride = design.spreadPercent;
    d.dryWetOverride = design.dryWetPercent;
    d.outputOverride = design.outputDb;
    d.spacingScale = design.spacingScale;
    d.qScale = design.qScale;
    d.envDepth = design.envDepthOct;
    d.envAttackMs = design.envAttackMs;
    d.envReleaseMs = design.envReleaseMs;
    d.rangeLowHz = design.rangeLowHz;
    d.rangeQ = design.rangeQ;
    d.topQ = design.topQ;
    d.pivotHz = design.pivotHz;
    d.qCurve = design.qCurve;
    d.extraStages = design.extraStagesAtFull * c;
}

void SplitDisperser::setAmountAndFrequency(float disp, float dispFreq) noexcept
{
    const float c = std::isfinite(disp) ? juce::jlimit(0.0f, 1.0f, disp / 127.0f) : 0.0f;
    const float f = std::isfinite(dispFreq) ? juce::jlimit(70.0f, 18500.0f, dispFreq) : 1500.0f;
    apply(lowDisperser, lowBand, c, f);
    apply(highDisperser, highBand, c, f);
}

void SplitDisperser::process(juce::AudioBuffer<float>& buffer)
{
    if (preparedBlockSize < 1)
        return;

    const int channels = std::min(buffer.getNumChannels(), preparedChannels);
    const int numSamples = buffer.getNumSamples();
    if (channels < 1)
        return;

    for (int start = 0; start < numSamples; start += preparedBlockSize)
        processPiece(buffer.getArrayOfWritePointers(), channels, start,
                     std::min(preparedBlockSize, numSamples - start));
}

void SplitDisperser::processPiece(float* const* channels, int numChannels, int start, int numSamples)
{
    // Views of the piece and of the high band: channel pointers only, no allocation.
    juce::AudioBuffer<float> low(channels, numChannels, start, numSamples);
    juce::AudioBuffer<float> high(highBandBuffer.getArrayOfWritePointers(), numChannels, 0, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* l = low.getWritePointer(ch);
        float* h = high.getWritePointer(ch);
        for (int i = 0; i < numSamples; ++i)
            crossover.processSample(ch, l[i], l[i], h[i]);
    }

    lowDisperser.process(low);
    highDisperser.process(high);

    for (int ch = 0; ch < numChannels; ++ch)
        low.addFrom(ch, 0, high, ch, 0, numSamples);
}
