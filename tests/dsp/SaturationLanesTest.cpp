/*
 * Checks that the eight-lane saturation routines and the modules that use them produce exactly the
 * same bits as their four-lane forms. The first test feeds the two lane functions lines of random
 * values salted with zeros, denormals, huge values, infinities and NaN, at lengths that leave
 * every remainder. The second runs whole modules at chain settings through noise with a mid-run
 * setting change, once with wideLanes off and once on, and compares all output samples. Both tests
 * skip when the processor has no eight-lane form.
 */
#include "dsp/DrumBuss.h"
#include "dsp/WideLanes.h"
#include "dsp/DynamicTube.h"
#include "dsp/Overdrive.h"
#include "dsp/SaturationLanes.h"
#include "dsp/Saturator.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

using cmz::dsp::SaturationLanes;

namespace
{
// Fills uniform values in [-scale, scale), then writes the special values at positions (i*5) % n.
// For n = 7 that is 0, 5, 3, 1, 6, 4, 2, so every slot is special; for n = 1 only slot 0 is
// overwritten, with 0.0f.
std::vector<float> randomLine(juce::Random& random, int n, float scale)
{
    std::vector<float> line(static_cast<size_t>(n));
    for (auto& x : line)
        x = scale * (2.0f * random.nextFloat() - 1.0f);
    const float odd[] = {0.0f,
                         -0.0f,
                         1.0e-30f,
                         -1.0e30f,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    for (size_t i = 0; i < std::size(odd) && i < line.size(); ++i)
        line[(i * 5) % line.size()] = odd[i];
    return line;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    // Compares bit patterns, so a NaN matches an identical NaN while -0 and +0 count as different.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

// A module on the given settings, its eight-lane passes on or off, through blocks of noise with one setting
// moved halfway; every output sample of both channels.
template <typename Module, typename Setup>
std::vector<float> runModule(const std::vector<std::pair<const char*, float>>& settings,
                             std::pair<const char*, float> moved, bool wide, int block, Setup&& setup)
{
    ParameterTreeHost host{layoutOf<Module>("m_")};
    // Settings are written to the tree before binding, so the module picks them up from its first
    // read.
    for (const auto& [name, value] : settings)
        host.setPlainValue(juce::String("m_") + name, value);
    Module module;
    module.bindParameters(host.tree(), "m_");
    // The setup callback runs before prepare, so switches such as oversample2x are in place when
    // the module sizes itself.
    setup(module);
    module.prepare({48000.0, static_cast<juce::uint32>(block), 2});
    // Asking for eight lanes where none exist would fall back to four, so the run is gated on
    // availability.
    module.wideLanes = wide && cmz::dsp::wideLanesAvailable();
    // A fixed seed gives the four-lane and eight-lane runs the same input.
    juce::Random random(5);
    std::vector<float> out;
    // Block 512 gives 10 blocks and block 37 gives 112, with the setting moved at block 5 or 56.
    const int blocks = 4096 / block + 2;
    for (int b = 0; b < blocks; ++b)
    {
        if (b == blocks / 2)
            host.setPlainValue(juce::String("m_") + moved.first, moved.second);
        juce::AudioBuffer<float> buffer(2, block);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample(c, i, (b % 3 == 1 ? 3.0f : 0.5f) * (2.0f * random.nextFloat() - 1.0f));
        module.process(buffer);
        for (int c = 0; c < 2; ++c)
            out.insert(out.end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + block);
    }
    return out;
}
} // namespace

// The eight-lane forms give every sample the numbers of the four-lane forms, for line lengths that leave every
// remainder and for values from silence to broken.
TEST(SaturationLanes, EightLanesGiveTheNumbersOfFourLanes)
{
    if (!cmz::dsp::wideLanesAvailable())
        GTEST_SKIP() << "no eight-lane form on this processor";

    juce::Random random(3);
    // Lengths 1, 2, 3, 7 and 13 leave remainders modulo 4 and 8; 8 and 64 fill the lanes exactly;
    // 66 leaves 2.
    for (const int n : {1, 2, 3, 7, 8, 13, 64, 66})
    {
        const auto in = randomLine(random, n, 4.0f);
        std::vector<float> four(in.size()), eight(in.size());
        SaturationLanes::softSine(in.data(), four.data(), n, 1.7f, 0.9f, false);
        SaturationLanes::softSine(in.data(), eight.data(), n, 1.7f, 0.9f, true);
        EXPECT_TRUE(sameBits(four, eight)) << "soft sine " << n;

        for (const float exponent : {0.0f, 0.2f, 0.75f})
        {
            const auto tone = randomLine(random, n, 2.0f);
            auto level = randomLine(random, n, 2.0f);
            // The level line is made non-negative, removing the sign from the special values but
            // keeping infinity and NaN.
            for (auto& l : level)
                l = std::abs(l);
            auto dryFour = randomLine(random, n, 1.0f);
            // dynamicsAndMix writes into the dry line, so each form gets its own copy of the same
            // start values.
            auto dryEight = dryFour;
            SaturationLanes::dynamicsAndMix(tone.data(), level.data(), dryFour.data(), n, 0.4f, exponent, 1.3f, 0.35f,
                                            false);
            SaturationLanes::dynamicsAndMix(tone.data(), level.data(), dryEight.data(), n, 0.4f, exponent, 1.3f, 0.35f,
                                            true);
            EXPECT_TRUE(sameBits(dryFour, dryEight)) << "dynamics " << n << " " << exponent;
        }
    }
}

// The modules give the same output with their eight-lane passes as without, at the chains' settings.
TEST(SaturationLanes, ModulesGiveTheSameNumbersWithEightLanes)
{
    if (!cmz::dsp::wideLanesAvailable())
        GTEST_SKIP() << "no eight-lane form on this processor";

    const auto none = [](auto&) {};
    // Block 37 is not a multiple of 4 or 8, so every block ends in a remainder pass.
    for (const int block : {512, 37})
    {
        const std::vector<std::pair<const char*, float>> saturator{
            {"drive", 9.32f},     {"curve", 1.0f},   {"colorOn", 1.0f}, {"colorFreq", 1000.0f},
            {"colorWidth", 0.3f}, {"output", -9.4f}, {"dryWet", 34.6f}};
        EXPECT_TRUE(sameBits(runModule<cmz::dsp::Saturator>(saturator, {"dryWet", 60.0f}, false, block, none),
                             runModule<cmz::dsp::Saturator>(saturator, {"dryWet", 60.0f}, true, block, none)))
            << "saturator " << block;

        const std::vector<std::pair<const char*, float>> overdrive{{"drive", 9.5f},    {"tone", 50.0f},
                                                                   {"dynamics", 0.0f}, {"bpFreq", 1063.0f},
                                                                   {"bpBw", 9.0f},     {"dryWet", 3.5f}};
        // Oversampling is switched off through the setup callback before prepare, so the
        // comparison covers the single-rate path.
        const auto single = [](cmz::dsp::Overdrive& o) { o.oversample2x = false; };
        EXPECT_TRUE(sameBits(runModule<cmz::dsp::Overdrive>(overdrive, {"dryWet", 20.0f}, false, block, single),
                             runModule<cmz::dsp::Overdrive>(overdrive, {"dryWet", 20.0f}, true, block, single)))
            << "overdrive " << block;

        // The WUMP chain's DrumBuss slots: soft clip, with and without the transient stage.
        const auto drumSingle = [](cmz::dsp::DrumBuss& d) { d.oversample2x = false; };
        // Both transient settings are run, so the lane paths are compared with and without that
        // stage.
        for (const float transients : {-100.0f, 0.0f})
        {
            const std::vector<std::pair<const char*, float>> drum{{"drive", 39.7f},         {"distType", 1.0f},
                                                                  {"distortionMode", 1.0f}, {"transients", transients},
                                                                  {"dryWet", 17.3f},        {"output", 6.0f}};
            EXPECT_TRUE(sameBits(runModule<cmz::dsp::DrumBuss>(drum, {"dryWet", 40.0f}, false, block, drumSingle),
                                 runModule<cmz::dsp::DrumBuss>(drum, {"dryWet", 40.0f}, true, block, drumSingle)))
                << "drum buss " << block << " " << transients;
        }

        // The FUZZ chain's tube: model B at full bias, the tone tilted up.
        const std::vector<std::pair<const char*, float>> tube{
            {"tubeModel", 1.0f}, {"drive", 1.0f}, {"bias", 100.0f}, {"tone", 0.968254f}, {"release", 35.0f}};
        EXPECT_TRUE(sameBits(runModule<cmz::dsp::DynamicTube>(tube, {"dryWet", 70.0f}, false, block, none),
                             runModule<cmz::dsp::DynamicTube>(tube, {"dryWet", 70.0f}, true, block, none)))
            << "tube " << block;
    }
}
