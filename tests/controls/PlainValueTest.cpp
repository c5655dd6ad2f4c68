/*
 * Checks plainValueOf and setPlainValueNotifyingHost on a float parameter from 20 to 200 in steps
 * of 0.5. Reading gives the parameter's value, or the fallback when there is no parameter, and
 * writing snaps and clamps the value.
 */
#include "controls/PlainValue.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// A frequency-like range with a 0.5 step, so snapping shows.
juce::AudioParameterFloat makeParameter()
{
    return juce::AudioParameterFloat(juce::ParameterID{"freq", 1}, "FREQ", {20.0f, 200.0f, 0.5f}, 100.0f);
}
} // namespace

TEST(PlainValue, ReadsTheSnappedValueOrTheFallback)
{
    auto parameter = makeParameter();
    parameter.setValueNotifyingHost(parameter.convertTo0to1(100.0f));
    EXPECT_FLOAT_EQ(plainValueOf(&parameter, -1.0f), 100.0f);
    EXPECT_FLOAT_EQ(plainValueOf(nullptr, -1.0f), -1.0f);
}

TEST(PlainValue, WritesClampedLegalValuesAndIgnoresNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float written;
        float expected;
    } cases[] = {
        {150.0f, 150.0f}, {150.3f, 150.5f}, {150.2f, 150.0f}, {500.0f, 200.0f}, {-3.0f, 20.0f}, {nan, 100.0f},
    };
    for (const auto& c : cases)
    {
        auto parameter = makeParameter();
        parameter.setValueNotifyingHost(parameter.convertTo0to1(100.0f));
        setPlainValueNotifyingHost(&parameter, c.written);
        EXPECT_FLOAT_EQ(plainValueOf(&parameter, -1.0f), c.expected) << c.written;
    }
    setPlainValueNotifyingHost(nullptr, 5.0f); // no parameter: nothing happens
}
