// The editor as a host shows it: the built WUMP.vst3's own window, embedded in a real top-level window on an
// X server, sized and resized by the host, and opened and closed while the audio thread keeps running.
#include "BundleHostTest.h"
#include "support/MessageWaits.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

namespace
{
// Xlib's error handler is one per process, and the host's JUCE and the plug-in's own JUCE each install theirs
// and later put back the one they found, so the process can end up with Xlib's default handler, which exits
// on the first error. X errors are normal while windows embedded across two connections come and go (JUCE
// ignores them all); this handler only counts them.
std::atomic<int> xErrors{0};
int countXError(Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

class HostWindow : public juce::DocumentWindow
{
public:
    HostWindow() : juce::DocumentWindow("WUMP host", juce::Colours::black, 0, true) {}
};

class Vst3Editor : public BundleHostTest
{
protected:
    // Every test begins without a preferences file: the plug-in finds its folder through the host's own HOME.
    void SetUp() override
    {
        BundleHostTest::SetUp();
        if (!setUpWentOn())
            return;
        juce::String error;
        instance = host->createInstance(error);
        ASSERT_NE(instance, nullptr) << error;
    }

    void TearDown() override
    {
        // A test that stopped early left its window up: it goes as close() takes it down, never while a message
        // that points at it is queued, so a failed assertion reports itself and nothing else.
        if (window != nullptr)
            close();
        instance.reset();
    }

    // Runs the message loop until the condition holds; false after a limit that no working machine reaches.
    static bool waitFor(const std::function<bool()>& condition) { return messages::runUntil(condition, 30000); }

    // Whether the host's window is mapped on the X server with a window of the plug-in's own mapped inside
    // the host's embedding window: what a user sees as the editor having appeared.
    bool pluginViewIsMapped() const { return window != nullptr && host->pluginViewIsMapped(*window); }

    // Opens the plug-in's editor in a top-level window and waits until it is on the screen; returns the
    // host-side editor component.
    juce::AudioProcessorEditor* open()
    {
        auto* editor = instance->createEditorIfNeeded();
        if (editor == nullptr)
            return nullptr;
        window = std::make_unique<HostWindow>();
        window->setContentOwned(editor, true);
        window->setTopLeftPosition(40, 40);
        window->setVisible(true);
        XSetErrorHandler(countXError);
        EXPECT_TRUE(waitFor([this] { return pluginViewIsMapped(); })) << "the plug-in's view never appeared";
        // And whatever the opening posted (the embedding's configure answers among it) has run.
        drainMessages();
        return editor;
    }

    // JUCE 7.0.5's host-side XEmbedComponent answers a ConfigureNotify of the embedded window by posting a
    // message that holds a raw pointer to itself; deleting the window while one is queued crashes the host.
    // A host must let the queue drain before it deletes a plug-in window: every message posted before a
    // marker has run once the marker has.
    static void drainMessages() { EXPECT_TRUE(messages::flushPosted(3, 30000)) << "the message queue did not drain"; }

    // Deletes the window once the queue has drained, then lets what the teardown posted run.
    void close()
    {
        drainMessages();
        window.reset();
        drainMessages();
    }

    // The editor is at this size and stays there once everything the resize posted has run.
    static bool settlesAt(const std::function<bool()>& sizeIsRight)
    {
        if (!waitFor(sizeIsRight))
            return false;
        drainMessages();
        return sizeIsRight();
    }

    // Whether a viewable window within `depth` levels below w has the bit gravity: what the server does with
    // its pixels when it is resized.
    static bool descendantHasBitGravity(::Window w, int gravity, int depth)
    {
        return host->anyChild(w,
                        [=](::Window child)
                        {
                            XWindowAttributes attributes{};
                            return (XGetWindowAttributes(host->display(), child, &attributes) != 0 &&
                                    attributes.map_state == IsViewable && attributes.bit_gravity == gravity) ||
                                   (depth > 1 && descendantHasBitGravity(child, gravity, depth - 1));
                        });
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<HostWindow> window;
};

// Keeps calling processBlock, as a host's audio thread does, until stopped.
class AudioThread
{
public:
    explicit AudioThread(juce::AudioProcessor& p) : processor(p)
    {
        thread = std::thread(
            [this]
            {
                juce::AudioBuffer<float> buffer(2, 512);
                juce::MidiBuffer midi;
                float phase = 0.0f;
                while (!stop.load())
                {
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                    {
                        const float v = 0.3f * std::sin(phase);
                        phase += 0.0576f;
                        buffer.setSample(0, i, v);
                        buffer.setSample(1, i, v);
                    }
                    processor.processBlock(buffer, midi);
                    ++blocks;
                }
            });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    std::atomic<int> blocks{0};

private:
    juce::AudioProcessor& processor;
    std::atomic<bool> stop{false};
    std::thread thread;
};
} // namespace

TEST_F(Vst3Editor, OpensInARealWindowAtItsFirstSize)
{
    ASSERT_TRUE(instance->hasEditor());
    auto* editor = open();
    ASSERT_NE(editor, nullptr);
    // Not JUCE's generic editor: the plug-in's own view, 700 x 683 with no preferences file.
    EXPECT_EQ(dynamic_cast<juce::GenericAudioProcessorEditor*>(editor), nullptr);
    EXPECT_EQ(editor->getWidth(), 700);
    EXPECT_EQ(editor->getHeight(), 683);
    ASSERT_NE(window->getPeer(), nullptr);
    EXPECT_TRUE(window->isShowing());
    close();
}

TEST_F(Vst3Editor, HostResizesWithinThePluginsLimits)
{
    auto* editor = open();
    ASSERT_NE(editor, nullptr);

    // A size on the editor's aspect ratio is taken as it is.
    editor->setSize(1050, 1024);
    EXPECT_TRUE(settlesAt([&] { return editor->getWidth() == 1050 && editor->getHeight() == 1024; }));
    EXPECT_EQ(editor->getWidth(), 1050);
    EXPECT_EQ(editor->getHeight(), 1024);

    // A size off the ratio is pulled onto it, and nothing exceeds the largest scale.
    editor->setSize(1050, 700);
    EXPECT_TRUE(settlesAt([&] { return editor->getHeight() == 700 && std::abs(editor->getWidth() - 717) <= 1; }));
    EXPECT_EQ(editor->getHeight(), 700);
    EXPECT_NEAR(editor->getWidth(), 717, 1);

    editor->setSize(3000, 3000);
    EXPECT_TRUE(settlesAt([&] { return editor->getWidth() <= 1750 && editor->getHeight() <= 1708; }));
    EXPECT_LE(editor->getWidth(), 1750);
    EXPECT_GE(editor->getWidth(), 1748);
    EXPECT_LE(editor->getHeight(), 1708);

    editor->setSize(100, 100);
    EXPECT_TRUE(settlesAt([&] { return editor->getWidth() >= 490 && editor->getHeight() >= 478; }));
    EXPECT_GE(editor->getWidth(), 490);
    EXPECT_GE(editor->getHeight(), 478);
    close();
}

TEST_F(Vst3Editor, ThePluginsWindowKeepsItsPixelsWhenResized)
{
    // Otherwise the server forgets the window's contents at every resize and reports all of it exposed, and
    // each step of a resize drag or of the panel's animation is painted over the whole window twice.
    ASSERT_NE(open(), nullptr);
    const auto hostWindow = (::Window)window->getPeer()->getNativeHandle();
    EXPECT_TRUE(waitFor(
        [&]
        {
            XSync(host->display(), False);
            return descendantHasBitGravity(hostWindow, NorthWestGravity, 3);
        }));
    close();
}

TEST_F(Vst3Editor, OpensAndClosesFiftyTimesWhileAudioRuns)
{
    AudioThread audio(*instance);
    for (int i = 0; i < 50; ++i)
    {
        auto* editor = open();
        ASSERT_NE(editor, nullptr) << i;
        EXPECT_GT(editor->getWidth(), 0);
        if (i % 10 == 3)
        {
            editor->setSize(490, 478);
            // The smallest scale; the plug-in rounds the height of 700 x 683 scaled to 490 wide up.
            EXPECT_TRUE(
                settlesAt([&] { return editor->getWidth() == 490 && std::abs(editor->getHeight() - 478) <= 1; }))
                << i << ": " << editor->getWidth() << " x " << editor->getHeight();
        }
        // The audio thread runs blocks while this window is up.
        const int blocks = audio.blocks.load();
        EXPECT_TRUE(waitFor([&] { return audio.blocks.load() > blocks; })) << i;
        close();
    }
    EXPECT_GT(audio.blocks.load(), 0);
}
