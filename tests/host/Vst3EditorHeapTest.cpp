// What a host's process keeps of the editors it has opened: a host that loads the built WUMP.vst3 and keeps one
// instance alive (so the plug-in stays loaded and its JUCE initialised) creates one instance after another, opens
// each one's editor in a real top-level window on an X server, closes it and deletes the instance. Once the first
// openings have made whatever the plug-in makes once, the heap must stay where it is: an opening that leaves a few
// kilobytes behind (a typeface made again, with JUCE's glyph caches keeping the copies) grows it by megabytes over
// a session.
// JUCE's own X connection, which the host below has to look after.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "FixtureDisplay.h"
#include "support/MessageWaits.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator keeps its own books (its runtime has this; not every compiler ships the header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace
{
juce::File bundle()
{
    return juce::File(WUMP_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

const juce::String displayName = chooseFixtureDisplay();

// Bytes the process has allocated and not freed, both JUCE copies' and the host's alike.
double heapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return (double)__sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    return (double)(info.uordblks + info.hblkhd);
#endif
}

// Xlib's error handler is one per process, and the host's JUCE and the plug-in's own JUCE each install theirs and
// later put back the one they found; X errors are normal while embedded windows come and go, so they are ignored.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

class Vst3EditorHeap : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (displayName.isEmpty())
            return;
        home = std::make_unique<juce::TemporaryFile>();
        home->getFile().createDirectory();
        setenv("HOME", home->getFile().getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", home->getFile().getChildFile(".config").getFullPathName().toRawUTF8(), 1);

        juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        xDisplay = XOpenDisplay(displayName.toRawUTF8());
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile(descriptions, bundle().getFullPathName());
    }

    static void TearDownTestSuite()
    {
        descriptions.clear();
        format.reset();
        if (xDisplay != nullptr)
            XCloseDisplay(xDisplay);
        xDisplay = nullptr;
        juceInit.reset();
        if (home != nullptr)
            home->getFile().deleteRecursively();
        home.reset();
    }

    void SetUp() override
    {
        if (displayName.isEmpty())
            WUMP_SKIP_WITHOUT_SCREEN("no X display: ctest starts Xvfb for this test (install it with "
                                     "scripts/setup-deps.sh)");
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr || xDisplay == nullptr)
            WUMP_SKIP_WITHOUT_SCREEN("cannot open X display " << displayName);
        ASSERT_EQ(descriptions.size(), 1);
    }

    static std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription(*descriptions[0], 48000.0, 512, error);
        EXPECT_NE(instance, nullptr) << error;
        if (instance != nullptr)
            instance->prepareToPlay(48000.0, 512);
        return instance;
    }

    // A fresh instance's editor in a top-level window until the plug-in's own view is mapped on the server and
    // what the opening posted has run; then the window goes, the queue drains and the instance goes. False when
    // the view never appeared.
    static bool openAndCloseAnEditor()
    {
        auto instance = createInstance();
        if (instance == nullptr)
            return false;
        auto* editor = instance->createEditorIfNeeded();
        if (editor == nullptr)
            return false;
        auto window = std::make_unique<juce::DocumentWindow>("WUMP host", juce::Colours::black, 0, true);
        window->setContentOwned(editor, true);
        window->setTopLeftPosition(40, 40);
        window->setVisible(true);
        XSetErrorHandler(ignoreXError);
        const bool shown = messages::runUntil([&] { return pluginViewIsMapped(*window); });
        // JUCE 7.0.5's host-side embedding posts messages that point at the window: they run before it goes.
        drain();
        window.reset();
        drain();
        instance.reset();
        drain();
        discardHostXEvents();
        return shown;
    }

    // JUCE 7.0.5 reads its X connection only when the socket has data, but its own XSync calls (one as each window
    // goes) read the server's events into Xlib's queue first, so a dozen events an opening stay queued for good
    // and the host's heap grows by some 3 KB an opening, whatever the plug-in does. With every window of the host
    // gone they are for windows that no longer exist: this host drops them, as a host whose event loop works
    // would have read them.
    static void discardHostXEvents()
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
            XSync(display, True);
    }

    static void drain() { EXPECT_TRUE(messages::flushPosted(3)) << "the message queue did not drain"; }

    // The host's window is viewable with a viewable window of the plug-in's two levels inside it.
    static bool pluginViewIsMapped(juce::Component& window)
    {
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return false;
        XSync(xDisplay, False);
        const auto host = (::Window)peer->getNativeHandle();
        return isViewable(host) && hasViewableDescendant(host, 2);
    }

    static bool isViewable(::Window w)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(xDisplay, w, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    static bool hasViewableDescendant(::Window w, int depth)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(xDisplay, w, &root, &parent, &children, &count) == 0)
            return false;
        bool found = false;
        for (unsigned int i = 0; i < count && !found; ++i)
            found = isViewable(children[i]) && (depth <= 1 || hasViewableDescendant(children[i], depth - 1));
        if (children != nullptr)
            XFree(children);
        return found;
    }

    static inline Display* xDisplay = nullptr;
    static inline std::unique_ptr<juce::TemporaryFile> home;
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    static inline std::unique_ptr<juce::VST3PluginFormat> format;
    static inline juce::OwnedArray<juce::PluginDescription> descriptions;
};
} // namespace

TEST_F(Vst3EditorHeap, EditorsOpenedOneAfterAnotherKeepNothing)
{
    // The instance the host keeps: with it the plug-in stays loaded and its JUCE running between the openings.
    const auto kept = createInstance();
    ASSERT_NE(kept, nullptr);

    // By the twentieth opening whatever the plug-in makes once exists and JUCE's caches have their sizes. From
    // there on, an opening that kept 3 KB would add 0.24 MB by the hundredth; the host's own allocations move the
    // heap by a few kilobytes over the same openings.
    constexpr int settled = 20, openings = 100;
    constexpr double boundBytes = 192.0 * 1024.0;
    const auto started = std::chrono::steady_clock::now();
    double heapAtSettled = 0.0;
    for (int i = 1; i <= openings; ++i)
    {
        ASSERT_TRUE(openAndCloseAnEditor()) << "opening " << i << ": the plug-in's view never appeared";
        if (i == settled)
            heapAtSettled = heapBytes();
    }
    const double growth = heapBytes() - heapAtSettled;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("heap at opening %d: %.2f MB; at opening %d: %.1f KB more (%d openings in %.1f s)\n", settled,
                heapAtSettled / 1048576.0, openings, growth / 1024.0, openings, seconds);
    EXPECT_LT(growth, boundBytes) << "the heap grew by " << growth / 1024.0 << " KB from opening " << settled
                                  << " to opening " << openings;
}
