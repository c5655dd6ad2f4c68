/*
 * Erodes up to two channels by reading each one from a short delay line and crossfading that read
 * with the dry input. The delay swings around a 0.16 ms rest, pushed by band-passed noise and by a
 * sine oscillator that shares the noise band's centre. One parameter table drives both the layout
 * and the binding. updateParameters turns the bound values into depths and filter settings once
 * per block, and processSamples runs per sample, taking its amount from a modulation array when
 * one is set. prepare sizes the rings, sets up the oscillators and filters, and then calls reset.
 */
#include "dsp/Erosion.h"

#include "dsp/FastMath.h"
#include "dsp/SvfLanes.h"
#include "dsp/FilterFrequency.h"
#include "dsp/ParameterMakers.h"

#include <algorithm>
#include <cmath>

namespace cmz::dsp
{
namespace
{
// One parameter: its ID suffix, its display name, the normalisable range (start, end, interval,
// skew), its default, and unbound, which is the value used when no parameter is bound or its value
// is not finite.
struct ParameterSpec
{
    const char* suffix;
    const char* name;
    float start, end, interval, skew, defaultValue, unbound;
};

// In the order the parameters are added and bound.
constexpr ParameterSpec parameterTable[] = {
    {"freq", "Frequency", 1.0f, 20000.0f, 0.1f, 0.3f, 500.0f, 1000.0f},
    {"amount", "Amount", 0.0f, 200.0f, 0.1f, 1.0f, 20.0f, 0.0f},
    {"filterWidth", "Filter Width", 0.0f, 2.5f, 0.001f, 1.0f, 1.0f, 1.0f},
    {"noiseBlend", "Noise Blend", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 0.0f},
    {"stereoWidth", "Stereo Width", 0.0f, 100.0f, 0.1f, 1.0f, 25.0f, 100.0f},
    {"amDepth", "AM Depth", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f},
};

enum ParameterIndex
{
    freqIndex,
    amountIndex,
    filterWidthIndex,
    noiseBlendIndex,
    stereoWidthIndex,
    amDepthIndex
};

// A bound value limited to its range; a non-finite value (or none) takes the module's fallback.
float readLimited(const std::atomic<float>* p, ParameterIndex index) noexcept
{
    const auto& spec = parameterTable[index];
    const float v = readOr(p, spec.unbound);
    return std::isfinite(v) ? juce::jlimit(spec.start, spec.end, v) : spec.unbound;
}

// The noise filter's Q falls as the filter width grows.
float noiseFilterQ(float width) noexcept
{
    // Width is floored at 0.05 before the power, so a width of 0 gives about 8.6, a width of 1
    // gives 1.252 and a width of 2.5 gives about 0.69.
    return 1.252f / std::pow(std::max(width, 0.05f), 0.645f);
}

constexpr float noiseScale = 10.82f;
constexpr float noiseToDelay = 0.09242144f;
// At 44.1 kHz the rest delay is about 7.06 samples, and the rings are prepared for about 14.1.
constexpr float restDelaySeconds = 0.00016f;
constexpr float largestDelaySeconds = 0.00032f;
constexpr std::uint32_t oscillatorSeed = 0xcafebabeu;
} // namespace

Erosion::Erosion()
{
    // Usable straight away: a module processed before its owner prepares it runs at 44.1 kHz.
    noiseFilterL.setMode(StateVariableFilter::bandpassNormalised);
    noiseFilterR.setMode(StateVariableFilter::bandpassNormalised);
    prepare(juce::dsp::ProcessSpec{44100.0, 512, 2});
}

void Erosion::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    for (const auto& spec : parameterTable)
        layout.add(makeFloat(makeParameterId(prefix, spec.suffix), spec.name,
                             juce::NormalisableRange<float>(spec.start, spec.end, spec.interval, spec.skew),
                             spec.defaultValue));
}

void Erosion::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    std::atomic<float>** const targets[] = {&freqParam,       &amountParam,      &filterWidthParam,
                                            &noiseBlendParam, &stereoWidthParam, &amDepthParam};
    for (size_t i = 0; i < std::size(targets); ++i)
        *targets[i] = bindRaw(tree, prefix, parameterTable[i].suffix);
}

// An amount of 20 gives 20^0.6803 x 0.109724, about 0.84. The 2.0 cap is reached near an amount of
// 71, so amounts of 100 and 200 both give 2.
float Erosion::depthForAmount(float amount) noexcept
{
    // A non-finite amount counts as none.
    const float x = std::isfinite(amount) ? juce::jlimit(0.0f, 200.0f, amount) : 0.0f;
    // It runs per sample under amount modulation: a fast power (exactly 0 at 0).
    return x > 0.0f ? std::min(2.0f, FastMath::pow(x, 0.6803f) * 10.9724f * 0.01f) : 0.0f;
}

void Erosion::updateParameters()
{
    frequency = readLimited(freqParam, freqIndex);
    depth = depthForAmount(readLimited(amountParam, amountIndex));
    filterWidth = readLimited(filterWidthParam, filterWidthIndex);
    noiseBlend = readLimited(noiseBlendParam, noiseBlendIndex) * 0.01f;
    stereoWidth = readLimited(stereoWidthParam, stereoWidthIndex) * 0.01f;
    amDepth = readLimited(amDepthParam, amDepthIndex) * 0.01f;

    // The noise filter and the oscillator share the centre, kept in 10 Hz .. 0.49 x the working rate.
    const float hz = clampFilterFrequency(frequency, sampleRate);
    const float q = noiseFilterQ(filterWidth);
    noiseFilterL.setCutoffAndQ(hz, q);
    noiseFilterR.setCutoffAndQ(hz, q);

    lfoL.setRate(hz);
    lfoR.setRate(hz);
}

void Erosion::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;

    const float largestDelay = static_cast<float>(sampleRate * static_cast<double>(largestDelaySeconds));
    ringL.prepare(sampleRate, largestDelay);
    ringR.prepare(sampleRate, largestDelay);

    for (auto* lfo : {&lfoL, &lfoR})
    {
        lfo->shape = Lfo::sine;
        lfo->prepare(sampleRate);
    }

    for (auto* filter : {&noiseFilterL, &noiseFilterR})
    {
        filter->prepare(sampleRate);
        filter->setMode(StateVariableFilter::bandpassNormalised);
    }

    reset();
}

void Erosion::reset()
{
    ringL.clear();
    ringR.clear();

    // The right oscillator runs half a cycle behind the left one.
    lfoL.reset(0.0, oscillatorSeed);
    lfoR.reset(0.5, oscillatorSeed);

    noiseFilterL.reset();
    noiseFilterR.reset();
}

void Erosion::process(juce::AudioBuffer<float>& buffer)
{
    // The modulation array belongs to this one block only, however we leave.
    struct ClearOnExit
    {
        // This runs on every return, including the early one for an empty buffer, so the owner
        // must set amountModulation again before each block that should follow it.
        const float*& pointer;
        ~ClearOnExit() { pointer = nullptr; }
    } clearModulation{amountModulation};

    updateParameters();

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0)
        return;

    // Only the first two channels are eroded; a mono buffer skips the right-channel steps.
    processSamples(buffer.getWritePointer(0), numChannels > 1 ? buffer.getWritePointer(1) : nullptr, numSamples);
}

void Erosion::processSamples(float* left, float* right, int numSamples) noexcept
{
    const float restDelay = static_cast<float>(sampleRate * static_cast<double>(restDelaySeconds));
    // The noise gain falls as the centre rises: 500 Hz or lower gives 1, 2 kHz gives sqrt(0.25) =
    // 0.5, and 20 kHz gives about 0.16.
    const float noiseGain = std::sqrt(juce::jlimit(0.0025f, 1.0f, 500.0f / std::max(frequency, 50.0f)));
    // From a filter width of 1.95 upwards, the noise reaches the delay through a tanh of three
    // times its scaled value, and the right channel then uses only its own noise.
    const bool tanhMode = filterWidth >= 1.95f;
    // At a noise blend of 100 the oscillator depth is 0 anyway, but the oscillators still advance
    // so that their phase keeps running.
    const bool oscillatorsMuted = noiseBlend >= 1.0f;
    const float s = stereoWidth;

    float noiseDepth = depth * noiseBlend;
    float oscillatorDepth = depth * (1.0f - noiseBlend);
    // With the default depth of about 0.84 and a blend of 0.5, noise and oscillator each get about
    // 0.42 and the wet share is 0.84. Any depth of 1 or more is fully wet.
    float wet = std::min(depth, 1.0f);

    // Two-point read at a fractional delay, never beyond the ring.
    const auto readRing = [](const CircularBuffer& ring, float delay) noexcept
    {
        // For example, a writeIndex of 10 and a delay of 7.056 give a position of 2.944, so the
        // result is 0.056 x storage[2] + 0.944 x storage[3].
        const float position = static_cast<float>(ring.writeIndex - 1) - ring.clampDelay(delay);
        const float floorPosition = std::floor(position);
        const int i = static_cast<int>(floorPosition);
        const float f = position - floorPosition;
        return (1.0f - f) * ring.storage[static_cast<size_t>(i & ring.mask)] +
               f * ring.storage[static_cast<size_t>((i + 1) & ring.mask)];
    };

    // With two channels and the noise filters at rest, their steps run in lanes.
    const bool pairedNoise = right != nullptr && !noiseFilterL.isRamping() && !noiseFilterR.isRamping() &&
                             noiseFilterL.mode == StateVariableFilter::bandpassNormalised &&
                             noiseFilterR.mode == StateVariableFilter::bandpassNormalised;
    // The path is chosen once per block. While paired, the filter states live in noiseLanes and
    // the scalar filters are never stepped, so the states must be stored back after the loop.
    SvfLanes noiseLanes;
    if (pairedNoise)
        noiseLanes.load(noiseFilterL, noiseFilterR);

    for (int n = 0; n < numSamples; ++n)
    {
        if (amountModulation != nullptr)
        {
            const float a = depthForAmount(amountModulation[n]);
            noiseDepth = a * noiseBlend;
            oscillatorDepth = a * (1.0f - noiseBlend);
            wet = std::min(a, 1.0f);
        }

        float vL = 0.0f, vR = 0.0f;
        if (oscillatorsMuted)
        {
            lfoL.advance();
            if (right != nullptr)
                lfoR.advance();
        }
        else
        {
            vL = lfoL.next();
            if (right != nullptr)
                vR = lfoR.next();
        }

        // There are two draws every sample, even without a right channel, so the left channel's
        // noise sequence does not depend on the channel count.
        const float nL = noise.next();
        const float nR = noise.next();

        if (pairedNoise)
        {
            // Both noise filters and both curves in the lanes of one register; the numbers of the steps below.
            const Float4 a = Float4(noiseScale) * noiseGain *
                             noiseLanes.process<StateVariableFilter::bandpassNormalised>(Float4::lanes(nL, nR));
            const float aL = a.lane0(), aR = a.lane1();
            // Lane 1 of the linear case mixes the noises as the scalar path does. A stereo width
            // of 0 drives the right delay with the left noise alone, a width of 1 with its own
            // noise, and the default of 0.25 with three quarters left.
            const Float4 d = tanhMode ? FastMath::tanh(Float4(3.0f) * noiseToDelay * a)
                                      : Float4(noiseToDelay) * Float4::lanes(aL, (1.0f - s) * aL + s * aR);
            const float dL = d.lane0(), dR = d.lane1();

            const float xL = left[n];
            ringL.write(xL);
            const float wetL = readRing(ringL, restDelay * (1.0f + dL * noiseDepth + vL * oscillatorDepth));
            // The noise that moves the delay also moves the level, by amDepth x noiseDepth x dL,
            // and wet crossfades the result with the dry sample.
            left[n] = wetL * (1.0f + amDepth * noiseDepth * dL) * wet + (1.0f - wet) * xL;

            const float xR = right[n];
            ringR.write(xR);
            const float wetR =
                readRing(ringR, restDelay * (1.0f + ((1.0f - s) * vL + s * vR) * oscillatorDepth + dR * noiseDepth));
            right[n] = wetR * (1.0f + amDepth * noiseDepth * dR) * wet + (1.0f - wet) * xR;
            continue;
        }

        const float aL = noiseScale * noiseGain * noiseFilterL.processSample(nL);

        const float xL = left[n];
        ringL.write(xL);
        const float dL = tanhMode ? FastMath::tanh(3.0f * noiseToDelay * aL) : noiseToDelay * aL;
        const float wetL = readRing(ringL, restDelay * (1.0f + dL * noiseDepth + vL * oscillatorDepth));
        left[n] = wetL * (1.0f + amDepth * noiseDepth * dL) * wet + (1.0f - wet) * xL;

        if (right == nullptr)
            continue;

        const float aR = noiseScale * noiseGain * noiseFilterR.processSample(nR);
        const float xR = right[n];
        ringR.write(xR);
        const float dR =
            tanhMode ? FastMath::tanh(3.0f * noiseToDelay * aR) : noiseToDelay * ((1.0f - s) * aL + s * aR);
        const float wetR =
            readRing(ringR, restDelay * (1.0f + ((1.0f - s) * vL + s * vR) * oscillatorDepth + dR * noiseDepth));
        right[n] = wetR * (1.0f + amDepth * noiseDepth * dR) * wet + (1.0f - wet) * xR;
    }

    // Returns the lane states to the two filters, so the next block continues from them on either
    // path.
    if (pairedNoise)
        noiseLanes.store(noiseFilterL, noiseFilterR);
}
} // namespace cmz::dsp
