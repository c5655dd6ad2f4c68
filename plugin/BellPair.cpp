/*
 * Applies two bands with one state-variable filter per band and channel. prepare sets the rate and
 * the bell mode. process chooses bell or notch for each band on every block and skips any band at
 * 0 dB.
 */
#include "plugin/BellPair.h"

#include <algorithm>
#include <cmath>

namespace
{
bool isAudible(float gainDb) noexcept
{
    // Any comparison with NaN is false, so a NaN gain counts as 0 dB.
    return gainDb > 0.0001f || gainDb < -0.0001f; // false for not-a-number too
}
} // namespace

void BellPair::prepare(double newSampleRate) noexcept
{
    sampleRate = cmz::dsp::usableSampleRate(newSampleRate);
    for (auto& band : filters)
        for (auto& f : band)
        {
            f.prepare(sampleRate);
            f.setMode(Filter::bell);
        }
    reset();
}

void BellPair::reset() noexcept
{
    for (auto& band : filters)
        for (auto& f : band)
            f.reset();
    active.fill(false);
}

void BellPair::process(juce::AudioBuffer<float>& buffer, const Band& band1, const Band& band2) noexcept
{
    const Band* bands[numBands] = {&band1, &band2};
    // Only when both bands are silent are the flags left untouched.
    if (!isAudible(band1.gainDb) && !isAudible(band2.gainDb))
        return; // the flags stay, so a band that comes back continues from its states

    const int numSamples = buffer.getNumSamples();
    const int channels = std::min(buffer.getNumChannels(), numChannels);
    for (size_t b = 0; b < numBands; ++b)
    {
        const Band& band = *bands[b];
        if (!isAudible(band.gainDb))
        {
            // A band silent while the other plays loses its flag, so its filters restart from zero
            // when it returns.
            active[b] = false;
            continue;
        }
        if (!active[b])
            for (auto& f : filters[b])
                f.reset();
        active[b] = true;

        // For example, -18 dB becomes a notch and -17.9 dB stays a bell.
        const int mode = band.gainDb <= notchAtOrBelowDb ? Filter::notch : Filter::bell;
        const float hz = cmz::dsp::clampFilterFrequency(band.frequencyHz, sampleRate);
        // A non-finite Q falls back to the default of 0.9.
        const float q = std::isfinite(band.q) ? band.q : 0.9f;
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& f = filters[b][size_t(ch)];
            if (f.mode != mode)
                f.setMode(mode);
            f.setCutoffAndQ(hz, q);
            f.setGainDecibels(band.gainDb);
            f.processBlock(buffer.getWritePointer(ch), numSamples);
        }
    }
}
