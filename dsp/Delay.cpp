/*
 * Implements a stereo feedback delay with a modulated read position and an optional band-pass
 * filter inside the loop. addParameters registers the controls under a prefix, and bindParameters
 * then looks each one up under the same names. prepare sizes both rings and sets up the filters
 * and LFOs, then calls reset. Each process call first refreshes every derived value through
 * updateParameters and then runs a per-sample loop. The loop's last wet outputs yL and yR are
 * carried from one sample to the next and across blocks as the signal fed back.
 */
#include "dsp/Delay.h"

#include "dsp/FilterFrequency.h"
#include "dsp/ParameterMakers.h"

#include <algorithm>

#include <cmath>

namespace cmz::dsp
{
namespace
{
// The longest delay time the ring must hold; prepare sizes each ring with a further 10% on top of
// it.
constexpr double longestTimeSeconds = 5.0;
// Both LFOs are reset with this same seed.
constexpr std::uint32_t lfoSeed = 0xcafebabe;
constexpr float halfPi = juce::MathConstants<float>::halfPi;

// The oscillators run on whether or not anything listens; reading the value is skipped when nothing does.
inline float nextLfoValue(Lfo& lfo, bool used) noexcept
{
    if (used)
        return lfo.next();
    lfo.advance();
    return 0.0f;
}
} // namespace

// The ranges and defaults set here are repeated as the clamps and fallbacks in updateParameters,
// so a change must be made in both places.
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
    // Index 1 ("Jump") sets jumpOnTimeChange in updateParameters; index 0 leaves it false.
    layout.add(makeChoice(makeParameterId(prefix, "smoothing"), "Smoothing", juce::StringArray{"Repitch", "Jump"}, 0));
    layout.add(makeFloat(makeParameterId(prefix, "dryWet"), "Dry/Wet", {0.0f, 100.0f, 0.1f, 1.0f}, 50.0f));
}

// Each name must match the one registered in addParameters under the same prefix.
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
    sampleRate = usableSampleRate(spec.sampleRate);

    // At 48 kHz this is 48000 × 5 × 1.1 = 264000 samples. The per-sample delay is also capped at
    // each ring's maxDelay.
    const auto longest = static_cast<float>(sampleRate * longestTimeSeconds * 1.1);
    ringL.prepareCubic(sampleRate, longest);
    ringR.prepareCubic(sampleRate, longest);

    for (auto* filter : {&filterL, &filterR})
    {
        filter->prepare(sampleRate);
        filter->setMode(StateVariableFilter::bandpass);
        filter->setCutoffAndQ(1000.0f, 0.707f);
        // Called after the mode and cutoff are set, so that the filter begins at these settings.
        filter->snapToTargets();
    }

    lfoL.prepare(sampleRate);
    lfoR.prepare(sampleRate);
    // Runs last, so the rings, LFOs, filters and fed-back outputs all start from rest at the new
    // rate.
    reset();
}

void Delay::reset()
{
    ringL.clear();
    ringR.clear();
    lfoL.reset(0.0, lfoSeed);
    lfoR.reset(0.0, lfoSeed);
    filterL.reset();
    filterR.reset();
    // Clearing the fed-back outputs along with the rings stops an old echo from re-entering the
    // loop.
    yL = yR = 0.0f;
}

float Delay::loopFilterPeakGain() const noexcept
{
    // A band-pass peaks at 1/k; while k ramps, the smallest k in force or on its way counts.
    const float k = std::min({filterL.k, filterR.k, filterL.kNow, filterR.kNow});
    // Example: k = 0.5 gives a peak gain of 2. A k of zero or less counts as a gain of 10000,
    // which drives the loop feedback close to zero.
    return k > 0.0f ? 1.0f / k : 1.0e4f;
}

void Delay::updateParameters()
{
    // With the link on, timeR is ignored and the right channel copies the left time.
    const bool stereoLink = readSwitchOr(stereoLinkParam, false);
    const float timeL = juce::jlimit(1.0f, 5000.0f, readOr(timeLParam, 250.0f));
    const float timeR = stereoLink ? timeL : juce::jlimit(1.0f, 5000.0f, readOr(timeRParam, 250.0f));
    // Milliseconds to samples; for example, 250 ms at 48 kHz gives 12000 samples.
    delaySamplesL = static_cast<float>(timeL * sampleRate * 0.001);
    delaySamplesR = static_cast<float>(timeR * sampleRate * 0.001);

    feedback = juce::jlimit(0.0f, maxLoopGain, readOr(feedbackParam, 30.0f) / 100.0f);
    pingPong = readSwitchOr(pingPongParam, false);
    filterOn = readSwitchOr(filterOnParam, false);
    filterFreq = juce::jlimit(50.0f, 18000.0f, readOr(filterFreqParam, 1000.0f));
    filterWidth = juce::jlimit(0.1f, 10.0f, readOr(filterWidthParam, 1.0f));
    const float lfoRate = juce::jlimit(0.0f, 20.0f, readOr(lfoRateParam, 1.0f));
    // Indices outside 1..5, including any non-integer that truncates below 1, fall back to shape 0
    // (Sine).
    int shape = static_cast<int>(readOr(lfoShapeParam, 0.0f));
    if (shape < 1 || shape > 5)
        shape = 0;
    lfoDelayAmt = juce::jlimit(0.0f, 1.0f, readOr(lfoDelayAmtParam, 0.0f) / 100.0f);
    lfoFiltAmt = juce::jlimit(0.0f, 1.0f, readOr(lfoFiltAmtParam, 0.0f) / 100.0f);
    jumpOnTimeChange = static_cast<int>(readOr(smoothingParam, 0.0f)) == 1;
    dryWet = juce::jlimit(0.0f, 1.0f, readOr(dryWetParam, 50.0f) / 100.0f);

    for (auto* lfo : {&lfoL, &lfoR})
    {
        lfo->shape = shape;
        lfo->setRate(lfoRate);
    }

    // Equal-power crossfade: at 50% both gains are sin(π/4) = cos(π/4) ≈ 0.707. At 0% the output
    // is dry only, and at 100% it is wet only.
    wetGain = std::sin(dryWet * halfPi);
    dryGain = std::cos(dryWet * halfPi);

    // Without the filter, the loop gain is simply the clamped feedback.
    loopFeedback = feedback;
    if (filterOn)
    {
        // Octave bandwidth to Q: 1 / (2 sinh(ln 2 / 2 x width)).
        filterQ = std::max(0.1f, 1.0f / (2.0f * std::sinh(0.34657359f * filterWidth)));
        filterL.setCutoffAndQ(clampFilterFrequency(filterFreq, sampleRate), filterQ);
        filterR.setCutoffAndQ(clampFilterFrequency(filterFreq, sampleRate), filterQ);
        // A narrow band-pass peaks above unity; keep the whole loop at or below the unfiltered limit.
        loopFeedback = std::min(feedback, maxLoopGain / loopFilterPeakGain());
    }
}

// Reads the ring delay samples behind the last written one with a four-point cubic through a, b, c
// and d. Example: delay 2.25 gives whole = 2 and fraction 0.25, so i = writeIndex − 4 and t =
// 0.75, which lands between b and c. A whole delay of 2.0 gives t = 0 and returns b = s[writeIndex
// − 3] exactly.
float Delay::readCubic(const CircularBuffer& ring, float delay) noexcept
{
    // Whole and fractional samples apart, so the fraction keeps full precision in a long ring.
    const int whole = static_cast<int>(delay); // delays are at least one sample: truncation is floor
    const float fraction = delay - static_cast<float>(whole);
    const int i = ring.writeIndex - 1 - whole - (fraction > 0.0f ? 1 : 0);
    const float t = fraction > 0.0f ? 1.0f - fraction : 0.0f;
    const float* s = ring.storage.data();
    // The mask wraps each neighbour's index into the ring, even when it lies before the start of
    // the storage.
    const float a = s[(i - 1) & ring.mask];
    const float b = s[i & ring.mask];
    const float c = s[(i + 1) & ring.mask];
    const float d = s[(i + 2) & ring.mask];
    return b + t * (0.5f * (c - a) + t * (a - 2.5f * b + 2.0f * c - 0.5f * d + t * (1.5f * (b - c) + 0.5f * (d - a))));
}

void Delay::process(juce::AudioBuffer<float>& buffer)
{
    // Runs before the empty-buffer check, so the LFO rate and shape are refreshed even for an
    // empty block.
    updateParameters();

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1 || numSamples < 1)
        return;

    float* left = buffer.getWritePointer(0);
    float* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer(1) : nullptr;

    // At full amount, an LFO value of 1 lengthens a 12000-sample delay by 6000 samples. The result
    // is then clamped to between 1 sample and maxDelay.
    const float depthL = 0.5f * lfoDelayAmt * delaySamplesL;
    const float depthR = 0.5f * lfoDelayAmt * delaySamplesR;
    // The sweep is measured in octaves: at full amount, an LFO value of 1 multiplies the cutoff by
    // 2² = 4.
    const float filterDepth = 2.0f * lfoFiltAmt;
    const bool sweepFilter = filterOn && lfoFiltAmt > 0.0f;
    const bool lfoUsed = sweepFilter || lfoDelayAmt > 0.0f;
    const float fb = loopFeedback;
    // The sweep stays in the audible band and, at low rates, below 0.49 x the rate.
    const float sweepLow = clampFilterFrequency(20.0f, sampleRate);
    const float sweepHigh = clampFilterFrequency(20000.0f, sampleRate);

    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = left[i];
        // A mono buffer feeds its single channel to both loops, but only the left channel is
        // written back.
        const float xR = right != nullptr ? right[i] : xL;

        const float mL = nextLfoValue(lfoL, lfoUsed);
        const float mR = nextLfoValue(lfoR, lfoUsed);

        // Ping-pong crosses the fed-back outputs, so each echo alternates between the two sides.
        float inL = xL + fb * (pingPong ? yR : yL);
        float inR = xR + fb * (pingPong ? yL : yR);
        // A non-finite input would circulate in the loop for good; it passes the dry path only.
        if (!std::isfinite(inL))
            inL = 0.0f;
        if (!std::isfinite(inR))
            inR = 0.0f;
        ringL.write(inL);
        ringR.write(inR);

        const float dL = std::min(ringL.maxDelay, std::max(1.0f, delaySamplesL + mL * depthL));
        const float dR = std::min(ringR.maxDelay, std::max(1.0f, delaySamplesR + mR * depthR));
        float readL = readCubic(ringL, dL);
        float readR = readCubic(ringR, dR);

        if (filterOn)
        {
            if (sweepFilter)
            {
                filterL.setCutoffAndQ(juce::jlimit(sweepLow, sweepHigh, filterFreq * std::exp2(mL * filterDepth)),
                                      filterQ);
                filterR.setCutoffAndQ(juce::jlimit(sweepLow, sweepHigh, filterFreq * std::exp2(mR * filterDepth)),
                                      filterQ);
            }
            readL = filterL.processSample(readL);
            readR = filterR.processSample(readR);
        }

        // The filtered wet read is stored as the next sample's feedback.
        yL = readL;
        yR = readR;
        left[i] = yL * wetGain + xL * dryGain;
        if (right != nullptr)
            right[i] = yR * wetGain + xR * dryGain;
    }
}
} // namespace cmz::dsp
