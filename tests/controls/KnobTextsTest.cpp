/*
 * Table-driven checks of the knobTexts free functions that turn knob values into text and back.
 * valueText formats a value from its unit and the parameter's max, and parseText reads typed text
 * back with the same unit and max. fineStep picks the fine drag step from the unit, the anchor
 * value and the interval, and findTextStep finds the step that changes a given text function's
 * output. applyDragSkew and removeDragSkew shape drag travel around a detent and undo that
 * shaping.
 */
#include "controls/KnobTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace knobTexts;

TEST(KnobTexts, ValueTextsFollowTheUnit)
{
    const struct
    {
        double value;
        const char* unit;
        double max;
        const char* text;
    } cases[] = {
        {1500.0, "Hz", 20000.0, "1.5 kHz"},
        {440.0, "Hz", 20000.0, "440 Hz"},
        {50.0, "%", 100.0, "50%"},
        {50.0, "%", 200.0, "25%"},
        {0.5, "%", 1.0, "50%"},
        {12.5, "%", 100.0, "13%"},
        {-3.0, "dB", 12.0, "-3 dB"},
        {-3.04, "dB", 12.0, "-3 dB"},
        {-3.25, "dB", 12.0, "-3.25 dB"},
        {2.96, "ms", 100.0, "3 ms"},
        {64.0, "", 127.0, "64"},
        {63.5, "", 127.0, "63.50"},
        {5.0, "%", 0.0, "5 %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueText(c.value, c.unit, c.max), juce::String(c.text)) << c.value << " " << c.unit;
}

TEST(KnobTexts, TypedTextIsReadWithItsUnits)
{
    const struct
    {
        const char* text;
        const char* unit;
        double max;
        bool custom;
        double value;
    } cases[] = {
        {"2.5k", "Hz", 20000.0, false, 2500.0},   {"2.5 kHz", "Hz", 20000.0, false, 2500.0},
        {"2500hz", "Hz", 20000.0, false, 2500.0}, {"2.5KHZ", "Hz", 20000.0, false, 2500.0},
        {"-3 dB", "dB", 12.0, false, -3.0},       {"+4.5db", "dB", 12.0, false, 4.5},
        {"50", "%", 200.0, false, 100.0},         {"50%", "%", 100.0, false, 50.0},
        {"50", "%", 200.0, true, 50.0},           {"", "dB", 12.0, false, 0.0},
        {"off", "dB", 12.0, false, 0.0},          {"12", "", 127.0, false, 12.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(parseText(c.text, c.unit, c.max, c.custom), c.value) << c.text << " " << c.unit;
}

TEST(KnobTexts, FineStepsFollowTheUnitAndTheAnchorValue)
{
    const struct
    {
        const char* unit;
        double value, interval, min, max, step;
    } cases[] = {
        {"Hz", 999.0, 0.0, 20.0, 20000.0, 1.0}, {"Hz", 1000.0, 0.0, 20.0, 20000.0, 10.0},
        {"Hz", 999.0, 5.0, 20.0, 20000.0, 1.0}, {"%", 50.0, 0.0, 0.0, 100.0, 1.0},
        {"%", 50.0, 0.0, 0.0, 200.0, 2.0},      {"%", 50.0, 5.0, 0.0, 100.0, 5.0},
        {"dB", 0.0, 0.0, -24.0, 24.0, 0.1},     {"dB", 0.0, 0.5, -24.0, 24.0, 0.5},
        {"ms", 10.0, 0.25, 0.0, 100.0, 0.25},   {"", 64.0, 0.0, 0.0, 127.0, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(fineStep({}, c.unit, c.value, c.interval, c.min, c.max), c.step) << c.unit << " " << c.value;
}

TEST(KnobTexts, TheTextStepIsTheSmallestThatMovesTheShownValueEveryTime)
{
    // A one-decimal dB text: 0.05 changes it only every other step, 0.1 every time.
    const TextFunction oneDecimal = [](double v) { return juce::String(v, 1) + " dB"; };
    EXPECT_DOUBLE_EQ(findTextStep(oneDecimal, -6.0), 0.1);
    EXPECT_DOUBLE_EQ(fineStep(oneDecimal, "dB", -6.0, 0.0, -24.0, 24.0), 0.1);
    EXPECT_DOUBLE_EQ(fineStep(oneDecimal, "dB", -6.0, 0.5, -24.0, 24.0), 0.5) << "the interval is the floor";

    const TextFunction whole = [](double v) { return juce::String(juce::roundToInt(v)); };
    EXPECT_DOUBLE_EQ(findTextStep(whole, 10.0), 1.0);

    const TextFunction constant = [](double) { return juce::String("ON"); };
    // Text that never changes gives the search nothing to find, and the expected result is then
    // 10.
    EXPECT_DOUBLE_EQ(findTextStep(constant, 1.0), 10.0);
}

TEST(KnobTexts, DragSkewIsSymmetricAboutTheDetentAndInvertible)
{
    // A power of 1 leaves the position unchanged.
    EXPECT_DOUBLE_EQ(applyDragSkew(0.3, 1.0, 0.5), 0.3);
    EXPECT_DOUBLE_EQ(removeDragSkew(0.3, 0.5, 0.5), 0.3);

    const double power = 2.5;
    for (double centre : {0.5, 0.3})
    {
        EXPECT_DOUBLE_EQ(applyDragSkew(centre, power, centre), centre);
        EXPECT_DOUBLE_EQ(applyDragSkew(0.0, power, centre), 0.0);
        EXPECT_DOUBLE_EQ(applyDragSkew(1.0, power, centre), 1.0);
        // Checks 21 points from 0 to 1, at both a centred and an off-centre detent, and each must
        // come back from the round trip within 1e-12.
        for (double x = 0.0; x <= 1.0; x += 0.05)
            EXPECT_NEAR(removeDragSkew(applyDragSkew(x, power, centre), power, centre), x, 1e-12);
    }
    // Finer near the detent: a tenth of the half-travel away moves only 0.1^2.5 of it.
    EXPECT_NEAR(applyDragSkew(0.55, power, 0.5) - 0.5, 0.5 * std::pow(0.1, power), 1e-12);
    // The mirror case: 0.45 lies the same tenth below the detent and moves the same tiny amount
    // down.
    EXPECT_NEAR(0.5 - applyDragSkew(0.45, power, 0.5), 0.5 * std::pow(0.1, power), 1e-12);
    // A detent at an end leaves no half to shape on that side.
    EXPECT_DOUBLE_EQ(applyDragSkew(0.5, power, 1.0), 1.0 - std::pow(0.5, power));
}

TEST(KnobTexts, TypedNumbersBeyondADoubleReadAsItsInfinities)
{
    // An exponent of ten digits once overflowed an int inside the number reader; now it is read as the
    // infinity it stands for, which the knob's range then clamps.
    EXPECT_EQ(parseText("1e9999999999", "", 100.0, false), std::numeric_limits<double>::infinity());
    EXPECT_EQ(parseText("-1e9999999999 dB", "dB", 24.0, false), -std::numeric_limits<double>::infinity());
    // An exponent this negative underflows to 0 rather than becoming an infinity.
    EXPECT_EQ(parseText("1e-9999999999", "%", 100.0, false), 0.0);
}
