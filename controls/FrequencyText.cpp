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
    // Typed text may hold any number: what is not a positive frequency a float can carry keeps the fallback.
    if (!(hz > 0.0) || !(hz <= static_cast<double>(std::numeric_limits<float>::max())))
        return fallback;
    return static_cast<float>(hz);
}
