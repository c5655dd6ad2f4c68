#include "controls/MeterReadout.h"

#include "editor/WumpFonts.h"

MeterReadout::MeterReadout()
{
    setInterceptsMouseClicks(false, false);
}

MeterReadout::~MeterReadout() = default;

juce::String MeterReadout::textFor(const LevelMeter* levelMeter)
{
    if (levelMeter == nullptr)
        return "--";
    const float level = levelMeter->getLevelDb();
    if (level <= -59.95f)
        return "-inf";
    auto shown = juce::String(level, 1);
    return shown == "-0.0" ? juce::String("0.0") : shown; // a level just under 0 dB is not "minus nothing"
}

void MeterReadout::refresh()
{
    auto next = textFor(meter);
    if (next != text)
    {
        text = std::move(next);
        repaint();
    }
}

void MeterReadout::paint(juce::Graphics& g)
{
    if (scheme == nullptr)
        return;
    g.setFont(getUiFontBold(0.72f * static_cast<float>(getHeight())));
    g.setColour(scheme->text.withAlpha(static_cast<juce::uint8>(0xe0)));
    // The text of the last refresh: the one whose change asked for this paint.
    g.drawText(text.isEmpty() ? textFor(meter) : text, getLocalBounds(), juce::Justification::centred, false);
}
