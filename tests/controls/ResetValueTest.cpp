/*
 * Tests resetValueOf, which gives the value a parameter resets to. With no ResetValueFunction it
 * is the parameter's default. Otherwise it is the function's answer for the parameter's id and
 * default, clamped into the parameter's range.
 */
#include "controls/ResetValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ResetValue, TheOwnersAnswerClampedIntoTheRangeElseTheDefault)
{
    // NaN marks a function that was never called; no case expects it as a result.
    const double notAsked = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* name;
        bool hasFunction;
        double answer;
        double expected;
    } cases[] = {
        {"no function: the default", false, notAsked, -3.0},
        {"inside the range", true, 6.5, 6.5},
        {"above the range", true, 40.0, 18.0},
        {"below the range", true, -100.0, -18.0},
        {"the default itself", true, -3.0, -3.0},
    };
    for (const auto& c : cases)
    {
        // The range is -18 to 18 with a default of -3, so 40 clamps to 18 and -100 clamps to -18.
        juce::AudioParameterFloat parameter(juce::ParameterID{"dry_gain", 1}, "DRY", {-18.0f, 18.0f, 0.1f}, -3.0f);
        juce::String askedId;
        double askedDefault = notAsked;
        ResetValueFunction function;
        if (c.hasFunction)
            function = [&](const juce::String& id, double defaultValue)
            {
                askedId = id;
                askedDefault = defaultValue;
                return c.answer;
            };

        EXPECT_NEAR(resetValueOf(parameter, function), c.expected, 1e-6) << c.name;
        if (c.hasFunction)
        {
            EXPECT_EQ(askedId, "dry_gain") << c.name;
            EXPECT_NEAR(askedDefault, -3.0, 1e-6) << c.name;
        }
    }
}

TEST(ResetValue, TheDefaultIsInTheParametersOwnUnitsOnASkewedRange)
{
    juce::NormalisableRange<float> range(20.0f, 20000.0f);
    range.setSkewForCentre(1000.0f);
    juce::AudioParameterFloat parameter(juce::ParameterID{"in_hp", 1}, "IN HP", range, 250.0f);
    double askedDefault = 0.0;
    // On a skewed range the default comes back as 250 in plain units, not as its normalised
    // position; the answer 5 lies below 20 and is clamped to 20.
    EXPECT_NEAR(resetValueOf(parameter, {}), 250.0, 0.01);
    EXPECT_NEAR(resetValueOf(parameter,
                             [&](const juce::String&, double defaultValue)
                             {
                                 askedDefault = defaultValue;
                                 return 5.0;
                             }),
                20.0, 1e-6);
    EXPECT_NEAR(askedDefault, 250.0, 0.01);
}
