#include "controls/FrequencyText.h"
#include "presets/NumberText.h"

#include <cmath>
#include <limits>

juce::String formatFrequency(double hz)
{
    if (std::abs(hz) >= 1000.0)
    {
        auto text = juce::String(hz / 1000.0, 2);
        if (text.containsChar('.'))
            text = text.trimCharactersAtEnd("0").trimCharactersAtEnd(".");
        return text + " kHz";
    }
    // std::round takes halves away from zero, as the readouts always have.
    return juce::String(static_cast<juce::int64>(std::round(hz))) + " Hz";
}

float parseFrequencyText(const juce::String& text, float fallback)
{
    auto s = text.trim().toLowerCase().replace(",", ".");
    const bool kilo = s.contains("khz") || s.contains("k");
    s = s.replace("khz", "").replace("hz", "").replace("k", "").trim();
    if (s.isEmpty())
        return fallback;

    const double value = parseDoubleText(s);
    const double hz = kilo ? value * 1000.0 : value;
    if (!(hz > 0.0))
        return fallback;
    // Typed text may hold any number: one beyond what a float carries reads as infinity, which the entry's
    // range then takes to its end (a plain cast of it would be undefined).
    if (hz > static_cast<double>(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    return static_cast<float>(hz);
}
