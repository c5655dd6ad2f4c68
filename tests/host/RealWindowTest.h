#pragma once

// A test of the plug-in's own components in windows on the fixture's X server: JUCE's GUI lives for the whole
// suite, and every test is skipped where no display could be opened.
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
    }
    static void TearDownTestSuite() { juceInit.reset(); }

protected:
    // Marks the test skipped when there is no screen to open windows on; SetUp then returns (IsSkipped()).
    static void skipWithoutScreen()
    {
        if (display().isEmpty())
            GTEST_SKIP() << "no X display: ctest starts Xvfb for this test (install it with scripts/setup-deps.sh)";
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "cannot open X display " << display();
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
