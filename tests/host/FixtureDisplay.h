#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// The display that ctest's Xvfb fixture started (or the caller's own), chosen before anything opens a connection,
// so a window test never falls back to whatever ":0" happens to be.
inline juce::String chooseFixtureDisplay()
{
    const auto display = juce::File(WUMP_XVFB_STATE).getChildFile("display").loadFileAsString().trim();
    if (display.isNotEmpty())
    {
        setenv("DISPLAY", display.toRawUTF8(), 1);
        return display;
    }
    const char* existing = std::getenv("DISPLAY");
    return existing != nullptr ? juce::String(existing) : juce::String();
}
