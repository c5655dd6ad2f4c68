#pragma once

// JUCE's own X connection, which the host looks after as editors come and go: this header comes before its
// includer's JUCE GUI headers, so the X declarations are there, and after GoogleTest's, which X's macros break.
#ifndef JUCE_GUI_BASICS_INCLUDE_XHEADERS
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include "../support/MessageWaits.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <functional>
#include <memory>

// A small host of the built WUMP.vst3: a HOME of its own (so the plug-in begins without a preferences file and
// never touches the user's), JUCE's GUI running, the bundle's description, and a connection of its own to the X
// server for asking what the server shows, so JUCE's connection gets no more events than it would anyway.
class BundleHost
{
public:
    // An empty display name opens the one DISPLAY names.
    explicit BundleHost(const juce::String& displayName)
    {
        home.getFile().createDirectory();
        setenv("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", home.getFile().getChildFile(".config").getFullPathName().toRawUTF8(), 1);

        juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        xDisplay = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.toRawUTF8());
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile(descriptions, bundle().getFullPathName());
    }

    ~BundleHost()
    {
        descriptions.clear();
        format.reset();
        if (xDisplay != nullptr)
            XCloseDisplay(xDisplay);
        juceInit.reset();
        home.getFile().deleteRecursively();
    }

    BundleHost(const BundleHost&) = delete;
    BundleHost& operator=(const BundleHost&) = delete;

    static juce::File bundle()
    {
        return juce::File(WUMP_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
    }

    // How many plug-ins the bundle was found to hold: one when it loaded.
    int pluginCount() const { return descriptions.size(); }

    // The bundle's description, as a host keeps it from a scan; null when the bundle gave none.
    const juce::PluginDescription* description() const { return descriptions.isEmpty() ? nullptr : descriptions[0]; }

    Display* display() const { return xDisplay; }

    // A fresh instance, prepared to play; null (with the reason in error) when the bundle gives none.
    std::unique_ptr<juce::AudioPluginInstance> createInstance(juce::String& error) const
    {
        if (descriptions.isEmpty())
        {
            error = "the bundle holds no plug-in";
            return {};
        }
        auto instance = format->createInstanceFromDescription(*descriptions[0], 48000.0, 512, error);
        if (instance != nullptr)
            instance->prepareToPlay(48000.0, 512);
        return instance;
    }

    // Whether the host's window is mapped on the X server with a window of the plug-in's own mapped inside the
    // host's embedding window: what a user sees as the editor having appeared.
    bool pluginViewIsMapped(juce::Component& window) const
    {
        auto* peer = window.getPeer();
        if (peer == nullptr || xDisplay == nullptr)
            return false;
        XSync(xDisplay, False);
        const auto host = (::Window)peer->getNativeHandle();
        return isViewable(host) && hasViewableDescendant(host, 2);
    }

    // A fresh instance's editor in a top-level window until the plug-in's own view is mapped on the server and
    // what the opening posted has run; then the window goes, the queue drains and the instance goes. False when
    // there was no instance or editor, the view never appeared, or the queue did not drain.
    bool openAndCloseAnEditor() const
    {
        juce::String error;
        auto instance = createInstance(error);
        auto* editor = instance != nullptr ? instance->createEditorIfNeeded() : nullptr;
        if (editor == nullptr)
            return false;
        auto window = std::make_unique<juce::DocumentWindow>("WUMP host", juce::Colours::black, 0, true);
        window->setContentOwned(editor, true);
        window->setTopLeftPosition(40, 40);
        window->setVisible(true);
        XSetErrorHandler(ignoreXError);
        const bool shown = messages::runUntil([&] { return pluginViewIsMapped(*window); });
        // JUCE 7.0.5's host-side embedding posts messages that point at the window: they run before it goes.
        bool drained = messages::flushPosted(3);
        window.reset();
        drained = messages::flushPosted(3) && drained;
        instance.reset();
        drained = messages::flushPosted(3) && drained;
        discardHostXEvents();
        return shown && drained;
    }

    bool isViewable(::Window w) const
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(xDisplay, w, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    // Whether any window directly below w is one the predicate picks.
    bool anyChild(::Window w, const std::function<bool(::Window)>& picks) const
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(xDisplay, w, &root, &parent, &children, &count) == 0)
            return false;
        bool found = false;
        for (unsigned int i = 0; i < count && !found; ++i)
            found = picks(children[i]);
        if (children != nullptr)
            XFree(children);
        return found;
    }

    // A viewable window `depth` or more levels below w.
    bool hasViewableDescendant(::Window w, int depth) const
    {
        return anyChild(w, [this, depth](::Window child)
                        { return isViewable(child) && (depth <= 1 || hasViewableDescendant(child, depth - 1)); });
    }

private:
    // Xlib's error handler is one per process, and the host's JUCE and the plug-in's own JUCE each install theirs
    // and later put back the one they found; X errors are normal while embedded windows come and go.
    static int ignoreXError(Display*, XErrorEvent*) { return 0; }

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

    juce::TemporaryFile home;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    Display* xDisplay = nullptr;
    std::unique_ptr<juce::VST3PluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};
