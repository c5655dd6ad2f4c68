#include "plugin/AnalysisFifo.h"

#include <algorithm>

namespace
{
void storeMonoMix(std::atomic<float>* destination, const float* left, const float* right, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        destination[i].store(0.5f * left[i] + 0.5f * right[i], std::memory_order_relaxed);
}
} // namespace

void AnalysisFifo::push(const juce::AudioBuffer<float>& buffer, int numSamples, int tap) noexcept
{
    // Tap 0 means "none": nothing is ever fed while nothing is selected.
    if (tap == none || tap != selectedTap.load(std::memory_order_acquire))
        return;

    if (tap != lastTap)
    {
        lastTap = tap;
        writeCount.store(0, std::memory_order_relaxed);
        reservedCount.store(0, std::memory_order_relaxed);
        // The release store and fence order the new counts and the announcement before the zeros below: a
        // reader that copies any of them sees the clear when it checks.
        clearCount.store(clearCount.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        std::atomic_thread_fence(std::memory_order_release);
        for (auto& sample : ring)
            sample.store(0.0f, std::memory_order_relaxed);
    }

    const int n = std::min(numSamples, buffer.getNumSamples());
    if (buffer.getNumChannels() <= 0 || n <= 0)
        return;

    const int skip = n > frameSize ? n - frameSize : 0;
    const int count = n - skip;
    const float* left = buffer.getReadPointer(0) + skip;
    const float* right = buffer.getReadPointer(buffer.getNumChannels() > 1 ? 1 : 0) + skip;

    const std::uint32_t start = writeCount.load(std::memory_order_relaxed);
    std::uint32_t next = start + static_cast<std::uint32_t>(count);
    if (next < start)
        next += ringSize; // wrapped past 2^32: stay clear of the "fewer than a frame" counts

    // Announce the push before any of its samples can be seen.
    reservedCount.store(next, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);

    const int position = static_cast<int>(start & (ringSize - 1));
    const int first = std::min(count, ringSize - position);
    storeMonoMix(ring.data() + position, left, right, first);
    storeMonoMix(ring.data(), left + first, right + first, count - first);

    writeCount.store(next, std::memory_order_release);
}

bool AnalysisFifo::copyLatestFrame(float* destination) const noexcept
{
    const std::uint32_t clears = clearCount.load(std::memory_order_acquire);
    const std::uint32_t before = writeCount.load(std::memory_order_acquire);
    if (before < static_cast<std::uint32_t>(frameSize))
        return false;

    const int start = static_cast<int>((before - frameSize) & (ringSize - 1));
    for (int i = 0; i < frameSize; ++i)
        destination[i] = ring[static_cast<size_t>((start + i) & (ringSize - 1))].load(std::memory_order_relaxed);

    return isFrameIntact(before, clears);
}

bool AnalysisFifo::isFrameIntact(std::uint32_t before, std::uint32_t clears) const noexcept
{
    // A copied sample written after the writer's announcement makes that announcement visible here.
    std::atomic_thread_fence(std::memory_order_acquire);
    const std::uint32_t reserved = reservedCount.load(std::memory_order_acquire);
    if (clearCount.load(std::memory_order_relaxed) != clears)
        return false;
    // The oldest sample copied is overwritten by the one ringSize later, that is frameSize past `before`;
    // samples announced count even before they are published.
    return reserved - before < static_cast<std::uint32_t>(frameSize);
}
