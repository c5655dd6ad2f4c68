#pragma once

#include "gui/PathShadowCache.h"
#include "presets/Scheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ParticleOverlay;

// Paints what of the editor is not a child component, in logical units on the 700 by 358 canvas: the panel
// with its vignette, grain and header; the three recessed screens; the lamp labels; the title; the macro dial
// with its particles; the percent readout. The static layers are kept in an image at physical resolution and
// only composited, since the timer repaints the dial screen often; while a resize that changes the canvas's
// physical size is under way they are drawn directly instead of rebuilding the image at every size, and while
// one that keeps it runs (the panel opening and closing) the image is still composited. Message thread only.
class EditorPainter
{
public:
    static constexpr float dialCentreX = 349.5f, dialCentreY = 192.0f, dialRadius = 58.0f;

    struct Frame
    {
        explicit Frame(const Scheme& s) : scheme(s) {}

        const Scheme& scheme;
        float scale = 1.0f;
        bool resizing = false;      // resized within the last quarter second
        float macro = 0.0f;         // 0..127
        float smoothedMacro = 0.0f; // 0..1
        juce::Point<float> jitterA, jitterB;
        float dialHover = 0.0f, dialPress = 0.0f;
        bool bypassVisible = false;
        bool valueEntryOpen = false;
        const juce::Drawable* knobDrawable = nullptr;
        juce::Drawable* markDrawable = nullptr;
        const ParticleOverlay* particles = nullptr;
        bool staticOnly = false; // the clip misses the dial screen: only the static layers are under it
    };

    // Paints into a graphics context in the editor's pixels; returns where the readout was drawn (logical), or
    // an empty rectangle when only the static layers were painted.
    juce::Rectangle<int> paint(juce::Graphics& g, const Frame& frame);

    static juce::Rectangle<int> dialHitArea() { return {291, 134, 116, 116}; }

    // The static layers: panel, screens and labels.
    void paintStatic(juce::Graphics& g, const Scheme& scheme, float physicalScale);

    const juce::Image& getBackgroundImage() const noexcept { return backgroundImage; }
    int getBackgroundRebuilds() const noexcept { return backgroundRebuilds; }
    int getDirectStaticPaints() const noexcept { return directStaticPaints; }
    const juce::Image& getNoiseImage() const noexcept { return noiseImage; }
    // Makes more of a grain texture that a paint found missing, up to about this many pixels; true when it has
    // just been finished, so the caller repaints and the backdrop image is made with it.
    bool advanceNoise(int maxPixels);
    bool isNoisePending() const noexcept { return pendingNoise.active; }
    int getNoiseRebuilds() const noexcept { return noiseRebuilds; }
    const DeviceImage& getDialLayer() const noexcept { return dialLayer; }

    // The fraction of the scheme's way from bg to text, less on light schemes where the caller says so.
    static juce::Colour mix(const Scheme& scheme, float proportion);
    // The percentage shown for a macro value (halves away from zero).
    static int percentOf(float macro) noexcept;

private:
    void paintPanel(juce::Graphics& g, const Scheme& scheme, float w, float h, float physicalScale);
    void makeNoise(int width, int height, juce::Colour grain);
    void startNoise(int width, int height, juce::Colour grain, juce::Point<int> capacity = {});
    bool noiseFits(int width, int height, juce::Colour grain) const;
    static juce::Colour grainColour(const Scheme& scheme, bool light);
    void paintScreens(juce::Graphics& g, const Scheme& scheme);
    static void paintScreenColumn(juce::Graphics& g, const Scheme& scheme, juce::Rectangle<float> r, bool left,
                                  bool right);
    static void paintLampLabels(juce::Graphics& g, const Scheme& scheme);
    static void paintTitle(juce::Graphics& g, const Scheme& scheme, const Frame& frame);
    void paintMacroDial(juce::Graphics& g, const Scheme& scheme, const Frame& frame);
    void paintDialBody(juce::Graphics& g, const Scheme& scheme, const juce::Drawable* knobDrawable);
    static juce::Rectangle<float> dialLayerArea();
    static juce::Rectangle<int> paintMacroReadout(juce::Graphics& g, const Scheme& scheme, const Frame& frame);

    juce::Image backgroundImage;
    const Scheme* backgroundScheme = nullptr;
    int backgroundRebuilds = 0;
    int directStaticPaints = 0;
    int noiseRebuilds = 0;
    juce::Image noiseImage; // the finished texture: a part of noiseStore
    juce::Colour noiseColour;
    juce::Image noiseStore;
    struct PendingNoise
    {
        bool active = false;
        int width = 0, height = 0;
        juce::Colour colour;
        int nextRow = 0;
        juce::uint64 seed = 0;
    };
    PendingNoise pendingNoise;
    PathShadowCache dialShadowDark, dialShadowLight;
    // The dial's unchanging layers at device resolution, and what they were painted with.
    DeviceImage dialLayer;
    const Scheme* dialLayerScheme = nullptr;
    const juce::Drawable* dialLayerDrawable = nullptr;
    int dialLayerVersion = 0;
};
