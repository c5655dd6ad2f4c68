#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Paints what a window has waiting to be painted now, rather than at the window's next frame, and hands the picture
// to the window system at once: JUCE paints a window at its next frame and leaves the picture in the connection's
// buffer until its next frame after that, so a window that has just appeared (a menu's level) would show up to two
// frames later than it could. Does nothing for a component that is not on the screen.
namespace paintnow
{
void paintAndSend(juce::Component& window);
} // namespace paintnow
