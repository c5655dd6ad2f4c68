#pragma once

#include "presets/Scheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

// The spark and streak simulation over the dial screen. It paints nothing itself (the dial painter draws the
// particles inside its clip through drawParticles) and lets every mouse click through. The editor sets the
// intensity and centre every tick, then steps it; it flips `outward` with WIDE.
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

    static constexpr int maxSparks = 160;
    static constexpr int maxStreaks = 24;
    static constexpr float minIntensity = 0.05f;

    // Spawns, moves and retires particles over dt seconds. Below the minimum intensity everything goes.
    void step(float dt);

    // Up to three tries for a ray direction, thinning out the rays that point nearly straight down (the
    // readout sits there); empty when every try failed.
    static std::optional<float> sampleDirection(juce::Random& random);

    // The outer reach of the rays: 0.7 times the larger side of the overlay.
    float reach() const { return 0.7f * (float)juce::jmax(getWidth(), getHeight()); }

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

// A shake offset in logical units: none below the threshold (and no random number drawn), growing to about
// 0.8 of `scale` either way at full intensity.
juce::Point<float> makeJitter(float intensity, float threshold, float scale, juce::Random& random);

// The overlay's sparks and streaks with their glows, drawn in the editor's logical coordinates.
void drawParticles(juce::Graphics& g, const ParticleOverlay& overlay, const Scheme& scheme, float dialRadius);
