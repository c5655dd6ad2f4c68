#include "controls/MeterReadout.h"

#include "gui/WumpFonts.h"

#include <charconv>
#include <cstring>

MeterReadout::MeterReadout()
{
    setInterceptsMouseClicks(false, false);
}

MeterReadout::~MeterReadout() = default;

const char* MeterReadout::textFor(const LevelMeter* levelMeter, TextBuffer& buffer)
{
    if (levelMeter == nullptr)
        return "--";
    const float level = levelMeter->getLevelDb();
    if (level <= -59.95f)
        return "-inf";
    // One decimal, rounded as juce::String (level, 1) rounds, in every locale.
    const auto end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size() - 1, (double)level, std::chars_format::fixed, 1).ptr;
    *end = '\0';
    return std::strcmp(buffer.data(), "-0.0") == 0 ? "0.0" : buffer.data(); // just under 0 dB is not "minus nothing"
}

juce::String MeterReadout::textFor(const LevelMeter* levelMeter)
{
    TextBuffer buffer;
    return textFor(levelMeter, buffer);
}

void MeterReadout::refresh()
{
    TextBuffer buffer;
    const char* next = textFor(meter, buffer);
    if (text != next)
    {
        text = next;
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
