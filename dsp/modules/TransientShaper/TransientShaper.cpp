/*
 * Shapes transients by applying a gain that rises with how far a fast peak level stands above a
 * slower average level, using one detector shared by the first two channels. process reads and
 * clamps amount and speed, skips work when the amount is zero or the stage is bypassed, and seeds
 * the detector after any skipped block. processSamples then runs the level chain for each sample:
 * peak envelope, optional second stage, average, detector curve and gate, then gain release. The
 * coefficients and the average window come from updateFromSettings and depend on the sample rate,
 * the ring size set in prepare and lastSpeed, so prepare must run before the ring window takes
 * effect.
 */
#include "dsp/modules/TransientShaper/TransientShaper.h"

#include <algorithm>
#include <cmath>

namespace cmz::dsp
{
namespace
{
// ln(10) / 20: turns a gain in dB into the exponent of exp().
constexpr float dbToNepers = 0.11512925f;

// Longest average ring we are willing to hold, whatever rate a host claims (0.5 s at 3.07 MHz).
constexpr long long maxRingLength = 1536000;

// Keeps a broken sample (NaN, Inf, absurd level) from poisoning the detector state for good.
inline float sanitiseLevel(float level) noexcept
{
    // NaN is the only value that compares unequal to itself, so it becomes 0. +Inf is clamped to
    // 1e15. The input is always an absolute value, so no negative case arises.
    return level == level ? std::min(level, 1.0e15f) : 0.0f;
}
} // namespace

TransientShaper::TransientShaper()
{
    // The ring is still empty here, so windowLength becomes 0 and the detector averages by mean
    // square or slow follow until prepare sizes the ring.
    updateFromSettings();
    TransientShaper::reset();
}

void TransientShaper::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& amountId,
                                     const juce::String& speedId)
{
    // getRawParameterValue gives nullptr for an unknown ID. bound is set anyway, and process then
    // falls back to amount 0 and speed 10 for a missing parameter.
    amountParameter = tree.getRawParameterValue(amountId);
    speedParameter = tree.getRawParameterValue(speedId);
    bound = true;
}

float TransientShaper::coefficientForMs(double ms) const noexcept
{
    // The negated test also catches NaN. A coefficient of 0 makes every one-pole follow its input
    // at once. Example: 0.15 ms at 48000 Hz is 7.2 samples, and exp(-1/7.2) ≈ 0.870.
    if (!(ms > 0.0))
        return 0.0f;
    return static_cast<float>(std::exp(-1.0 / (ms * 0.001 * sampleRate)));
}

void TransientShaper::updateFromSettings()
{
    peakReleaseCoefficient = coefficientForMs(settings.peakReleaseMs);
    slowFollowCoefficient = coefficientForMs(settings.slowFollowMs);
    // Example: speed 100 gives 3953.5 / 100 = 39.535 ms of gain release.
    gainReleaseCoefficient = coefficientForMs(settings.releaseScaleMs / std::max(lastSpeed, 1.0f));
    peakAttackCoefficient = coefficientForMs(settings.peakAttackMs);
    meanSquareCoefficient = coefficientForMs(settings.meanSquareMs);

    const auto ringSize = static_cast<double>(squareRing.size());
    if (!(settings.rmsWindowMs > 0.0f) || squareRing.empty())
    {
        windowLength = 0;
        return;
    }
    // Example: 25.4296 ms at 48000 Hz is 1220.6 samples, which rounds to 1221. That is well under
    // the 24000-entry ring, so the clamp does not act.
    const double n = std::min(static_cast<double>(settings.rmsWindowMs) * 0.001 * sampleRate, ringSize);
    windowLength = static_cast<std::int32_t>(std::max(std::lround(n), 1L));
}

void TransientShaper::prepare(const juce::dsp::ProcessSpec& spec)
{
    // A non-positive rate from the host falls back to 48000 Hz so that no coefficient divides by
    // zero.
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 48000.0;
    const auto ringLength = std::min(std::llround(0.5 * sampleRate), maxRingLength);
    // resize keeps old entries, so the ring must be refilled with the floor power.
    // updateFromSettings has to run before reset because reset derives runningSum from
    // windowLength.
    squareRing.resize(static_cast<size_t>(std::max(ringLength, 1LL)), 0.0f);
    updateFromSettings();
    reset();
}

void TransientShaper::reset()
{
    // This is a power, not an amplitude, because the ring and the mean square hold squared levels.
    // At -88.8465 dB it is about 1.3e-9.
    const float floorPower = std::pow(10.0f, settings.floorDb * 0.1f);
    averageDb = settings.floorDb;
    peakEnvelope = 0.0f;
    meanSquare = floorPower;
    secondStage = 0.0f;
    std::fill(squareRing.begin(), squareRing.end(), floorPower);
    writePosition = 0;
    gainDetector = 0.0f;
    primed = false;
    // The ring is filled with floorPower, so the first window slots sum to window × floorPower,
    // and the running sum starts consistent with them.
    runningSum = static_cast<double>(std::max(windowLength, 1)) * static_cast<double>(floorPower);
}

void TransientShaper::process(juce::AudioBuffer<float>& buffer)
{
    float amount = 0.0f;
    if (bound)
        amount = amountParameter != nullptr ? amountParameter->load(std::memory_order_relaxed) : 0.0f;
    else
        amount = unboundAmount;
    // NaN becomes 0 and the amount is limited to ±100 percent. It is then scaled to -1..1.
    amount = amount == amount ? juce::jlimit(-100.0f, 100.0f, amount) : 0.0f;
    const float a = juce::jlimit(-1.0f, 1.0f, amount * 0.01f);

    // The buffer is left untouched. Clearing primed makes the next active block reseed the
    // detector from its own first sample.
    if (a == 0.0f || bypassed)
    {
        primed = false;
        return;
    }

    float speed = 10.0f;
    if (bound)
        speed = speedParameter != nullptr ? speedParameter->load(std::memory_order_relaxed) : 10.0f;
    else
        speed = unboundSpeed;
    // A changed speed recomputes only the gain release coefficient. lastSpeed also feeds
    // updateFromSettings, so a later settings update keeps the same release.
    speed = speed == speed ? juce::jlimit(10.0f, 1000.0f, speed) : 10.0f;
    if (speed != lastSpeed)
    {
        lastSpeed = speed;
        gainReleaseCoefficient = coefficientForMs(settings.releaseScaleMs / std::max(speed, 1.0f));
    }

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels < 1 || numSamples < 1)
        return;

    // positiveDepthDb replaces depthDb only for positive amounts and only when it is above 0.
    const bool positive = a > 0.0f && settings.positiveDepthDb > 0.0f;
    const float depth = positive ? settings.positiveDepthDb : settings.depthDb;
    // k is in nepers, so the applied gain is exp(k·g). Example: a = -0.5, depth 18.0618 dB and g =
    // 1 give -9.03 dB, and exp(-9.03 × 0.11513) ≈ 0.353.
    const float k = a * depth * dbToNepers;

    float* x0 = buffer.getWritePointer(0);
    // A mono buffer has no second channel: the gain must land on channel 0 exactly once.
    float* x1 = numChannels > 1 ? buffer.getWritePointer(1) : nullptr;

    if (!primed)
    {
        // Seed from the first sample so that resuming after a skipped block gives no jump.
        primed = true;
        // The ring and runningSum are not reseeded here. They keep whatever squares they held
        // before the skip.
        const float floorLevel = std::pow(10.0f, settings.floorDb * 0.05f);
        const float level0 = sanitiseLevel(std::max(x1 != nullptr ? std::abs(x1[0]) : 0.0f, std::abs(x0[0])));
        peakEnvelope = level0;
        averageDb = 20.0f * std::log10(std::max(floorLevel, level0));
        gainDetector = 0.0f;
        secondStage = level0;
        meanSquare = std::max(floorLevel * floorLevel, level0 * level0);
    }

    processSamples(x0, x1, numSamples, k);
}

void TransientShaper::processSamples(float* x0, float* x1, int numSamples, float k) noexcept
{
    const Settings s = settings;
    const float floorLevel = std::pow(10.0f, s.floorDb * 0.05f);
    const float floorPower = floorLevel * floorLevel;
    // The range is kept above 0 so that the detector division cannot divide by zero when the two
    // onset thresholds meet.
    const float onsetRange = std::max(s.onsetHighDb - s.onsetLowDb, 0.001f);
    const bool useCurve = s.curvePower != 1.0f;
    const bool useSecondStage = s.envelopeStages >= 1.5f && peakAttackCoefficient > 0.0f;
    const float gateRange = s.gateHighDb - s.gateLowDb;
    const bool useGate = gateRange > 0.0f;
    const bool usePeakFraction = s.peakFraction > 0.0f;
    const std::int32_t window = windowLength;
    const double windowDouble = static_cast<double>(window);

    // The state is worked on in locals and written back after the loop.
    float e = peakEnvelope;
    float second = secondStage;
    float average = averageDb;
    float ms = meanSquare;
    float g = gainDetector;
    double sum = runningSum;
    std::int32_t position = writePosition;
    float* ring = squareRing.data();

    for (int i = 0; i < numSamples; ++i)
    {
        float level = std::abs(x0[i]);
        if (x1 != nullptr)
            level = std::max(std::abs(x1[i]), level);
        level = sanitiseLevel(level);

        // With a positive attack coefficient both directions are smoothed. Otherwise a rising
        // level is taken at once.
        if (peakAttackCoefficient > 0.0f)
            e = level + (e - level) * (level > e ? peakAttackCoefficient : peakReleaseCoefficient);
        else
            e = level > e ? level : level + (e - level) * peakReleaseCoefficient;

        // Example: level 0.8 with peakFraction 0.45 keeps the detector peak at 0.36 or more, even
        // while the envelope is still low.
        float peak = usePeakFraction ? std::max(level * s.peakFraction, e) : e;
        if (useSecondStage)
        {
            second = peak + (second - peak) * (peak > second ? peakAttackCoefficient : peakReleaseCoefficient);
            peak = second;
        }

        const float peakDb = 20.0f * std::log10(std::max(floorLevel, peak));

        if (window > 0)
        {
            const float square = level * level;
            // Adding the new square and subtracting the slot it overwrites keeps the sum equal to
            // the last window squares. Doing this in double limits drift. Only the first window
            // slots of the ring are ever used.
            sum += static_cast<double>(square) - static_cast<double>(ring[position]);
            ring[position] = square;
            if (++position >= window)
                position = 0;
            average = 10.0f * std::log10(std::max(floorPower, static_cast<float>(sum / windowDouble)));
        }
        else if (meanSquareCoefficient > 0.0f)
        {
            const float square = level * level;
            ms = square + (ms - square) * meanSquareCoefficient;
            average = 10.0f * std::log10(std::max(floorPower, ms));
        }
        else
        {
            // Without the ring or the mean square, the average is a one-pole of the peak in dB.
            average = peakDb + (average - peakDb) * slowFollowCoefficient;
        }

        // Example: peak -10 dB over an average of -25 dB is 15 dB of excess, and (15 − 6.2123) /
        // 8.9549 ≈ 0.98.
        float d = juce::jlimit(0.0f, 1.0f, (peakDb - average - s.onsetLowDb) / onsetRange);
        if (useCurve)
            d = 1.0f - std::pow(1.0f - d, s.curvePower);
        d = std::max(d, s.detectorFloor);
        if (useGate)
        {
            const float q = juce::jlimit(0.0f, 1.0f, (peakDb - s.gateLowDb) / gateRange);
            // q is 0 at or below gateLowDb and 1 from gateHighDb up. A quiet peak therefore pulls
            // d back toward detectorFloor.
            d = s.detectorFloor + (d - s.detectorFloor) * q;
        }

        // The gain detector jumps up to a larger d at once and falls back at the speed-dependent
        // release rate.
        g = d > g ? d : d + (g - d) * gainReleaseCoefficient;

        // The same gain is applied to both channels, which keeps the stereo balance of the
        // attacks.
        const float gain = std::exp(k * g);
        x0[i] *= gain;
        if (x1 != nullptr)
            x1[i] *= gain;
    }

    peakEnvelope = e;
    secondStage = second;
    averageDb = average;
    meanSquare = ms;
    gainDetector = g;
    runningSum = sum;
    writePosition = position;
}
} // namespace cmz::dsp
