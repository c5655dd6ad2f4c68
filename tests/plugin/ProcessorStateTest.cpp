// The host's state chunk ("WumpState") and the SHIFT stash.
#include "plugin/ProcessorFixture.h"
#include "plugin/StateParameterIds.h"
#include "presets/PresetManager.h"
#include "presets/Scheme.h"
#include "support/MessageWaits.h"
#include "tests/presets/PresetTestSupport.h"

#include <thread>

namespace WUMP_UNIT_ID
{

namespace
{
juce::MemoryBlock saveState(GainAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

void restore(GainAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), (int)block.getSize());
}

juce::MemoryBlock chunkFromXml(const juce::String& xmlText)
{
    juce::MemoryBlock block;
    auto xml = juce::parseXML(xmlText);
    juce::AudioProcessor::copyXmlToBinary(*xml, block);
    return block;
}
} // namespace

using ProcessorState = ProcessorFixture;

TEST_F(ProcessorState, ChunkIsBinaryXmlWithTheAttributesInOrder)
{
    GainAudioProcessor p;
    const auto block = saveState(p);
    ASSERT_GT(block.getSize(), 8u);
    EXPECT_EQ(std::memcmp(block.getData(), "VC2!", 4), 0);
    const auto length = juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(block.getData(), 4));
    EXPECT_EQ(block.getSize(), (size_t)length + 9); // header, text, terminating zero

    auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "WumpState");

    juce::StringArray expected;
    for (const auto& id : getStateParameterIds())
        expected.addIfNotAlreadyThere(id);
    expected.addArray({"auto_gain", "activeSchemeName", "vfxEnabled", "vfxFrameHz", "osOrder", "shiftStashFree",
                       "shiftStashSync", "shiftStashFreeSeen", "shiftStashSyncSeen",
                       // Last, the current preset: here none ("none" says so, with nothing else of it).
                       "presetFolder"});
    ASSERT_EQ(xml->getNumAttributes(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(xml->getAttributeName(i), expected[i]) << i;
    EXPECT_FALSE(getStateParameterIds().contains("auto_gain")); // the preset's modification tracking leaves it out
}

TEST_F(ProcessorState, AutoGainComesBackWithTheChunk)
{
    GainAudioProcessor saved;
    set(saved, "auto_gain", 1.0f);
    const auto withAutoGain = saveState(saved);

    GainAudioProcessor restored;
    restore(restored, withAutoGain);
    EXPECT_EQ(value(restored, "auto_gain"), 1.0f);

    // Every chunk saved before AUTO GAIN was stored restores it off, also over an instance that has it on.
    auto xml = juce::AudioProcessor::getXmlFromBinary(withAutoGain.getData(), (int)withAutoGain.getSize());
    ASSERT_NE(xml, nullptr);
    xml->removeAttribute("auto_gain");
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary(*xml, older);
    restore(restored, older);
    EXPECT_EQ(value(restored, "auto_gain"), 0.0f);
    EXPECT_EQ(value(restored, "wump"), value(saved, "wump")); // the rest of the older chunk still applies

    restore(restored, withAutoGain);
    EXPECT_EQ(value(restored, "auto_gain"), 1.0f);
    set(restored, "auto_gain", 0.0f);
    restore(restored, withAutoGain);
    EXPECT_EQ(value(restored, "auto_gain"), 1.0f);
}

// As a plug-in validator does it on one instance: every host parameter to a random value, save, move every one
// to another value, restore; each must be back at its saved value. One table of all parameters per seed.
TEST_F(ProcessorState, RandomisedRestoreBringsBackEveryHostParameter)
{
    for (const juce::int64 seed : {juce::int64(1), juce::int64(987654321)})
    {
        GainAudioProcessor p;
        const auto& parameters = p.getParameters();
        EXPECT_EQ(parameters.size(), 71);
        juce::Random random(seed);

        auto plainOf = [&](juce::AudioProcessorParameter* parameter)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            return p.apvts.getRawParameterValue(ranged->getParameterID())->load();
        };

        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost(random.nextFloat());
        std::vector<float> savedPlain;
        for (auto* parameter : parameters)
            savedPlain.push_back(plainOf(parameter));
        const auto block = saveState(p);

        // Each moved half the normalised travel away, so every parameter, switches included, holds another value.
        // Last to first: "shift_sync" switching brings back a remembered "shift", which is then moved after it.
        std::vector<float> movedPlain;
        for (int i = parameters.size(); --i >= 0;)
        {
            auto* parameter = parameters[i];
            const float n = parameter->getValue();
            parameter->setValueNotifyingHost(n < 0.5f ? n + 0.5f : n - 0.5f);
        }
        for (auto* parameter : parameters)
            movedPlain.push_back(plainOf(parameter));
        restore(p, block);

        juce::String table;
        int failures = 0;
        for (int i = 0; i < parameters.size(); ++i)
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*>(parameters[i])->getParameterID();
            const float restoredPlain = plainOf(parameters[i]);
            const bool moved = movedPlain[(size_t)i] != savedPlain[(size_t)i];
            const bool back = restoredPlain == savedPlain[(size_t)i];
            if (!moved || !back)
                ++failures;
            table << id.paddedRight(' ', 16) << " saved " << juce::String(savedPlain[(size_t)i], 4) << "  moved "
                  << juce::String(movedPlain[(size_t)i], 4) << "  restored " << juce::String(restoredPlain, 4)
                  << (moved ? "" : "  NOT MOVED") << (back ? "" : "  NOT RESTORED") << "\n";
        }
        EXPECT_EQ(failures, 0) << "seed " << seed << "\n" << table;
    }
}

TEST_F(ProcessorState, RoundTripRestoresEverythingSaved)
{
    GainAudioProcessor original;
    juce::Random random(1234);
    for (auto* param : original.getParameters())
        param->setValueNotifyingHost(random.nextFloat());
    original.colourSchemeIndex = getNumSchemes() - 1;
    original.vfxEnabled = false;
    original.vfxFrameHz = 24;
    original.setOversamplingOrder(3);
    original.shiftStashFree = 12.5f;
    original.shiftStashSync = 99.25f;
    original.shiftStashFreeSeen = true;
    original.shiftStashSyncSeen = true;
    const auto block = saveState(original);

    GainAudioProcessor restored;
    restore(restored, block);
    for (const auto& id : getStateParameterIds())
        EXPECT_EQ(value(restored, id.toRawUTF8()), value(original, id.toRawUTF8())) << id;
    EXPECT_EQ(restored.colourSchemeIndex, original.colourSchemeIndex);
    EXPECT_FALSE(restored.vfxEnabled);
    EXPECT_EQ(restored.vfxFrameHz, 24);
    EXPECT_EQ(restored.oversamplingOrder, 3);
    EXPECT_EQ(restored.shiftStashFree, 12.5f);
    EXPECT_EQ(restored.shiftStashSync, 99.25f);
    EXPECT_TRUE(restored.shiftStashFreeSeen);
    EXPECT_TRUE(restored.shiftStashSyncSeen);
    EXPECT_FALSE(restored.isLoadingState);
    EXPECT_EQ(restored.shiftSyncActive, value(restored, "shift_sync") > 0.5f);
}

TEST_F(ProcessorState, OldChunksAndPartialChunks)
{
    GainAudioProcessor p;
    set(p, "dry_hp_shelf", 4.0f);
    set(p, "mix", 40.0f);
    restore(p, chunkFromXml("<WumpState wump=\"100\" activeScheme=\"2\" vfxFrameHz=\"3\"/>"));

    EXPECT_EQ(value(p, "wump"), 100.0f);
    EXPECT_EQ(value(p, "mix"), 100.0f);        // missing: back to its default
    EXPECT_EQ(value(p, "in_hp_shelf"), -6.0f); // chunk from before the shelf parameters
    EXPECT_EQ(value(p, "out_lp_shelf"), -6.0f);
    EXPECT_EQ(value(p, "dry_hp_shelf"), 0.0f); // dry shelves take their defaults
    EXPECT_EQ(p.colourSchemeIndex, resolveSchemeIndex({}, 2));
    EXPECT_EQ(p.vfxFrameHz, 5);
}

TEST_F(ProcessorState, VisualRateClampsOnRestore)
{
    const std::pair<const char*, int> cases[] = {{"3", 5}, {"0", 0}, {"-7", 0}, {"200", 60}, {"30", 30}};
    for (auto [stored, used] : cases)
    {
        GainAudioProcessor p;
        restore(p, chunkFromXml(juce::String("<WumpState in_hp_shelf=\"0\" vfxFrameHz=\"") + stored + "\"/>"));
        EXPECT_EQ(p.vfxFrameHz, used) << stored;
    }
}

TEST_F(ProcessorState, NonFiniteAttributesCountAsMissing)
{
    GainAudioProcessor p;
    set(p, "wump", 90.0f);
    set(p, "auto_gain", 1.0f);
    restore(p, chunkFromXml(
                   "<WumpState wump=\"nan\" buzz=\"inf\" in_gain=\"abc\" shiftStashFree=\"nan\" auto_gain=\"nan\"/>"));
    EXPECT_EQ(value(p, "wump"), 44.0f);
    EXPECT_EQ(value(p, "auto_gain"), 0.0f);
    EXPECT_EQ(value(p, "buzz"), 25.0f);
    EXPECT_EQ(value(p, "in_gain"), 0.0f); // not a number reads as 0
    EXPECT_EQ(p.shiftStashFree, 64.0f);
}

TEST_F(ProcessorState, BadChunksChangeNothing)
{
    GainAudioProcessor p;
    set(p, "wump", 90.0f);
    p.vfxFrameHz = 30;
    const auto good = saveState(p);

    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back("garbage!garbage!garbage", 23);
    bad.emplace_back(good.getData(), 8);                  // header only
    bad.emplace_back(good.getData(), good.getSize() / 2); // truncated text
    bad.push_back(chunkFromXml("<OtherState wump=\"3\"/>"));
    juce::MemoryBlock zeroLength(good);
    std::memset(juce::addBytesToPointer(zeroLength.getData(), 4), 0, 4);
    bad.push_back(zeroLength);

    for (const auto& block : bad)
    {
        restore(p, block);
        EXPECT_EQ(value(p, "wump"), 90.0f);
        EXPECT_EQ(p.vfxFrameHz, 30);
        EXPECT_FALSE(p.isLoadingState);
    }
    p.setStateInformation(nullptr, 0);
    EXPECT_EQ(value(p, "wump"), 90.0f);
}

TEST_F(ProcessorState, ShiftStashKeepsOneValuePerMode)
{
    GainAudioProcessor p; // constructed on the message thread of this test
    set(p, "shift", 90.0f);
    set(p, "shift_sync", 1.0f); // nothing remembered for sync yet: keeps 90
    EXPECT_TRUE(p.shiftSyncActive);
    EXPECT_EQ(value(p, "shift"), 90.0f);
    EXPECT_EQ(p.shiftStashFree, 90.0f);
    EXPECT_TRUE(p.shiftStashFreeSeen);

    set(p, "shift", 70.0f);
    set(p, "shift_sync", 0.0f); // back to free: 90 again, 70 remembered for sync
    EXPECT_EQ(value(p, "shift"), 90.0f);
    EXPECT_EQ(p.shiftStashSync, 70.0f);

    set(p, "shift", 30.0f);
    set(p, "shift_sync", 1.0f);
    EXPECT_EQ(value(p, "shift"), 70.0f);
    EXPECT_EQ(p.shiftStashFree, 30.0f);
}

TEST_F(ProcessorState, StashIgnoresLoads)
{
    writePreset(true, "Synced", {{"shift", 100.0f}, {"shift_sync", 1.0f}});
    GainAudioProcessor p; // opens "Synced"
    ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
    EXPECT_EQ(value(p, "shift"), 100.0f);
    EXPECT_TRUE(p.shiftSyncActive);
    EXPECT_FALSE(p.shiftStashFreeSeen);
    EXPECT_FALSE(p.shiftStashSyncSeen);

    // An editor replacing the before-load hook must not let a preset load run the stash.
    p.presetManager->setOnBeforePresetLoad([] {});
    set(p, "shift_sync", 0.0f);
    set(p, "shift", 20.0f);
    p.presetManager->loadPreset(0);
    EXPECT_EQ(value(p, "shift"), 100.0f);
    EXPECT_TRUE(p.shiftSyncActive);
}

TEST_F(ProcessorState, ShiftSyncOffTheMessageThreadWaitsForIt)
{
    GainAudioProcessor p;
    set(p, "shift", 90.0f);
    std::thread([&] { set(p, "shift_sync", 1.0f); }).join();
    EXPECT_FALSE(p.shiftSyncActive); // flagged, not yet handled
    EXPECT_TRUE(p.isShiftSyncChangePending());
    p.handlePendingShiftSyncChange();
    EXPECT_TRUE(p.shiftSyncActive);
    EXPECT_FALSE(p.isShiftSyncChangePending());
    EXPECT_EQ(p.shiftStashFree, 90.0f);

    // A state restore drops a change still waiting.
    const auto block = saveState(p);
    std::thread([&] { set(p, "shift_sync", 0.0f); }).join();
    restore(p, block);
    EXPECT_FALSE(p.isShiftSyncChangePending());
    EXPECT_TRUE(p.shiftSyncActive);
}

TEST_F(ProcessorState, TheProcessorsTimerRunsAShiftSyncChangeFromAnotherThread)
{
    GainAudioProcessor p;
    set(p, "shift", 70.0f);
    std::thread([&] { set(p, "shift_sync", 1.0f); }).join();
    EXPECT_FALSE(p.shiftSyncActive);

    // The message loop runs as a host's would; the timer finds the flag and runs the stash there.
    EXPECT_TRUE(messages::runUntil([&] { return p.shiftSyncActive.load(); }));
    EXPECT_FALSE(p.isShiftSyncChangePending());
    EXPECT_EQ(p.shiftStashFree, 70.0f);
    EXPECT_TRUE(p.shiftStashFreeSeen);
}
} // namespace WUMP_UNIT_ID
