#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// The check behind every "both channels side by side" fast path: a stereo module must give each channel
// exactly the numbers that a mono module of its own gives that channel, whatever the block lengths.
namespace cmz::test
{
using BlockProcess = std::function<void(juce::AudioBuffer<float>&)>;

// Runs `input` through `stereo` and each of its two channels through `left` and `right`, in blocks whose
// lengths cycle through `lengths`. `afterBlock(reached, length)` runs after each block (to move a setting part
// way). Succeeds when both stereo channels equal their mono runs bit for bit.
::testing::AssertionResult stereoMatchesMono(const juce::AudioBuffer<float>& input, const BlockProcess& stereo,
                                             const BlockProcess& left, const BlockProcess& right,
                                             const std::vector<int>& lengths,
                                             const std::function<void(int, int)>& afterBlock = {});
} // namespace cmz::test
