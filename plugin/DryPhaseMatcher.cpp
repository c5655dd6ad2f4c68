/*
 * Runs the dry signal through all-pass pairs at the enabled slots' corners and crossfades that
 * result with the untouched dry. The crossfade follows a per-sample mix ramp that currentMix and
 * snap carry across blocks. setSlot recomputes a slot's coefficients only when its clamped corners
 * change. With exactly two channels, process packs both channels and both corners of each enabled
 * slot into one four-lane register for PairPipeline. It then writes the states back, and any other
 * channel count takes the per-channel loop.
 */
#include "plugin/DryPhaseMatcher.h"

#include "dsp/filters/FilterFrequency.h"
#include "dsp/lanes/PairPipeline.h"

#include <algorithm>
#include <cmath>

void DryPhaseMatcher::prepare(double newSampleRate, int newNumChannels) noexcept
{
    sampleRate = cmz::dsp::usableSampleRate(newSampleRate);
    numChannels = std::clamp(newNumChannels, 1, maxChannels);
    // The ramp lasts 10 ms. For example, 48 kHz gives 480 samples and a step of about 0.00208, and
    // the floor of one sample caps the step at 1.
    mixStep = static_cast<float>(1.0 / std::max(0.01 * sampleRate, 1.0));
    currentMix = 0.0f;
    snap = true;
    for (auto& slot : slots)
    {
        slot.enabled = false;
        // NaN never compares equal, so the next setSlot recomputes the coefficients at the new
        // rate.
        slot.appliedLow = slot.appliedHigh = std::numeric_limits<float>::quiet_NaN(); // the rate may have changed
        for (auto& pair : slot.channels)
            pair.reset();
    }
}

void DryPhaseMatcher::reset() noexcept
{
    currentMix = 0.0f;
    snap = true;
    for (auto& slot : slots)
    {
        slot.enabled = false;
        for (auto& pair : slot.channels)
            pair.reset();
    }
}

void DryPhaseMatcher::setSlot(int slot, bool enabled, float lowHz, float highHz) noexcept
{
    if (slot < 0 || slot >= numSlots)
        return;
    auto& s = slots[size_t(slot)];
    s.enabled = enabled;
    if (!enabled)
        return;
    const float low = cmz::dsp::clampFilterFrequency(lowHz, sampleRate);
    // For example, corners of 1000 Hz and 900 Hz raise the high corner to 1050 Hz before clamping.
    const float high = cmz::dsp::clampFilterFrequency(highHz >= 1.05f * low ? highHz : 1.05f * low, sampleRate);
    // The coefficients depend on the corners and the rate alone: the same corners give the same ones.
    if (low == s.appliedLow && high == s.appliedHigh)
        return;
    for (auto& pair : s.channels)
        pair.setCorners(sampleRate, low, high);
    s.appliedLow = low;
    s.appliedHigh = high;
}

namespace
{
// One slot's two all-pass sections in the lanes of one register for PairPipeline: the low corner in lanes 0
// and 1 (left, right), the high corner a sample behind in lanes 2 and 3; the arithmetic of
// TptCoefficients::process and TptAllpassPair.
struct SlotLanes
{
    cmz::dsp::Float4 g, k, a, s1, s2;

    template <bool Masked> cmz::dsp::Float4 step(int, cmz::dsp::Float4 x, cmz::dsp::Float4 active) noexcept
    {
        using cmz::dsp::Float4;
        // One state-variable step: the high-pass output comes from the input and both states, and
        // band and low follow by integration.
        const Float4 high = (x - (g + k) * s1 - s2) * a;
        const Float4 band = g * high + s1;
        const Float4 low = g * band + s2;
        const Float4 n1 = band + g * high;
        const Float4 n2 = low + g * band;
        cmz::dsp::PairPipeline::commit<Masked>(s1, s2, n1, n2, active);
        // Low - k x band + high is the all-pass sum of the three outputs.
        return low - k * band + high;
    }
};
} // namespace

// Both channels in the lanes of one register, through the enabled slots only, the slots pipelined a sample
// apart: the numbers of the per-channel loop below.
template <typename Advance>
float DryPhaseMatcher::processPair(float* left, float* right, int numSamples, Advance&& advance) noexcept
{
    using cmz::dsp::Float4;
    // Only enabled slots get lanes, kept in slot order; active maps each lane set back to its
    // slot.
    SlotLanes lanes[numSlots];
    int active[numSlots];
    int count = 0;
    for (int s = 0; s < numSlots; ++s)
    {
        const auto& slot = slots[size_t(s)];
        if (!slot.enabled)
            continue;
        const auto& l = slot.channels[0];
        const auto& r = slot.channels[1];
        auto& p = lanes[count];
        p.g = Float4::lanes(l.low.g, r.low.g, l.high.g, r.high.g);
        p.k = Float4::lanes(l.low.k, r.low.k, l.high.k, r.high.k);
        p.a = Float4::lanes(l.low.a, r.low.a, l.high.a, r.high.a);
        p.s1 = Float4::lanes(l.lowS1, r.lowS1, l.highS1, r.highS1);
        p.s2 = Float4::lanes(l.lowS2, r.lowS2, l.highS2, r.highS2);
        active[count++] = s;
    }

    float mix = currentMix;
    if (count == 0)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            mix = advance(mix);
            // With no enabled slot the processed signal equals the dry, so the samples stay as
            // they are and only the mix moves.
            left[i] = left[i] + (left[i] - left[i]) * mix;
            right[i] = right[i] + (right[i] - right[i]) * mix;
        }
        return mix;
    }

    // Lanes 2 and 3 hold the high-corner output of the last enabled slot, which is the end of each
    // channel's chain.
    cmz::dsp::PairPipeline::runUpToFour(lanes, count, left, right, numSamples,
                                        [&](int i, Float4 y)
                                        {
                                            mix = advance(mix);
                                            const float xl = left[i], xr = right[i];
                                            left[i] = xl + (y.lane(2) - xl) * mix;
                                            right[i] = xr + (y.lane(3) - xr) * mix;
                                        });

    // The states are written back so the next block, on either path, continues from them.
    for (int s = 0; s < count; ++s)
    {
        auto& channels = slots[size_t(active[s])].channels;
        for (int c = 0; c < 2; ++c)
        {
            channels[size_t(c)].lowS1 = lanes[s].s1.lane(c);
            channels[size_t(c)].lowS2 = lanes[s].s2.lane(c);
            channels[size_t(c)].highS1 = lanes[s].s1.lane(2 + c);
            channels[size_t(c)].highS2 = lanes[s].s2.lane(2 + c);
        }
    }
    return mix;
}

void DryPhaseMatcher::process(juce::AudioBuffer<float>& buffer, bool enabled) noexcept
{
    const float target = enabled ? 1.0f : 0.0f;
    if (snap)
    {
        currentMix = target;
        snap = false;
    }

    auto advance = [this, target](float mix)
    {
        if (mix < target)
            return std::min(mix + mixStep, target);
        if (mix > target)
            return std::max(mix - mixStep, target);
        return mix;
    };

    const int numSamples = buffer.getNumSamples();
    const int channels = std::min(buffer.getNumChannels(), numChannels);
    float reached = currentMix;
    // With no channels the mix still advances through the block.
    if (channels <= 0)
        for (int i = 0; i < numSamples; ++i)
            reached = advance(reached);

    if (channels == 2)
    {
        currentMix = processPair(buffer.getWritePointer(0), buffer.getWritePointer(1), numSamples, advance);
        return;
    }

    for (int c = 0; c < channels; ++c)
    {
        float* samples = buffer.getWritePointer(c);
        float mix = currentMix;
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            float y = x;
            for (auto& slot : slots)
                if (slot.enabled)
                    y = slot.channels[size_t(c)].process(y);
            mix = advance(mix);
            samples[i] = x + (y - x) * mix;
        }
        // Every channel ramps from the same start, so the last channel's end value stands for all
        // of them.
        reached = mix;
    }
    currentMix = reached;
}
