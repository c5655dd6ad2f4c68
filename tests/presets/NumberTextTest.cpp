// Checked reading of number text from outside.
#include "presets/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(NumberText, OrdinaryTextsReadExactlyAsJuceReadsThem)
{
    // Each text is read by both parsers and the results must match exactly, including texts with
    // trailing junk ("12abc"), no digits ("abc", "", "-", ".") or a dangling exponent ("1e",
    // "1e+").
    const char* texts[] = {"0",
                           "1",
                           "-2",
                           "+3",
                           "2.5",
                           " 44.5 ",
                           "\t-0.001",
                           "1e3",
                           "1E-3",
                           "1.5e+2",
                           "12abc",
                           "abc",
                           "",
                           "-",
                           ".",
                           ".5",
                           "-.5",
                           "5.",
                           "1e",
                           "1e+",
                           "007",
                           "0.05",
                           "3.14159265358979323846",
                           "1e308",
                           "1e-300",
                           "123456789012345678901234567890",
                           "0.1",
                           "-0",
                           "1e-5x",
                           "  +7e1"};

    for (const auto* text : texts)
    {
        const juce::String s(text);
        // EXPECT_EQ compares doubles exactly, so none of these texts may give NaN. "-0" passes
        // whatever its sign, because -0.0 == 0.0.
        EXPECT_EQ(parseDoubleText(s), s.getDoubleValue()) << text;
    }
}

TEST(NumberText, OutOfRangeAndNonFiniteTextsGiveInfinityNanOrZero)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* text;
        double expected; // NaN stands for NaN
    };
    // "0e9999999999" must give 0, not NaN as zero times infinity would. "1.8e308" lies just past
    // the largest finite double, so it gives infinity.
    const Case cases[] = {
        {"1e9999999999", inf},  {"-1e9999999999", -inf}, {"1e99999999999999999999999999", inf},
        {"1e-9999999999", 0.0}, {"0e9999999999", 0.0},   {"1e999", inf},
        {"1e309", inf},         {"1.8e308", inf},        {"1e-400", 0.0},
        {"nan", std::nan("")},  {"-NaN", std::nan("")},  {"inf", inf},
        {"-Infinity", -inf},    {"  +inf", inf},
    };

    for (const auto& c : cases)
    {
        const double value = parseDoubleText(c.text);
        // NaN never compares equal to itself, so a NaN case is checked with isnan rather than
        // EXPECT_EQ.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(value)) << c.text;
        else
            EXPECT_EQ(value, c.expected) << c.text;
    }
}

TEST(NumberText, LongDigitRunsReadTheirValue)
{
    // One hundred thousand zeros, far more digits than a double holds, so the value must come from
    // counting the digits.
    const juce::String zeros = juce::String::repeatedString("0", 100000);
    // The mantissa is 1e-100001; with e100005 it becomes 1e-100001 × 1e100005 = 1e4.
    EXPECT_DOUBLE_EQ(parseDoubleText("0." + zeros + "1e100005"), 1e4);
    EXPECT_DOUBLE_EQ(parseDoubleText("1" + zeros + "e-100000"), 1.0);
    EXPECT_EQ(parseDoubleText("1" + zeros), std::numeric_limits<double>::infinity());
    EXPECT_EQ(parseDoubleText("0." + zeros + "1"), 0.0);
}

TEST(NumberText, IntegersReadLikeJuceAndSaturateInsteadOfWrapping)
{
    const int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
    struct Case
    {
        const char* text;
        int expected;
    };
    // Unlike the double reader, a leading "+" gives 0, and "2.9" stops at the dot to give 2. Past
    // either end of int's range, the result clamps to the nearest limit.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"-7", -7},
        {" 12 ", 12},
        {"2.9", 2},
        {"+5", 0},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"12abc", 12},
        {"2147483647", most},
        {"-2147483648", least},
        {"2147483648", most},
        {"-2147483649", least},
        {"99999999999999999999999", most},
        {"-99999999999999999999999", least},
    };

    for (const auto& c : cases)
        EXPECT_EQ(parseIntText(c.text), c.expected) << c.text;
}

TEST(NumberText, BoolsReadAsAJuceVarHoldingTheTextReadsThem)
{
    const char* texts[] = {"1", "0", "true", " TRUE ", "yes", "no", "false", "2", "-1", "abc", "", "0.5"};
    for (const auto* text : texts)
        EXPECT_EQ(parseBoolText(text), static_cast<bool>(juce::var(juce::String(text)))) << text;

    // These two are checked on their own, not against juce::var. Each is an integer at or past
    // int's limits, and each must read true.
    EXPECT_TRUE(parseBoolText("-2147483648"));
    EXPECT_TRUE(parseBoolText("99999999999"));
}
