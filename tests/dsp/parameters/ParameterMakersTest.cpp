/*
 * Checks the cmz parameter helpers. makeParameterId joins a prefix and a name into an ID with
 * version hint 1, and the make* factories build float, bool, int and choice parameters. bindRaw
 * finds a parameter's raw atomic value in a tree by prefix and name, and readOr and readSwitchOr
 * read that pointer or return the fallback when it is null. ParameterTreeHost wraps a layout from
 * makeLayout so tests can set plain values and randomise parameters.
 */
#include "dsp/parameters/ParameterMakers.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

namespace
{
// Builds one parameter of each kind under the given prefix, so a lookup with any other prefix
// finds none of them. The defaults 6, true, 3 and choice 2 are what the read tests expect.
juce::AudioProcessorValueTreeState::ParameterLayout makeLayout(const juce::String& prefix)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(cmz::makeFloat(cmz::makeParameterId(prefix, "drive"), "Drive",
                              juce::NormalisableRange<float>(0.0f, 24.0f, 0.01f, 0.5f), 6.0f));
    layout.add(cmz::makeBool(cmz::makeParameterId(prefix, "enabled"), "Enabled", true));
    layout.add(cmz::makeInt(cmz::makeParameterId(prefix, "voices"), "Voices", 1, 8, 3));
    // The default 2 is an index into the three choices, so the bound raw value reads 2.0 rather
    // than a normalised fraction.
    layout.add(cmz::makeChoice(cmz::makeParameterId(prefix, "shape"), "Shape", {"Soft", "Hard", "Fold"}, 2));
    return layout;
}
} // namespace

TEST(ParameterMakers, IdsArePrefixPlusNameWithVersionHintOne)
{
    const auto id = cmz::makeParameterId("outer_eq.", "band1_gain");
    EXPECT_EQ(id.getParamID(), "outer_eq.band1_gain");
    EXPECT_EQ(id.getVersionHint(), 1);
}

TEST(ParameterMakers, ParametersCarryDefaultAttributes)
{
    auto p = cmz::makeFloat(cmz::makeParameterId("m_", "drive"), "Drive", {0.0f, 24.0f}, 6.0f);
    EXPECT_EQ(p->getName(64), "Drive");
    EXPECT_TRUE(p->getLabel().isEmpty());
    EXPECT_TRUE(p->isAutomatable());
    EXPECT_FALSE(p->isMetaParameter());
    EXPECT_FALSE(p->isOrientationInverted());
    EXPECT_FLOAT_EQ(p->get(), 6.0f);
}

TEST(ParameterMakers, BoundValuesReadInTheirOwnUnits)
{
    ParameterTreeHost host(makeLayout("m_"));
    auto& tree = host.tree();
    const auto* drive = cmz::bindRaw(tree, "m_", "drive");
    const auto* enabled = cmz::bindRaw(tree, "m_", "enabled");
    const auto* voices = cmz::bindRaw(tree, "m_", "voices");
    const auto* shape = cmz::bindRaw(tree, "m_", "shape");
    ASSERT_NE(drive, nullptr);
    ASSERT_NE(shape, nullptr);

    // readOr returns plain units: drive reads 6 on its 0 to 24 range, not its normalised position.
    EXPECT_FLOAT_EQ(cmz::readOr(drive, -1.0f), 6.0f);
    EXPECT_TRUE(cmz::readSwitchOr(enabled, false));
    EXPECT_FLOAT_EQ(cmz::readOr(voices, -1.0f), 3.0f);
    EXPECT_FLOAT_EQ(cmz::readOr(shape, -1.0f), 2.0f);

    ASSERT_TRUE(host.setPlainValue("m_drive", 12.5f));
    ASSERT_TRUE(host.setPlainValue("m_enabled", 0.0f));
    // A tolerance is used because the value passes through the 0.01-step range and float
    // conversion.
    EXPECT_NEAR(cmz::readOr(drive, -1.0f), 12.5f, 0.01f);
    EXPECT_FALSE(cmz::readSwitchOr(enabled, true));
    // For an ID the tree lacks, setPlainValue reports false and writes nothing.
    EXPECT_FALSE(host.setPlainValue("m_missing", 1.0f));
}

TEST(ParameterMakers, UnknownPrefixLeavesPointersNullAndFallbacksApply)
{
    ParameterTreeHost host(makeLayout("m_"));
    // IDs are matched in full, so the right name under another prefix binds nothing.
    for (const char* name : {"drive", "enabled", "voices", "shape"})
        EXPECT_EQ(cmz::bindRaw(host.tree(), "other_", name), nullptr) << name;
    // A null binding yields the fallback unchanged, for both the float and the switch reader.
    EXPECT_FLOAT_EQ(cmz::readOr(nullptr, 0.25f), 0.25f);
    EXPECT_TRUE(cmz::readSwitchOr(nullptr, true));
}

TEST(ParameterMakers, TwoBindingsToOnePrefixReadTheSameValue)
{
    ParameterTreeHost host(makeLayout("dispz_"));
    // Both lookups return the same pointer into the tree, so separate bindings share one stored
    // value.
    EXPECT_EQ(cmz::bindRaw(host.tree(), "dispz_", "drive"), cmz::bindRaw(host.tree(), "dispz_", "drive"));
}

TEST(ParameterTreeHost, RandomisedValuesStayInRange)
{
    ParameterTreeHost host(makeLayout("m_"));
    const auto* drive = cmz::bindRaw(host.tree(), "m_", "drive");
    const auto* voices = cmz::bindRaw(host.tree(), "m_", "voices");
    // The fixed seed keeps the 50 rounds repeatable.
    juce::Random random(77);
    for (int i = 0; i < 50; ++i)
    {
        host.randomiseParameters(random);
        EXPECT_GE(drive->load(), 0.0f);
        EXPECT_LE(drive->load(), 24.0f);
        // The integer parameter must land on a whole number after every randomisation.
        EXPECT_EQ(voices->load(), std::round(voices->load()));
    }
}
