#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace cmz::dsp
{
// Largest block these modules prepare for; longer blocks are processed in pieces of the prepared
// size, so an absurd block size in a ProcessSpec cannot make prepare allocate without bound.
constexpr int largestPreparedBlock = 65536;

// The ProcessSpec block size, or 1024 when below 1.
inline int preparedBlockSize(juce::uint32 requested) noexcept
{
    return requested >= 1 ? (int)std::min<juce::uint32>(requested, (juce::uint32)largestPreparedBlock) : 1024;
}

// Channels an oversampler is built for: the ProcessSpec count (2 when below 1), at most the two that the
// modules process.
inline int oversampledChannelCount(juce::uint32 requested) noexcept
{
    return requested >= 1 ? (int)std::min<juce::uint32>(requested, 2) : 2;
}

// A half-band polyphase IIR oversampler with `stages` 2x stages at maximum quality and without the
// integer-latency compensation, ready for blocks of `maxBlockSize` samples.
inline std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler(int channels, int stages, int maxBlockSize)
{
    auto oversampler = std::make_unique<juce::dsp::Oversampling<float>>(
        (size_t)channels, (size_t)stages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler->initProcessing((size_t)maxBlockSize);
    return oversampler;
}

// Rebuilds `oversampler` with `stages` 2x stages for the ProcessSpec's channel count, or drops it when
// `stages` is below 1. Returns the channels it was built for (0 without one): what a block is processed with.
inline int rebuildOversampler(std::unique_ptr<juce::dsp::Oversampling<float>>& oversampler, int stages,
                              juce::uint32 requestedChannels, int maxBlockSize)
{
    if (stages < 1)
    {
        oversampler.reset();
        return 0;
    }
    const int channels = oversampledChannelCount(requestedChannels);
    oversampler = makeOversampler(channels, stages, maxBlockSize);
    return channels;
}

// Runs `fn` on the first `numChannels` channels of the buffer in chunks of at most `maxBlockSize`
// samples; with an oversampler each chunk is up-sampled first and down-sampled back afterwards,
// so a block longer than the oversampler was prepared for never overruns it. `fn` receives the
// working block (at the raised rate when oversampling) limited to `numChannels` channels and the
// chunk's first sample index and length in the buffer. `afterChunk` (start, length) runs once the
// chunk is back in the buffer at the base rate. Until then the buffer still holds the chunk's input
// when oversampling.
template <typename Fn, typename AfterFn>
void forEachWorkingChunk(juce::AudioBuffer<float>& buffer, int numChannels, int maxBlockSize,
                         juce::dsp::Oversampling<float>* oversampler, Fn&& fn, AfterFn&& afterChunk)
{
    if (numChannels <= 0)
        return;

    const int numSamples = buffer.getNumSamples();
    const int chunkLength = std::max(1, maxBlockSize);
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int length = std::min(chunkLength, numSamples - start);
        juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), (size_t)numChannels, (size_t)start,
                                           (size_t)length);
        if (oversampler != nullptr)
        {
            auto up = oversampler->processSamplesUp(block);
            auto working = up.getSubsetChannelBlock(0, (size_t)numChannels);
            fn(working, start, length);
            oversampler->processSamplesDown(block);
        }
        else
        {
            fn(block, start, length);
        }
        afterChunk(start, length);
    }
}

template <typename Fn>
void forEachWorkingChunk(juce::AudioBuffer<float>& buffer, int numChannels, int maxBlockSize,
                         juce::dsp::Oversampling<float>* oversampler, Fn&& fn)
{
    forEachWorkingChunk(buffer, numChannels, maxBlockSize, oversampler, std::forward<Fn>(fn), [](int, int) {});
}

// The oversampler's channel count caps how many channels an oversampled path may touch.
inline int workingChannelCount(const juce::AudioBuffer<float>& buffer, int preparedChannels, bool oversampling)
{
    int channels = std::min(buffer.getNumChannels(), 2);
    if (oversampling)
        channels = std::min(channels, preparedChannels);
    return std::max(channels, 0);
}
} // namespace cmz::dsp
