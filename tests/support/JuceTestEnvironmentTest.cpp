// The runner is headless whatever the environment says: a run started without DISPLAY, or with the desktop's,
// never connects to an X server that someone else may stop under it (the window tests have their own runner).
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>

TEST(JuceTestEnvironment, TheRunnerHasNoScreen)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    EXPECT_STREQ(display, "none");
    EXPECT_TRUE(juce::Desktop::getInstance().getDisplays().displays.isEmpty());
}
