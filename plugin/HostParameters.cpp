/*
 * Builds the parameter layout the host sees, through small helpers that wrap JUCE's float, bool
 * and choice parameters with their text conversions. Every float parameter gets a text-to-value
 * function, the given one or else the leading number with the default as fallback. Macros share a
 * linear range from 0 to an end value whose text is a percentage of a full scale, and addSection
 * stamps out the same filter and bell set for the "in", "out" and "dry" prefixes. Three skewed
 * ranges come from CentredLogRange maps and are also returned by public functions. Every parameter
 * ID carries version hint 1.
 */
#include "plugin/HostParameters.h"

#include "plugin/CentredLogRange.h"
#include "plugin/ParameterText.h"
#include "plugin/ShiftSync.h"

#include <functional>

namespace HostParameters
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using ToText = std::function<juce::String(float, int)>;
using FromText = std::function<float(const juce::String&)>;

constexpr CentredLogRange dispFreqMap{70.0f, 4000.0f, 18500.0f, 0.1f};
constexpr CentredLogRange shiftFreqMap{50.0f, 1400.0f, 5000.0f, 0.1f};
constexpr CentredLogRange transientSpeedMap{19.7675f, 100.0f, 564.7857f, 0.01f, true};

juce::ParameterID pid(const juce::String& id)
{
    // Every parameter shares version hint 1.
    return juce::ParameterID{id, 1};
}

// Typed text is the leading number; a typed "nan" or "inf" falls back to the default.
FromText leadingNumber(float defaultValue)
{
    // The default is captured by value, so each parameter falls back to its own default.
    return [defaultValue](const juce::String& text) { return ParameterText::leadingNumberOr(text, defaultValue); };
}

// Only the unused dry macro passes automatable as false; every other parameter stays automatable.
void addFloat(Layout& layout, const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range,
              float defaultValue, const juce::String& label, ToText toText, FromText fromText = {},
              bool automatable = true)
{
    // An empty text function keeps JUCE's own float text (decimals from the step).
    if (!fromText)
        fromText = leadingNumber(defaultValue);

    // The label, both text functions and the automatable flag all go into one attributes object
    // that the parameter is built from.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel(label)
                          .withStringFromValueFunction(std::move(toText))
                          .withValueFromStringFunction(std::move(fromText))
                          .withAutomatable(automatable);
    layout.add(std::make_unique<juce::AudioParameterFloat>(pid(id), name, range, defaultValue, attributes));
}

void addBool(Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue)
{
    layout.add(std::make_unique<juce::AudioParameterBool>(pid(id), name, defaultValue));
}

// The range runs linearly from 0 to end with the given step, while fullScale fixes which value
// counts as 100 % in the text.
void addMacro(Layout& layout, const juce::String& id, const juce::String& name, float step, float defaultValue,
              float fullScale = 127.0f, float end = 127.0f, bool automatable = true)
{
    // The display text and the typed text share fullScale, so a value and the percentage typed for
    // it use the same scale.
    addFloat(
        layout, id, name, {0.0f, end, step, 1.0f}, defaultValue, "%",
        [fullScale](float v, int) { return ParameterText::macroPercent(v, fullScale); },
        [fullScale](const juce::String& text)
        {
            // Typed text with no leading number reads as 0.
            const float number = ParameterText::leadingNumberOr(text, 0.0f);
            // With the usual full scale of 127, a typed "50" becomes 50 × 127 / 100 = 63.5.
            return number * fullScale / 100.0f;
        },
        automatable);
}

ToText frequencyText()
{
    return [](float v, int) { return ParameterText::frequency(v); };
}

ToText fixedText(int decimals, const char* suffix)
{
    return [decimals, suffix](float v, int) { return ParameterText::fixed(v, decimals, suffix); };
}

// A skew below 1 gives the lower end of the range more travel, so low frequencies and low Q values
// get finer control.
const juce::NormalisableRange<float> frequencyRange{20.0f, 20000.0f, 0.1f, 0.3f};
const juce::NormalisableRange<float> qRange{0.3f, 8.0f, 0.01f, 0.5f};
const juce::NormalisableRange<float> shelfGainRange{-18.0f, 18.0f, 0.1f, 1.0f};

// The fifteen filter and bell parameters of one section ("in", "out" or "dry").
void addSection(Layout& layout, const juce::String& p, const juce::String& s)
{
    // The choice index is what gets stored, so the order of these names fixes what each stored
    // index means.
    const juce::StringArray slopes{"12 dB/oct", "24 dB/oct", "Shelf", "48 dB/oct"};
    const auto dB = fixedText(1, " dB");

    addFloat(layout, p + "_hp", s + " - highpass", frequencyRange, 80.0f, "Hz", frequencyText());
    addFloat(layout, p + "_lp", s + " - lowpass", frequencyRange, 5000.0f, "Hz", frequencyText());
    // Index 2 makes "Shelf" the default slope for both filters.
    layout.add(std::make_unique<juce::AudioParameterChoice>(pid(p + "_hp_slope"), s + " - highpass slope", slopes, 2));
    layout.add(std::make_unique<juce::AudioParameterChoice>(pid(p + "_lp_slope"), s + " - lowpass slope", slopes, 2));
    addFloat(layout, p + "_eq1_freq", s + " - bell 1 freq", frequencyRange, 320.0f, "Hz", frequencyText());
    addFloat(layout, p + "_eq1_gain", s + " - bell 1 gain", shelfGainRange, 0.0f, "dB", dB);
    addFloat(layout, p + "_eq1_q", s + " - bell 1 q", qRange, 0.9f, {}, {});
    addFloat(layout, p + "_eq2_freq", s + " - bell 2 freq", frequencyRange, 1250.0f, "Hz", frequencyText());
    addFloat(layout, p + "_eq2_gain", s + " - bell 2 gain", shelfGainRange, 0.0f, "dB", dB);
    addFloat(layout, p + "_eq2_q", s + " - bell 2 q", qRange, 0.9f, {}, {});
    addBool(layout, p + "_eq_on", s + " - on", true);
    // The default resonance is 0.70710677, which is 1/√2.
    addFloat(layout, p + "_hp_res", s + " - highpass res", qRange, 0.70710677f, {}, {});
    addFloat(layout, p + "_lp_res", s + " - lowpass res", qRange, 0.70710677f, {}, {});
    addFloat(layout, p + "_hp_shelf", s + " - highpass shelf", shelfGainRange, 0.0f, "dB", dB);
    addFloat(layout, p + "_lp_shelf", s + " - lowpass shelf", shelfGainRange, 0.0f, "dB", dB);
}
} // namespace

juce::NormalisableRange<float> dispFreqRange()
{
    return dispFreqMap.makeRange();
}

juce::NormalisableRange<float> shiftFreqRange()
{
    return shiftFreqMap.makeRange();
}

juce::NormalisableRange<float> transientSpeedRange()
{
    return transientSpeedMap.makeRange();
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    Layout layout;
    const auto dB = fixedText(1, " dB");
    const auto percent = fixedText(1, " %");

    addMacro(layout, "wd_wide", "WIDE", 1.0f, 22.0f);
    addMacro(layout, "buzz", "FUZZ", 1.0f, 25.0f);
    // A step of 0 makes DISP continuous; its default of 0 leaves the disperser off, since
    // runEffectStages turns it on only above 0.5.
    addMacro(layout, "disp", "DISP", 0.0f, 0.0f);
    addFloat(layout, "disp_freq", "DISP FREQ", dispFreqRange(), 1500.0f, "Hz", frequencyText());
    addMacro(layout, "wump", "WUMP", 1.0f, 44.0f);
    // This macro uses a full scale and end of 100 rather than 127, so its text is the value
    // itself.
    addMacro(layout, "dry_wet", "dry macro (unused)", 0.1f, 3.9f, 100.0f, 100.0f, false);
    // SHIFT is linear, with 64 as the centre and default.
    addFloat(layout, "shift", "SHIFT", {0.0f, 127.0f, 0.01f, 1.0f}, 64.0f, {},
             [](float v, int) { return ParameterText::shiftHz(v); });
    addFloat(layout, "shift_freq", "SHIFT X-FREQ", shiftFreqRange(), 250.0f, "Hz", frequencyText());
    addBool(layout, "softClip", "soft clip", true);
    addFloat(layout, "ts_amount", "TRANSIENT AMOUNT", {-100.0f, 100.0f, 0.1f, 1.0f}, 0.0f, "%", percent);
    // The decay text goes through its own conversions both ways instead of ParameterText.
    addFloat(
        layout, "ts_speed", "TRANSIENT DECAY", transientSpeedRange(), 100.0f, "ms",
        [](float v, int) { return formatTransientDecay(v); },
        [](const juce::String& text)
        {
            // A non-finite number reads as no number: the shortest decay, like an empty text.
            return transientSpeedFromDecayMs(ParameterText::leadingNumberOr(text, 0.0f));
        });
    addFloat(layout, "in_gain", "INPUT", {-24.0f, 24.0f, 0.1f, 1.0f}, 0.0f, "dB", dB);
    addFloat(layout, "out_gain", "OUTPUT", {-24.0f, 24.0f, 0.1f, 1.0f}, 0.0f, "dB", dB);
    addFloat(layout, "mix", "MIX", {0.0f, 100.0f, 0.1f, 1.0f}, 100.0f, "%", percent);
    addFloat(layout, "dry_gain", "DRY", {-18.0f, 18.0f, 0.1f, 1.0f}, 0.0f, "dB",
             [](float v, int) { return ParameterText::signedDb(v); });
    addFloat(layout, "tight", "TIGHT", {0.0f, 100.0f, 1.0f, 1.0f}, 0.0f, "%",
             [](float v, int) { return ParameterText::roundedPercent(v); });
    addBool(layout, "tight_on", "TIGHT ON", true);
    addBool(layout, "bypass", "bypass", false);
    // Sync starts off, so SHIFT starts as a free rate.
    addBool(layout, "shift_sync", "shift sync", false);
    addBool(layout, "fuzz_tone_on", "fuzz tone", false);
    addFloat(layout, "fuzz_tone_freq", "fuzz tone - freq", {200.0f, 18000.0f, 0.1f, 0.3f}, 4000.0f, "Hz",
             frequencyText());
    addFloat(layout, "fuzz_tone_width", "fuzz tone - width", {0.1f, 3.0f, 0.001f, 1.0f}, 1.0f, {}, {});
    addBool(layout, "disp_on", "disperser on", true);
    addBool(layout, "shift_on", "freq shift on", true);
    addBool(layout, "ts_on", "transient on", true);

    // The three sections repeat the same fifteen suffixes under different prefixes, so IDs differ
    // only by prefix.
    addSection(layout, "in", "eq wet in");
    addSection(layout, "out", "eq wet out");
    addSection(layout, "dry", "eq dry");

    // AUTO GAIN is added after the sections, so it comes after every section parameter in the
    // host's parameter order.
    addBool(layout, "auto_gain", "AUTO GAIN", false);
    return layout;
}
} // namespace HostParameters
