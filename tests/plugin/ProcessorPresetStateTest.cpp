// The current preset in the host's state: a project reopened shows the preset it was saved with, whatever the
// new instance would have started with, and an instance's starting preset never undoes what was set before it.
#include "plugin/ProcessorFixture.h"
#include "presets/PresetManager.h"
#include "support/MessageWaits.h"
#include "tests/presets/PresetTestSupport.h"

#include <atomic>
#include <optional>
#include <thread>

namespace
{
class ProcessorPresetState : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        writePreset(false, "Alpha", {{"wump", 11.0f}, {"buzz", 1.0f}});
        writePreset(false, "Bravo", {{"wump", 22.0f}, {"buzz", 2.0f}});
        writePreset(false, "Charlie", {{"wump", 33.0f}, {"buzz", 3.0f}});
    }

    // A state taken from an instance once `prepare` has set it up; the instance then goes, and its list with it.
    template <typename Prepare> juce::MemoryBlock stateOf(Prepare&& prepare)
    {
        juce::MemoryBlock saved;
        GainAudioProcessor source;
        EXPECT_TRUE(presets_test::listTakenIn(*source.presetManager));
        prepare(source);
        source.apvts.copyState(); // the tree's own timer would write the values back into its state
        source.getStateInformation(saved);
        return saved;
    }

    juce::MemoryBlock stateWith(const juce::String& name)
    {
        return stateOf([&](GainAudioProcessor& p) { ASSERT_TRUE(p.presetManager->loadPresetByName(name)); });
    }

    // A new instance with the state restored right after its constructor, as hosts do (on the message thread or
    // on a thread of the host's), its list then taken in and what was handed over run.
    static std::unique_ptr<GainAudioProcessor> restored(const juce::MemoryBlock& state, bool onHostThread = false)
    {
        auto p = std::make_unique<GainAudioProcessor>();
        const auto restore = [&] { p->setStateInformation(state.getData(), (int)state.getSize()); };
        if (onHostThread)
            std::thread(restore).join();
        else
            restore();
        EXPECT_TRUE(presets_test::listTakenIn(*p->presetManager));
        EXPECT_TRUE(messages::flushPosted(2));
        return p;
    }

    // The state's text with its attributes changed: an empty value removes one.
    static juce::MemoryBlock edited(const juce::MemoryBlock& state,
                                    std::initializer_list<std::pair<const char*, juce::String>> changes)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
        EXPECT_NE(xml, nullptr);
        juce::MemoryBlock out;
        if (xml == nullptr)
            return out;
        for (const auto& [name, value] : changes)
        {
            if (value.isEmpty())
                xml->removeAttribute(name);
            else
                xml->setAttribute(name, value);
        }
        juce::AudioProcessor::copyXmlToBinary(*xml, out);
        return out;
    }

    void storeDefault(const juce::String& name, const juce::File& file = {})
    {
        withPreferences(
            [&](juce::PropertySet& props)
            {
                props.setValue(WumpPrefs::defaultPresetKey, name);
                if (file == juce::File())
                    props.removeValue(WumpPrefs::defaultPresetFileKey);
                else
                    props.setValue(WumpPrefs::defaultPresetFileKey, file.getFullPathName());
            });
    }
};
} // namespace

TEST_F(ProcessorPresetState, AReopenedProjectShowsItsPresetOverTheDefault)
{
    const auto state = stateWith("Bravo");
    for (const auto& defaultName : {juce::String(), juce::String("Alpha")})
        for (const bool onHostThread : {false, true})
        {
            SCOPED_TRACE("default \"" + defaultName + "\", " + (onHostThread ? "host thread" : "message thread"));
            storeDefault(defaultName);
            const auto p = restored(state, onHostThread);
            auto& manager = *p->presetManager;
            EXPECT_EQ(manager.getCurrentPresetName(), "Bravo");
            EXPECT_FALSE(manager.isModified());
            EXPECT_EQ(manager.getPresetValue("wump"), std::optional<float>(22.0f));
            EXPECT_EQ(value(*p, "wump"), 22.0f);
            manager.loadNextPreset();
            EXPECT_EQ(manager.getCurrentPresetName(), "Charlie");
        }
}

TEST_F(ProcessorPresetState, APresetChangedBeforeTheSaveComesBackChangedWithTheSessionsValues)
{
    const auto state = stateOf(
        [](GainAudioProcessor& p)
        {
            ASSERT_TRUE(p.presetManager->loadPresetByName("Bravo"));
            set(p, "buzz", 99.0f);
        });
    storeDefault("Alpha");
    const auto p = restored(state);
    EXPECT_EQ(p->presetManager->getCurrentPresetName(), "Bravo");
    EXPECT_TRUE(p->presetManager->isModified());
    EXPECT_EQ(value(*p, "buzz"), 99.0f);
    EXPECT_EQ(p->presetManager->getPresetValue("buzz"), std::optional<float>(2.0f));

    // And saved again, the mark goes with it.
    juce::MemoryBlock again;
    p->getStateInformation(again);
    const auto q = restored(again);
    EXPECT_EQ(q->presetManager->getCurrentPresetName(), "Bravo");
    EXPECT_TRUE(q->presetManager->isModified());
}

TEST_F(ProcessorPresetState, OfTwoPresetsOfOneNameTheSessionsFileIsCurrent)
{
    writePreset(false, "Deep/Bravo", {{"wump", 77.0f}});
    const auto deep = presetFolder(false).getChildFile("Deep/Bravo.xml");
    const auto state = stateOf([&](GainAudioProcessor& p) { ASSERT_TRUE(p.presetManager->loadPresetFile(deep)); });
    for (const auto& defaultName : {juce::String(), juce::String("Bravo")})
    {
        SCOPED_TRACE(defaultName);
        storeDefault(defaultName, defaultName.isEmpty() ? juce::File() : presetFolder(false).getChildFile("Bravo.xml"));
        const auto p = restored(state);
        EXPECT_EQ(p->presetManager->getCurrentFile(), deep);
        EXPECT_EQ(p->presetManager->getPresetValue("wump"), std::optional<float>(77.0f));
        EXPECT_EQ(value(*p, "wump"), 77.0f);
    }
}

TEST_F(ProcessorPresetState, AStateThatNamesNoPresetLeavesNoneCurrentOverTheDefault)
{
    // Written the old way (no preset in it), or with none current.
    const auto withBravo = stateWith("Bravo");
    const auto old = edited(withBravo, {{"presetFolder", {}}, {"presetFile", {}}, {"presetName", {}}, {"presetChanged", {}}});
    const auto none = edited(withBravo, {{"presetFolder", "none"}});
    storeDefault("Alpha");
    for (const auto* state : {&old, &none})
    {
        const auto p = restored(*state);
        auto& manager = *p->presetManager;
        EXPECT_EQ(manager.getCurrentPresetName(), "");
        EXPECT_EQ(manager.getCurrentIndex(), -1);
        EXPECT_FALSE(manager.isModified());
        EXPECT_EQ(manager.getPresetValue("wump"), std::nullopt);
        EXPECT_EQ(value(*p, "wump"), 22.0f);
    }
}

TEST_F(ProcessorPresetState, APresetNamedOutsideTheFoldersIsNeitherReadNorCurrent)
{
    // Presets beside the folder and elsewhere, and a link in the user folder that leads out to them: the list
    // holds the linked one (its walk follows links), a state's reference never reaches it.
    const auto outside = common().getParentDirectory().getChildFile("Elsewhere");
    ASSERT_TRUE(outside.createDirectory());
    ASSERT_TRUE(outside.getChildFile("Evil.xml").replaceWithText(
        "<Parameters><PARAM id=\"wump\" value=\"99\"/></Parameters>"));
    ASSERT_TRUE(presetFolder(false).getParentDirectory().getChildFile("Evil.xml").replaceWithText(
        "<Parameters><PARAM id=\"wump\" value=\"98\"/></Parameters>"));
    ASSERT_TRUE(outside.createSymbolicLink(presetFolder(false).getChildFile("Linked"), true));
    storeDefault("Alpha");

    const auto state = stateWith("Bravo");
    const juce::String huge = juce::String::repeatedString("a/", 5000) + "Evil.xml";
    const struct
    {
        const char* what;
        const char* folder;
        juce::String path, name;
    } cases[] = {
        {"a climb out", "user", "../Evil.xml", "Evil"},
        {"a climb out and back", "user", "Sub/../../WUMP/Bravo.xml", "Bravo"},
        {"an absolute path", "user", outside.getChildFile("Evil.xml").getFullPathName(), "Evil"},
        {"a link out", "user", "Linked/Evil.xml", "Evil"},
        {"a huge path", "user", huge, "Evil"},
        {"a name not the file's", "user", "Bravo.xml", "Alpha"},
        {"an unknown folder", "elsewhere", "Bravo.xml", "Bravo"},
        {"a file that is gone", "user", "Gone.xml", "Gone"},
        {"a file of no preset", "user", "Broken.xml", "Broken"},
    };
    ASSERT_TRUE(presetFolder(false).getChildFile("Broken.xml").replaceWithText("no preset"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto p = restored(
            edited(state, {{"presetFolder", c.folder}, {"presetFile", c.path}, {"presetName", c.name}}));
        auto& manager = *p->presetManager;
        EXPECT_EQ(manager.getCurrentIndex(), -1);
        EXPECT_EQ(manager.getCurrentFile(), juce::File());
        EXPECT_NE(manager.getCurrentPresetName(), "Alpha");
        EXPECT_EQ(manager.getPresetValue("wump"), std::nullopt);
        // The rest of the state restores.
        EXPECT_EQ(value(*p, "wump"), 22.0f);
        EXPECT_EQ(value(*p, "buzz"), 2.0f);
    }
}

TEST_F(ProcessorPresetState, AParameterSetBeforeTheFirstListStaysSetAfterItArrives)
{
    writePreset(false, "INIT", {{"wump", 20.0f}, {"buzz", 20.0f}});
    writePreset(true, "Factory", {{"wump", 80.0f}, {"buzz", 80.0f}});
    writePreset(false, "Deep/Usr", {{"wump", 70.0f}, {"buzz", 70.0f}});
    const struct
    {
        const char* what;
        juce::String name;
        juce::File file;
    } cases[] = {
        {"no default", {}, {}},
        {"a factory default", "Factory", presetFolder(true).getChildFile("Factory.xml")},
        {"a user default by name", "Usr", {}},
    };
    for (const auto& c : cases)
        for (const char* id : {"wump", "buzz"})
        {
            SCOPED_TRACE(juce::String(c.what) + ", " + id);
            storeDefault(c.name, c.file);
            GainAudioProcessor p;
            set(p, id, 55.0f);
            ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
            ASSERT_TRUE(messages::flushPosted(2));
            EXPECT_EQ(value(p, id), 55.0f);
        }
}

// The state restored on a host's thread while the message thread steps through presets: one thread at a time
// touches the waiting start, the current preset and what the state restores.
TEST_F(ProcessorPresetState, AStateRestoredOnAHostsThreadWhileTheMessageThreadLoadsPresets)
{
    const auto state = stateWith("Bravo");
    for (int round = 0; round < 3; ++round)
    {
        GainAudioProcessor p;
        std::atomic<bool> done{false};
        std::thread host(
            [&]
            {
                juce::MemoryBlock saved;
                for (int i = 0; i < 60; ++i)
                {
                    p.setStateInformation(state.getData(), (int)state.getSize());
                    p.getStateInformation(saved);
                }
                done = true;
            });
        auto& manager = *p.presetManager;
        int step = 0;
        EXPECT_TRUE(messages::runUntil(
            [&]
            {
                manager.takePublishedList();
                switch (step++ % 3)
                {
                    case 0: manager.loadNextPreset(); break;
                    case 1: manager.loadPreviousPreset(); break;
                    default: manager.loadPresetByName("Charlie"); break;
                }
                return done.load();
            },
            120000));
        host.join();
        EXPECT_TRUE(presets_test::listTakenIn(manager));
        EXPECT_TRUE(messages::flushPosted(2));
    }
}
