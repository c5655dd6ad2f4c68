#pragma once

#include <cstddef>
#include <vector>

namespace cmz::dsp
{
// A power-of-two delay ring. Owners write and read it through the fields, with one convention: a
// sample is written at writeIndex and writeIndex then moves on by one (masked); a read of delay d
// (at most maxDelay) takes position writeIndex - 1 - d, so delay 0 is the sample just written.
// write() and at() are that convention; interpolation is the owner's.
class CircularBuffer
{
public:
    // Room for reads of up to `largestDelaySamples` with two-point interpolation:
    // length = next power of two >= ceil(delay) + 2 (at least 4), maxDelay = length - 1.
    void prepare(double newSampleRate, float largestDelaySamples);

    // The same for four-point reads: ceil(delay) + 4, maxDelay = length - 3.
    void prepareCubic(double newSampleRate, float largestDelaySamples);

    void clear() noexcept;

    void write(float x) noexcept
    {
        storage[static_cast<std::size_t>(writeIndex)] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    // The sample written `delay` writes ago (0 = the last one); any integer is wrapped.
    float at(int delay) const noexcept
    {
        return storage[static_cast<std::size_t>(static_cast<unsigned>(writeIndex - 1 - delay) &
                                                static_cast<unsigned>(mask))];
    }

    // A delay clamped to 0 .. maxDelay; not-a-number gives 0.
    float clampDelay(float delay) const noexcept
    {
        if (!(delay > 0.0f))
            return 0.0f;
        return delay < maxDelay ? delay : maxDelay;
    }

    int length() const noexcept { return mask + 1; }

    // A ring that was never prepared is a valid silent ring of four samples.
    std::vector<float> storage = std::vector<float>(4, 0.0f);
    int writeIndex = 0;
    int mask = 3;
    float maxDelay = 3.0f;
    double sampleRate = 44100.0;

    // The largest ring a prepare will make (2^24 samples, minutes at any rate); a request beyond it
    // is taken as that.
    static constexpr int maximumLength = 1 << 24;

private:
    void allocate(double newSampleRate, float largestDelaySamples, int guards);
};
} // namespace cmz::dsp
