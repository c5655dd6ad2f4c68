#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

// The four typefaces compiled into the plug-in, made once while the plug-in's JUCE runs (in a host: from the
// first request until the host lets go of its last instance of the plug-in) and shared by every editor and font
// getter. They are not made again for each editor: a new set copies the font files (some 410 KB) and builds its
// glyph outlines afresh, and JUCE's glyph and text-arrangement caches, which tell fonts apart by family and size
// only, go on holding the faces of editors long closed. JUCE deletes the set at its shutdown, together with
// those caches and before any static object goes, so a host that lets go of its last instance leaves nothing to
// JUCE's leak detector; should JUCE start again, the next request makes a new set. (On Linux the bundle itself
// stays loaded until the process ends: it carries GNU-unique symbols of the C++ library.)
// A face that the platform cannot make from the embedded data stays null; the getters then fall back to an
// installed family. Fields are written only here and read-only afterwards. Message thread only.
class WumpTypefaces : private juce::DeletedAtShutdown
{
public:
    juce::Typeface::Ptr display; // condensed display face: title, readouts, labels, button texts
    juce::Typeface::Ptr ui;      // Space Grotesk Bold: menus, tooltips, sliders, dialogs
    juce::Typeface::Ptr mono;    // JetBrains Mono Bold: loaded with the others, no getter
    juce::Typeface::Ptr logo;    // Bagel Fat One: the maker name

    // getInstance() returns the process's set, made at the first request.
    JUCE_DECLARE_SINGLETON(WumpTypefaces, false)

private:
    WumpTypefaces();
    ~WumpTypefaces() override;

    JUCE_DECLARE_NON_COPYABLE(WumpTypefaces)
};
