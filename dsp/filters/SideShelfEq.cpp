/*
 * Applies shelving EQ to the side signal of a stereo buffer. Each chunk forms side = (left -
 * right) / 2 in the scratch buffer and runs it through the two movable shelf halves, then the 110
 * Hz and 1200 Hz shelves, in that order. Left and right are then rebuilt from the unchanged mid.
 * prepare sizes the scratch buffer and sets up the filters. process reapplies gains only when its
 * four settings change, and after a neutral stretch it starts again from reset filters.
 */
#include "dsp/filters/SideShelfEq.h"

#include "dsp/lanes/SerialStageLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cmz::dsp
{
namespace
{
void prepareShelf(StateVariableFilter& filter, int mode, float hz, float q, double sampleRate)
{
    // setMode is skipped when the mode already matches, and prepare runs last so the filter starts
    // on its targets.
    if (filter.mode != mode)
        filter.setMode(mode);
    filter.setCutoffAndQ(hz, q);
    filter.prepare(sampleRate);
}

// Gains this close to 0 dB count as off.
bool isNeutral(float db) noexcept
{
    return std::abs(db) <= 0.005f;
}
} // namespace

void SideShelfEq::prepare(double sampleRate, int newBlockSize)
{
    // A zero or negative block size still gives a one-sample chunk.
    blockSize = std::max(1, newBlockSize);
    scratch.setSize(1, blockSize, false, false, false);
    // The two halves of a fourth-order Butterworth shelf, and the two fixed shelves.
    prepareShelf(shelfA, StateVariableFilter::lowShelf, 1000.0f, 0.5411961f, sampleRate);
    prepareShelf(shelfB, StateVariableFilter::lowShelf, 1000.0f, 1.3065629f, sampleRate);
    prepareShelf(lowShelf110, StateVariableFilter::lowShelf, 110.0f, 0.70710677f, sampleRate);
    prepareShelf(highShelf1200, StateVariableFilter::highShelf, 1200.0f, 0.70710677f, sampleRate);
    reset();
}

void SideShelfEq::reset() noexcept
{
    shelfA.reset();
    shelfB.reset();
    lowShelf110.reset();
    highShelf1200.reset();
    scratch.clear(); // a no-op while it is already clear
    active = false;
    appliedValid = false;
}

void SideShelfEq::process(juce::AudioBuffer<float>& buffer, float shelfHz, float shelfDb, float lowDb,
                          float highDb) noexcept
{
    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    // The buffer is left untouched while all gains are within 0.005 dB of zero. Setting active to
    // false makes the next audible call start from cleared filters.
    if (isNeutral(shelfDb) && isNeutral(lowDb) && isNeutral(highDb))
    {
        active = false;
        return;
    }
    if (!active)
    {
        reset();
        active = true;
    }

    const std::array<float, 4> settings{shelfHz, shelfDb, lowDb, highDb};
    // memcmp compares bit patterns, so repeating a not-a-number setting counts as unchanged, while
    // 0.0 against -0.0 counts as a change.
    if (!appliedValid || std::memcmp(settings.data(), applied.data(), sizeof settings) != 0)
    {
        // The frequency moves, but each half keeps the Q it was prepared with.
        shelfA.setCutoffAndQ(shelfHz, shelfA.q);
        shelfB.setCutoffAndQ(shelfHz, shelfB.q);
        shelfA.setGainDecibels(shelfDb * 0.5f);
        shelfB.setGainDecibels(shelfDb * 0.5f);
        lowShelf110.setGainDecibels(lowDb);
        highShelf1200.setGainDecibels(highDb);
        applied = settings;
        appliedValid = true;
    }

    // Guard against a scratch buffer that prepare never sized.
    const int chunkSize = std::min(blockSize, scratch.getNumSamples());
    if (chunkSize <= 0)
        return;

    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);
    float* side = scratch.getWritePointer(0);

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min(chunkSize, numSamples - start);
        for (int i = 0; i < n; ++i)
            side[i] = (left[start + i] - right[start + i]) * 0.5f;

        // When run returns false, the same four stages process the chunk one after another in the
        // same order.
        if (!SerialStageLanes::run(shelfA, shelfB, lowShelf110, highShelf1200, side, n))
        {
            shelfA.processBlock(side, n);
            shelfB.processBlock(side, n);
            lowShelf110.processBlock(side, n);
            highShelf1200.processBlock(side, n);
        }

        for (int i = 0; i < n; ++i)
        {
            const float mid = (left[start + i] + right[start + i]) * 0.5f;
            // mid + side and mid - side give back left and right. For example, left 1 and right
            // 0.5 make mid 0.75 and side 0.25, so an unprocessed side returns 1 and 0.5.
            left[start + i] = mid + side[i];
            right[start + i] = mid - side[i];
        }
    }
}
} // namespace cmz::dsp
