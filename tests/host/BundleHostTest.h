#pragma once

#include "FixtureDisplay.h"
#include "BundleHost.h"
#include <gtest/gtest.h>

#include <memory>

// A suite whose tests host the built WUMP.vst3 on the fixture's X server: one host for the suite, so the plug-in
// is loaded once, and a test that skips (or fails where a display is required) when there is no screen.
class BundleHostTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (displayName.isNotEmpty())
            host = std::make_unique<BundleHost>(displayName);
    }

    static void TearDownTestSuite() { host.reset(); }

    // A suite's own SetUp calls this first and goes on only while the test neither skipped nor failed.
    void SetUp() override
    {
        if (displayName.isEmpty())
            WUMP_SKIP_WITHOUT_SCREEN("no X display: ctest starts Xvfb for this test (install it with "
                                     "scripts/setup-deps.sh)");
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr || host->display() == nullptr)
            WUMP_SKIP_WITHOUT_SCREEN("cannot open X display " << displayName);
        ASSERT_EQ(host->pluginCount(), 1);
    }

    bool setUpWentOn() const { return !IsSkipped() && !HasFailure(); }

    static inline const juce::String displayName = chooseFixtureDisplay();
    static inline std::unique_ptr<BundleHost> host;
};
