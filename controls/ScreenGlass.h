#pragma once

#include "controls/ScreenArea.h"
#include "gui/DeviceImage.h"
#include "presets/Scheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A transparent overlay that lies over the advanced panel like a sheet of glass: sheen, darkened edges and
// glinting outlines around the panel's screens. Takes no mouse input. Its look is rendered once into an
// image at the display's scale and only drawn afterwards; a change of size, display scale, style, scheme or
// screen areas renders it again. Where the display's scale differs from the image's, the image is also kept
// as it lands on the device pixels, so a paint is a blit. Styles 1 to 5; 0 draws nothing.
class ScreenGlass : public juce::Component
{
public:
    ScreenGlass();

    // Clamped to 0..5.
    void setStyle(int newStyle);
    void setScreenAreas(const std::vector<ScreenArea>& newAreas);
    void setScheme(const Scheme* newScheme);

    void paint(juce::Graphics&) override;

    int getStyle() const { return style; }
    const Scheme* getScheme() const { return scheme; }
    const std::vector<ScreenArea>& getScreenAreas() const { return areas; }
    float getImageScale() const { return imageScale; }
    const juce::Image& getCache() const { return cache; }
    const DeviceImage& getDeviceCache() const { return deviceCache; }

    // The scale the image is rendered at for a physical pixel scale: to the nearest 0.5, within 1..2.
    static float imageScaleFor(float physicalScale);

private:
    // Drops the rendered glass and its device copy, so the next paint renders anew.
    void discardPicture();
    void render();
    void paintSheenBands(juce::Graphics&, float w, float h) const;
    void paintGlassGradient(juce::Graphics&, float w, float h) const;
    void paintPixels(int pixelStyle);
    void strokeAreaOutlines(juce::Graphics&) const;

    std::vector<ScreenArea> areas;
    const Scheme* scheme = nullptr;
    int style = 2;
    float imageScale = 1.0f;
    juce::Image cache;
    int cacheVersion = 0; // counts the renders, so the device copy knows when it is stale
    DeviceImage deviceCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScreenGlass)
};
