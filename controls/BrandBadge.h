#pragma once

#include "presets/Scheme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// The maker's mark drawing in `colour`; for the scheme named exactly "MOSS"
// five of its parts first take the scheme's own colours. Null when the drawing
// does not parse.
std::unique_ptr<juce::Drawable> createLogoDrawable(const Scheme& scheme, juce::Colour colour);

// The bypass parameter reads as on; false without it.
bool isBypassOn(const juce::RangedAudioParameter* bypass);

// The maker badge in the editor's top-left corner: the mark and the name
// "Copper Moss". A left click toggles bypass (through `onClick`), a right click
// opens the maker's web page; drawn at full strength while hovered or while the
// plug-in is bypassed.
class BrandBadge : public juce::Component, public juce::TooltipClient
{
public:
    // The one page a right click opens; a fixed address, never built from
    // anything a user or a file supplies.
    static constexpr const char* webAddress = "https://www.coppermoss.com";

    BrandBadge();
    ~BrandBadge() override;

    void refreshLogo();
    juce::Rectangle<float> getTextBounds() const;
    juce::Font getNameFont() const;
    juce::String getTooltip() override;

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    bool isHovered() const noexcept { return hovered; }
    // Opens the page; tests replace it to see what would be opened.
    std::function<void(const juce::URL&)> openWebPage = [](const juce::URL& url) { url.launchInDefaultBrowser(); };

    std::function<void()> onClick;
    std::function<bool()> isBypassed;
    std::unique_ptr<juce::Drawable> logo;
    const Scheme* scheme = nullptr;

private:
    struct Geometry
    {
        float mark, gap;
        juce::Rectangle<float> name;
    };
    Geometry getGeometry() const;

    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrandBadge)
};
