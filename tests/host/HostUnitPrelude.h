#pragma once

// Seen first by every source of the host tests (the build passes it with -include), so several of them can share
// a compile unit. The bundle host drives JUCE's own X connection, so JUCE's GUI header must bring its X
// declarations the first time any source of the unit includes it; and Xlib's macros (None, Status, True, ...)
// must come after every header that uses such a word as a name: GoogleTest's and JUCE's DSP module's (its delay
// line names an interpolation None). Our own headers come after X's, so the macros that would stand for a name
// of ours go: no test draws X's polygons.
#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#ifndef JUCE_GUI_BASICS_INCLUDE_XHEADERS
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#undef Complex
