#pragma once

#include "controls/LevelMeter.h"

#include <array>

// The numeric dB readout beside a level meter: "-12.3", "0.0", "4.2", "-inf" at
// the floor, "--" without a meter. Repaints only when its text changes.
class MeterReadout : public juce::Component
{
public:
    MeterReadout();
    ~MeterReadout() override;

    void refresh();
    const juce::String& getText() const noexcept { return text; }

    static juce::String textFor(const LevelMeter* meter);

    // The same text written into `buffer`, with no heap allocation: the timer asks for it 60 times a second
    // and it changes far less often than that.
    using TextBuffer = std::array<char, 24>;
    static const char* textFor(const LevelMeter* meter, TextBuffer& buffer);

    void paint(juce::Graphics& g) override;

    const Scheme* scheme = nullptr;
    LevelMeter* meter = nullptr;

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MeterReadout)
};
