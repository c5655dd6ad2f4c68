/*
 * Implements the knob's unit-aware value texts and typed-text reading, the choice of a fine-drag
 * step, and a sign-preserving power skew about a detent, which applyDragSkew and removeDragSkew
 * undo for each other.
 */
#include "controls/KnobTexts.h"
#include "presets/NumberText.h"

#include "controls/FrequencyText.h"

#include <cmath>

namespace knobTexts
{
juce::String roundedText(double value)
{
    // std::round takes halves away from zero: 2.5 gives "3" and -2.5 gives "-3".
    return juce::String(static_cast<juce::int64>(std::round(value)));
}

juce::String valueText(double value, const juce::String& unit, double rangeMax)
{
    if (unit == "Hz")
        return formatFrequency(value);
    if (unit == "%" && rangeMax > 0.0)
        return roundedText(value * 100.0 / rangeMax) + "%";

    // Within 0.05 of a whole number the value is rounded: 2.97 reads "3", while 2.9 reads "2.90".
    auto text = std::abs(value - std::round(value)) < 0.05 ? roundedText(value) : juce::String(value, 2);
    if (unit.isNotEmpty())
        text << " " << unit;
    return text;
}

double parseText(const juce::String& text, const juce::String& unit, double rangeMax, bool hasCustomText)
{
    auto t = text.trim().toLowerCase();
    const bool khz = t.contains("khz");
    t = t.replace("khz", "").replace("hz", "").replace("db", "").replace("%", "").trim();

    double multiplier = khz ? 1000.0 : 1.0;
    // Unlike parseFrequencyText, a "k" counts only as the last character: "2.5k" gives 2500.
    if (t.endsWithChar('k'))
    {
        t = t.dropLastCharacters(1);
        multiplier = 1000.0;
    }

    double result = parseDoubleText(t) * multiplier;
    // With a range ending at 2, "50%" gives 1.0. A knob with a custom text takes the number as it
    // is.
    if (!hasCustomText && unit == "%" && rangeMax > 0.0)
        result = result * rangeMax / 100.0;
    return result;
}

double findTextStep(const TextFunction& text, double value)
{
    for (double s : {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0})
    {
        const auto t0 = text(value);
        const auto t1 = text(value + s);
        // Two changes in a row are needed, so a step that only crosses a nearby rounding edge is
        // not chosen. For roundedText at 0.4, the steps 0.1, 0.2 and 0.5 each change the text
        // once; 1.0 gives "0", "1", "2" and is chosen.
        if (t0 != t1 && t1 != text(value + 2.0 * s))
            return s;
    }
    return 10.0;
}

double fineStep(const TextFunction& customText, const juce::String& unit, double value, double interval,
                double rangeMin, double rangeMax)
{
    if (customText)
        return juce::jmax(findTextStep(customText, value), interval);
    if (unit == "Hz")
        return std::abs(value) >= 1000.0 ? 10.0 : 1.0;
    if (unit == "%")
        return rangeMax > 0.0 ? juce::jmax(rangeMax / 100.0, interval) : juce::jmax(1.0, interval);
    if (unit == "dB")
        return juce::jmax(0.1, interval);
    // With no interval, one step is 1/127 of the range.
    return interval > 0.0 ? interval : (rangeMax - rangeMin) / 127.0;
}

namespace
{
double skew(double x, double power, double centre)
{
    // half is the distance from the centre to the range end on x's side, so y runs over -1..1 and
    // both ends stay fixed. With centre 0.5, power 2 and x 0.75: y = 0.5, shaped = 0.25, result
    // 0.625. A zero half returns x unchanged rather than divide by it.
    const double half = x >= centre ? 1.0 - centre : centre;
    if (half <= 0.0)
        return x;
    const double y = (x - centre) / half;
    const double shaped = std::pow(std::abs(y), power);
    return (y < 0.0 ? -shaped : shaped) * half + centre;
}
} // namespace

double applyDragSkew(double position, double power, double centre)
{
    return power <= 1.0 ? position : skew(position, power, centre);
}

double removeDragSkew(double position, double power, double centre)
{
    // Raising to 1 / power undoes applyDragSkew: 0.625 gives y = 0.25, sqrt gives 0.5, back to
    // 0.75.
    return power <= 1.0 ? position : skew(position, 1.0 / power, centre);
}
} // namespace knobTexts
