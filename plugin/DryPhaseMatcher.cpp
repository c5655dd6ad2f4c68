#include "plugin/DryPhaseMatcher.h"

#include "dsp/FilterFrequency.h"
#include "dsp/TptLanes.h"

#include <algorithm>
#include <cmath>

void DryPhaseMatcher::prepare(double newSampleRate, int newNumChannels) noexcept
{
    sampleRate = cmz::dsp::usableSampleRate(newSampleRate);
    numChannels = std::clamp(newNumChannels, 1, maxChannels);
    mixStep = static_cast<float>(1.0 / std::max(0.01 * sampleRate, 1.0));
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
    const float high = cmz::dsp::clampFilterFrequency(highHz >= 1.05f * low ? highHz : 1.05f * low, sampleRate);
    for (auto& pair : s.channels)
        pair.setCorners(sampleRate, low, high);
}

// Both channels in the lanes of one register, through the enabled slots only: the numbers of the
// per-channel loop below.
template <typename Advance>
float DryPhaseMatcher::processPair(float* left, float* right, int numSamples, Advance&& advance) noexcept
{
    using cmz::dsp::Float4;
    cmz::dsp::TptLanes lows[numSlots], highs[numSlots];
    Float4 lowS1[numSlots], lowS2[numSlots], highS1[numSlots], highS2[numSlots];
    int active[numSlots];
    int count = 0;
    for (int s = 0; s < numSlots; ++s)
    {
        const auto& slot = slots[size_t(s)];
        if (!slot.enabled)
            continue;
        const auto& l = slot.channels[0];
        const auto& r = slot.channels[1];
        lows[count] = { l.low, r.low };
        highs[count] = { l.high, r.high };
        lowS1[count] = Float4::lanes(l.lowS1, r.lowS1);
        lowS2[count] = Float4::lanes(l.lowS2, r.lowS2);
        highS1[count] = Float4::lanes(l.highS1, r.highS1);
        highS2[count] = Float4::lanes(l.highS2, r.highS2);
        active[count++] = s;
    }

    float mix = currentMix;
    for (int i = 0; i < numSamples; ++i)
    {
        const Float4 x = Float4::lanes(left[i], right[i]);
        Float4 y = x;
        for (int s = 0; s < count; ++s)
            y = highs[s].allpass(lows[s].allpass(y, lowS1[s], lowS2[s]), highS1[s], highS2[s]);
        mix = advance(mix);
        const Float4 out = x + (y - x) * mix;
        left[i] = out.lane0();
        right[i] = out.lane1();
    }

    for (int s = 0; s < count; ++s)
    {
        auto& channels = slots[size_t(active[s])].channels;
        for (int c = 0; c < 2; ++c)
        {
            channels[size_t(c)].lowS1 = lowS1[s].lane(c);
            channels[size_t(c)].lowS2 = lowS2[s].lane(c);
            channels[size_t(c)].highS1 = highS1[s].lane(c);
            channels[size_t(c)].highS2 = highS2[s].lane(c);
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
        reached = mix;
    }
    currentMix = reached;
}
