#pragma once

// A test of the plug-in's own components in windows on the fixture's X server: JUCE's GUI lives for the whole
// suite, and every test is skipped where no display could be opened (failed instead where one is required, as
// scripts/test.sh requires it).
#include "FixtureDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <memory>

class RealWindowTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        if (display().isNotEmpty())
            juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        parkPointer();
    }
    static void TearDownTestSuite() { juceInit.reset(); }

protected:
    // Marks the test skipped, or failed where a display is required, when there is no screen to open windows on;
    // either way SetUp then returns (IsSkipped()).
    static void skipWithoutScreen()
    {
        if (display().isEmpty())
            WUMP_SKIP_WITHOUT_SCREEN("no X display: ctest starts Xvfb for this test (install it with "
                                     "scripts/setup-deps.sh)");
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            WUMP_SKIP_WITHOUT_SCREEN("cannot open X display " << display());
    }

    // Also true after a fatal failure, such as a screen that was required and missing: a SetUp that stops on
    // IsSkipped() after skipWithoutScreen() then opens no window without a display, whichever way it went.
    static bool IsSkipped() { return ::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure(); }

    // Moves the server's pointer to the screen's far corner, where no test opens a window: a window that appears
    // under a pointer left by an earlier test gets an enter event at whatever moment it arrives, and a hovered knob
    // shows its value and remakes its picture. Requested before the windows are shown, it is done before they map.
    static void parkPointer()
    {
        if (display().isEmpty())
            return;
        if (const auto* screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            juce::Desktop::setMousePosition(screen->totalArea.getBottomRight() - juce::Point<int>(1, 1));
    }

    // Puts a component on the screen as a window of its own, at a place of the test's choosing.
    static void show(juce::Component& window, juce::Point<int> topLeft)
    {
        window.setTopLeftPosition(topLeft);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
    }

    // Chosen before anything opens a connection.
    static const juce::String& display()
    {
        static const juce::String chosen = chooseFixtureDisplay();
        return chosen;
    }

private:
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
};
