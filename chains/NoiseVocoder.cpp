/*
 * Modulates each channel's amplitude with shaped noise scaled by that channel's high-frequency
 * envelope. Parameters come from one row table. bindParameters caches attack, release, output and
 * dry/wet, and readParameters reads them at the start of every process call. Per sample, the input
 * is high-passed at 1 kHz and followed by a peak envelope, then multiplied by one plus depth ×
 * envelope × noise. The noise is xorshift output filtered through a kernel over a per-channel
 * ring. prepare sizes the rings; until then process changes no audio.
 */
#include "chains/NoiseVocoder.h"

#include "chains/NoiseShapingKernel.h"
#include "dsp/filters/FilterFrequency.h"
#include "dsp/parameters/ParameterTableRow.h"

#include <cmath>

namespace
{
using Row = cmz::dsp::ParameterTableRow;
constexpr auto floating = Row::Kind::floating;

// In the order the parameters are added. The fallback is what an unbound vocoder uses.
constexpr Row parameterTable[] = {
    {"bands", "Bands", floating, 0.0f, 4.0f, 1.0f, 1.0f, 3.0f, 3.0f, nullptr},
    {"rangeLo", "Range Lo", floating, 20.0f, 12000.0f, 0.1f, 0.3f, 80.0f, 80.0f, nullptr},
    {"rangeHi", "Range Hi", floating, 200.0f, 22050.0f, 0.1f, 0.3f, 12000.0f, 12000.0f, nullptr},
    {"width", "Width", floating, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 100.0f, nullptr},
    {"attack", "Attack", floating, 0.1f, 500.0f, 0.01f, 0.3f, 1.0f, 1.0f, nullptr},
    {"release", "Release", floating, 1.0f, 2000.0f, 0.1f, 0.3f, 40.0f, 40.0f, nullptr},
    {"output", "Output", floating, -36.0f, 24.0f, 0.01f, 1.0f, 0.0f, 0.0f, nullptr},
    {"dryWet", "Dry/Wet", floating, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 100.0f, nullptr},
};
// Indices into parameterTable; they must follow its row order.
constexpr int attackRow = 4, releaseRow = 5, outputRow = 6, dryWetRow = 7;

constexpr float highPassHz = 1000.0f;
constexpr float highPassQ = 0.707f;
// At dry/wet 100, an envelope of 1 and noise of 1 give a gain of 1 + 0.6 = 1.6 before the output
// gain.
constexpr float noiseDepth = 0.6f;

// The kernel back to front, so that both parts of the ring's dot product read memory forwards.
constexpr std::array<float, NoiseVocoder::ringSize> reversedKernel()
{
    // r[0] holds the kernel's last tap and r[ringSize - 1] its first.
    std::array<float, NoiseVocoder::ringSize> r{};
    for (int k = 0; k < NoiseVocoder::ringSize; ++k)
        r[(size_t)k] = noiseShapingKernel[(size_t)(NoiseVocoder::ringSize - 1 - k)];
    return r;
}
constexpr std::array<float, NoiseVocoder::ringSize> kernelBackwards = reversedKernel();

// Four running sums, added pairwise at the end: a fixed order, so the result is the same on every run.
float dot(const float* a, const float* b, int n) noexcept
{
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    // The n mod 4 leftover products all go into s0.
    for (; i < n; ++i)
        s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}

void setUpHighPass(cmz::dsp::StateVariableFilter& filter, double rate) noexcept
{
    filter.setMode(cmz::dsp::StateVariableFilter::highpass);
    filter.cutoffHz = highPassHz;
    filter.q = highPassQ;
    filter.prepare(rate); // prewarps at this rate and snaps the parameter ramps
}
} // namespace

void NoiseVocoder::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                 const juce::String& prefix)
{
    // Adds one parameter per row under the prefix, in table order.
    for (const auto& row : parameterTable)
        cmz::dsp::addParameterRow(layout, prefix, row);
}

void NoiseVocoder::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    // Only these four rows are bound; the other rows are added to the layout but not bound here.
    attackParam = cmz::bindRaw(tree, prefix, parameterTable[attackRow].suffix);
    releaseParam = cmz::bindRaw(tree, prefix, parameterTable[releaseRow].suffix);
    outputParam = cmz::bindRaw(tree, prefix, parameterTable[outputRow].suffix);
    dryWetParam = cmz::bindRaw(tree, prefix, parameterTable[dryWetRow].suffix);
}

void NoiseVocoder::prepare(const juce::dsp::ProcessSpec& spec)
{
    // The followers get the attack and release cached by the last readParameters, clamped at 0.
    sampleRate = cmz::dsp::usableSampleRate(spec.sampleRate);
    for (auto& f : followers)
        f.prepare(sampleRate, cmz::dsp::EnvelopeFollower::peak, std::max(0.0f, attackMs), std::max(0.0f, releaseMs));
    for (auto& hp : highPasses)
        setUpHighPass(hp, sampleRate);
    // This allocates, and it gives the rings the size that process checks before touching audio.
    for (auto& ring : noiseRings)
        ring.assign(ringSize, 0.0f);
    ringPos = 0;
    reset();
}

void NoiseVocoder::reset() noexcept
{
    for (auto& f : followers)
        f.reset();
    for (auto& hp : highPasses)
        hp.reset();
    for (auto& ring : noiseRings)
        std::fill(ring.begin(), ring.end(), 0.0f);
    ringPos = 0;
}

float NoiseVocoder::nextNoise(std::uint32_t& state) noexcept
{
    // One xorshift32 step on the channel's own state. A state of 0 stays 0 and gives silence.
    std::uint32_t s = state;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    state = s;
    // The word read as signed and scaled by 2^-31 lies in -1 to just under 1.
    return static_cast<float>(static_cast<std::int32_t>(s)) * (1.0f / 2147483648.0f);
}

void NoiseVocoder::readParameters() noexcept
{
    attackMs = cmz::dsp::readRow(attackParam, parameterTable[attackRow]);
    releaseMs = cmz::dsp::readRow(releaseParam, parameterTable[releaseRow]);
    // Output dB to linear gain: -6 dB gives about 0.501.
    outputGain = std::pow(10.0f, cmz::dsp::readRow(outputParam, parameterTable[outputRow]) / 20.0f);
    // Dry/wet as 0 to 1. It scales only the noise depth, so at 0 the output is the input times
    // outputGain.
    mix = cmz::dsp::readRow(dryWetParam, parameterTable[dryWetRow]) * 0.01f;
    const float attack = std::max(0.0f, attackMs), release = std::max(0.0f, releaseMs);
    // Coefficients are recomputed only when attack or release changed, so a steady setting costs
    // nothing per call.
    for (auto& f : followers)
        if (f.attackMs != attack || f.releaseMs != release)
        {
            f.attackMs = attack;
            f.releaseMs = release;
            f.updateCoefficients();
        }
}

float NoiseVocoder::shapedNoise(int ch) noexcept
{
    float* ring = noiseRings[(size_t)ch].data();
    // The newest noise value goes in at ringPos before the convolution, so it meets the kernel's
    // first tap.
    ring[ringPos] = nextNoise(noiseStates[(size_t)ch]);
    // h[j] meets ring[(ringPos - j) mod 256]: slots 0..ringPos hold the newest values, the rest the oldest.
    const int p = ringPos;
    // With p = 2, the first dot pairs h[2], h[1], h[0] with ring[0..2], and the second pairs
    // h[255] down to h[3] with ring[3..255].
    return dot(kernelBackwards.data() + (ringSize - 1 - p), ring, p + 1) +
           dot(kernelBackwards.data(), ring + p + 1, ringSize - 1 - p);
}

void NoiseVocoder::process(juce::AudioBuffer<float>& buffer) noexcept
{
    readParameters();
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    // Parameters are read even for an empty buffer, so follower settings still track changes.
    if (numSamples <= 0 || numChannels <= 0)
        return;
    // The rings are sized by prepare; until then the vocoder leaves the audio alone.
    if ((int)noiseRings[0].size() != ringSize || (int)noiseRings[1].size() != ringSize)
        return;

    // A mono buffer uses only the left filter, follower and ring; channels past the second are
    // left untouched.
    const bool stereo = numChannels > 1;
    float* left = buffer.getWritePointer(0);
    float* right = stereo ? buffer.getWritePointer(1) : nullptr;
    const float depth = noiseDepth * mix;

    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = left[i];
        const float envL = followers[0].processSample(highPasses[0].processSample(xL));
        const float nL = shapedNoise(0);
        if (stereo)
        {
            const float xR = right[i];
            const float envR = followers[1].processSample(highPasses[1].processSample(xR));
            const float nR = shapedNoise(1);
            // With depth 0.6, envelope 0.5 and noise -1, the gain is 1 - 0.3 = 0.7 before
            // outputGain.
            right[i] = xR * (1.0f + depth * envR * nR) * outputGain;
        }
        // Both rings share ringPos, so it advances only after both channels have drawn this
        // sample's noise.
        ringPos = (ringPos + 1) & (ringSize - 1);
        left[i] = xL * (1.0f + depth * envL * nL) * outputGain;
    }

    // A non-finite input would leave the high-pass stuck; start it afresh instead.
    for (auto& hp : highPasses)
        if (!std::isfinite(hp.ic1eq) || !std::isfinite(hp.ic2eq))
            hp.reset();
}
