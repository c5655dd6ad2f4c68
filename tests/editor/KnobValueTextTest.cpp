/*
 * Checks the gain and shift readouts and the shift and decay text parsers against fixed tables,
 * including text that cannot be read. It also checks that every synced shift text, read back and
 * formatted again, gives the same text.
 */
#include "editor/KnobValueText.h"

#include <gtest/gtest.h>

TEST(KnobValueText, GainText)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {{6.0, "6.0 dB"}, {-12.34, "-12.3 dB"}, {0.0, "0.0 dB"}, {24.0, "24.0 dB"}, {-0.06, "-0.1 dB"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatGainDb(c.value), c.text) << c.value;
}

TEST(KnobValueText, ShiftTextFreeAndSynced)
{
    const struct
    {
        double value;
        const char* free;
        const char* synced;
    } cases[] = {
        {64.0, "OFF", "OFF"},        {64.02, "OFF", "OFF"},     {64.04, "+1 Hz", "+4 BAR"}, {79.75, "+250 Hz", "+1/2"},
        {127.0, "+1 kHz", "+1/64"},  {0.0, "-1 kHz", "-1/64"},  {48.25, "-250 Hz", "-1/2"}, {158.0, "+1 kHz", "+1/64"},
        {101.8, "+600 Hz", "+1/8T"}, {63.9, "-2 Hz", "-4 BAR"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(formatShiftValue(c.value, false), c.free) << c.value;
        EXPECT_EQ(formatShiftValue(c.value, true), c.synced) << c.value;
    }
}

TEST(KnobValueText, ShiftEntryFree)
{
    // Empty, unreadable and overflowing text such as "1e999" all give 64. Entries past the range
    // stop at its end, as "1.2k" and "1.5 kHz" both give 127.
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"", 64.0},         {"  off ", 64.0},  {"OFF", 64.0},      {"1.2k", 127.0}, {"500hz", 95.5},
        {"500 Hz", 95.5},   {"-0.1", 63.9685}, {"0.2", 64.0315},   {"0", 64.0},     {"wobble", 64.0},
        {"1.5 kHz", 127.0}, {"-250", 48.25},   {"0.25khz", 79.75}, {"-2k", 1.0},    {"1e999", 64.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(parseShiftText(c.text, false), c.value, 1e-3) << c.text;
}

TEST(KnobValueText, ShiftEntrySynced)
{
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"+1/4", 64.0 + 7.5 / 19.0 * 63.0},   {"-4 bar", 64.0 - 0.5 / 19.0 * 63.0},  {"1/5", 64.0},
        {"1/4T", 64.0 + 8.5 / 19.0 * 63.0},   {"1 / 4 t", 64.0 + 8.5 / 19.0 * 63.0}, {"off", 64.0},
        {"-1/64", 64.0 - 18.5 / 19.0 * 63.0}, {"1/2.", 64.0 + 3.5 / 19.0 * 63.0},    {"", 64.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(parseShiftText(c.text, true), c.value, 1e-3) << c.text;
    // The first two table cases as plain numbers. 64 + 7.5 / 19 × 63 ≈ 64 + 24.868 gives 88.868,
    // and 64 − 0.5 / 19 × 63 ≈ 64 − 1.658 gives 62.342.
    EXPECT_NEAR(parseShiftText("+1/4", true), 88.868, 1e-3);
    EXPECT_NEAR(parseShiftText("-4 bar", true), 62.342, 1e-3);
}

TEST(KnobValueText, ShiftTextReadsBackWhatItShows)
{
    // Steps of 0.5 are exact in binary, so v reaches 0, 0.5 and so on up to 127 without drift. The
    // check is that the text survives a round trip, not that the value does.
    for (double v = 0.0; v <= 127.0; v += 0.5)
    {
        const auto synced = formatShiftValue(v, true);
        EXPECT_EQ(formatShiftValue(parseShiftText(synced, true), true), synced) << v;
    }
}

TEST(KnobValueText, DecayEntry)
{
    // "ms", empty and blank text give 100, while "abc" gives the same value as "5".
    const struct
    {
        const char* text;
        double value;
    } cases[] = {{"50 ms", 79.07}, {"5", 564.7857},   {"1000", 19.7675},  {"ms", 100.0},    {"", 100.0},
                 {"  ", 100.0},    {"abc", 564.7857}, {"200MS", 19.7675}, {"39.535", 100.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(parseDecayText(c.text), c.value, 1e-3) << c.text;
}
