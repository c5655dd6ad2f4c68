#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A logarithmic range whose middle (normalised 0.5) sits at a chosen value: each half is its own
// log sweep, so the knob centre lands on a musically useful point (4 kHz, 1.4 kHz, 100).
struct CentredLogRange
{
    float start;
    float mid;
    float end;
    float snapStep;        // 0.1 for frequencies, 0.01 for the transient speed
    bool hardEnds = false; // the transient speed pins its ends exactly

    float toNormalised(float v) const;
    float fromNormalised(float p) const;
    float snap(float v) const;

    juce::NormalisableRange<float> makeRange() const;
};
