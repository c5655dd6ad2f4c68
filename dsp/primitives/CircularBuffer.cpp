/*
 * Sizes the ring for a largest delay and resets it; clear() zeroes it in place at the same length.
 */
#include "dsp/primitives/CircularBuffer.h"

#include "dsp/filters/FilterFrequency.h"

#include <algorithm>
#include <cmath>

namespace cmz::dsp
{
void CircularBuffer::prepare(double newSampleRate, float largestDelaySamples)
{
    allocate(newSampleRate, largestDelaySamples, 2);
}

void CircularBuffer::prepareCubic(double newSampleRate, float largestDelaySamples)
{
    allocate(newSampleRate, largestDelaySamples, 4);
}

void CircularBuffer::allocate(double newSampleRate, float largestDelaySamples, int guards)
{
    sampleRate = usableSampleRate(newSampleRate);

    double wanted = largestDelaySamples > 0.0f ? std::ceil(static_cast<double>(largestDelaySamples)) : 0.0;
    wanted = std::min(wanted + guards, static_cast<double>(maximumLength));
    // Example: 10.3 samples with two guards is 11 + 2 = 13, giving 16 (mask 15, maxDelay 15); with
    // four guards it is 15, also 16, with maxDelay 13. A delay of zero, a negative one or one that
    // is not a number leaves just the guards, so the ring gets the minimum of 4.
    int size = 4;
    while (size < wanted)
        size *= 2;

    // assign() keeps the capacity, so a ring that shrinks or keeps its size is not reallocated.
    storage.assign(static_cast<size_t>(size), 0.0f);
    mask = size - 1;
    writeIndex = 0;
    maxDelay = static_cast<float>(size - (guards == 4 ? 3 : 1));
}

void CircularBuffer::clear() noexcept
{
    std::fill(storage.begin(), storage.end(), 0.0f);
    writeIndex = 0;
}
} // namespace cmz::dsp
