#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// The ring through which the audio thread hands mono audio from one point of the signal flow to the
// editor's spectrum analyser. The editor picks the point (selectedTap); the audio thread appends at that
// point only, and starts the ring afresh whenever the choice changes.
//
// No lock: a sequence lock of counts. Before it writes a sample the writer announces how far it will write
// (reservedCount, and clearCount before it clears), and it publishes writeCount with release once the samples
// are in. The reader copies the newest frame and then looks at what was announced meanwhile: it keeps the frame
// only when no clear came and the writer, counting the push it may be in the middle of, has not come within a
// frame of the oldest sample copied. The samples are relaxed atomics, so a copy that races a write is a value
// thrown away, never undefined behaviour.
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
    // when the writer may have overwritten any of them during the copy.
    bool copyLatestFrame(float* destination) const noexcept;

    // Reader side, after copying the frame that ended at writeCount `before`, read after clearCount `clears`:
    // whether every sample copied is still the one that was there when the copy began.
    bool isFrameIntact(std::uint32_t before, std::uint32_t clears) const noexcept;

    // Samples appended since the last clear, modulo 2^32. Compare counts by unsigned difference. Sample n
    // lives at ring[n mod ringSize]; when the count wraps past 2^32 it skips ahead by ringSize, which keeps
    // every position valid and lets a reader that straddles the wrap drop that one frame.
    std::atomic<std::uint32_t> writeCount{0};

    // The count the writer's current push will reach, stored before its first sample; equals writeCount
    // between pushes.
    std::atomic<std::uint32_t> reservedCount{0};

    // Raised before each clear of the ring.
    std::atomic<std::uint32_t> clearCount{0};

    // 0 none, 1 input, 2 output, 3 dry; written by the reader.
    std::atomic<int> selectedTap{0};

    // The tap the ring holds now; audio thread only.
    int lastTap = 0;

    std::array<std::atomic<float>, ringSize> ring{};
};
