// Every test runs with JUCE initialised as in a host: a message manager whose thread is the test's main
// thread, so code that posts to the message thread or checks for it behaves as it does in a DAW. Held for
// the whole run, so a test's own initialiser going out of scope never shuts the message manager down.
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class JuceTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        runHeadless();
        useCacheOfItsOwn();
        juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        juceInit.reset();
        if (ownCache.isNotEmpty())
            juce::File(ownCache).deleteRecursively();
    }

private:
    // No test here needs a screen: windows are stand-in peers that paint into images (RepaintRecorder), and the
    // real-window tests live in the host runner, on the display of ctest's Xvfb fixture. So this runner never
    // connects to an X server, whatever the environment says. With DISPLAY unset JUCE would try ":0", which may be
    // that fixture's private server (or anyone's), and a run would die with it when the fixture stops it. A
    // display name without a colon cannot be parsed, so the connection fails at once, before any socket is
    // opened, and JUCE carries on headless, with no displays.
    static void runHeadless() { setenv("DISPLAY", "none", 1); }

    // What the program keeps in the user's cache folder (the preset library's index) goes into a folder of the
    // run's own, never the real one: a test that does not point the application-data folders elsewhere still
    // writes nothing of the user's. A runner started by another (a child process of a test) shares its parent's.
    void useCacheOfItsOwn()
    {
        if (std::getenv("WUMP_TESTS_CACHE_HOME") != nullptr)
            return;
        const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getChildFile("wump_test_cache_" + juce::Uuid().toString());
        folder.createDirectory();
        ownCache = folder.getFullPathName();
        setenv("XDG_CACHE_HOME", ownCache.toRawUTF8(), 1);
        setenv("WUMP_TESTS_CACHE_HOME", ownCache.toRawUTF8(), 1);
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    juce::String ownCache;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceTestEnvironment);
} // namespace
