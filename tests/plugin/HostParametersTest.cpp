/*
 * Pins the processor's host parameter table: the 71 parameters in host order with their IDs,
 * names, labels, ranges, defaults and kinds. It also covers the host bypass switch, the text shown
 * for chosen values, the values that typed text produces, and the centred logarithmic ranges from
 * HostParameters. The expected table is built from 25 global rows, fifteen rows for each of three
 * EQ sections and a final auto-gain row. The value-text and text-entry suites each share one
 * static processor across all their cases.
 */
#include "plugin/GainAudioProcessor.h"
#include "plugin/HostParameters.h"

#include <gtest/gtest.h>

namespace
{
enum class Kind
{
    Float,
    Bool,
    Choice
};

// One expected host parameter, compared field by field with the processor's parameter at the same
// index.
struct Expected
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, step, skew; // floats only
    float defaultValue;           // parameter units; bools 0/1, choices the index
    const char* label;
};

// Ends of the frequency range shared by every section's high-pass, low-pass and bell frequencies.
constexpr float F = 20.0f, T = 20000.0f;

// Host order: index in this table is the host's parameter index.
std::vector<Expected> expectedParameters()
{
    // 25 global rows; with 45 section rows and auto_gain the total comes to 71.
    std::vector<Expected> rows = {
        {"wd_wide", "WIDE", Kind::Float, 0, 127, 1, 1, 22, "%"},
        {"buzz", "FUZZ", Kind::Float, 0, 127, 1, 1, 25, "%"},
        {"disp", "DISP", Kind::Float, 0, 127, 0, 1, 0, "%"},
        {"disp_freq", "DISP FREQ", Kind::Float, 70, 18500, 0, 1, 1500, "Hz"},
        {"wump", "WUMP", Kind::Float, 0, 127, 1, 1, 44, "%"},
        {"dry_wet", "dry macro (unused)", Kind::Float, 0, 100, 0.1f, 1, 3.9f, "%"},
        {"shift", "SHIFT", Kind::Float, 0, 127, 0.01f, 1, 64, ""},
        {"shift_freq", "SHIFT X-FREQ", Kind::Float, 50, 5000, 0, 1, 250, "Hz"},
        {"softClip", "soft clip", Kind::Bool, 0, 1, 1, 1, 1, ""},
        {"ts_amount", "TRANSIENT AMOUNT", Kind::Float, -100, 100, 0.1f, 1, 0, "%"},
        {"ts_speed", "TRANSIENT DECAY", Kind::Float, 19.7675f, 564.7857f, 0, 1, 100, "ms"},
        {"in_gain", "INPUT", Kind::Float, -24, 24, 0.1f, 1, 0, "dB"},
        {"out_gain", "OUTPUT", Kind::Float, -24, 24, 0.1f, 1, 0, "dB"},
        {"mix", "MIX", Kind::Float, 0, 100, 0.1f, 1, 100, "%"},
        {"dry_gain", "DRY", Kind::Float, -18, 18, 0.1f, 1, 0, "dB"},
        {"tight", "TIGHT", Kind::Float, 0, 100, 1, 1, 0, "%"},
        {"tight_on", "TIGHT ON", Kind::Bool, 0, 1, 1, 1, 1, ""},
        {"bypass", "bypass", Kind::Bool, 0, 1, 1, 1, 0, ""},
        {"shift_sync", "shift sync", Kind::Bool, 0, 1, 1, 1, 0, ""},
        {"fuzz_tone_on", "fuzz tone", Kind::Bool, 0, 1, 1, 1, 0, ""},
        {"fuzz_tone_freq", "fuzz tone - freq", Kind::Float, 200, 18000, 0.1f, 0.3f, 4000, "Hz"},
        {"fuzz_tone_width", "fuzz tone - width", Kind::Float, 0.1f, 3, 0.001f, 1, 1, ""},
        {"disp_on", "disperser on", Kind::Bool, 0, 1, 1, 1, 1, ""},
        {"shift_on", "freq shift on", Kind::Bool, 0, 1, 1, 1, 1, ""},
        {"ts_on", "transient on", Kind::Bool, 0, 1, 1, 1, 1, ""},
    };

    // Each call appends 90 strings (3 sections × 15 parameters × ID and name). The reserve of 200
    // keeps the vector from reallocating during the call; reallocation would move the strings and
    // leave the stored c_str pointers dangling for short strings held inline.
    static std::vector<std::string> text; // keeps composed IDs and names alive
    text.reserve(200);
    // Each section pairs an ID prefix with a name prefix, so "in" plus "_hp" gives the ID "in_hp"
    // and the name "eq wet in - highpass".
    const std::pair<const char*, const char*> sections[] = {
        {"in", "eq wet in"}, {"out", "eq wet out"}, {"dry", "eq dry"}};
    for (auto [p, s] : sections)
    {
        auto add = [&](const char* idPart, const char* namePart, Kind kind, float a, float b, float step, float skew,
                       float def, const char* label)
        {
            text.push_back(std::string(p) + idPart);
            // The ID pointer is taken before the name is pushed, which is only valid because the
            // reserve keeps the vector from growing.
            const char* id = text.back().c_str();
            text.push_back(std::string(s) + namePart);
            rows.push_back({id, text.back().c_str(), kind, a, b, step, skew, def, label});
        };
        add("_hp", " - highpass", Kind::Float, F, T, 0.1f, 0.3f, 80, "Hz");
        add("_lp", " - lowpass", Kind::Float, F, T, 0.1f, 0.3f, 5000, "Hz");
        // Choice rows use 0 to 3 as their range and the default index 2, which is later checked
        // against getIndex.
        add("_hp_slope", " - highpass slope", Kind::Choice, 0, 3, 1, 1, 2, "");
        add("_lp_slope", " - lowpass slope", Kind::Choice, 0, 3, 1, 1, 2, "");
        add("_eq1_freq", " - bell 1 freq", Kind::Float, F, T, 0.1f, 0.3f, 320, "Hz");
        add("_eq1_gain", " - bell 1 gain", Kind::Float, -18, 18, 0.1f, 1, 0, "dB");
        add("_eq1_q", " - bell 1 q", Kind::Float, 0.3f, 8, 0.01f, 0.5f, 0.9f, "");
        add("_eq2_freq", " - bell 2 freq", Kind::Float, F, T, 0.1f, 0.3f, 1250, "Hz");
        add("_eq2_gain", " - bell 2 gain", Kind::Float, -18, 18, 0.1f, 1, 0, "dB");
        add("_eq2_q", " - bell 2 q", Kind::Float, 0.3f, 8, 0.01f, 0.5f, 0.9f, "");
        add("_eq_on", " - on", Kind::Bool, 0, 1, 1, 1, 1, "");
        add("_hp_res", " - highpass res", Kind::Float, 0.3f, 8, 0.01f, 0.5f, 0.70710677f, "");
        add("_lp_res", " - lowpass res", Kind::Float, 0.3f, 8, 0.01f, 0.5f, 0.70710677f, "");
        add("_hp_shelf", " - highpass shelf", Kind::Float, -18, 18, 0.1f, 1, 0, "dB");
        add("_lp_shelf", " - lowpass shelf", Kind::Float, -18, 18, 0.1f, 1, 0, "dB");
    }
    // auto_gain comes after all three sections, last in host order.
    rows.push_back({"auto_gain", "AUTO GAIN", Kind::Bool, 0, 1, 1, 1, 0, ""});
    return rows;
}

class HostParameterTable : public ::testing::Test
{
protected:
    GainAudioProcessor processor;
};
} // namespace

TEST_F(HostParameterTable, SeventyOneParametersInHostOrderWithTheirAttributes)
{
    const auto expected = expectedParameters();
    const auto& params = processor.getParameters();
    // Both sizes are asserted first so the loop can index expected with the processor's index.
    ASSERT_EQ(params.size(), 71);
    ASSERT_EQ(expected.size(), 71u);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = expected[(size_t)i];
        SCOPED_TRACE(e.id);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(params[i]);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->getParameterID(), e.id);
        EXPECT_EQ(withId->getVersionHint(), 1);
        // Names are fetched with a 100-character limit, longer than any expected name, so none is
        // truncated.
        EXPECT_EQ(params[i]->getName(100), e.name);
        EXPECT_EQ(params[i]->getLabel(), e.label);
        // Only dry_wet is expected to be hidden from automation.
        EXPECT_EQ(params[i]->isAutomatable(), juce::String(e.id) != "dry_wet");
        EXPECT_FALSE(params[i]->isMetaParameter());
        EXPECT_EQ(params[i]->getCategory(), juce::AudioProcessorParameter::genericParameter);

        switch (e.kind)
        {
        case Kind::Float:
        {
            auto* f = dynamic_cast<juce::AudioParameterFloat*>(params[i]);
            ASSERT_NE(f, nullptr);
            EXPECT_FLOAT_EQ(f->range.start, e.start);
            EXPECT_FLOAT_EQ(f->range.end, e.end);
            EXPECT_FLOAT_EQ(f->range.interval, e.step);
            EXPECT_FLOAT_EQ(f->range.skew, e.skew);
            // The default is compared in normalised form through the parameter's own range, and
            // the current value must still equal the default, so a fresh processor starts at its
            // defaults.
            EXPECT_NEAR(params[i]->getDefaultValue(), f->convertTo0to1(e.defaultValue), 1e-6f);
            EXPECT_NEAR(f->get(), e.defaultValue, 1e-4f);
            break;
        }
        case Kind::Bool:
            ASSERT_NE(dynamic_cast<juce::AudioParameterBool*>(params[i]), nullptr);
            // For bools the normalised default is 0 or 1, so it equals the table's plain value
            // directly.
            EXPECT_EQ(params[i]->getDefaultValue(), e.defaultValue);
            break;
        case Kind::Choice:
        {
            auto* c = dynamic_cast<juce::AudioParameterChoice*>(params[i]);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->choices, juce::StringArray({"12 dB/oct", "24 dB/oct", "Shelf", "48 dB/oct"}));
            EXPECT_EQ(c->getIndex(), (int)e.defaultValue);
            break;
        }
        }
    }
}

TEST_F(HostParameterTable, BypassIsTheHostBypassSwitch)
{
    ASSERT_NE(processor.getBypassParameter(), nullptr);
    // The host bypass must be the very object the tree holds under "bypass".
    EXPECT_EQ(processor.getBypassParameter(), processor.apvts.getParameter("bypass"));
}

namespace
{
struct TextCase
{
    const char* id;
    float value;
    const char* text;
};

class ValueText : public ::testing::TestWithParam<TextCase>
{
};
} // namespace

TEST_P(ValueText, ShowsTheValueAsTheHostSeesIt)
{
    // The static processor is built on first use and shared by every ValueText case.
    static GainAudioProcessor processor;
    const auto& c = GetParam();
    auto* param = processor.apvts.getParameter(c.id);
    ASSERT_NE(param, nullptr);
    // Plain value to normalised to getText is the path a host uses to display a parameter.
    const float normalised = param->convertTo0to1(c.value);
    EXPECT_EQ(param->getText(normalised, 1024), c.text) << c.id << " = " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    HostParameters, ValueText,
    ::testing::Values(
        TextCase{"wd_wide", 22, "17 %"}, TextCase{"wd_wide", 127, "100 %"}, TextCase{"buzz", 25, "20 %"},
        TextCase{"wump", 44, "35 %"}, TextCase{"dry_wet", 3.9f, "4 %"}, TextCase{"disp_freq", 1500, "1.50 kHz"},
        TextCase{"disp_freq", 999.9f, "999.9 Hz"}, TextCase{"disp_freq", 1000, "1.00 kHz"},
        TextCase{"in_hp", 80, "80 Hz"}, TextCase{"in_eq1_freq", 437.4f, "437.4 Hz"}, TextCase{"shift", 64, "OFF"},
        TextCase{"shift", 63.97f, "OFF"}, TextCase{"shift", 64.03f, "OFF"}, TextCase{"shift", 64.04f, "+0.63 Hz"},
        TextCase{"shift", 70, "+95.2 Hz"}, TextCase{"shift", 127, "+1.00 kHz"}, TextCase{"shift", 0, "-1.00 kHz"},
        TextCase{"ts_speed", 100, "39.53 ms"}, TextCase{"ts_speed", 19.7675f, "200.00 ms"},
        TextCase{"ts_speed", 564.7857f, "7.00 ms"}, TextCase{"dry_gain", 0.0f, "0.0 dB"},
        TextCase{"dry_gain", 0.04f, "0.0 dB"}, TextCase{"dry_gain", -0.04f, "0.0 dB"},
        TextCase{"dry_gain", 3, "+3.0 dB"}, TextCase{"dry_gain", -6.5f, "-6.5 dB"}, TextCase{"in_gain", 3, "3.0 dB"},
        TextCase{"tight", 37, "37 %"}, TextCase{"mix", 100, "100.0 %"}, TextCase{"ts_amount", -12.5f, "-12.5 %"},
        TextCase{"fuzz_tone_width", 1, "1.000"}, TextCase{"in_eq1_q", 0.9f, "0.90"},
        TextCase{"out_hp_res", 0.70710677f, "0.71"}, TextCase{"softClip", 1, "On"}, TextCase{"bypass", 0, "Off"},
        TextCase{"in_hp_slope", 2, "Shelf"}, TextCase{"dry_lp_slope", 3, "48 dB/oct"}));

namespace
{
struct EntryCase
{
    const char* id;
    const char* typed;
    float value; // after JUCE snaps it
};

class TextEntry : public ::testing::TestWithParam<EntryCase>
{
};
} // namespace

TEST_P(TextEntry, TypedTextGivesTheSnappedValue)
{
    static GainAudioProcessor processor;
    const auto& c = GetParam();
    auto* param = processor.apvts.getParameter(c.id);
    ASSERT_NE(param, nullptr);
    // getValueForText returns a normalised value, which must be finite before it is converted
    // back.
    const float normalised = param->getValueForText(c.typed);
    ASSERT_TRUE(std::isfinite(normalised));
    EXPECT_NEAR(param->convertFrom0to1(normalised), c.value, 1e-3f) << c.id << " <- '" << c.typed << "'";
}

// "50" on wump is read as 50 % of 127 = 63.5, which snaps to step 1 as 64, and "100 %" on wd_wide
// gives 127. Typed ts_speed text is in the shown milliseconds, so "50" gives 79.07, and "3", below
// the 7 ms shown at the range end, lands on 564.7857. Empty text lands on the range start for
// in_hp but on the end for ts_speed.
INSTANTIATE_TEST_SUITE_P(
    HostParameters, TextEntry,
    ::testing::Values(EntryCase{"wump", "50", 64}, EntryCase{"wd_wide", "100 %", 127}, EntryCase{"buzz", "abc", 0},
                      EntryCase{"dry_wet", "50", 50}, EntryCase{"disp_freq", "1.5 kHz", 70},
                      EntryCase{"disp_freq", "1234.56", 1234.6f}, EntryCase{"ts_speed", "50", 79.07f},
                      EntryCase{"ts_speed", "3", 564.7857f}, EntryCase{"ts_speed", "", 564.7857f},
                      EntryCase{"shift", "70", 70}, EntryCase{"in_gain", "-3.2 dB", -3.2f}, EntryCase{"in_hp", "", 20},
                      // Non-finite text falls back to the default instead of reaching the tree as NaN.
                      EntryCase{"in_gain", "nan", 0}, EntryCase{"mix", "inf", 100},
                      EntryCase{"disp_freq", "-inf", 1500}, EntryCase{"in_eq1_q", "NaN", 0.9f},
                      EntryCase{"wump", "nan", 0}, EntryCase{"ts_speed", "inf", 564.7857f},
                      EntryCase{"out_gain", "1e999", 0}));

// Each of the three ranges is built so that normalised 0.5 lands exactly on a chosen middle value
// (4000, 1400 and 100) while the ends still map to 0 and 1.
TEST(CentredLogRanges, MidpointIsExactAndEndsHold)
{
    const struct
    {
        juce::NormalisableRange<float> range;
        float start, mid, end;
    } cases[] = {{HostParameters::dispFreqRange(), 70, 4000, 18500},
                 {HostParameters::shiftFreqRange(), 50, 1400, 5000},
                 {HostParameters::transientSpeedRange(), 19.7675f, 100, 564.7857f}};

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(c.range.convertFrom0to1(0.5f), c.mid);
        EXPECT_FLOAT_EQ(c.range.convertTo0to1(c.mid), 0.5f);
        EXPECT_NEAR(c.range.convertFrom0to1(0.0f), c.start, 1e-3f);
        EXPECT_NEAR(c.range.convertFrom0to1(1.0f), c.end, 1e-2f);
        // Plain values outside the range clamp: half the start gives 0 and twice the end gives 1.
        EXPECT_FLOAT_EQ(c.range.convertTo0to1(c.start * 0.5f), 0.0f);
        EXPECT_FLOAT_EQ(c.range.convertTo0to1(c.end * 2.0f), 1.0f);
        // A round trip at 21 points from 0 to 1 must come back within 1e-4.
        for (float p = 0.0f; p <= 1.0f; p += 0.05f)
            EXPECT_NEAR(c.range.convertTo0to1(c.range.convertFrom0to1(p)), p, 1e-4f);
    }
    const auto ts = HostParameters::transientSpeedRange();
    // The transient range must hit its ends exactly, with no tolerance, and snapping clamps 600 to
    // the end.
    EXPECT_EQ(ts.convertFrom0to1(0.0f), 19.7675f);
    EXPECT_EQ(ts.convertFrom0to1(1.0f), 564.7857f);
    EXPECT_EQ(ts.snapToLegalValue(600.0f), 564.7857f);
    // Snapping is expected to round disp_freq to 0.1 Hz and to lift 10 Hz to the range start of
    // 70.
    EXPECT_FLOAT_EQ(HostParameters::dispFreqRange().snapToLegalValue(1234.56f), 1234.6f);
    EXPECT_FLOAT_EQ(HostParameters::dispFreqRange().snapToLegalValue(10.0f), 70.0f);
}
