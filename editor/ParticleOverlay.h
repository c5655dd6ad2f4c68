#pragma once

#include "presets/Scheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The spark and streak simulation over the dial screen. It paints nothing itself (the dial painter draws the
// particles inside its clip) and lets every mouse click through. The editor flips `outward` with WIDE.
class ParticleOverlay : public juce::Component
{
public:
    struct Spark
    {
        float angle = 0.0f;
        float radius = 0.0f;
        float limit = 0.0f;
        float size = 0.0f;
        float speed = 0.0f;
        bool accent = false;
    };

    struct Streak
    {
        float angle = 0.0f;
        float length = 0.0f;
        float life = 0.15f;
        float age = 0.0f;
        juce::Point<float> points[9];
    };

    ParticleOverlay()
    {
        sparks.reserve(160);
        streaks.reserve(24);
        random.setSeed(1);
        random.setSeedRandomly();
        setInterceptsMouseClicks(false, false);
    }

    std::vector<Spark> sparks;
    std::vector<Streak> streaks;
    float intensity = 0.0f;
    float sparkTimer = 0.0f;
    float streakTimer = 0.0f;
    float centreX = 180.0f;
    float centreY = 312.0f;
    bool outward = false;
    juce::Random random;
    const Scheme* scheme = nullptr;
};
