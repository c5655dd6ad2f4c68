#include "plugin/ParameterText.h"

#include "plugin/ShiftSync.h"
#include "presets/NumberText.h"

#include <cmath>
#include <limits>

namespace ParameterText
{
float leadingNumberOr(const juce::String& text, float fallback)
{
    // Host text is outside input: read with the checked reader, and kept within float's range before the
    // conversion (past it the conversion is undefined).
    const double value = parseDoubleText(text);
    return std::isfinite(value) && std::abs(value) <= std::numeric_limits<float>::max() ? (float)value : fallback;
}

juce::String macroPercent(float v, float fullScale)
{
    return juce::String(juce::roundToInt(v * 100.0f / fullScale)) + " %";
}

juce::String frequency(float v)
{
    if (v >= 1000.0f)
        return juce::String(v / 1000.0f, 2) + " kHz";
    return juce::String(v) + " Hz";
}

juce::String fixed(float v, int decimals, const char* unitSuffix)
{
    return juce::String(v, decimals) + unitSuffix;
}

juce::String signedDb(float v)
{
    // The 0.1 grid leaves float residue around zero; never show "+0.0" or "-0.0".
    const float shown = std::abs(v) < 0.05f ? 0.0f : v;
    return (shown > 0.0f ? "+" : "") + juce::String(shown, 1) + " dB";
}

juce::String roundedPercent(float v)
{
    return juce::String(juce::roundToInt(v)) + " %";
}

juce::String shiftHz(float v)
{
    const float hz = shiftHzFromValue(v);
    const float magnitude = std::abs(hz);
    if (magnitude < 0.5f)
        return "OFF";

    const juce::String sign = v > 64.0f ? "+" : "-";
    if (magnitude >= 1000.0f)
        return sign + juce::String(magnitude / 1000.0f, 2) + " kHz";
    if (magnitude < 10.0f)
        return sign + juce::String(magnitude, 2) + " Hz";
    return sign + juce::String(magnitude, 1) + " Hz";
}
} // namespace ParameterText
