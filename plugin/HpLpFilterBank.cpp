/*
 * Runs the high-pass and low-pass sides as cascades of state-variable filters, in place, per
 * channel. process first cleans up its slope, resonance and shelf arguments and decides which
 * sides are active. switchSlope then clears filter state when a side's slope changes. For each
 * channel, setUpSide sets the mode, cutoff and Q of the stages the slope uses, and those stages
 * run in order, high-pass before low-pass. The slope each side last ran with is stored between
 * blocks, and prepare sets the rate used to clamp frequencies.
 */
#include "plugin/HpLpFilterBank.h"

#include "plugin/FilterSlopeStages.h"

#include <algorithm>
#include <cmath>

namespace
{
using filterslope::butterworthQ;
using filterslope::q24;
using filterslope::q48;

// True only for a shelf whose gain lies within ±0.0001 dB of 0, where the shelf would do nothing;
// a cut slope never counts as off.
bool isShelfOff(int slope, float shelfDb) noexcept
{
    return slope == HpLpFilterBank::shelf && shelfDb > -0.0001f && shelfDb < 0.0001f;
}

// Keeps NaN and infinite arguments out of the filter coefficients.
float finiteOr(float value, float fallback) noexcept
{
    return std::isfinite(value) ? value : fallback;
}
} // namespace

// Example: 2.6 rounds to 3 (48 dB/oct); 4.0 rounds to 4, which is no known slope and gives 12
// dB/oct, as does NaN.
int HpLpFilterBank::slopeFromValue(float value) noexcept
{
    if (!std::isfinite(value))
        return slope12;
    const long type = std::lround(value);
    return (type == slope24 || type == shelf || type == slope48) ? static_cast<int>(type) : slope12;
}

void HpLpFilterBank::prepare(double newSampleRate) noexcept
{
    // The cleaned-up rate is stored because process clamps both cutoffs against it.
    sampleRate = cmz::dsp::usableSampleRate(newSampleRate);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int s = 0; s < numStages; ++s)
        {
            highPass[ch][s].prepare(sampleRate);
            highPass[ch][s].setMode(Filter::highpass);
            lowPass[ch][s].prepare(sampleRate);
            lowPass[ch][s].setMode(Filter::lowpass);
        }
    // reset also sets both stored slopes to 0, the 12 dB/oct value.
    reset();
}

void HpLpFilterBank::reset() noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        for (int s = 0; s < numStages; ++s)
        {
            highPass[ch][s].reset();
            lowPass[ch][s].reset();
        }
    highPassSlope = 0;
    lowPassSlope = 0;
}

void HpLpFilterBank::switchSlope(Side& side, int& stored, int slope) noexcept
{
    // An unchanged slope keeps every stage's state, so filtering carries on across blocks without
    // a jump.
    if (slope == stored)
        return;
    // A stage that changes between cut and shelf starts from silence, and so do the stages that a
    // steeper slope brings in.
    const bool shelfChange = (slope == shelf) != (stored == shelf);
    // Stage 0 keeps its state across a cut-to-cut change such as 12 to 24 dB/oct, since its mode
    // stays the same. Stages 1 to 3 are cleared on any change, even to a shallower slope.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        if (shelfChange)
            side[ch][0].reset();
        for (int s = 1; s < numStages; ++s)
            side[ch][s].reset();
    }
    stored = slope;
}

// Returns how many leading stages of this channel the slope uses, and process runs exactly that
// many. Modes are set only when they differ from the current one.
int HpLpFilterBank::setUpSide(Side& side, int channel, float hz, int slope, float resonance, float shelfDb, int cutMode,
                              int shelfMode) noexcept
{
    auto& stages = side[channel];
    if (slope == shelf)
    {
        if (stages[0].mode != shelfMode)
            stages[0].setMode(shelfMode);
        // The shelf uses stage 0 alone, at Butterworth Q with the shelf gain, so resonance has no
        // effect on it.
        stages[0].setGainDecibels(shelfDb);
        stages[0].setCutoffAndQ(hz, butterworthQ);
        return 1;
    }

    if (stages[0].mode != cutMode)
        stages[0].setMode(cutMode);
    // Resonance acts as a ratio to Butterworth Q. A resonance equal to butterworthQ leaves the
    // fixed cascade Qs as they are, and twice that doubles the Q of the last stage only.
    const float resonanceScale = resonance / butterworthQ;
    if (slope == slope24)
    {
        stages[0].setCutoffAndQ(hz, q24[0]);
        stages[1].setCutoffAndQ(hz, q24[1] * resonanceScale);
        return 2;
    }
    if (slope == slope48)
    {
        for (int s = 0; s < 3; ++s)
            stages[size_t(s)].setCutoffAndQ(hz, q48[s]);
        stages[3].setCutoffAndQ(hz, q48[3] * resonanceScale);
        return 4;
    }
    // At 12 dB/oct the single stage takes the resonance directly as its Q.
    stages[0].setCutoffAndQ(hz, resonance);
    return 1;
}

void HpLpFilterBank::process(juce::AudioBuffer<float>& buffer, float hpHz, float lpHz, int hpSlope, int lpSlope,
                             float hpResonance, float hpShelfDb, float lpResonance, float lpShelfDb) noexcept
{
    // The int slopes go through slopeFromValue again, so any value other than 1, 2 or 3 becomes 12
    // dB/oct before switchSlope and setUpSide see it.
    hpSlope = slopeFromValue(static_cast<float>(hpSlope));
    lpSlope = slopeFromValue(static_cast<float>(lpSlope));
    hpShelfDb = finiteOr(hpShelfDb, 0.0f);
    lpShelfDb = finiteOr(lpShelfDb, 0.0f);
    hpResonance = finiteOr(hpResonance, butterworthQ);
    lpResonance = finiteOr(lpResonance, butterworthQ);

    // Not-a-number frequencies fail both tests and switch their side off.
    const bool hpActive = hpHz > 20.0f && !isShelfOff(hpSlope, hpShelfDb);
    const bool lpActive = lpHz < 20000.0f && !isShelfOff(lpSlope, lpShelfDb);
    // With both sides off, the stored slopes and all filter state keep their last values.
    if (!hpActive && !lpActive)
        return;

    // Slopes are tracked for both sides even when only one of them is active.
    switchSlope(highPass, highPassSlope, hpSlope);
    switchSlope(lowPass, lowPassSlope, lpSlope);

    const float hp = cmz::dsp::clampFilterFrequency(hpHz, sampleRate);
    const float lp = cmz::dsp::clampFilterFrequency(lpHz, sampleRate);
    const int numSamples = buffer.getNumSamples();
    // Channels past the first two pass through unfiltered; a mono buffer uses only channel 0's
    // filters.
    const int channels = std::min(buffer.getNumChannels(), numChannels);
    for (int ch = 0; ch < channels; ++ch)
    {
        // An inactive side keeps a stage count of 0, so its loop below runs nothing.
        int hpStages = 0, lpStages = 0;
        if (hpActive)
            hpStages = setUpSide(highPass, ch, hp, hpSlope, hpResonance, hpShelfDb, Filter::highpass, Filter::lowShelf);
        if (lpActive)
            lpStages = setUpSide(lowPass, ch, lp, lpSlope, lpResonance, lpShelfDb, Filter::lowpass, Filter::highShelf);

        float* samples = buffer.getWritePointer(ch);
        for (int s = 0; s < hpStages; ++s)
            highPass[ch][size_t(s)].processBlock(samples, numSamples);
        for (int s = 0; s < lpStages; ++s)
            lowPass[ch][size_t(s)].processBlock(samples, numSamples);
    }
}
