#pragma once

#include "presets/Scheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// What the editor shows over itself while the plug-in is bypassed: a scrim in the scheme's background with a
// soft hole around the maker badge, "BYPASSED" blinking large across the middle and small under the maker's
// name, and the maker's mark leaving the dial centre to grow, straighten and bounce around the window,
// changing colour at every bounce. Everything fades in and out with one level. The editor steps the motion
// on its timer and paints the overlay over its children. Logical coordinates unless said otherwise.
// Message thread only.
class BypassOverlay
{
public:
    static constexpr float dialCentreX = 349.5f;
    static constexpr float dialCentreY = 192.0f;
    static constexpr float markBaseScale = 0.1332692f;
    static constexpr float bounceMargin = 30.4f;
    static constexpr double blinkPeriod = 1.15;
    static constexpr double blinkVisibleFor = 0.68;

    // The tick on which bypass comes on: the mark starts from the dial centre.
    void restartMark() noexcept;

    // One tick: fade towards the bypass state, blink, and move the mark while effects are on.
    void step(float dt, bool bypassed, bool effectsOn, float logicalHeight) noexcept;

    // Where the mark is drawn: its free position, pulled back to the dial centre as the overlay fades.
    juce::Point<float> getMarkCentre() const noexcept;
    // The box around the drawn mark that must be repainted, in editor pixels.
    juce::Rectangle<int> getMarkRepaintBox(float scale) const noexcept;

    // The large text as a path 504 wide, centred on the canvas at (350, logicalHeight / 2).
    static juce::Path makeBypassTextPath(float logicalHeight);
    // The 8-unit band between the maker's name (t, in badge coordinates, the badge at badgeTopLeft) and the
    // header line.
    static juce::Rectangle<float> smallTextArea(juce::Rectangle<float> t, juce::Point<float> badgeTopLeft) noexcept;

    // The scrim's alpha mask at a quarter of the editor's resolution: transparent over the badge (editor
    // pixels) grown by 4 logical units, full strength 64 units away, along a smootherstep ramp. Remade only
    // when the size or the badge moved.
    void updateScrimMask(int width, int height, juce::Rectangle<int> badge, float scale);
    const juce::Image& getScrimMask() const noexcept { return scrimMask; }

    struct PaintContext
    {
        const Scheme& scheme;
        float scale;
        juce::Rectangle<int> editorBounds; // (0, 0, width, height) of the editor
        juce::Rectangle<int> badgeBounds;  // the badge in editor pixels
        juce::Rectangle<float> smallTextArea;
        float logicalHeight;
        float smoothedMacro; // 0..1, the dial's turn
        // The maker's mark in text, primary, secondary and fxAccent (made by the scheme application).
        const std::array<std::unique_ptr<juce::Drawable>, 4>& marks;
    };
    void paint(juce::Graphics& g, const PaintContext& context);

    bool isVisible() const noexcept { return fade > 0.0f; }

    float fade = 0.0f;
    double blinkPhase = 0.0;
    bool blinkVisible = true;
    float markX = dialCentreX, markY = dialCentreY;
    float markVelocityX = 0.0f, markVelocityY = 0.0f;
    int markBounces = 0;
    bool markMoving = false;

private:
    void drawMark(juce::Graphics& g, juce::Drawable& d, float opacity) const;

    juce::Image scrimMask;
    juce::Rectangle<int> scrimMaskSize, scrimMaskBadge;
};
