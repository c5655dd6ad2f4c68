#pragma once

#include "gui/DropShadowCache.h"
#include "gui/LayerCache.h"
#include "presets/Scheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's look-and-feel: scroll bars, text-button fonts, toggle buttons, popup menus and tooltips in
// the colours of the current scheme. Installed on the editor, so its children, menus and tooltip window
// inherit it. While it exists it keeps the shared picture caches alive (the typefaces are the process's own).
class WumpLnF : public juce::LookAndFeel_V4
{
public:
    WumpLnF() = default;

    // The current scheme, not owned; null means the first registered scheme.
    const Scheme* scheme = nullptr;

    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isVertical,
                       int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    // A heading reads as the items do: their font and their colour at rest, its text where theirs begins, wrapped
    // into lines at most 300 wide.
    void drawPopupMenuSectionHeader(juce::Graphics&, const juce::Rectangle<int>& area,
                                    const juce::String& name) override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardItemHeight, int& idealWidth,
                                   int& idealHeight) override;
    void getIdealPopupMenuSectionHeaderSize(const juce::String& text, int standardItemHeight, int& idealWidth,
                                            int& idealHeight);

    // JUCE 7 sizes a section header by asking for an item of standard height -1 and then adding half its
    // height and a quarter of its width; this answers such a request so the header comes out at (about)
    // the section-header size above.
    void getIdealPopupMenuItemSizeWithOptions(const juce::String& text, bool isSeparator, int standardItemHeight,
                                              int& idealWidth, int& idealHeight,
                                              const juce::PopupMenu::Options&) override;

    // A menu's window is painted and sent to the screen as soon as the event that opened it is over, rather than at
    // its window's next frame: a level of a long menu is a tall window, and a frame more is time a user waits.
    void preparePopupMenuWindow(juce::Component& window) override;

    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;

    // The scheme the overrides paint with.
    const Scheme& currentScheme() const;

private:
    // Keep the shared picture caches alive while the editor is open, so its children's shadows and small
    // pictures are rendered once and then only composited.
    juce::SharedResourcePointer<DropShadowCache> shadowCache;
    juce::SharedResourcePointer<LayerCache> layerCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WumpLnF)
};

// Only a glow around sheared text (never the text itself); nothing at a level of 0.001 or less.
void drawSkewedTextGlow(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                        const juce::Font& font, juce::Colour colour, float skewDegrees, float level,
                        juce::Justification justification);

// Sheared text over an offset copy of itself in another colour, with a drop shadow in dark schemes.
void drawSkewedTextWithShadow(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                              const juce::Font& font, const Scheme& scheme, juce::Colour textColour,
                              juce::Colour offsetColour, float skewDegrees, float dx, float dy, float shadowAlpha,
                              int shadowRadius, juce::Justification justification);

// A soft copy of the path filled in the colour, blurred in an image rendered at `renderScale` (below 1 is
// cheaper and softer) and drawn back with the given resampling quality.
void drawBlurredPath(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float radius, float renderScale,
                     juce::Graphics::ResamplingQuality quality);

// The tooltip text laid out at most 340 wide, sized to its lines.
juce::TextLayout makeTooltipLayout(const juce::String& text, juce::Colour colour);
