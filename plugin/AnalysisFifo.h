#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// The ring through which the audio thread hands mono audio from one point of the signal flow to the
// editor's spectrum analyser. The editor picks the point (selectedTap); the audio thread appends at that
// point only, and starts the ring afresh whenever the choice changes.
//
// No lock: the writer publishes the count with release after the samples, the reader copies and then
// recounts, and drops the frame when the writer may have overwritten what it copied.
class AnalysisFifo
{
public:
    static constexpr int ringSize = 8192;
    static constexpr int frameSize = 4096;

    enum Tap
    {
        none = 0,
        input = 1,
        output = 2,
        dry = 3
    };

    // Audio thread. Appends 0.5 (L + R) of at most the last frameSize samples of the first numSamples
    // samples of the buffer when tap is the selected one.
    void push(const juce::AudioBuffer<float>& buffer, int numSamples, int tap) noexcept;

    // Reader side. Copies the frameSize newest samples, oldest first, into destination; false (destination
    // left in an undefined state) while fewer than frameSize samples have arrived since the last clear or
    // when the writer moved on by frameSize or more during the copy.
    bool copyLatestFrame(float* destination) const noexcept;

    // Samples appended since the last clear, modulo 2^32. Compare counts by unsigned difference. Sample n
    // lives at ring[n mod ringSize]; when the count wraps past 2^32 it skips ahead by ringSize, which keeps
    // every position valid and lets a reader that straddles the wrap drop that one frame.
    std::atomic<std::uint32_t> writeCount{0};

    // 0 none, 1 input, 2 output, 3 dry; written by the reader.
    std::atomic<int> selectedTap{0};

    // The tap the ring holds now; audio thread only.
    int lastTap = 0;

    std::array<float, ringSize> ring{};
};
