#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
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

// One recorded setting of a module: its parameter values, the programme's level and the picked samples.
struct ReferenceCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    float level;
    std::vector<float> recorded;
};

// Sets every case on a fresh Rig (which offers set(suffix, value)), runs the programme through
// process(rig, block) and holds the output within -100 dB of the case's recording.
template <typename Rig, typename Cases, typename Process>
void expectMatchesRecordings(const Cases& cases, Process&& process)
{
    for (const ReferenceCase& c : cases)
    {
        Rig rig;
        for (const auto& [suffix, value] : c.settings)
            rig.set(suffix, value);
        float rms = 0.0f;
        const auto picked = ReferenceOutput::run(
            c.level, [&](juce::AudioBuffer<float>& b) { process(rig, b); }, &rms);
        EXPECT_LT(ReferenceOutput::differenceDb(picked, c.recorded, rms), -100.0) << c.name;
    }
}
} // namespace cmz::test
