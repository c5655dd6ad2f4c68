#include "plugin/AnalysisFifo.h"

#include <algorithm>

void AnalysisFifo::push(const juce::AudioBuffer<float>& buffer, int numSamples, int tap) noexcept
{
    // Tap 0 means "none": nothing is ever fed while nothing is selected.
    if (tap == none || tap != selectedTap.load(std::memory_order_acquire))
        return;

    if (tap != lastTap)
    {
        lastTap = tap;
        ring.fill(0.0f);
        writeCount.store(0, std::memory_order_release);
    }

    const int n = std::min(numSamples, buffer.getNumSamples());
    if (buffer.getNumChannels() <= 0 || n <= 0)
        return;

    const int skip = n > frameSize ? n - frameSize : 0;
    const int count = n - skip;
    const float* left = buffer.getReadPointer(0) + skip;
    const float* right = buffer.getReadPointer(buffer.getNumChannels() > 1 ? 1 : 0) + skip;

    const std::uint32_t start = writeCount.load(std::memory_order_relaxed);
    const int position = static_cast<int>(start & (ringSize - 1));
    const int first = std::min(count, ringSize - position);
    const int second = count - first;

    juce::FloatVectorOperations::copyWithMultiply(ring.data() + position, left, 0.5f, first);
    juce::FloatVectorOperations::addWithMultiply(ring.data() + position, right, 0.5f, first);
    if (second > 0)
    {
        juce::FloatVectorOperations::copyWithMultiply(ring.data(), left + first, 0.5f, second);
        juce::FloatVectorOperations::addWithMultiply(ring.data(), right + first, 0.5f, second);
    }

    std::uint32_t next = start + static_cast<std::uint32_t>(count);
    if (next < start)
        next += ringSize; // wrapped past 2^32: stay clear of the "fewer than a frame" counts
    writeCount.store(next, std::memory_order_release);
}

bool AnalysisFifo::copyLatestFrame(float* destination) const noexcept
{
    const std::uint32_t before = writeCount.load(std::memory_order_acquire);
    if (before < static_cast<std::uint32_t>(frameSize))
        return false;

    const int start = static_cast<int>((before - frameSize) & (ringSize - 1));
    const int first = std::min(frameSize, ringSize - start);
    std::copy(ring.begin() + start, ring.begin() + start + first, destination);
    std::copy(ring.begin(), ring.begin() + (frameSize - first), destination + first);

    std::atomic_thread_fence(std::memory_order_acquire);
    const std::uint32_t after = writeCount.load(std::memory_order_relaxed);
    return after - before < static_cast<std::uint32_t>(frameSize);
}
