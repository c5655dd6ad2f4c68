// An instance's first moments as a host lives them, through the built WUMP.vst3: the view made straight after the
// instance while its first preset list arrives, and a project's state carrying its preset into a new instance.
#include "BundleHostTest.h"
#include "support/MessageWaits.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
// The plug-in's user preset folder under the host's own HOME (BundleHost points XDG_CONFIG_HOME there).
juce::File userPresetFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return juce::File(juce::String(config != nullptr ? config : "")).getChildFile("Audio/Presets/CopperMoss/WUMP");
}

juce::String presetText(float wump)
{
    return "<Parameters><PARAM id=\"wump\" value=\"" + juce::String(wump) + "\"/></Parameters>";
}

// A host that, told a parameter changed, asks for its text at once (to show it beside an automation lane, say):
// JUCE's VST3 hosting takes the host's message-thread lock to ask.
struct TextAskingHost : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor* processor, int index, float value) override
    {
        if (auto* parameter = processor->getParameters()[index])
            parameter->getText(value, 64);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};

// A hung host cannot report itself: where one run is not over within the limit, the process says which and ends.
class RunLimit
{
public:
    RunLimit(int run, std::chrono::minutes limit)
        : watcher(
              [this, run, limit]
              {
                  std::unique_lock<std::mutex> guard(lock);
                  if (!ended.wait_for(guard, limit, [this] { return over; }))
                  {
                      std::fprintf(stderr, "run %d did not end within its limit: host and plug-in hang\n", run);
                      std::fflush(stderr);
                      std::_Exit(3);
                  }
              })
    {
    }

    ~RunLimit()
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            over = true;
        }
        ended.notify_all();
        watcher.join();
    }

private:
    std::mutex lock;
    std::condition_variable ended;
    bool over = false;
    std::thread watcher;
};

class Vst3Start : public BundleHostTest
{
protected:
    void SetUp() override
    {
        BundleHostTest::SetUp();
        if (!setUpWentOn())
            return;
        folder = userPresetFolder();
        folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory());
    }

    void TearDown() override
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    // The plug-in's own state chunk, as the host stores it in a project (JUCE's hosting keeps it in base64).
    static juce::String pluginState(juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock block;
        instance.getStateInformation(block);
        const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
        const auto* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr;
        juce::MemoryBlock chunk;
        if (component == nullptr || !chunk.fromBase64Encoding(component->getAllSubText()))
            return {};
        const auto plugin = juce::AudioProcessor::getXmlFromBinary(chunk.getData(), (int)chunk.getSize());
        return plugin != nullptr ? plugin->toString() : juce::String();
    }

    // A project's state with the plug-in's own element changed, the rest of its chunk (JUCE's own data after it)
    // kept as it is.
    template <typename Change> static juce::MemoryBlock edited(const juce::MemoryBlock& project, Change&& change)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary(project.getData(), (int)project.getSize());
        auto* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr;
        juce::MemoryBlock chunk;
        if (component == nullptr || !chunk.fromBase64Encoding(component->getAllSubText()) || chunk.getSize() < 9)
            return {};
        auto plugin = juce::AudioProcessor::getXmlFromBinary(chunk.getData(), (int)chunk.getSize());
        if (plugin == nullptr)
            return {};
        change(*plugin);
        // JUCE's block: "VC2!", the text's length, the text and a zero; its own data follows.
        const auto length = (size_t)juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(chunk.getData(), 4));
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary(*plugin, changed);
        if (chunk.getSize() > length + 9)
            changed.append(juce::addBytesToPointer(chunk.getData(), length + 9), chunk.getSize() - length - 9);
        component->deleteAllTextElements();
        component->addTextElement(changed.toBase64Encoding());
        juce::MemoryBlock out;
        juce::AudioProcessor::copyXmlToBinary(*xml, out);
        return out;
    }

    // Waits, running the host's message loop, until the plug-in's state holds every text.
    static bool stateSays(juce::AudioPluginInstance& instance, const juce::StringArray& texts)
    {
        return messages::runUntil(
            [&]
            {
                const auto state = pluginState(instance);
                for (const auto& text : texts)
                    if (!state.contains(text))
                        return false;
                return true;
            },
            60000);
    }

    juce::File folder;
};
} // namespace

TEST_F(Vst3Start, TheViewMadeAsTheFirstListArrivesNeverHangs)
{
    // A small library and no default stored: the starting preset waits for the first list and is its first.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(folder.getChildFile("Preset " + juce::String(i).paddedLeft('0', 2) + ".xml")
                        .replaceWithText(presetText(40.0f + (float)i)));

    for (int run = 0; run < 200; ++run)
    {
        SCOPED_TRACE(run);
        const RunLimit limit(run, std::chrono::minutes(2));
        juce::String error;
        auto instance = host->createInstance(error);
        ASSERT_NE(instance, nullptr) << error;
        TextAskingHost asking;
        instance->addListener(&asking);
        // The view is asked for at a moment that varies from run to run against the list's arrival: at once, or
        // up to some milliseconds later (the reading of a dozen presets takes about that).
        if (run % 8 != 0)
            std::this_thread::sleep_for(std::chrono::microseconds(500 * (run % 8)));
        std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        // The starting preset loaded (its values reach the host with its next processing).
        EXPECT_TRUE(stateSays(*instance, {"wump=\"40.0\""}));
        EXPECT_TRUE(messages::flushPosted(3));
        editor.reset();
        EXPECT_TRUE(messages::flushPosted(3));
        instance->removeListener(&asking);
        instance.reset();
        if (HasFailure())
            break;
    }
}

TEST_F(Vst3Start, AProjectsPresetComesBackInANewInstance)
{
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(folder.getChildFile("Preset " + juce::String(i).paddedLeft('0', 2) + ".xml")
                        .replaceWithText(presetText(40.0f + (float)i)));

    // A project saved with "Preset 07" loaded: the state of an instance that started with the first, as the
    // plug-in writes it with the seventh loaded.
    juce::MemoryBlock saved;
    {
        juce::String error;
        auto first = host->createInstance(error);
        ASSERT_NE(first, nullptr) << error;
        ASSERT_TRUE(stateSays(*first, {"presetName=\"Preset 00\""}));
        first->getStateInformation(saved);
    }
    const auto project = edited(saved,
                                [](juce::XmlElement& state)
                                {
                                    EXPECT_EQ(state.getStringAttribute("presetFile"), "Preset 00.xml");
                                    state.setAttribute("presetFile", "Preset 07.xml");
                                    state.setAttribute("presetName", "Preset 07");
                                    state.setAttribute("wump", 47.0);
                                });
    ASSERT_GT(project.getSize(), 0u);

    // Restored into a new instance right after it is made, its view opened at once: the preset is current as the
    // list brings it, the state's values stay.
    juce::String error;
    auto instance = host->createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    instance->setStateInformation(project.getData(), (int)project.getSize());
    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(stateSays(*instance, {"presetName=\"Preset 07\"", "wump=\"47.0\"", "presetChanged=\"0\""}));
    EXPECT_TRUE(messages::flushPosted(3));
    editor.reset();
    EXPECT_TRUE(messages::flushPosted(3));
}
