#include "dsp/modules/Delay/Delay.h"

#include "dsp/filters/FilterFrequency.h"
#include "dsp/lanes/GuardedRingReads.h"
#include "dsp/parameters/ParameterMakers.h"
#include "dsp/primitives/HalfPi.h"

#include <algorithm>

#include <cmath>

namespace cmz::dsp
{
namespace
{
constexpr double longestTimeSeconds = 5.0;
constexpr std::uint32_t delayLfoSeed = 0xcafebabe;

// The four-point read of guardedRing::readPair (the same steps per sample) for n consecutive samples of one ring at
// one delay of at least one sample, while the ring holds what it held before their writes; writeIndex is where the
// first of them is written.
void readAhead(const float* storage, int writeIndex, int mask, float delay, float* out, int n) noexcept
{
    const int whole = static_cast<int>(delay);
    const float fraction = delay - static_cast<float>(whole);
    const bool between = fraction > 0.0f;
    const float t = between ? 1.0f - fraction : 0.0f;
    const int first = writeIndex + 1 - 2 - whole - (between ? 1 : 0);
    const auto cubic = [t](auto a, auto b, auto c, auto d) noexcept {
        return b +
               t * (0.5f * (c - a) + t * (a - 2.5f * b + 2.0f * c - 0.5f * d + t * (1.5f * (b - c) + 0.5f * (d - a))));
    };
    int i = 0;
    while (i < n)
    {
        const int start = (first + i) & mask;
        // Four samples read four neighbouring windows: one load each while they stay within the ring and its guard.
        if (i + 4 <= n && start + 3 + 3 < mask + 1 + guardedRing::guardSamples)
        {
            const float* p = storage + start;
            cubic(Float4::load(p), Float4::load(p + 1), Float4::load(p + 2), Float4::load(p + 3)).store(out + i);
            i += 4;
        }
        else
        {
            const float* p = storage + start;
            out[i] = cubic(p[0], p[1], p[2], p[3]);
            ++i;
        }
    }
}
} // namespace

Delay::Delay()
{
    // Guarded rings (see the header) from the start, for a delay that runs unprepared.
    guardedRing::addGuard(ringL);
    guardedRing::addGuard(ringR);
}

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
    stereoLinkParam = watch.bindRaw(tree, prefix, "stereoLink");
    timeLParam = watch.bindRaw(tree, prefix, "timeL");
    timeRParam = watch.bindRaw(tree, prefix, "timeR");
    feedbackParam = watch.bindRaw(tree, prefix, "feedback");
    pingPongParam = watch.bindRaw(tree, prefix, "pingPong");
    filterOnParam = watch.bindRaw(tree, prefix, "filterOn");
    filterFreqParam = watch.bindRaw(tree, prefix, "filterFreq");
    filterWidthParam = watch.bindRaw(tree, prefix, "filterWidth");
    lfoRateParam = watch.bindRaw(tree, prefix, "lfoRate");
    lfoShapeParam = watch.bindRaw(tree, prefix, "lfoShape");
    lfoDelayAmtParam = watch.bindRaw(tree, prefix, "lfoDelayAmt");
    lfoFiltAmtParam = watch.bindRaw(tree, prefix, "lfoFiltAmt");
    smoothingParam = watch.bindRaw(tree, prefix, "smoothing");
    dryWetParam = watch.bindRaw(tree, prefix, "dryWet");
}

void Delay::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = usableSampleRate(spec.sampleRate);

    const auto longest = static_cast<float>(sampleRate * longestTimeSeconds * 1.1);
    for (auto* ring : {&ringL, &ringR})
    {
        ring->prepareCubic(sampleRate, longest);
        guardedRing::addGuard(*ring);
    }

    for (auto* filter : {&filterL, &filterR})
    {
        filter->prepare(sampleRate);
        filter->setMode(StateVariableFilter::bandpass);
        filter->setCutoffAndQ(1000.0f, 0.707f);
        filter->snapToTargets();
    }

    lfoL.prepare(sampleRate);
    lfoR.prepare(sampleRate);
    reset();
}

void Delay::reset()
{
    watch.touch();
    ringL.clear();
    ringR.clear();
    lfoL.reset(0.0, delayLfoSeed);
    lfoR.reset(0.0, delayLfoSeed);
    filterL.reset();
    filterR.reset();
    yL = yR = 0.0f;
}

float Delay::loopFilterPeakGain() const noexcept
{
    // A band-pass peaks at 1/k; while k ramps, the smallest k in force or on its way counts.
    const float k = std::min({filterL.k, filterR.k, filterL.kNow, filterR.kNow});
    return k > 0.0f ? 1.0f / k : 1.0e4f;
}

void Delay::updateParameters()
{
    const bool stereoLink = readSwitchOr(stereoLinkParam, false);
    const float timeL = juce::jlimit(1.0f, 5000.0f, readOr(timeLParam, 250.0f));
    const float timeR = stereoLink ? timeL : juce::jlimit(1.0f, 5000.0f, readOr(timeRParam, 250.0f));
    delaySamplesL = static_cast<float>(timeL * sampleRate * 0.001);
    delaySamplesR = static_cast<float>(timeR * sampleRate * 0.001);

    feedback = juce::jlimit(0.0f, maxLoopGain, readOr(feedbackParam, 30.0f) / 100.0f);
    pingPong = readSwitchOr(pingPongParam, false);
    filterOn = readSwitchOr(filterOnParam, false);
    filterFreq = juce::jlimit(50.0f, 18000.0f, readOr(filterFreqParam, 1000.0f));
    filterWidth = juce::jlimit(0.1f, 10.0f, readOr(filterWidthParam, 1.0f));
    const float lfoRate = juce::jlimit(0.0f, 20.0f, readOr(lfoRateParam, 1.0f));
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

    wetGain = wetGainCache.get(dryWet * halfPi, [](float x) { return std::sin(x); });
    dryGain = dryGainCache.get(dryWet * halfPi, [](float x) { return std::cos(x); });

    loopFeedback = feedback;
    if (filterOn)
    {
        // Octave bandwidth to Q: 1 / (2 sinh(ln 2 / 2 x width)).
        filterQ = std::max(
            0.1f, 1.0f / (2.0f * sinhCache.get(0.34657359f * filterWidth, [](float x) { return std::sinh(x); })));
        filterL.setCutoffAndQ(clampFilterFrequency(filterFreq, sampleRate), filterQ);
        filterR.setCutoffAndQ(clampFilterFrequency(filterFreq, sampleRate), filterQ);
        // A narrow band-pass peaks above unity; keep the whole loop at or below the unfiltered limit.
        loopFeedback = std::min(feedback, maxLoopGain / loopFilterPeakGain());
    }
}

void Delay::process(juce::AudioBuffer<float>& buffer)
{
    if (watch.changed())
        updateParameters();

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1 || numSamples < 1)
        return;

    float* left = buffer.getWritePointer(0);
    float* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer(1) : nullptr;

    const float depthL = 0.5f * lfoDelayAmt * delaySamplesL;
    const float depthR = 0.5f * lfoDelayAmt * delaySamplesR;
    const float filterDepth = 2.0f * lfoFiltAmt;
    const bool sweepFilter = filterOn && lfoFiltAmt > 0.0f;
    const bool lfoUsed = sweepFilter || lfoDelayAmt > 0.0f;
    const float fb = loopFeedback;
    // The sweep stays in the audible band and, at low rates, below 0.49 x the rate.
    const float sweepLow = clampFilterFrequency(20.0f, sampleRate);
    const float sweepHigh = clampFilterFrequency(20000.0f, sampleRate);
    // Oscillators in step (same shape, rate and phase) give the same values: one runs, the other follows at the end.
    const bool oneOscillator = lfoL.inStepWith(lfoR);

    // Both rings have the same size; their fields stay in registers for the loop.
    float* const storageL = ringL.storage.data();
    float* const storageR = ringR.storage.data();
    const int mask = ringL.mask;
    const float maxDelay = ringL.maxDelay;
    int writeL = ringL.writeIndex;
    int writeR = ringR.writeIndex;

    // In pieces: the oscillators and the delay times of a piece first, then the loop sample by sample (the feedback
    // needs the previous read), then the mix.
    constexpr int piece = 64;
    float modL[piece], modR[piece], delayL[piece], delayR[piece], wetL[piece], wetR[piece];
    for (int start = 0; start < numSamples; start += piece)
    {
        const int n = std::min(piece, numSamples - start);
        float* const outL = left + start;
        float* const outR = right != nullptr ? right + start : nullptr;
        const float* const inR = right != nullptr ? outR : outL;

        lfoL.nextBlock(modL, n, lfoUsed);
        if (oneOscillator)
            std::copy(modL, modL + n, modR);
        else
            lfoR.nextBlock(modR, n, lfoUsed);

        for (int i = 0; i < n; ++i)
        {
            delayL[i] = std::min(maxDelay, std::max(1.0f, delaySamplesL + modL[i] * depthL));
            delayR[i] = std::min(maxDelay, std::max(1.0f, delaySamplesR + modR[i] * depthR));
        }

        float lastL = yL;
        float lastR = yR;
        // The input and the fed-back output of the last sample into the rings. A non-finite input would circulate
        // in the loop for good; it passes the dry path only.
        const auto writeInputs = [&](int i) noexcept
        {
            float inputL = outL[i] + fb * (pingPong ? lastR : lastL);
            float inputR = inR[i] + fb * (pingPong ? lastL : lastR);
            if (!std::isfinite(inputL))
                inputL = 0.0f;
            if (!std::isfinite(inputR))
                inputR = 0.0f;
            guardedRing::write(storageL, writeL, mask, inputL);
            guardedRing::write(storageR, writeR, mask, inputR);
        };
        // Steady delays longer than the piece read nothing the piece writes: all reads first, then all writes.
        if (!filterOn && !lfoUsed && static_cast<int>(delayL[0]) >= piece + 2 &&
            static_cast<int>(delayR[0]) >= piece + 2)
        {
            readAhead(storageL, writeL, mask, delayL[0], wetL, n);
            readAhead(storageR, writeR, mask, delayR[0], wetR, n);
            for (int i = 0; i < n; ++i)
            {
                writeInputs(i);
                lastL = wetL[i];
                lastR = wetR[i];
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                writeInputs(i);

                const Float4 read = guardedRing::readPair(storageL, writeL, storageR, writeR, mask,
                                                          Float4::lanes(delayL[i], delayR[i]));
                float readL = read.lane0();
                float readR = read.lane1();

                if (filterOn)
                {
                    if (sweepFilter)
                    {
                        filterL.setCutoffAndQ(
                            juce::jlimit(sweepLow, sweepHigh, filterFreq * std::exp2(modL[i] * filterDepth)), filterQ);
                        filterR.setCutoffAndQ(
                            juce::jlimit(sweepLow, sweepHigh, filterFreq * std::exp2(modR[i] * filterDepth)), filterQ);
                    }
                    readL = filterL.processSample(readL);
                    readR = filterR.processSample(readR);
                }

                lastL = readL;
                lastR = readR;
                wetL[i] = readL;
                wetR[i] = readR;
            }
        }
        yL = lastL;
        yR = lastR;

        const float wetLevel = wetGain;
        const float dryLevel = dryGain;
        for (int i = 0; i < n; ++i)
            outL[i] = wetL[i] * wetLevel + outL[i] * dryLevel;
        if (outR != nullptr)
            for (int i = 0; i < n; ++i)
                outR[i] = wetR[i] * wetLevel + outR[i] * dryLevel;
    }
    if (oneOscillator)
        lfoR = lfoL;

    ringL.writeIndex = writeL;
    ringR.writeIndex = writeR;
}
} // namespace cmz::dsp
