#include "dsp/modules/DrumBuss/DrumBuss.h"
#include "support/SignalMeasure.h"
#include "dsp/lanes/WideLanes.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace WUMP_UNIT_ID
{

namespace
{

// A module on the given settings, its eight-lane passes on or off, through blocks of noise with one setting
// moved halfway; every output sample of both channels.
template <typename Module, typename Setup>
std::vector<float> runModule(const std::vector<std::pair<const char*, float>>& settings,
                             std::pair<const char*, float> moved, bool wide, int block, Setup&& setup)
{
    ParameterTreeHost host{layoutOf<Module>("m_")};
    for (const auto& [name, value] : settings)
        host.setPlainValue(juce::String("m_") + name, value);
    Module module;
    module.bindParameters(host.tree(), "m_");
    setup(module);
    module.prepare({48000.0, static_cast<juce::uint32>(block), 2});
    module.wideLanes = wide && cmz::dsp::wideLanesAvailable();
    juce::Random random(5);
    std::vector<float> out;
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

// DrumBuss gives the same output with its eight-lane passes as without, at the WUMP chain's settings: soft clip, with
// and without the transient stage, in blocks of 512 and of 37 frames.
TEST(SaturationLanes, DrumBussGivesTheSameNumbersWithEightLanes)
{
    if (!cmz::dsp::wideLanesAvailable())
        GTEST_SKIP() << "no eight-lane form on this processor";

    const auto single = [](cmz::dsp::DrumBuss& d) { d.oversample2x = false; };
    for (const int block : {512, 37})
        for (const float transients : {-100.0f, 0.0f})
        {
            const std::vector<std::pair<const char*, float>> drum{{"drive", 39.7f},         {"distType", 1.0f},
                                                                  {"distortionMode", 1.0f}, {"transients", transients},
                                                                  {"dryWet", 17.3f},        {"output", 6.0f}};
            EXPECT_TRUE(
                cmz::test::sameBits(runModule<cmz::dsp::DrumBuss>(drum, {"dryWet", 40.0f}, false, block, single),
                                    runModule<cmz::dsp::DrumBuss>(drum, {"dryWet", 40.0f}, true, block, single)))
                << "block " << block << ", transients " << transients;
        }
}
} // namespace WUMP_UNIT_ID
