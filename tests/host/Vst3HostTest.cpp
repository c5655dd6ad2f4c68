// The outside view: the built WUMP.vst3 loaded through JUCE's own VST3 hosting, as a host sees it.
#include "plugin/GainAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// The binary sits in WUMP.vst3/Contents/x86_64-linux/.
juce::File bundle()
{
    // Climbing twice from the architecture folder reaches the bundle directory itself, which is
    // the path the VST3 format scans and the path the first test checks.
    return juce::File(WUMP_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

// The JUCE initialiser, the VST3 format and the scanned descriptions are made once per suite and
// shared by every test. Each test loads fresh instances of its own through load().
class Vst3Host : public ::testing::Test
{
protected:
    // The GUI initialiser comes first so that JUCE is set up before the format loads and scans the
    // bundle. A scan that finds nothing leaves descriptions empty, so load() returns null and the
    // tests fail on their null checks instead of crashing.
    static void SetUpTestSuite()
    {
        juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile(descriptions, bundle().getFullPathName());
    }

    // Tears down in the reverse order of creation. The format goes before the initialiser it was
    // created under.
    static void TearDownTestSuite()
    {
        descriptions.clear();
        format.reset();
        juceInit.reset();
    }

    // Creates a new instance from the first description at the given rate and block size. It
    // returns null when the scan found nothing. A non-empty error string is reported as a failure,
    // but whatever instance came back is still returned.
    std::unique_ptr<juce::AudioPluginInstance> load(double rate = 48000.0, int block = 512)
    {
        if (descriptions.isEmpty())
            return {};
        juce::String error;
        auto instance = format->createInstanceFromDescription(*descriptions[0], rate, block, error);
        EXPECT_TRUE(error.isEmpty()) << error;
        return instance;
    }

    // Static inline members let the suite's setup and every test share one definition without
    // out-of-class definitions.
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    static inline std::unique_ptr<juce::VST3PluginFormat> format;
    static inline juce::OwnedArray<juce::PluginDescription> descriptions;
};
} // namespace

TEST_F(Vst3Host, SeesOneEffectWithItsIdentity)
{
    ASSERT_TRUE(bundle().isDirectory()) << bundle().getFullPathName();
    // Exactly one type in the bundle, which is what every other test relies on when it takes
    // descriptions[0].
    ASSERT_EQ(descriptions.size(), 1);
    const auto& d = *descriptions[0];
    EXPECT_EQ(d.name, "WUMP");
    EXPECT_EQ(d.manufacturerName, "CopperMoss");
    EXPECT_EQ(d.version, "1.6.0");
    EXPECT_FALSE(d.isInstrument);
    EXPECT_EQ(d.pluginFormatName, "VST3");
    EXPECT_TRUE(d.category.contains("Fx")) << d.category;
    EXPECT_TRUE(d.category.contains("Distortion")) << d.category;
}

TEST_F(Vst3Host, PublishesTheParametersInOrder)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);

    // An in-process processor built directly is the reference. Comparing index by index checks the
    // order the host sees, not just the set of parameters.
    GainAudioProcessor reference;
    const auto& ours = reference.getParameters();
    const auto& seen = instance->getParameters();
    ASSERT_EQ(seen.size(), 71);
    ASSERT_EQ(ours.size(), 71);

    int nonAutomatable = 0;
    for (int i = 0; i < seen.size(); ++i)
    {
        // Names the parameter in any failure from this iteration.
        SCOPED_TRACE(ours[i]->getName(100));
        EXPECT_EQ(seen[i]->getName(100), ours[i]->getName(100));
        EXPECT_EQ(seen[i]->getLabel(), ours[i]->getLabel());
        // Defaults are compared within a tolerance rather than exactly, because the hosted value
        // crosses the VST3 interface as a normalised number.
        EXPECT_NEAR(seen[i]->getDefaultValue(), ours[i]->getDefaultValue(), 1e-6f);
        EXPECT_EQ(seen[i]->getCurrentValueAsText(), ours[i]->getCurrentValueAsText());
        // Exactly one parameter may be non-automatable, and it must be the one with this name.
        if (!seen[i]->isAutomatable())
        {
            ++nonAutomatable;
            EXPECT_EQ(seen[i]->getName(100), "dry macro (unused)");
        }
    }
    EXPECT_EQ(nonAutomatable, 1);

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->getName(100), "bypass");
}

TEST_F(Vst3Host, AcceptsAndRefusesBusLayouts)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ(instance->getTotalNumOutputChannels(), 2);
    EXPECT_EQ(instance->getMainBusNumInputChannels(), 2);

    using S = juce::AudioChannelSet;
    // Main input and output buses only. Mono in to stereo out is accepted, stereo in to mono out
    // is refused, and surround is refused both ways.
    const struct
    {
        S in, out;
        bool accepted;
    } cases[] = {{S::stereo(), S::stereo(), true},
                 {S::mono(), S::mono(), true},
                 {S::mono(), S::stereo(), true},
                 {S::stereo(), S::mono(), false},
                 {S::create5point1(), S::create5point1(), false}};

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(instance->checkBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F(Vst3Host, ProcessesAudio)
{
    auto instance = load(48000.0, 256);
    ASSERT_NE(instance, nullptr);
    // Prepared with the same rate and block size the instance was loaded with.
    instance->prepareToPlay(48000.0, 256);

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    // The sine's phase index, block*256+i, carries on across blocks, so the input has no jump at
    // block boundaries. Both channels get the same signal.
    for (int block = 0; block < 8; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample(ch, i, 0.25f * std::sin(0.05f * (float)(block * 256 + i)));
        instance->processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
    }
    // Latency is only required to be non-negative, not any particular value.
    EXPECT_GE(instance->getLatencySamples(), 0);
    instance->releaseResources();
}

namespace
{
// Looks the parameter up by its displayed name and returns null when no parameter has it.
juce::AudioProcessorParameter* autoGainOf(juce::AudioPluginInstance& instance)
{
    for (auto* p : instance.getParameters())
        if (p->getName(100) == "AUTO GAIN")
            return p;
    return nullptr;
}

// Moves every parameter but bypass to a value of its own and sets AUTO GAIN as asked.
void moveEveryParameter(juce::AudioPluginInstance& instance, int seed, bool autoGain)
{
    // A seeded Random gives the same sequence on every run. The AUTO GAIN value drawn here is
    // overwritten just below with exactly 0 or 1.
    juce::Random random(seed);
    for (auto* p : instance.getParameters())
        if (p != instance.getBypassParameter())
            p->setValueNotifyingHost(random.nextFloat());
    if (auto* p = autoGainOf(instance))
        p->setValueNotifyingHost(autoGain ? 1.0f : 0.0f);
}

// One text per parameter, in parameter order, so two instances' lists compare index by index.
std::vector<juce::String> textsOf(juce::AudioPluginInstance& instance)
{
    std::vector<juce::String> texts;
    for (auto* p : instance.getParameters())
        texts.push_back(p->getCurrentValueAsText());
    return texts;
}

// Every parameter of `restored` reads as in `expected`; the host keeps the unsnapped values it sent, so the
// texts are compared: they show the values the plug-in holds.
void expectTexts(juce::AudioPluginInstance& restored, const std::vector<juce::String>& expected)
{
    const auto& after = restored.getParameters();
    // Stops before indexing past the end of expected when the counts differ.
    ASSERT_EQ((size_t)after.size(), expected.size());
    for (int i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i]->getCurrentValueAsText(), expected[(size_t)i]) << after[i]->getName(100);
}
} // namespace

TEST_F(Vst3Host, StateRoundTripRestoresEverySavedValue)
{
    // Both settings of AUTO GAIN, each with freshly loaded instances, so each pass starts from
    // defaults.
    for (const bool autoGain : {true, false})
    {
        SCOPED_TRACE(autoGain ? "AUTO GAIN on" : "AUTO GAIN off");
        auto original = load();
        ASSERT_NE(original, nullptr);
        moveEveryParameter(*original, 77, autoGain);
        ASSERT_NE(autoGainOf(*original), nullptr);
        // The normalised value is read as on at 0.5 and above.
        EXPECT_EQ(autoGainOf(*original)->getValue() >= 0.5f, autoGain);

        juce::MemoryBlock state;
        original->getStateInformation(state);
        ASSERT_GT(state.getSize(), 8u);

        // Restored over other values, AUTO GAIN the other way: a value the chunk did not bring back shows.
        auto restored = load();
        ASSERT_NE(restored, nullptr);
        // A different seed and the opposite AUTO GAIN make every value differ from the original's,
        // so any value the chunk failed to restore shows in the comparison.
        moveEveryParameter(*restored, 78, !autoGain);
        restored->setStateInformation(state.getData(), (int)state.getSize());

        expectTexts(*restored, textsOf(*original));
        EXPECT_EQ(autoGainOf(*restored)->getValue() >= 0.5f, autoGain);
    }
}

TEST_F(Vst3Host, BadStateChunksChangeNothing)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    const auto& params = instance->getParameters();
    // Moved off its default, so a bad chunk that reset values would show.
    params[4]->setValueNotifyingHost(0.75f); // WUMP
    std::vector<float> before;
    for (auto* p : params)
        before.push_back(p->getValue());

    juce::MemoryBlock good;
    instance->getStateInformation(good);
    // Three bad chunks: 24 bytes of plain text, the first third of a real chunk, and only its
    // first 8 bytes. Each is applied to the same instance in turn, and every value must still
    // equal what it was exactly.
    const std::vector<juce::MemoryBlock> bad = {juce::MemoryBlock("not a state chunk at all", 24),
                                                juce::MemoryBlock(good.getData(), good.getSize() / 3),
                                                juce::MemoryBlock(good.getData(), 8)};
    for (const auto& chunk : bad)
    {
        instance->setStateInformation(chunk.getData(), (int)chunk.getSize());
        for (int i = 0; i < params.size(); ++i)
            EXPECT_EQ(params[i]->getValue(), before[(size_t)i]) << params[i]->getName(100);
    }
}

namespace
{
// The host's chunk with the plug-in's own state chunk inside it rewritten by `edit`: the host wraps the component's
// state (ours, then JUCE's private data) as base64 text in XML of its own.
juce::MemoryBlock withPluginChunkEdited(const juce::MemoryBlock& hostChunk,
                                        const std::function<std::string(std::string)>& edit)
{
    // The host's chunk is JUCE's binary-wrapped XML. A parse failure, a missing IComponent child
    // or a too-short payload returns an empty block, which callers catch by its size.
    auto head = juce::AudioProcessor::getXmlFromBinary(hostChunk.getData(), (int)hostChunk.getSize());
    auto* component = head != nullptr ? head->getChildByName("IComponent") : nullptr;
    if (component == nullptr)
        return {};
    juce::MemoryBlock state;
    state.fromBase64Encoding(component->getAllSubText().trim());
    // Eight bytes are the 4-byte magic and the 4-byte length, so anything no longer holds no text.
    if (state.getSize() <= 8)
        return {};

    // "VC2!", the text's length, the text, a zero byte; then what JUCE's wrapper appended.
    const auto* bytes = static_cast<const char*>(state.getData());
    // The text is read without its terminating zero. The tail appended below starts at offset
    // 8+length, which is that zero byte. For a 500-byte text the text spans bytes 8 to 507 and the
    // tail begins at 508, so the terminator and JUCE's own data carry over untouched.
    const auto length = (size_t)juce::ByteOrder::littleEndianInt(bytes + 4);
    const auto text = edit(std::string(bytes + 8, length));
    // Stored little-endian on any machine, matching how the length was read.
    const auto newLength = juce::ByteOrder::swapIfBigEndian((juce::uint32)text.size());
    juce::MemoryBlock edited;
    edited.append("VC2!", 4);
    edited.append(&newLength, 4);
    edited.append(text.data(), text.size());
    edited.append(bytes + 8 + length, state.getSize() - 8 - length);

    // The old base64 text is replaced and the whole XML is re-serialised into the format the host
    // reads.
    component->deleteAllTextElements();
    component->addTextElement(edited.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary(*head, result);
    return result;
}
} // namespace

TEST_F(Vst3Host, AChunkWithABase64NameRestoresEverythingElse)
{
    // JUCE's tree conversion decodes a "base64:" attribute as binary of the size its text gives: 2^64-1 bytes here,
    // thrown as std::bad_alloc through the host's call.
    for (const bool autoGain : {true, false})
    {
        SCOPED_TRACE(autoGain ? "AUTO GAIN on" : "AUTO GAIN off");
        auto instance = load();
        ASSERT_NE(instance, nullptr);
        moveEveryParameter(*instance, 31, autoGain);
        juce::MemoryBlock good;
        instance->getStateInformation(good);
        const auto before = textsOf(*instance);

        const auto bad = withPluginChunkEdited(good,
                                               [](std::string text)
                                               {
                                                   // Ten is the length of "<WumpState", so the
                                                   // attributes go straight after the element's name,
                                                   // ahead of its existing attributes.
                                                   const auto at = text.find("<WumpState") + 10;
                                                   return text.insert(at, " base64:a=\"-1.\" base64:b=\"100000000.\"");
                                               });
        // Only a successful edit makes the chunk longer. An empty result from a failed parse fails
        // here instead of passing as a restore of nothing.
        ASSERT_GT(bad.getSize(), good.getSize());

        auto restored = load();
        ASSERT_NE(restored, nullptr);
        moveEveryParameter(*restored, 32, !autoGain);
        // Restoring must neither throw nor drop anything else: every value must match the texts
        // taken before, and AUTO GAIN must keep its saved setting.
        restored->setStateInformation(bad.getData(), (int)bad.getSize());
        expectTexts(*restored, before);
        EXPECT_EQ(autoGainOf(*restored)->getValue() >= 0.5f, autoGain);
    }
}

namespace
{
// Samples are uniform in [-level, level): with level 0.25, nextFloat's [0, 1) maps to [-0.25,
// 0.25). Both channels get independent values.
juce::AudioBuffer<float> noiseBlock(int length, juce::Random& random, float level = 0.25f)
{
    juce::AudioBuffer<float> buffer(2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample(ch, i, level * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// Feeds the same seeded noise through an instance block by block and returns everything it put out.
std::vector<float> render(juce::AudioPluginInstance& instance, int blocks, int blockSize, int seed = 5)
{
    // The same seed gives every instance rendered with it an identical input.
    juce::Random random(seed);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        auto buffer = noiseBlock(blockSize, random);
        instance.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.insert(out.end(), buffer.getReadPointer(ch), buffer.getReadPointer(ch) + blockSize);
    }
    return out;
}

bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(ch, i)))
                return false;
    return true;
}
} // namespace

TEST_F(Vst3Host, FreshInstancesAndARestoredOneSoundTheSame)
{
    // Vector equality compares floats exactly, so two fresh instances must process identically,
    // sample for sample.
    auto a = load(48000.0, 512), b = load(48000.0, 512);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->prepareToPlay(48000.0, 512);
    b->prepareToPlay(48000.0, 512);
    EXPECT_EQ(render(*a, 40, 512), render(*b, 40, 512));

    // A project reload: the state of a tweaked instance restored into a new one sounds the same.
    auto& params = a->getParameters();
    params[0]->setValueNotifyingHost(0.8f); // WIDE
    params[1]->setValueNotifyingHost(0.6f); // FUZZ
    params[2]->setValueNotifyingHost(0.5f); // DISP
    juce::MemoryBlock state;
    a->getStateInformation(state);
    // Both instances are new, so neither carries processing history, and the state alone decides
    // whether they match.
    auto original = load(48000.0, 512), restored = load(48000.0, 512);
    original->setStateInformation(state.getData(), (int)state.getSize());
    restored->setStateInformation(state.getData(), (int)state.getSize());
    original->prepareToPlay(48000.0, 512);
    restored->prepareToPlay(48000.0, 512);
    EXPECT_EQ(render(*original, 40, 512), render(*restored, 40, 512));
}

TEST_F(Vst3Host, RecoversWithinASecondOfBadInput)
{
    auto instance = load(48000.0, 512);
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(48000.0, 512);
    juce::Random random(9);
    juce::MidiBuffer midi;
    for (float poison : {std::numeric_limits<float>::quiet_NaN(), 1.0e30f})
    {
        auto bad = noiseBlock(512, random);
        // One poisoned sample per channel. The same instance takes NaN first and then the huge
        // value.
        bad.setSample(0, 100, poison);
        bad.setSample(1, 300, poison);
        instance->processBlock(bad, midi);
        // 94 blocks of 512 at 48 kHz are 48128 samples, just over one second.
        for (int b = 0; b < 94; ++b) // one second
        {
            auto block = noiseBlock(512, random);
            instance->processBlock(block, midi);
        }
        auto after = noiseBlock(512, random);
        instance->processBlock(after, midi);
        // Only the block after the second of clean noise is checked; the blocks in between may
        // still be off.
        EXPECT_TRUE(allFinite(after)) << poison;
    }
}

TEST_F(Vst3Host, EveryMacroFullAtOddRatesAndBlockSizesStaysFinite)
{
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
    {
        // Each rate gets its own instance, loaded and prepared with a 480-sample block.
        auto instance = load(rate, 480);
        ASSERT_NE(instance, nullptr);
        for (int i = 0; i < 5; ++i) // WIDE, FUZZ, DISP, DISP FREQ, WUMP
            instance->getParameters()[i]->setValueNotifyingHost(1.0f);
        instance->prepareToPlay(rate, 480);
        juce::Random random(2);
        juce::MidiBuffer midi;
        // No length exceeds the prepared 480, and the odd ones (1, 17, 300) break any assumption
        // that blocks are full.
        for (int len : {480, 1, 17, 480, 256, 300, 480})
        {
            // Near full-scale noise drives every macro at its maximum.
            auto block = noiseBlock(len, random, 0.9f);
            instance->processBlock(block, midi);
            ASSERT_TRUE(allFinite(block)) << rate << " Hz, block " << len;
        }
        // Released before the instance goes out of scope and the next rate's instance is loaded.
        instance->releaseResources();
    }
}
