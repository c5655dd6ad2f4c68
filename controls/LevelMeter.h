#pragma once

#include "presets/Scheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A vertical meter of 34 segments from -60 dB to +6 dB. It is fed a linear peak
// and the seconds since the last feed; it rises at once and falls with a 60 ms
// time constant, and repaints only when the number of lit segments changes,
// although it is fed every 16 ms, and then only the segments that changed.
// Passive: it ignores the mouse.
class LevelMeter : public juce::Component
{
public:
    static constexpr int numSegments = 34;
    static constexpr float floorDb = -60.0f;
    static constexpr float spanDb = 66.0f;

    LevelMeter();
    ~LevelMeter() override;

    void setLevel(float linearPeak, float dtSeconds);
    // Drops to empty at once (on a bypass change), without the release.
    void reset();

    float getLevelDb() const noexcept { return levelDb; }
    int getLitCount() const noexcept { return litCount; }

    // Lit segments for a level: round((level + 60) / 66 * 34) within 0..34.
    static int litSegmentsFor(float levelDb) noexcept;

    void paint(juce::Graphics& g) override;

    const Scheme* scheme = nullptr;
    juce::Colour hotColour{0xffff0000};

    // Where segments first..last-1 are drawn, halo included, in local pixels.
    juce::Rectangle<int> segmentsArea(int first, int last) const;

private:
    float levelDb = floorDb;
    int litCount = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LevelMeter)
};
