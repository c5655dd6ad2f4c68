/*
 * Splits audio at crossoverHz with a fourth-order Linkwitz-Riley crossover, disperses each band
 * with its own Disperser and adds the bands back in place. prepare sets the coefficients, four
 * states per channel and a high-band scratch buffer; before it, process leaves audio untouched.
 * process cuts blocks into prepared-size pieces; in each piece the low band overwrites the
 * caller's samples, the high band fills the scratch buffer, both are dispersed, then they are
 * summed. setAmountAndFrequency fills both dispersers' override fields from the two table rows.
 */
#include "chains/SplitDisperser.h"

#include "dsp/lanes/Float4.h"
#include "dsp/primitives/OversampledChunks.h"

#include <algorithm>
#include <cmath>

namespace
{
// One prefix serves both dispersers, so only one parameter set is registered.
const char* const prefix = "dispz_";

// The fourth-order Linkwitz-Riley split of juce::dsp::LinkwitzRileyFilter::processSample (input, low, high),
// operation for operation: the low band replaces x, the high band goes to high.
template <typename T> void splitStep(T& x, T& high, T* s1, T* s2, T* s3, T* s4, T g, T r2, T h) noexcept
{
    const T yH = (x - (r2 + g) * *s1 - *s2) * h;
    const T yB = g * yH + *s1;
    *s1 = g * yH + yB;
    const T yL = g * yB + *s2;
    *s2 = g * yB + yL;

    // A second section filters yL again through s3 and s4; yL2 is the low band.
    const T yH2 = (yL - (r2 + g) * *s3 - *s4) * h;
    const T yB2 = g * yH2 + *s3;
    *s3 = g * yH2 + yB2;
    const T yL2 = g * yB2 + *s4;
    *s4 = g * yB2 + yL2;

    x = yL2;
    // high plus the new x equals yL - r2 yB + yH of the first section, so adding the bands back
    // yields that combination rather than the raw input.
    high = yL - r2 * yB + yH - yL2;
}
} // namespace

// clang-format off
//                                                   notches lowest centre                      spread  dryWet output spacing qScale envDepth attack release rangeLow                       rangeQ topQ  pivot                          qCurve extra
const SplitDisperser::BandDesign SplitDisperser::lowBand {40.0f, 0.0f,                           29.92f, 100.0f, -2.5f, 1.3f,   1.0f,  3.5f,    6.0f,  200.0f, 70.0f,                          1.0f,  0.0f, 500.0f,                         2.0f,  0.0f};
// High row: its centre is at least 1.5 x 500 = 750 Hz, its range starts at the crossover rather
// than at 70 Hz, and it adds up to 44 extra stages at full DISP.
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
    // A zero, negative, NaN or infinite rate falls back to 44100 Hz; zero channels fall back to 2.
    const double sampleRate = spec.sampleRate > 0.0 && std::isfinite(spec.sampleRate) ? spec.sampleRate : 44100.0;
    preparedChannels = spec.numChannels >= 1 ? static_cast<int>(spec.numChannels) : 2;
    // Longer blocks run in pieces of this size, so an absurd block size cannot make prepare allocate without bound.
    preparedBlockSize = cmz::dsp::preparedBlockSize(spec.maximumBlockSize);

    // The dispersers are prepared for the piece size, not the host's block size, since process
    // never hands them more than preparedBlockSize samples.
    const juce::dsp::ProcessSpec usable{sampleRate, static_cast<juce::uint32>(preparedBlockSize),
                                        static_cast<juce::uint32>(preparedChannels)};
    // Within the filters' legal range even at absurdly low rates. The coefficients of juce::dsp's
    // Linkwitz-Riley filter, computed the way it computes them.
    const float cutoff = static_cast<float>(std::min(crossoverHz, 0.49 * sampleRate));
    crossoverG = static_cast<float>(std::tan(juce::MathConstants<double>::pi * cutoff / sampleRate));
    crossoverR2 = static_cast<float>(std::sqrt(2.0));
    crossoverH = static_cast<float>(1.0 / (1.0 + crossoverR2 * crossoverG + crossoverG * crossoverG));
    // Channel ch keeps its s1 to s4 at offset 4 x ch, the layout splitOne and splitPair expect.
    crossoverStates.assign(static_cast<size_t>(4 * preparedChannels), 0.0f);

    lowDisperser.prepare(usable);
    highDisperser.prepare(usable);

    highBandBuffer.setSize(preparedChannels, preparedBlockSize, false, false, true);
    reset();
}

void SplitDisperser::reset()
{
    std::fill(crossoverStates.begin(), crossoverStates.end(), 0.0f);
    lowDisperser.reset();
    highDisperser.reset();
    highBandBuffer.clear();
}

void SplitDisperser::resetAsPrepared()
{
    reset();
    lowDisperser.resetAsPrepared();
    highDisperser.resetAsPrepared();
}

void SplitDisperser::apply(cmz::dsp::Disperser& d, const BandDesign& design, float c, float f) noexcept
{
    // Notch and extra-stage counts scale with c, so DISP 0 gives none of either.
    d.notchesOverride = design.notchesAtFull * c;
    // lowestCentreHz is 0 for the low band, so its centre follows f, while the high band stays at
    // 750 Hz or above: f = 300 gives centres of 300 and 750.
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
    // disp 64 gives c = 64 / 127 ≈ 0.504, so about 20 notches per band; a dispFreq of 20 is raised
    // to 70.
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

    // With 512 prepared, a 1200-sample block runs as pieces of 512, 512 and 176.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
        processPiece(buffer.getArrayOfWritePointers(), channels, start,
                     std::min(preparedBlockSize, numSamples - start));
}

// One channel; states holds its s1 to s4.
void SplitDisperser::splitOne(float* x, float* high, float* states, int numSamples) const noexcept
{
    // The states live in locals during the loop and are stored back afterwards, so the crossover
    // carries on across pieces and blocks.
    float s1 = states[0], s2 = states[1], s3 = states[2], s4 = states[3];
    for (int i = 0; i < numSamples; ++i)
        splitStep(x[i], high[i], &s1, &s2, &s3, &s4, crossoverG, crossoverR2, crossoverH);
    states[0] = s1;
    states[1] = s2;
    states[2] = s3;
    states[3] = s4;
}

// Two channels in the lanes of one register (lanes 0 and 1), each lane the arithmetic of splitOne; states
// holds s1 to s4 of the first channel, then of the second.
void SplitDisperser::splitPair(float* left, float* right, float* highLeft, float* highRight, float* states,
                               int numSamples) const noexcept
{
    using cmz::dsp::Float4;
    Float4 s1 = Float4::lanes(states[0], states[4]), s2 = Float4::lanes(states[1], states[5]);
    Float4 s3 = Float4::lanes(states[2], states[6]), s4 = Float4::lanes(states[3], states[7]);
    const Float4 g(crossoverG), r2(crossoverR2), h(crossoverH);
    for (int i = 0; i < numSamples; ++i)
    {
        Float4 x = Float4::lanes(left[i], right[i]);
        Float4 high;
        splitStep(x, high, &s1, &s2, &s3, &s4, g, r2, h);
        left[i] = x.lane0();
        right[i] = x.lane1();
        highLeft[i] = high.lane0();
        highRight[i] = high.lane1();
    }
    states[0] = s1.lane0();
    states[4] = s1.lane1();
    states[1] = s2.lane0();
    states[5] = s2.lane1();
    states[2] = s3.lane0();
    states[6] = s3.lane1();
    states[3] = s4.lane0();
    states[7] = s4.lane1();
}

void SplitDisperser::processPiece(float* const* channels, int numChannels, int start, int numSamples)
{
    // Views of the piece and of the high band: channel pointers only, no allocation.
    juce::AudioBuffer<float> low(channels, numChannels, start, numSamples);
    // Since numSamples never exceeds preparedBlockSize, the scratch buffer always holds the whole
    // piece.
    juce::AudioBuffer<float> high(highBandBuffer.getArrayOfWritePointers(), numChannels, 0, numSamples);

    int ch = 0;
    // Channels go in pairs, then any leftover one goes singly: with three channels, 0 and 1 share
    // a register and 2 uses states 8 to 11.
    for (; ch + 1 < numChannels; ch += 2)
        splitPair(low.getWritePointer(ch), low.getWritePointer(ch + 1), high.getWritePointer(ch),
                  high.getWritePointer(ch + 1), crossoverStates.data() + 4 * ch, numSamples);
    if (ch < numChannels)
        splitOne(low.getWritePointer(ch), high.getWritePointer(ch), crossoverStates.data() + 4 * ch, numSamples);

    lowDisperser.process(low);
    highDisperser.process(high);

    for (int ch = 0; ch < numChannels; ++ch)
        low.addFrom(ch, 0, high, ch, 0, numSamples);
}
