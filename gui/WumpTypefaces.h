#pragma once

#include <juce_graphics/juce_graphics.h>

// The four typefaces compiled into the plug-in, made once per set and shared process-wide through
// juce::SharedResourcePointer<WumpTypefaces>: the set lives while someone holds it (the editor's
// look-and-feel for the editor's whole life; each font getter for the length of its call).
// A face that the platform cannot make from the embedded data stays null; the getters then fall back to an
// installed family. Fields are written only here and read-only afterwards.
class WumpTypefaces
{
public:
    WumpTypefaces();
    ~WumpTypefaces();

    juce::Typeface::Ptr display; // condensed display face: title, readouts, labels, button texts
    juce::Typeface::Ptr ui;      // Space Grotesk Bold: menus, tooltips, sliders, dialogs
    juce::Typeface::Ptr mono;    // JetBrains Mono Bold: loaded with the others, no getter
    juce::Typeface::Ptr logo;    // Bagel Fat One: the maker name

    JUCE_DECLARE_NON_COPYABLE(WumpTypefaces)
};
