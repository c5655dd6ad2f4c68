/*
 * Runs one input through a stereo process and, on separate mono copies of its channels, through a
 * left and a right process, block by block over the same spans, then compares the stereo channels
 * with the mono results bit for bit.
 */
#include "support/StereoVersusMono.h"

#include <algorithm>
#include <cstring>

namespace cmz::test
{
::testing::AssertionResult stereoMatchesMono(const juce::AudioBuffer<float>& input, const BlockProcess& stereo,
                                             const BlockProcess& left, const BlockProcess& right,
                                             const std::vector<int>& lengths,
                                             const std::function<void(int, int)>& afterBlock)
{
    const int total = input.getNumSamples();
    juce::AudioBuffer<float> both(input), l(1, total), r(1, total);
    l.copyFrom(0, 0, input, 0, 0, total);
    r.copyFrom(0, 0, input, 1, 0, total);
    for (int start = 0, piece = 0; start < total; ++piece)
    {
        // Block lengths cycle through lengths and the last is cut to what remains: lengths {7, 64}
        // over 100 samples give blocks of 7, 64, 7 and 22.
        const int len = std::min(lengths[(size_t)piece % lengths.size()], total - start);
        juce::AudioBuffer<float> b(both.getArrayOfWritePointers(), 2, start, len);
        juce::AudioBuffer<float> bl(l.getArrayOfWritePointers(), 1, start, len);
        juce::AudioBuffer<float> br(r.getArrayOfWritePointers(), 1, start, len);
        // All three run over the same span before afterBlock, so a setting it moves reaches each
        // of them at the same sample.
        stereo(b);
        left(bl);
        right(br);
        start += len;
        if (afterBlock)
            afterBlock(start, len);
    }
    const auto bytes = sizeof(float) * (size_t)total;
    if (std::memcmp(both.getReadPointer(0), l.getReadPointer(0), bytes) != 0)
        return ::testing::AssertionFailure() << "left channel differs from its mono run";
    if (std::memcmp(both.getReadPointer(1), r.getReadPointer(0), bytes) != 0)
        return ::testing::AssertionFailure() << "right channel differs from its mono run";
    return ::testing::AssertionSuccess();
}
} // namespace cmz::test
