#include "plugin/DryPhaseMatcher.h"

#include "dsp/FilterFrequency.h"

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
