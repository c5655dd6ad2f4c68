#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE keeps the mouse buttons it believes held in state that every window of the process shares: the modifier
// flags (juce::ModifierKeys::currentModifiers), which its X11 windows update from their own button events and hand
// on with every mouse event, and each mouse source's own button state. It hears of a release only through a window
// of its own. When the host closes the editor while a button is held on it, the release comes up over the host's
// window, or over none, and JUCE goes on believing the button held. Every event of the next editor's window then
// carries that button: the first press counts as part of the old drag, whose component is gone, so it reaches
// nothing, and its release arrives as a mouse-up without a press. The first click does nothing and the first drag
// writes nothing.
namespace stalemousebuttons
{
// Through a newly shown window's peer, lets go of every mouse drag whose component no longer exists: the shared
// flags lose their buttons, and the source gets its release at a place outside the window. Left to itself the
// source would let go only at the first event without a button, and send that release as a mouse-up to whatever
// component is then under the pointer, which never had the press. Whether the button is still down makes no
// difference: its press was not made on this window. A drag whose component is still there (in another window of
// the process) goes on. True when a drag was let go.
bool forget(juce::ComponentPeer& peer);
} // namespace stalemousebuttons
