// The editor as a host shows it: the built WUMP.vst3's own window, embedded in a real top-level window on an
// X server, sized and resized by the host, and opened and closed while the audio thread keeps running.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace
{
juce::File bundle()
{
    return juce::File(WUMP_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

// The display that ctest's fixture started (or the caller's own). Chosen before anything opens a connection.
juce::String chooseDisplay()
{
    {
        const auto file = juce::File(WUMP_XVFB_STATE).getChildFile("display");
        const auto display = file.loadFileAsString().trim();
        if (display.isNotEmpty())
        {
            setenv("DISPLAY", display.toRawUTF8(), 1);
            return display;
        }
    }
    const char* existing = std::getenv("DISPLAY");
    return existing != nullptr ? juce::String(existing) : juce::String();
}

const juce::String displayName = chooseDisplay();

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

class Vst3Editor : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (displayName.isEmpty())
            return;
        // Every test begins without a preferences file: the plug-in finds its folder through HOME.
        home = std::make_unique<juce::TemporaryFile>();
        home->getFile().createDirectory();
        setenv("HOME", home->getFile().getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", home->getFile().getChildFile(".config").getFullPathName().toRawUTF8(), 1);

        juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile(descriptions, bundle().getFullPathName());
    }

    static void TearDownTestSuite()
    {
        descriptions.clear();
        format.reset();
        juceInit.reset();
        if (home != nullptr)
            home->getFile().deleteRecursively();
        home.reset();
    }

    void SetUp() override
    {
        if (displayName.isEmpty())
            GTEST_SKIP() << "no X display: ctest starts Xvfb for this test (install it with scripts/setup-deps.sh)";
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "cannot open X display " << displayName;
        ASSERT_EQ(descriptions.size(), 1);
        juce::String error;
        instance = format->createInstanceFromDescription(*descriptions[0], 48000.0, 512, error);
        ASSERT_NE(instance, nullptr) << error;
        instance->prepareToPlay(48000.0, 512);
    }

    void TearDown() override
    {
        window.reset();
        instance.reset();
    }

    static void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    // Opens the plug-in's editor in a top-level window; returns the host-side editor component.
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
        pump(30);
        return editor;
    }

    // JUCE 7.0.5's host-side XEmbedComponent answers a ConfigureNotify of the embedded window by posting a
    // message that holds a raw pointer to itself; deleting the window while one is queued crashes the host.
    // A host must let the queue drain before it deletes a plug-in window: every message posted before a
    // marker has run once the marker has.
    static void drainMessages()
    {
        for (int round = 0; round < 3; ++round)
        {
            auto done = std::make_shared<std::atomic<bool>>(false);
            juce::MessageManager::callAsync([done] { *done = true; });
            for (int i = 0; i < 1000 && !done->load(); ++i)
                pump(2);
        }
    }

    void close()
    {
        drainMessages();
        window.reset();
        pump(5);
    }

    static inline std::unique_ptr<juce::TemporaryFile> home;
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    static inline std::unique_ptr<juce::VST3PluginFormat> format;
    static inline juce::OwnedArray<juce::PluginDescription> descriptions;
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
    pump(30);
    EXPECT_EQ(editor->getWidth(), 1050);
    EXPECT_EQ(editor->getHeight(), 1024);

    // A size off the ratio is pulled onto it, and nothing exceeds the largest scale.
    editor->setSize(1050, 700);
    pump(30);
    EXPECT_EQ(editor->getHeight(), 700);
    EXPECT_NEAR(editor->getWidth(), 717, 1);

    editor->setSize(3000, 3000);
    pump(30);
    EXPECT_LE(editor->getWidth(), 1750);
    EXPECT_GE(editor->getWidth(), 1748);
    EXPECT_LE(editor->getHeight(), 1708);

    editor->setSize(100, 100);
    pump(30);
    EXPECT_GE(editor->getWidth(), 490);
    EXPECT_GE(editor->getHeight(), 478);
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
            editor->setSize(490, 478);
        pump(10);
        close();
    }
    EXPECT_GT(audio.blocks.load(), 0);
}
