/*
 * Runs the overdrive chain on each working chunk: band-pass, tanh drive, low then high shelf, a
 * peak-follower compressor, then makeup and dry/wet. updateParameters turns the six settings into
 * filter settings, drive gain, ratio, threshold and makeup, and skips the work when nothing moved.
 * prepare rebuilds the oversampler, sets every filter, follower and ramp to the working rate, then
 * calls reset. process refreshes the settings when the watch reports a change, then hands each
 * chunk to processBlock. processBlock takes one of three paths, and each of them does the same
 * arithmetic per sample.
 */
#include "dsp/modules/Overdrive/Overdrive.h"

#include "dsp/primitives/FastMath.h"
#include "dsp/lanes/FollowerLanes.h"
#include "dsp/lanes/SvfLanes.h"
#include "dsp/JuceCompat.h"
#include "dsp/filters/FilterFrequency.h"
#include "dsp/primitives/OversampledChunks.h"
#include "dsp/parameters/ParameterTableRow.h"
#include "dsp/modules/Saturator/SaturationLanes.h"

#include <algorithm>
#include <cmath>

namespace cmz::dsp
{
namespace
{
using Row = ParameterTableRow;
using Kind = ParameterTableRow::Kind;

// The order must match the Param enum, since bindParameters and updateParameters index this table
// by Param.
const Row overdriveRows[Overdrive::numParams] = {
    {"bpFreq", "Bandpass Freq", Kind::floating, 60.0f, 18000.0f, 0.1f, 0.4f, 1250.0f, 1250.0f, nullptr},
    {"bpBw", "Bandpass Width", Kind::floating, 0.5f, 9.0f, 0.01f, 1.0f, 6.5f, 6.5f, nullptr},
    {"drive", "Drive", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 30.0f, nullptr},
    {"tone", "Tone", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 50.0f, nullptr},
    {"dynamics", "Dynamics", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 50.0f, nullptr},
    {"dryWet", "Dry/Wet", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 100.0f, nullptr},
};

// The shelf corners are fixed and are clamped to the working rate wherever they are applied.
constexpr float lowShelfHz = 250.0f;
constexpr float highShelfHz = 1500.0f;
} // namespace

void Overdrive::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    for (const auto& row : overdriveRows)
        addParameterRow(layout, prefix, row);
}

void Overdrive::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    // Slot i takes the row with the same index, so the table order decides which atomic each Param
    // reads.
    for (int i = 0; i < numParams; ++i)
        params[(size_t)i] = watch.bindRaw(tree, prefix, overdriveRows[i].suffix);
}

void Overdrive::updateParameters()
{
    const auto value = [this](Param p) { return readRow(params[(size_t)p], overdriveRows[p]); };
    const double rate = workingRate();

    // Mix is set before the early return, so dry/wet follows the control even when nothing else
    // changed; 0..100 maps to 0..1.
    compat::setTargetValue(mix, juce::jlimit(0.0f, 1.0f, value(dryWet) * 0.01f));
    const float bandFreq = value(bpFreq), bandWidth = value(bpBw), driveValue = value(drive), toneValue = value(tone),
                dynamicsValue = value(dynamics);
    // NaN never equals itself, so such a setting is always worked out again.
    if (seenValid && rate == seenRate && bandFreq == seenBandFreq && bandWidth == seenBandWidth &&
        driveValue == seenDrive && toneValue == seenTone && dynamicsValue == seenDynamics)
        return;
    // The new values are stored first, so a block with the same settings returns early at the
    // check above.
    seenValid = true;
    seenRate = rate;
    seenBandFreq = bandFreq;
    seenBandWidth = bandWidth;
    seenDrive = driveValue;
    seenTone = toneValue;
    seenDynamics = dynamicsValue;

    // Width in octaves to Q: sqrt(b) / (b - 1) with b = 2^width.
    const float width = juce::jlimit(0.1f, 9.0f, bandWidth);
    // Example: width 1 gives b = 2 and Q = 1.414 / 1 = 1.414; the default 6.5 gives b ≈ 90.5 and Q
    // ≈ 9.51 / 89.5 ≈ 0.106, a broad band.
    const float b = std::pow(2.0f, width);
    const float bandQ = std::sqrt(b) / std::max(b - 1.0f, 0.001f);
    const float bandHz = clampFilterFrequency(bandFreq, rate);
    for (auto& f : bandPass)
        f.setCutoffAndQ(bandHz, bandQ);

    driveAmount = juce::jlimit(0.0f, 1.0f, driveValue * 0.01f);
    dynamicsAmount = juce::jlimit(0.0f, 1.0f, dynamicsValue * 0.01f);
    // Drive 0 gives a gain of 1, drive 50 gives 13^0.5 ≈ 3.61 and drive 100 gives 13 into the
    // tanh.
    driveGain = std::pow(13.0f, driveAmount);

    // Tilt: tone 50 is flat, 0 gives +6 dB lows / -6 dB highs, 100 the reverse.
    const float tilt = (juce::jlimit(0.0f, 1.0f, toneValue * 0.01f) - 0.5f) * 12.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& low = shelves[(size_t)(2 * ch)];
        auto& high = shelves[(size_t)(2 * ch + 1)];
        low.setCutoffAndQ(clampFilterFrequency(lowShelfHz, rate), 0.7071f);
        low.setGainDecibels(-tilt);
        high.setCutoffAndQ(clampFilterFrequency(highShelfHz, rate), 0.7071f);
        high.setGainDecibels(tilt);
    }

    // More drive compresses harder, and dynamics scales that back. Drive 100 with dynamics 0 gives
    // strength 1: ratio 5, threshold 10^-0.9 ≈ 0.126 (-18 dB), makeup 10^0.25 ≈ 1.78 (+5 dB).
    // Dynamics 100 gives strength 0: ratio 1, threshold -6 dB, no makeup.
    const float strength = (1.0f - dynamicsAmount) * driveAmount;
    ratio = 4.0f * strength + 1.0f;
    threshold = std::pow(10.0f, (-6.0f - 12.0f * strength) * 0.05f);
    makeupTarget = std::pow(10.0f, 5.0f * strength * 0.05f);
    compat::setTargetValue(makeup, makeupTarget);
}

// The level comes from the follower, so the follower advances once per call whether or not the
// sample is reduced.
float Overdrive::applyDynamics(float sample, EnvelopeFollower& follower) const noexcept
{
    const float level = follower.processSample(sample);
    // The divisor is (level / threshold)^(1 - 1/ratio), floored at 1 so the stage never boosts.
    // With ratio 2 and level at twice the threshold, the sample is divided by 2^0.5 ≈ 1.41. With
    // ratio 1 the exponent is 0 and nothing changes.
    if (level > threshold)
        return sample / std::max(FastMath::pow(level / threshold, 1.0f - 1.0f / ratio), 1.0f);
    return sample;
}

void Overdrive::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = usableSampleRate(spec.sampleRate);
    maxBlockSize = preparedBlockSize(spec.maximumBlockSize);
    // The oversampler exists only when oversample2x is set at this point; workingRate doubles the
    // rate exactly when it exists.
    oversamplerChannels = rebuildOversampler(oversampler, oversample2x ? 1 : 0, spec.numChannels, maxBlockSize);

    const double rate = workingRate();
    for (auto& f : bandPass)
    {
        // The stored cutoff may be above the limit of a lower new rate, so it is clamped before
        // the filter is prepared at that rate.
        f.cutoffHz = clampFilterFrequency(f.cutoffHz, rate);
        f.prepare(rate);
        f.setMode(StateVariableFilter::bandpassNormalised);
    }
    for (size_t i = 0; i < shelves.size(); ++i)
    {
        auto& f = shelves[i];
        f.cutoffHz = clampFilterFrequency(i % 2 == 0 ? lowShelfHz : highShelfHz, rate);
        f.prepare(rate);
        f.setMode(i % 2 == 0 ? StateVariableFilter::lowShelf : StateVariableFilter::highShelf);
    }

    // Peak mode is required, or canRunPaired refuses the lane paths.
    for (auto& f : followers)
        f.prepare(rate, EnvelopeFollower::peak, 1.0f, 50.0f);

    // Both ramps last 20 ms of working samples; at 48 kHz oversampled to 96 kHz that is 1920
    // steps.
    const int rampSteps = (int)std::floor(rate * 0.02);
    mix.reset(rampSteps);
    makeup.reset(rampSteps);

    // This forces the next updateParameters to work everything out again for the new rate. reset's
    // touch makes sure that call happens.
    seenValid = false;
    prepared = true;
    reset();
}

void Overdrive::reset()
{
    watch.touch();
    for (auto& f : bandPass)
        f.reset();
    for (auto& f : shelves)
        f.reset();
    for (auto& f : followers)
        f.reset();
    if (oversampler != nullptr)
        oversampler->reset();
}

void Overdrive::process(juce::AudioBuffer<float>& buffer)
{
    // Settings are refreshed before the prepared check, so a block that is skipped still takes in
    // parameter moves.
    if (watch.changed())
        updateParameters();
    if (!prepared || buffer.getNumChannels() <= 0 || buffer.getNumSamples() <= 0)
        return;

    const int channels = workingChannelCount(buffer, oversamplerChannels, oversampler != nullptr);
    forEachWorkingChunk(buffer, channels, maxBlockSize, oversampler.get(),
                        [this](juce::dsp::AudioBlock<float>& block, int, int) { processBlock(block); });
}

// The lane paths hard-code each filter's mode as a template argument and keep no glide. A gliding
// filter, or any other mode, sends the block to the per-sample loop.
bool Overdrive::canRunPaired() const noexcept
{
    for (const auto* f : {&bandPass[0], &bandPass[1], &shelves[0], &shelves[1], &shelves[2], &shelves[3]})
        if (f->isRamping())
            return false;
    return bandPass[0].mode == StateVariableFilter::bandpassNormalised &&
           bandPass[1].mode == StateVariableFilter::bandpassNormalised &&
           shelves[0].mode == StateVariableFilter::lowShelf && shelves[2].mode == StateVariableFilter::lowShelf &&
           shelves[1].mode == StateVariableFilter::highShelf && shelves[3].mode == StateVariableFilter::highShelf &&
           followers[0].mode == EnvelopeFollower::peak && followers[1].mode == EnvelopeFollower::peak;
}

// Both channels in the lanes of one register: the per-sample loop below, step for step.
void Overdrive::processPair(float* left, float* right, int n) noexcept
{
    // Filter and follower states are copied into lanes and written back at the end, so the
    // per-sample path can take over in the next block without a jump.
    SvfLanes band, low, high;
    band.load(bandPass[0], bandPass[1]);
    low.load(shelves[0], shelves[2]);
    high.load(shelves[1], shelves[3]);
    FollowerLanes follower;
    follower.load(followers[0], followers[1]);
    const float exponent = 1.0f - 1.0f / ratio;

    for (int i = 0; i < n; ++i)
    {
        const float m = mix.getNextValue();
        const float g = makeup.getNextValue();
        const Float4 x = Float4::lanes(left[i], right[i]);
        Float4 s = band.process<StateVariableFilter::bandpassNormalised>(x);
        s = FastMath::tanh(s * driveGain);
        s = high.process<StateVariableFilter::highShelf>(low.process<StateVariableFilter::lowShelf>(s));
        const Float4 level = follower.processPeak(s);
        const Float4 over = level > threshold;
        // When neither lane is over the threshold the division is skipped; select keeps an
        // unreduced lane's own value, as applyDynamics does.
        if (Float4::any(over))
            s = Float4::select(over, s / Float4::max(FastMath::pow(level / threshold, exponent), 1.0f), s);
        const Float4 out = s * g * m + x * (1.0f - m);
        left[i] = out.lane0();
        right[i] = out.lane1();
    }

    band.store(bandPass[0], bandPass[1]);
    low.store(shelves[0], shelves[2]);
    high.store(shelves[1], shelves[3]);
    follower.store(followers[0], followers[1]);
}

// processPair, reordered: with both ramps at rest every sample gets the same makeup and mix, and the drive curve
// and the dynamics need nothing from their neighbours, so they run on whole stretches at once, several samples
// per register. Every stage still sees its samples in order; the numbers are those of processPair.
void Overdrive::processPairResting(float* left, float* right, int n) noexcept
{
    // The first stretch's band-pass and the last one's tone run without the other to overlap with, so a short
    // block takes shorter stretches. The numbers do not depend on the length.
    constexpr int longestStretch = 64;
    // n ≥ 512 gives stretches of 64 samples, n ≥ 128 gives 32, and shorter blocks get 16.
    const int stretch = n >= 8 * longestStretch ? longestStretch : n >= 128 ? longestStretch / 2 : longestStretch / 4;
    SvfLanes band, low, high;
    band.load(bandPass[0], bandPass[1]);
    low.load(shelves[0], shelves[2]);
    high.load(shelves[1], shelves[3]);
    FollowerLanes follower;
    follower.load(followers[0], followers[1]);
    const float exponent = 1.0f - 1.0f / ratio;
    // Neither ramp is smoothing here, so the target equals every value getNextValue would have
    // returned.
    const float m = mix.getTargetValue();
    const float g = makeup.getTargetValue();
    const Float4 drive(driveGain);

    // The band-pass runs on one stretch while tone and follower run on the stretch before, in the same loop, so
    // that their chains overlap; the curve, the dynamics and the mix go between. Left and right side by side.
    alignas(16) float banded[2 * longestStretch], shaped[2 * longestStretch];
    // Each channel is kept contiguous so that dynamicsAndMix can read four samples of one channel
    // at a time.
    float toned[2][longestStretch], levels[2][longestStretch];
    const auto bandStep = [&](int i, int k)
    {
        const Float4 s = band.process<StateVariableFilter::bandpassNormalised>(Float4::lanes(left[i], right[i]));
        banded[2 * k] = s.lane0();
        banded[2 * k + 1] = s.lane1();
    };
    const auto toneStep = [&](int k)
    {
        Float4 s = Float4::lanes(shaped[2 * k], shaped[2 * k + 1]);
        s = high.process<StateVariableFilter::highShelf>(low.process<StateVariableFilter::lowShelf>(s));
        const Float4 level = follower.processPeak(s);
        toned[0][k] = s.lane0();
        toned[1][k] = s.lane1();
        levels[0][k] = level.lane0();
        levels[1][k] = level.lane1();
    };
    // One extra pass, with length 0, drains the tone of the last stretch. Example: n = 40 with
    // stretches of 16. Pass 0 only band-passes 0..15. Pass 1 band-passes 16..31 and tones 0..15.
    // Pass 2 band-passes 32..39, tones 16..23 side by side, then 24..31 alone. Pass 3 tones
    // 32..39.
    const int stretches = (n + stretch - 1) / stretch;
    int previous = 0, previousLength = 0;
    for (int j = 0; j <= stretches; ++j)
    {
        const int start = j * stretch;
        // Each stretch starts at j × stretch, so the last real one can be shorter than the rest.
        const int length = j < stretches ? std::min(stretch, n - start) : 0;
        const int both = std::min(length, previousLength);
        int k = 0;
        for (; k < both; ++k)
        {
            bandStep(start + k, k);
            toneStep(k);
        }
        for (int i = k; i < length; ++i)
            bandStep(start + i, i);
        // The tone of the previous stretch must finish reading shaped before the curve below
        // overwrites it with this stretch, which is why the curve comes last.
        for (int i = k; i < previousLength; ++i)
            toneStep(i);

        // Dynamics and mix of the stretch before, four samples of a channel at a time.
        for (int ch = 0; ch < 2; ++ch)
            SaturationLanes::dynamicsAndMix(toned[ch], levels[ch], (ch == 0 ? left : right) + previous, previousLength,
                                            threshold, exponent, g, m);

        // The curve of this stretch, two frames at a time.
        for (k = 0; k + 2 <= length; k += 2)
            FastMath::tanh(Float4::load(banded + 2 * k) * drive).store(shaped + 2 * k);
        // Only when length is odd: the last frame is shaped alone.
        for (; k < length; ++k)
        {
            const Float4 s = FastMath::tanh(Float4::lanes(banded[2 * k], banded[2 * k + 1]) * drive);
            shaped[2 * k] = s.lane0();
            shaped[2 * k + 1] = s.lane1();
        }
        previous = start;
        previousLength = length;
    }

    band.store(bandPass[0], bandPass[1]);
    low.store(shelves[0], shelves[2]);
    high.store(shelves[1], shelves[3]);
    follower.store(followers[0], followers[1]);
}

void Overdrive::processBlock(juce::dsp::AudioBlock<float>& block)
{
    const int n = (int)block.getNumSamples();
    const size_t channels = block.getNumChannels();
    // The paired paths handle exactly two channels. Makeup or mix still ramping needs the
    // per-sample order of processPair.
    if (channels == 2 && canRunPaired())
    {
        if (mix.isSmoothing() || makeup.isSmoothing())
            processPair(block.getChannelPointer(0), block.getChannelPointer(1), n);
        else
            processPairResting(block.getChannelPointer(0), block.getChannelPointer(1), n);
        return;
    }
    // Each ramp advances once per sample and is shared by all channels, as in the paired paths.
    for (int i = 0; i < n; ++i)
    {
        const float m = mix.getNextValue();
        const float g = makeup.getNextValue();
        for (size_t ch = 0; ch < channels; ++ch)
        {
            float* samples = block.getChannelPointer(ch);
            const float x = samples[i];
            float s = bandPass[ch].processSample(x);
            s = FastMath::tanh(s * driveGain);
            // Channel ch uses shelves 2ch (low) then 2ch + 1 (high), the same pairing the lane
            // paths load.
            s = shelves[2 * ch + 1].processSample(shelves[2 * ch].processSample(s));
            s = applyDynamics(s, followers[ch]);
            samples[i] = s * g * m + x * (1.0f - m);
        }
    }
}
} // namespace cmz::dsp
