#include "controls/FrequencyText.h"

#include <cmath>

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

    const double value = s.getDoubleValue();
    if (!(value > 0.0))
        return fallback;
    return static_cast<float>(kilo ? value * 1000.0 : value);
}
