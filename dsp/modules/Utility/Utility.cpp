/*
 * Stereo utility stage that reads a group of prefixed host parameters and changes the first two
 * channels of each block. The switches are read into settings only when the parameter watch
 * reports a change, while gain, width, mid/side, balance and crossover frequency move through
 * linear ramps whose targets readSettings sets. process clears the block on mute, otherwise
 * retunes the crossover when its ramp has moved, then runs the stereo stage and finally the
 * bass-mono split. The stereo stage takes a block-wide fast path whenever no ramp is moving and no
 * per-sample feature is switched on. The expected order is addParameters, bindParameters, prepare,
 * then process.
 */
#include "dsp/modules/Utility/Utility.h"

#include "dsp/filters/FilterFrequency.h"
#include "dsp/JuceCompat.h"
#include "dsp/parameters/ParameterMakers.h"

#include <cmath>

namespace cmz::dsp
{
namespace
{
constexpr float fallbackWidthPercent = 100.0f;
constexpr float fallbackBassMonoHz = 120.0f;
constexpr double gainRampSeconds = 0.02;
constexpr double crossoverRampSeconds = 0.05;
// The crossover is retuned only when the ramped frequency differs from the applied one by more
// than this, so small ramp steps do not recompute the filters every block.
constexpr float retuneThresholdHz = 0.5f;
} // namespace

Utility::Utility()
{
    // These are neutral values, so a block processed before any readSettings leaves the signal as
    // it is: unity gain, width 1, no mid/side bias and a centred balance.
    gainRamp.setCurrentAndTargetValue(1.0f);
    widthRamp.setCurrentAndTargetValue(1.0f);
    midSideRamp.setCurrentAndTargetValue(0.0f);
    balanceRamp.setCurrentAndTargetValue(0.0f);
    bassMonoFreqRamp.setCurrentAndTargetValue(fallbackBassMonoHz);
}

void Utility::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    layout.add(makeBool(makeParameterId(prefix, "phaseL"), "Phase L", false));
    layout.add(makeBool(makeParameterId(prefix, "phaseR"), "Phase R", false));
    layout.add(makeChoice(makeParameterId(prefix, "channelMode"), "Channel Mode",
                          juce::StringArray{"Stereo", "Left", "Right", "Swap"}, 0));
    // Width is stored as a percentage and turned into a factor of 0..4 in readSettings.
    layout.add(makeFloat(makeParameterId(prefix, "width"), "Width", {0.0f, 400.0f, 0.1f, 1.0f}, 100.0f));
    layout.add(makeBool(makeParameterId(prefix, "midSideMode"), "Mid/Side Mode", false));
    layout.add(makeFloat(makeParameterId(prefix, "midSide"), "Mid/Side", {-100.0f, 100.0f, 0.1f, 1.0f}, 0.0f));
    layout.add(makeBool(makeParameterId(prefix, "mono"), "Mono", false));
    layout.add(makeBool(makeParameterId(prefix, "bassMono"), "Bass Mono", false));
    // The skew of 0.4 spreads the lower frequencies over more of the control's travel.
    layout.add(
        makeFloat(makeParameterId(prefix, "bassMonoFreq"), "Bass Mono Freq", {50.0f, 500.0f, 0.1f, 0.4f}, 120.0f));
    layout.add(makeBool(makeParameterId(prefix, "bassMonoAudition"), "Bass Mono Audition", false));
    layout.add(makeFloat(makeParameterId(prefix, "gain"), "Gain", {-100.0f, 35.0f, 0.01f, 1.0f}, 0.0f));
    layout.add(makeFloat(makeParameterId(prefix, "balance"), "Balance", {-100.0f, 100.0f, 0.1f, 1.0f}, 0.0f));
    layout.add(makeBool(makeParameterId(prefix, "mute"), "Mute", false));
    layout.add(makeBool(makeParameterId(prefix, "dc"), "DC", false));
}

void Utility::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    const auto bindRaw = [this](auto&&... args) { return watch.bindRaw(args...); };
    phaseLParam = bindRaw(tree, prefix, "phaseL");
    phaseRParam = bindRaw(tree, prefix, "phaseR");
    channelModeParam = bindRaw(tree, prefix, "channelMode");
    widthParam = bindRaw(tree, prefix, "width");
    midSideModeParam = bindRaw(tree, prefix, "midSideMode");
    midSideParam = bindRaw(tree, prefix, "midSide");
    monoParam = bindRaw(tree, prefix, "mono");
    bassMonoParam = bindRaw(tree, prefix, "bassMono");
    bassMonoFreqParam = bindRaw(tree, prefix, "bassMonoFreq");
    bassMonoAuditionParam = bindRaw(tree, prefix, "bassMonoAudition");
    gainParam = bindRaw(tree, prefix, "gain");
    balanceParam = bindRaw(tree, prefix, "balance");
    muteParam = bindRaw(tree, prefix, "mute");
    dcParam = bindRaw(tree, prefix, "dc");
}

void Utility::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = usableSampleRate(spec.sampleRate);
    // A maximum block size of 0 falls back to 1024 samples, which also sizes lowBand.
    preparedSamples = spec.maximumBlockSize >= 1 ? static_cast<int>(spec.maximumBlockSize) : 1024;
    // Bass mono always works on a left/right pair, whatever the owner was prepared with.
    preparedChannels = std::max(2, static_cast<int>(spec.numChannels));

    const juce::dsp::ProcessSpec crossoverSpec{sampleRate, static_cast<juce::uint32>(preparedSamples),
                                               static_cast<juce::uint32>(preparedChannels)};
    crossoverLow.prepare(crossoverSpec);
    crossoverHigh.prepare(crossoverSpec);
    crossoverLow.setType(juce::dsp::LinkwitzRileyFilterType::lowpass);
    crossoverHigh.setType(juce::dsp::LinkwitzRileyFilterType::highpass);
    // appliedCrossoverHz starts at 120 Hz. The frequency ramp then moves from there to the bound
    // value once readSettings sets its target.
    tuneCrossover(fallbackBassMonoHz);

    lowBand.setSize(2, preparedSamples, false, false, false);

    // Example: at 48000 Hz the gain, width, mid/side and balance ramps take 960 samples, and the
    // crossover ramp takes 2400.
    const auto rampSteps = static_cast<int>(std::floor(gainRampSeconds * sampleRate));
    gainRamp.reset(rampSteps);
    widthRamp.reset(rampSteps);
    midSideRamp.reset(rampSteps);
    balanceRamp.reset(rampSteps);
    bassMonoFreqRamp.reset(static_cast<int>(std::floor(crossoverRampSeconds * sampleRate)));

    // One-pole DC blocker at 5 Hz.
    dcCoefficient = 1.0f - static_cast<float>(31.41592653589793 / sampleRate);

    reset();
}

void Utility::reset()
{
    watch.touch();
    crossoverLow.reset();
    crossoverHigh.reset();
    // Clearing the DC history removes the previous input and output, so the blocker starts from
    // silence.
    dcInL = dcOutL = dcInR = dcOutR = 0.0f;
}

void Utility::tuneCrossover(float frequencyHz)
{
    const float hz = clampFilterFrequency(frequencyHz, sampleRate);
    crossoverLow.setCutoffFrequency(hz);
    crossoverHigh.setCutoffFrequency(hz);
    // The unclamped request is stored so that process compares ramp values with ramp values. A
    // frequency the clamp limits is then not retuned on every block.
    appliedCrossoverHz = frequencyHz;
}

Utility::Settings Utility::readSettings()
{
    Settings s;
    s.phaseL = readSwitchOr(phaseLParam, false);
    s.phaseR = readSwitchOr(phaseRParam, false);
    // The choice index arrives as a float. It is truncated and kept within the four ChannelMode
    // values.
    s.channelMode = juce::jlimit(0, 3, static_cast<int>(readOr(channelModeParam, 0.0f)));
    s.midSideMode = readSwitchOr(midSideModeParam, false);
    s.mono = readSwitchOr(monoParam, false);
    s.bassMono = readSwitchOr(bassMonoParam, false);
    s.audition = readSwitchOr(bassMonoAuditionParam, false);
    s.dc = readSwitchOr(dcParam, false);
    s.mute = readSwitchOr(muteParam, false);

    const float gainDb = juce::jlimit(-100.0f, 35.0f, readOr(gainParam, 0.0f));
    compat::setTargetValue(gainRamp,
                           gainCache.get(gainDb, [](float db) { return juce::Decibels::decibelsToGain(db); }));
    // Example: 100 percent width becomes a side factor of 1.0, and 400 percent becomes 4.0.
    compat::setTargetValue(widthRamp, juce::jlimit(0.0f, 400.0f, readOr(widthParam, fallbackWidthPercent)) * 0.01f);
    compat::setTargetValue(midSideRamp, juce::jlimit(-100.0f, 100.0f, readOr(midSideParam, 0.0f)) * 0.01f);
    compat::setTargetValue(balanceRamp, juce::jlimit(-100.0f, 100.0f, readOr(balanceParam, 0.0f)) * 0.01f);
    compat::setTargetValue(bassMonoFreqRamp,
                           juce::jlimit(50.0f, 500.0f, readOr(bassMonoFreqParam, fallbackBassMonoHz)));
    return s;
}

void Utility::process(juce::AudioBuffer<float>& buffer)
{
    // While no parameter moves, the previous switches stay in use, and the ramps keep running
    // toward their existing targets.
    if (watch.changed())
        settings = readSettings();
    const Settings& s = settings;

    if (s.mute)
    {
        // Returning here leaves every ramp where it stopped, since nothing advances them during
        // mute.
        buffer.clear();
        return;
    }

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1 || numSamples < 1)
        return;

    // skip moves the crossover ramp by the whole block and returns the value reached. The filters
    // are therefore retuned at most once per block.
    const float crossoverHz = bassMonoFreqRamp.skip(numSamples);
    if (std::abs(crossoverHz - appliedCrossoverHz) > retuneThresholdHz)
        tuneCrossover(crossoverHz);

    runStereoStage(buffer, s);
    // The check runs after the stereo stage, the only place that writes the DC state.
    if (!(std::isfinite(dcOutL) && std::isfinite(dcInL) && std::isfinite(dcOutR) && std::isfinite(dcInR)))
        dcInL = dcOutL = dcInR = dcOutR = 0.0f; // a non-finite input must not stay in the DC blocker

    // Bass mono needs a left/right pair. A mono buffer skips it.
    if (s.bassMono && buffer.getNumChannels() >= 2)
        runBassMono(buffer, s.audition);
}

void Utility::runStereoStage(juce::AudioBuffer<float>& buffer, const Settings& s)
{
    const int numSamples = buffer.getNumSamples();
    const bool stereoBuffer = buffer.getNumChannels() >= 2;
    float* left = buffer.getWritePointer(0);
    float* right = stereoBuffer ? buffer.getWritePointer(1) : nullptr;

    const bool rampsMoving =
        gainRamp.isSmoothing() || widthRamp.isSmoothing() || midSideRamp.isSmoothing() || balanceRamp.isSmoothing();
    // The fast path applies only when the result can be computed from the ramp targets alone. DC,
    // routing, mid/side and mono all need the per-sample loop.
    if (stereoBuffer && !rampsMoving && !s.dc && s.channelMode == stereo && !s.midSideMode && !s.mono)
    {
        // Polarity first, in passes of its own: the negation stays an operation of its own, exactly as in the
        // per-sample stage (folded into the sums it could flip the sign of a not-a-number).
        if (s.phaseL)
            for (int i = 0; i < numSamples; ++i)
                left[i] = -left[i];
        if (s.phaseR)
            for (int i = 0; i < numSamples; ++i)
                right[i] = -right[i];
        runFixedWidthStage(left, right, numSamples);
        return;
    }

    const float r = dcCoefficient;
    for (int i = 0; i < numSamples; ++i)
    {
        float l = left[i];
        // In a mono buffer the right value copies the left. It is computed but never stored.
        float rr = stereoBuffer ? right[i] : l;

        if (s.phaseL)
            l = -l;
        if (s.phaseR)
            rr = -rr;

        if (s.dc)
        {
            // This is a one-pole high-pass, y = x − x[n−1] + r·y[n−1]. It runs after polarity and
            // before routing, so each side is filtered from its own input.
            const float yl = l - dcInL + r * dcOutL;
            dcInL = l;
            dcOutL = yl;
            l = yl;
            const float yr = rr - dcInR + r * dcOutR;
            dcInR = rr;
            dcOutR = yr;
            rr = yr;
        }

        switch (s.channelMode)
        {
        case leftOnly:
            rr = l;
            break;
        case rightOnly:
            l = rr;
            break;
        case swap:
            std::swap(l, rr);
            break;
        default:
            break;
        }

        float mid, side;
        if (s.midSideMode)
        {
            // Positive m scales down the mid and negative m scales down the side. Example: m = 0.5
            // keeps the full side and halves the mid. The width ramp is still stepped so that both
            // ramps stay in time when the mode switches.
            const float m = midSideRamp.getNextValue();
            widthRamp.getNextValue();
            const float midGain = m > 0.0f ? 1.0f - m : 1.0f;
            const float sideGain = m < 0.0f ? 1.0f + m : 1.0f;
            mid = (l + rr) * 0.5f * midGain;
            side = (l - rr) * 0.5f * sideGain;
        }
        else
        {
            const float w = widthRamp.getNextValue();
            // The mid/side ramp is stepped unused, for the same reason as the width ramp in the
            // other branch.
            midSideRamp.getNextValue();
            mid = (l + rr) * 0.5f;
            side = (l - rr) * 0.5f * w;
        }
        // With width 1 and no mid/side bias, this gives back the original left and right values.
        // With width 0, both become the mid.
        l = mid + side;
        rr = mid - side;

        if (s.mono)
            l = rr = (l + rr) * 0.5f;

        const float b = balanceRamp.getNextValue();
        // Balance only turns down the opposite side. Example: b = 0.5 halves the left and leaves
        // the right at full level.
        l *= b > 0.0f ? 1.0f - b : 1.0f;
        rr *= b < 0.0f ? 1.0f + b : 1.0f;

        const float g = gainRamp.getNextValue();
        left[i] = l * g;
        if (stereoBuffer)
            right[i] = rr * g;
    }
}

void Utility::runFixedWidthStage(float* left, float* right, int numSamples)
{
    // The ramps are not moving on this path, so their targets equal their current values.
    const float w = widthRamp.getTargetValue();
    const float b = balanceRamp.getTargetValue();
    const float g = gainRamp.getTargetValue();
    const float balanceL = b > 0.0f ? 1.0f - b : 1.0f;
    const float balanceR = b < 0.0f ? 1.0f + b : 1.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float mid = (left[i] + right[i]) * 0.5f;
        const float side = (left[i] - right[i]) * 0.5f * w;
        // Same operation order as the per-sample stage, so both give identical numbers.
        left[i] = (mid + side) * balanceL * g;
        right[i] = (mid - side) * balanceR * g;
    }
}

void Utility::runBassMono(juce::AudioBuffer<float>& buffer, bool audition)
{
    const int numSamples = buffer.getNumSamples();
    // The low band lives in a buffer sized at prepare; a longer block keeps its full-range signal.
    if (numSamples > lowBand.getNumSamples())
        return;

    for (int ch = 0; ch < 2; ++ch)
    {
        float* io = buffer.getWritePointer(ch);
        float* low = lowBand.getWritePointer(ch);
        for (int i = 0; i < numSamples; ++i)
        {
            // Both filters receive the same input sample. The low band is kept aside while the
            // high band replaces the signal.
            low[i] = crossoverLow.processSample(ch, io[i]);
            io[i] = crossoverHigh.processSample(ch, io[i]);
        }
    }
    // snapToZero flushes tiny filter states to zero, so the filters do not carry on with denormal
    // values after the signal decays.
    crossoverLow.snapToZero();
    crossoverHigh.snapToZero();
    // A non-finite input leaves the crossover states non-finite for good; start them afresh.
    const int last = numSamples - 1;
    // Only the last sample of each output is checked, since a non-finite value entering the
    // filters carries through to the end of the block.
    if (!(std::isfinite(lowBand.getSample(0, last)) && std::isfinite(lowBand.getSample(1, last)) &&
          std::isfinite(buffer.getSample(0, last)) && std::isfinite(buffer.getSample(1, last))))
    {
        crossoverLow.reset();
        crossoverHigh.reset();
    }

    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);
    const float* lowL = lowBand.getReadPointer(0);
    const float* lowR = lowBand.getReadPointer(1);
    for (int i = 0; i < numSamples; ++i)
    {
        // The low band is averaged across the two channels and added back to each high band.
        // Audition outputs only that mono low band on both channels.
        const float lowMono = (lowL[i] + lowR[i]) * 0.5f;
        left[i] = audition ? lowMono : left[i] + lowMono;
        right[i] = audition ? lowMono : right[i] + lowMono;
    }
}
} // namespace cmz::dsp
