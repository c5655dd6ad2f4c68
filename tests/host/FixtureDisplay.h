#pragma once

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// The display that ctest's Xvfb fixture started (or the caller's own), chosen before anything opens a connection,
// so a window test never falls back to whatever ":0" happens to be. WUMP_XVFB_STATE in the environment names
// another fixture folder than the build's own (the check that a missing display fails points it at an empty one).
inline juce::String chooseFixtureDisplay()
{
    const char* stateOverride = std::getenv("WUMP_XVFB_STATE");
    const juce::File state(stateOverride != nullptr && *stateOverride != '\0' ? juce::String(stateOverride)
                                                                              : juce::String(WUMP_XVFB_STATE));
    const auto display = state.getChildFile("display").loadFileAsString().trim();
    if (display.isNotEmpty())
    {
        setenv("DISPLAY", display.toRawUTF8(), 1);
        return display;
    }
    const char* existing = std::getenv("DISPLAY");
    return existing != nullptr ? juce::String(existing) : juce::String();
}

// Whether a window test must have its screen: scripts/test.sh installs Xvfb and sets WUMP_REQUIRE_DISPLAY=1, so
// there a display that cannot be opened, or a server without the test extension, is a broken set-up and not a
// reason to skip. Run by hand without it, the window tests skip and say why.
inline bool fixtureDisplayRequired()
{
    const char* required = std::getenv("WUMP_REQUIRE_DISPLAY");
    return required != nullptr && *required != '\0' && std::strcmp(required, "0") != 0;
}

// Skips the test, giving the reason, or fails it with the same reason where a display is required. Like
// GTEST_SKIP and GTEST_FAIL it returns from the function it stands in.
#define WUMP_SKIP_WITHOUT_SCREEN(reason)                                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        if (fixtureDisplayRequired())                                                                                  \
        {                                                                                                              \
            GTEST_FAIL() << reason << " (WUMP_REQUIRE_DISPLAY is set: a window test must not skip)";                   \
        }                                                                                                              \
        else                                                                                                           \
        {                                                                                                              \
            GTEST_SKIP() << reason;                                                                                    \
        }                                                                                                              \
    } while (false)
