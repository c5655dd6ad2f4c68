/*
 * Maps between knob values and the text shown or typed for them. The SHIFT scale has 64 as its
 * centre, and 63 steps either side map linearly to 0..1000 Hz. Parsing trims, lower-cases and
 * strips unit suffixes before reading a leading number, and falls back to the centre on anything
 * it cannot read.
 */
#include "editor/KnobValueText.h"

#include "controls/FrequencyText.h"

#include "plugin/ParameterText.h"
#include "plugin/ShiftSync.h"

#include <cmath>

namespace
{
constexpr float shiftCentre = 64.0f;

juce::String withoutSpacesUpper(const juce::String& s)
{
    return s.removeCharacters(" ").toUpperCase();
}
} // namespace

juce::String formatGainDb(double value)
{
    return juce::String(value, 1) + " dB";
}

juce::String formatShiftValue(double value, bool synced)
{
    const float v = static_cast<float>(value);
    // Worked numbers: 95.5 gives (95.5 - 64) / 63 = 0.5, so 500 Hz; 0 gives -64/63, clamped to -1,
    // so -1000 Hz.
    const float hz = 1000.0f * juce::jlimit(-1.0f, 1.0f, (v - shiftCentre) / 63.0f);
    // Written as a negation so a NaN value also shows "OFF".
    if (!(std::abs(hz) >= 0.5f))
        return "OFF";

    // At exactly 64 the value already returned "OFF", so the sign only sees values off centre.
    const juce::String sign = value > 64.0 ? "+" : "-";
    if (synced)
        return sign + getShiftSyncDivision(shiftSyncIndexFromValue(v)).label;
    return sign + formatFrequency(std::abs(hz));
}

double parseShiftText(const juce::String& text, bool synced)
{
    const auto t = text.trim();
    if (t.isEmpty() || t.equalsIgnoreCase("off"))
        return shiftCentre;

    if (synced)
    {
        const auto wanted = withoutSpacesUpper(t.trimCharactersAtStart("+-"));
        for (int i = 0; i < getNumShiftSyncDivisions(); ++i)
            if (withoutSpacesUpper(getShiftSyncDivision(i).label) == wanted)
                return shiftValueFromSyncIndex(i, t[0] == '-');
        // A name matching no division reads as no shift.
        return shiftCentre;
    }

    auto l = t.toLowerCase();
    const bool kilo = l.contains("khz");
    l = l.replace("khz", "").replace("hz", "").trim();
    float multiplier = kilo ? 1000.0f : 1.0f;
    // A trailing 'k' scales like "khz": "2.5k" reads as 2500 Hz.
    if (l.endsWithChar('k'))
    {
        l = l.dropLastCharacters(1);
        multiplier = 1000.0f;
    }
    // A number too large to be a float (or none at all) reads as no shift rather than as NaN.
    const float hz = ParameterText::leadingNumberOr(l, 0.0f) * multiplier;
    if (!std::isfinite(hz))
        return shiftCentre;

    float result = shiftValueFromHz(hz);
    // Anything typed that is not 0 should move the sound: the smallest audible shift, on the typed side.
    if (hz != 0.0f && isShiftCentred(result))
    {
        result = shiftValueFromHz(0.5f);
        if (hz < 0.0f)
            result = 128.0f - result;
    }
    return result;
}

double parseDecayText(const juce::String& text)
{
    const auto t = text.toLowerCase().replace("ms", "").trim();
    if (t.isEmpty())
        return 100.0;
    return transientSpeedFromDecayMs(ParameterText::leadingNumberOr(t, 0.0f));
}
