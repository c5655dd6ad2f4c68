#include "dsp/modules/Erosion/Erosion.h"

#include "dsp/primitives/FastMath.h"
#include "dsp/primitives/LfoPhaseSteps.h"
#include "dsp/lanes/SvfLanes.h"
#include "dsp/filters/FilterFrequency.h"
#include "dsp/parameters/ParameterMakers.h"

#include <algorithm>
#include <cmath>

namespace cmz::dsp
{
namespace
{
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
    return 1.252f / std::pow(std::max(width, 0.05f), 0.645f);
}

constexpr float noiseScale = 10.82f;
constexpr float noiseToDelay = 0.09242144f;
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
        *targets[i] = watch.bindRaw(tree, prefix, parameterTable[i].suffix);
}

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
    watch.touch();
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
        const float*& pointer;
        ~ClearOnExit() { pointer = nullptr; }
    } clearModulation{amountModulation};

    if (watch.changed())
        updateParameters();

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0)
        return;

    // Only the first two channels are eroded; a mono buffer skips the right-channel steps.
    processSamples(buffer.getWritePointer(0), numChannels > 1 ? buffer.getWritePointer(1) : nullptr, numSamples);
}

namespace
{
// depthForAmount in lanes: the same steps, four samples at a time.
Float4 depthLanes(Float4 amount) noexcept
{
    const Float4 x = Float4::select(Float4::isFinite(amount), Float4::max(Float4::min(amount, 200.0f), 0.0f), 0.0f);
    const Float4 a = Float4::min(FastMath::pow(x, Float4(0.6803f)) * 10.9724f * 0.01f, 2.0f);
    return Float4::select(x > 0.0f, a, 0.0f);
}

// The phases of a sine oscillator for count samples (stepping it), then their sines.
void sineOf(Lfo& lfo, float* out, int count) noexcept
{
    if (LfoPhaseSteps::sineSteppable(lfo))
        LfoPhaseSteps::sinePhases(lfo, out, count);
    else
        for (int n = 0; n < count; ++n)
        {
            out[n] = static_cast<float>(lfo.phase);
            lfo.advance();
        }
    FastMath::sinTwoPiInPlace(out, count);
}

constexpr int piece = 64; // samples per pass

// What a piece's mix needs besides one channel's own curve and oscillator values.
struct PieceMix
{
    const float* noiseDepths;
    const float* oscillatorDepths;
    const float* wets;
    float restDelay;
    float amDepth;
};

// One channel of a piece: write each input to the ring, read it back at the wobbled delay between two points, mix.
// The delay is restDelay x (1 + curve x noise depth + oscillator x oscillator depth), the two terms added in the
// channel's own order. Where the reads land hangs on nothing that the reads or writes change, so it is worked
// out first, four samples at a time; the ring steps follow sample by sample.
void wobble(CircularBuffer& ring, float* io, int count, const PieceMix& mix, const float* curve, const float* osc,
            bool curveFirst) noexcept
{
    alignas(16) float floors[piece], fractions[piece], gains[piece];
    const int start = ring.writeIndex, mask = ring.mask;
    // The write index after each sample's write, less one: the position of delay 0.
    for (int n = 0; n < count; ++n)
        floors[n] = static_cast<float>(((start + n + 1) & mask) - 1);

    int n = 0;
    const Float4 maxDelay(ring.maxDelay);
    for (; n + 4 <= count; n += 4)
    {
        const Float4 noiseDepth = Float4::load(mix.noiseDepths + n), d = Float4::load(curve + n);
        const Float4 a = d * noiseDepth;
        const Float4 b = Float4::load(osc + n) * Float4::load(mix.oscillatorDepths + n);
        const Float4 delay = Float4(mix.restDelay) * (curveFirst ? (Float4(1.0f) + a) + b : (Float4(1.0f) + b) + a);
        const Float4 clamped = Float4::select(delay > 0.0f, Float4::select(delay < maxDelay, delay, maxDelay), 0.0f);
        const Float4 position = Float4::load(floors + n) - clamped;
        const Float4 floorPosition = Float4::floor(position);
        floorPosition.store(floors + n);
        (position - floorPosition).store(fractions + n);
        (Float4(1.0f) + Float4(mix.amDepth) * noiseDepth * d).store(gains + n);
    }
    for (; n < count; ++n)
    {
        const float noiseDepth = mix.noiseDepths[n], d = curve[n];
        const float a = d * noiseDepth;
        const float b = osc[n] * mix.oscillatorDepths[n];
        const float delay = mix.restDelay * (curveFirst ? (1.0f + a) + b : (1.0f + b) + a);
        const float position = floors[n] - ring.clampDelay(delay);
        const float floorPosition = std::floor(position);
        floors[n] = floorPosition;
        fractions[n] = position - floorPosition;
        gains[n] = 1.0f + mix.amDepth * noiseDepth * d;
    }

    float* storage = ring.storage.data();
    int w = start;
    for (n = 0; n < count; ++n)
    {
        const float x = io[n];
        storage[w] = x;
        w = (w + 1) & mask;
        const int i = static_cast<int>(floors[n]);
        const float f = fractions[n];
        const float delayed = (1.0f - f) * storage[i & mask] + f * storage[(i + 1) & mask];
        const float wet = mix.wets[n];
        io[n] = delayed * gains[n] * wet + (1.0f - wet) * x;
    }
    ring.writeIndex = w;
}
} // namespace

void Erosion::processSamples(float* left, float* right, int numSamples) noexcept
{
    const float restDelay = static_cast<float>(sampleRate * static_cast<double>(restDelaySeconds));
    const float noiseGain = std::sqrt(juce::jlimit(0.0025f, 1.0f, 500.0f / std::max(frequency, 50.0f)));
    const bool tanhMode = filterWidth >= 1.95f;
    const bool oscillatorsMuted = noiseBlend >= 1.0f;
    const float s = stereoWidth;

    // With two channels and the noise filters at rest, their steps run in lanes.
    const bool pairedNoise = right != nullptr && !noiseFilterL.isRamping() && !noiseFilterR.isRamping() &&
                             noiseFilterL.mode == StateVariableFilter::bandpassNormalised &&
                             noiseFilterR.mode == StateVariableFilter::bandpassNormalised;
    SvfLanes noiseLanes;
    if (pairedNoise)
        noiseLanes.load(noiseFilterL, noiseFilterR);
    const bool sineOscillators = lfoL.shape == Lfo::sine && lfoR.shape == Lfo::sine;

    // Each piece runs pass by pass: every state (noise stream, oscillators, filters, rings) still takes its own
    // steps in the order of the samples.
    float noiseDepths[piece], oscillatorDepths[piece], wets[piece];
    float oscL[piece], oscR[piece], curveL[piece], curveR[piece];
    for (int start = 0; start < numSamples; start += piece)
    {
        const int count = std::min(piece, numSamples - start);

        // Depths: fixed for the block, or per sample from the amount modulation.
        if (amountModulation != nullptr)
        {
            const float* amounts = amountModulation + start;
            int n = 0;
            for (; n + 4 <= count; n += 4)
                depthLanes(Float4::load(amounts + n)).store(wets + n);
            for (; n < count; ++n)
                wets[n] = depthForAmount(amounts[n]);
            for (n = 0; n < count; ++n)
            {
                const float a = wets[n];
                noiseDepths[n] = a * noiseBlend;
                oscillatorDepths[n] = a * (1.0f - noiseBlend);
                wets[n] = std::min(a, 1.0f);
            }
        }
        else
        {
            std::fill(noiseDepths, noiseDepths + count, depth * noiseBlend);
            std::fill(oscillatorDepths, oscillatorDepths + count, depth * (1.0f - noiseBlend));
            std::fill(wets, wets + count, std::min(depth, 1.0f));
        }

        float drawn[2 * piece];
        noise.fill(drawn, 2 * count);
        const float noiseLevel = noiseScale * noiseGain;
        // Frame n of both channels' noise through their filters into the curve arrays.
        const auto filterNoisePair = [&](int n) noexcept
        {
            const Float4 a = Float4(noiseLevel) * noiseLanes.process<StateVariableFilter::bandpassNormalised>(
                                                      Float4::lanes(drawn[2 * n], drawn[2 * n + 1]));
            curveL[n] = a.lane0();
            curveR[n] = a.lane1();
        };
        if (pairedNoise && sineOscillators && !oscillatorsMuted)
        {
            // The filters' steps wait on each other; the oscillators' phase steps run alongside them (or before,
            // held in registers). Then the phases become sines.
            if (LfoPhaseSteps::sineSteppable(lfoL) && LfoPhaseSteps::sineSteppable(lfoR))
            {
                LfoPhaseSteps::sinePhases(lfoL, lfoR, oscL, oscR, count);
                for (int n = 0; n < count; ++n)
                    filterNoisePair(n);
            }
            else
            {
                for (int n = 0; n < count; ++n)
                {
                    oscL[n] = static_cast<float>(lfoL.phase);
                    lfoL.advance();
                    oscR[n] = static_cast<float>(lfoR.phase);
                    lfoR.advance();
                    filterNoisePair(n);
                }
            }
            FastMath::sinTwoPiInPlace(oscL, count);
            FastMath::sinTwoPiInPlace(oscR, count);
        }
        else
        {
            // Oscillators: a sine is its phase through the fast sine, so the phases step first and the sines follow.
            if (oscillatorsMuted)
            {
                // The oscillators keep their phases running.
                if (right != nullptr && LfoPhaseSteps::sineSteppable(lfoL) && LfoPhaseSteps::sineSteppable(lfoR))
                    LfoPhaseSteps::sineSteps(lfoL, lfoR, count);
                else
                    for (int n = 0; n < count; ++n)
                    {
                        lfoL.advance();
                        if (right != nullptr)
                            lfoR.advance();
                    }
                std::fill(oscL, oscL + count, 0.0f);
                std::fill(oscR, oscR + count, 0.0f);
            }
            else if (sineOscillators)
            {
                sineOf(lfoL, oscL, count);
                if (right != nullptr)
                    sineOf(lfoR, oscR, count);
                else
                    std::fill(oscR, oscR + count, 0.0f);
            }
            else
            {
                for (int n = 0; n < count; ++n)
                {
                    oscL[n] = lfoL.next();
                    oscR[n] = right != nullptr ? lfoR.next() : 0.0f;
                }
            }

            // Noise through the filters (the filtered noise goes into the curve arrays), then the delay curves.
            if (pairedNoise)
            {
                for (int n = 0; n < count; ++n)
                    filterNoisePair(n);
            }
            else
            {
                for (int n = 0; n < count; ++n)
                    curveL[n] = noiseLevel * noiseFilterL.processSample(drawn[2 * n]);
                if (right != nullptr)
                    for (int n = 0; n < count; ++n)
                        curveR[n] = noiseLevel * noiseFilterR.processSample(drawn[2 * n + 1]);
            }
        }
        if (tanhMode)
        {
            const auto bend = [count](float* curve) noexcept
            {
                int n = 0;
                for (; n + 4 <= count; n += 4)
                    FastMath::tanh(Float4(3.0f) * noiseToDelay * Float4::load(curve + n)).store(curve + n);
                for (; n < count; ++n)
                    curve[n] = FastMath::tanh(3.0f * noiseToDelay * curve[n]);
            };
            bend(curveL);
            if (right != nullptr)
                bend(curveR);
        }
        else
        {
            // The right curve follows the blend of both filtered noises.
            if (right != nullptr)
                for (int n = 0; n < count; ++n)
                    curveR[n] = noiseToDelay * ((1.0f - s) * curveL[n] + s * curveR[n]);
            for (int n = 0; n < count; ++n)
                curveL[n] = noiseToDelay * curveL[n];
        }

        // The wobbled delays and the mix; the right delay uses the blend of the oscillators.
        const PieceMix mix{noiseDepths, oscillatorDepths, wets, restDelay, amDepth};
        wobble(ringL, left + start, count, mix, curveL, oscL, true);
        if (right != nullptr)
        {
            for (int n = 0; n < count; ++n)
                oscR[n] = (1.0f - s) * oscL[n] + s * oscR[n];
            wobble(ringR, right + start, count, mix, curveR, oscR, false);
        }
    }

    if (pairedNoise)
        noiseLanes.store(noiseFilterL, noiseFilterR);
}
} // namespace cmz::dsp
