/*
 * Tables of inputs pin down the exact text formatFrequency gives and the value parseFrequencyText
 * returns.
 */
#include "controls/FrequencyText.h"

#include <gtest/gtest.h>

#include <limits>

// Below 1000 the value is whole hertz rounded half away from zero, so 999.6 still reads "1000 Hz".
// From 1000 up it is kilohertz with at most two decimals and no trailing zeros, so 1004 reads "1
// kHz".
TEST(FrequencyText, FormatsHertzBelowAThousandAndKilohertzAbove)
{
    const struct
    {
        double hz;
        const char* text;
    } cases[] = {
        {0.0, "0 Hz"},          {20.0, "20 Hz"},     {440.4, "440 Hz"},     {440.5, "441 Hz"},
        {-440.5, "-441 Hz"},    {999.4, "999 Hz"},   {999.6, "1000 Hz"},    {1000.0, "1 kHz"},
        {1250.0, "1.25 kHz"},   {1500.0, "1.5 kHz"}, {2000.0, "2 kHz"},     {10000.0, "10 kHz"},
        {12345.0, "12.35 kHz"}, {20000.0, "20 kHz"}, {-1500.0, "-1.5 kHz"}, {1004.0, "1 kHz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFrequency(c.hz), juce::String(c.text)) << c.hz;
}

// A comma counts as a decimal point, and case and surrounding spaces do not matter. Zero,
// negative, empty or non-numeric text gives the fallback, and overflow gives infinity.
TEST(FrequencyText, ParsesTypedFrequencies)
{
    const float fallback = 777.0f;
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* text;
        float hz;
    } cases[] = {
        {"1.5k", 1500.0f},   {"1,5 kHz", 1500.0f}, {"1500hz", 1500.0f},  {"1.5kk", 1500.0f},
        {" 1500 ", 1500.0f}, {"20", 20.0f},        {"2.5 KHZ", 2500.0f}, {"1k5", 15000.0f},
        {"440 Hz", 440.0f},  {"0", fallback},      {"-50", fallback},    {"abc", fallback},
        {"k", fallback},     {"", fallback},       {"   ", fallback},    {"12.5.3", 12.5f},
        // Beyond what a float or a double holds (the entry's range takes them to its end), and not a number.
        {"1e39", inf},       {"1e9999999999", inf}, {"1e9999999999k", inf}, {"nan", fallback},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(parseFrequencyText(c.text, fallback), c.hz) << c.text;
}
