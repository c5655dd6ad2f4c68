#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Asks the window system to keep a window's pixels where they are when the window is resized, and to report
// as newly exposed only the area the resize adds. By default an X server forgets a resized window's contents
// and exposes all of it, so every step of a resize drag or of an animated height was painted twice over the
// whole window: once for the resize and once more for the exposure, which at large scales is where the
// message thread spent most of a step. Elsewhere (or without an X connection) it does nothing.
namespace windowgravity
{
// True when the request reached the window system.
bool keepContentsOnResize(juce::ComponentPeer& peer);
} // namespace windowgravity
