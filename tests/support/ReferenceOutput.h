#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

// Holds a module's output to samples recorded from it while it still used the library's own
// transcendental functions, for the modules that now run faster stand-ins: the output has to stay
// within rounding of the recorded one (a bound in dB below the output's RMS level).
namespace cmz::test
{
struct ReferenceOutput
{
    static constexpr int length = 4096;
    static constexpr int blockSize = 256;
    static constexpr int numPicks = 24;

    // Two channels of a fixed programme: a 110 Hz tone in loud bursts over quiet noise, scaled by level.
    static juce::AudioBuffer<float> programme(float level);

    // Runs the programme through process in blocks of blockSize and returns numPicks output samples
    // taken at fixed places from both channels (second half, after the start-up).
    static std::vector<float> run(float level, const std::function<void(juce::AudioBuffer<float>&)>& process,
                                  float* rmsOut = nullptr);

    // Largest difference from the recorded samples in dB below the output RMS; prints the samples for
    // re-recording when the environment variable WUMP_PRINT_REFERENCE is set.
    static double differenceDb(const std::vector<float>& picked, const std::vector<float>& recorded, float rms);
};
} // namespace cmz::test
