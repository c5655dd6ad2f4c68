// Hostile input through every way outside bytes reach a processor: the host's state chunk, preset files,
// theme files, the preferences file and the names in the user's folders. Each must return, leave the output
// finite and the state savable, and leave the user's files exactly as they were.
#include "plugin/ProcessorFixture.h"
#include "plugin/StateParameterIds.h"
#include "presets/PresetManager.h"
#include "presets/PresetValues.h"
#include "presets/SafeXml.h"
#include "presets/Scheme.h"
#include "presets/ThemeFiles.h"
#include "support/HostileInputs.h"
#include "tests/presets/PresetTestSupport.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

namespace WUMP_UNIT_ID
{

namespace
{
// A block of a sine through the processor; true when every output sample is finite.
bool processesFiniteAudio(GainAudioProcessor& p)
{
    // Sets the rate and block size the processor reports before preparing it, as a host does, so
    // both agree on 48 kHz and 128 samples.
    p.setRateAndBufferSizeDetails(48000.0, 128);
    p.prepareToPlay(48000.0, 128);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    bool finite = true;
    // Four blocks continue one sine across block edges: sample 0 of block 1 uses phase 0.05 × 128
    // = 6.4. The flag is only ever cleared, so one non-finite sample in any block makes the result
    // false, yet every block still runs.
    for (int block = 0; block < 4; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                buffer.setSample(ch, i, 0.5f * std::sin(0.05f * (float)(i + 128 * block)));
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                finite = finite && std::isfinite(buffer.getSample(ch, i));
    }
    // Releasing leaves the processor ready to be prepared again, since one processor passes
    // through this helper once for each preset it loads.
    p.releaseResources();
    return finite;
}

// The state saved by `p` restores into a fresh processor with the same values.
void expectSavableState(GainAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    // More than 8 bytes: the own-documents test reads a chunk as an 8-byte header, the XML text
    // and one final byte, so 8 or fewer can hold no document.
    ASSERT_GT(block.getSize(), 8u);

    GainAudioProcessor copy;
    copy.setStateInformation(block.getData(), (int)block.getSize());
    // Each state parameter must come back exactly equal, and the original must be finite, so a
    // hostile input may not leave a NaN or infinity stored where every later save would carry it
    // on.
    for (const auto& id : getStateParameterIds())
    {
        const auto* original = p.apvts.getRawParameterValue(id);
        const auto* restored = copy.apvts.getRawParameterValue(id);
        ASSERT_NE(original, nullptr) << id;
        EXPECT_TRUE(std::isfinite(original->load())) << id;
        EXPECT_EQ(restored->load(), original->load()) << id;
    }
    EXPECT_EQ(copy.colourSchemeIndex.load(), p.colourSchemeIndex.load());
}

// Joins with a plain '/' as a std::string, without building a child juce::File for the name, so a
// name like hostile::badFileName() reaches writeRaw and readRaw byte for byte.
std::string rawPath(const juce::File& folder, const std::string& name)
{
    return folder.getFullPathName().toStdString() + "/" + name;
}
} // namespace

using ProcessorBadInput = ProcessorFixture;

TEST_F(ProcessorBadInput, StateChunks)
{
    const float defaultWump = 44.0f, setWump = 90.0f;
    struct Case
    {
        const char* what;
        juce::MemoryBlock chunk;
        float wumpAfter; // the state was read (3 or the default) or left alone (90)
    };
    // 5000 open tags with no closing ones; the size check below keeps this chunk under 16 KB, so
    // nesting depth, not size, is what it tries.
    const std::string deep = hostile::opened("WumpState", 5000);
    // Across the table, 'stored length beyond the data' is still read (3) while a length negative
    // as an int is refused (90), and wump="1e300" arrives as 127 rather than the state being
    // refused.
    const Case cases[] = {
        {"instruction then text", hostile::chunk(hostile::instructionThenText("WumpState", " wump=\"3\"")), 3.0f},
        {"ends inside UTF-8", hostile::chunk("<WumpState a=\"\xC3", 15), setWump},
        {"5000 nested elements", hostile::chunk(deep), setWump},
        {"ten-digit exponent", hostile::chunk(std::string("<WumpState wump=\"") + hostile::hugeExponent() + "\"/>"),
         defaultWump},
        {"huge character reference",
         hostile::chunk(std::string("<WumpState wump=\"3\">") + hostile::hugeCharacterReference() + "</WumpState>"),
         setWump},
        {"stored length beyond the data", hostile::chunk("<WumpState wump=\"3\"/>", 0x7FFFFFFFu), 3.0f},
        {"stored length negative as an int", hostile::chunk("<WumpState wump=\"3\"/>", 0xFFFFFFF0u), setWump},
        {"most negative ints",
         hostile::chunk("<WumpState wump=\"3\" osOrder=\"-2147483648\" vfxFrameHz=\"-2147483648\" "
                        "activeScheme=\"-2147483648\" vfxEnabled=\"-2147483648\"/>"),
         3.0f},
        {"numbers beyond float", hostile::chunk("<WumpState wump=\"1e300\" shiftStashFree=\"-1e300\"/>"), 127.0f},
        {"base64 name, negative size", hostile::chunk("<WumpState" + hostile::base64Attribute() + "/>"), defaultWump},
        {"base64 name, 100 MB", hostile::chunk("<WumpState wump=\"3\"" + hostile::base64Attribute("100000000.") + "/>"),
         3.0f},
        {"base64 name of a saved value", hostile::chunk("<WumpState wump=\"3\" base64:buzz=\"-1.\"/>"), 3.0f},
        {"a megabyte of distinct element names", hostile::chunk(hostile::distinctElements("WumpState", "", 1 << 20)),
         setWump},
        {"a megabyte of distinct attribute names",
         hostile::chunk(hostile::distinctAttributes("WumpState", " wump=\"3\"", 1 << 20)), setWump},
        {"a megabyte of elements", hostile::chunk(hostile::manyElements("WumpState", " wump=\"3\"", 1 << 20)), setWump},
    };
    // Pin the builders' output so each case tests what its name says: 23 is the 15 text bytes of
    // case 1 plus the 8 added by hostile::chunk, and case 9 must be 35 bytes in all.
    ASSERT_EQ(cases[1].chunk.getSize(), 23u);
    ASSERT_EQ(cases[9].chunk.getSize(), 35u);
    ASSERT_LT(cases[2].chunk.getSize(), 16u * 1024u);

    for (const auto& c : cases)
    {
        GainAudioProcessor p;
        set(p, "wump", setWump);
        // Whether it reads the chunk or refuses it, the load must return, leave isLoadingState
        // cleared, keep shiftStashFree finite after the -1e300 case, and leave audio and a save
        // working.
        p.setStateInformation(c.chunk.getData(), (int)c.chunk.getSize());
        EXPECT_EQ(value(p, "wump"), c.wumpAfter) << c.what;
        EXPECT_FALSE(p.isLoadingState) << c.what;
        EXPECT_TRUE(std::isfinite(p.shiftStashFree)) << c.what;
        EXPECT_TRUE(processesFiniteAudio(p)) << c.what;
        expectSavableState(p);
    }
}

TEST_F(ProcessorBadInput, PresetFiles)
{
    const auto folder = presetFolder(false);
    // Every case file and the badly named one are written raw into this folder before any
    // processor exists, so the manager's first listing sees them.
    ASSERT_TRUE(folder.createDirectory());
    struct Case
    {
        const char* name;
        std::string bytes;
        bool listed;
    };
    const Case cases[] = {
        {"Instruction", hostile::instructionThenText("Parameters"), true},
        {"CutUtf8", hostile::endsInsideUtf8("Parameters"), false},
        {"Deep", hostile::opened("Parameters", 30000), false},
        {"Exponent",
         std::string("<Parameters><PARAM id=\"wump\" value=\"") + hostile::hugeExponent() +
             "\"/><PARAM id=\"buzz\" value=\"0e9999999999\"/></Parameters>",
         true},
        {"Reference", std::string("<Parameters>") + hostile::hugeCharacterReference() + "</Parameters>", false},
        {"Base64", "<Parameters><PARAM id=\"wump\" base64:value=\"-1.\"/></Parameters>", true},
        {"Base64Big", "<Parameters><PARAM id=\"wump\"" + hostile::base64Attribute("100000000.") + "/></Parameters>",
         true},
        {"DistinctNames", hostile::distinctElements("Parameters", "", 1 << 20), false},
        {"DistinctAttributes", hostile::distinctAttributes("Parameters", "", 1 << 20), false},
        {"ManyElements", hostile::manyElements("Parameters", "", 1 << 20), false},
    };
    // Pin the builders: the Base64 case is exactly its 62 literal bytes, and the deep case spends
    // at least 3 bytes on each of its 30000 levels.
    ASSERT_EQ(cases[5].bytes.size(), 62u);
    ASSERT_GE(cases[2].bytes.size(), 90000u); // a 90 KB preset
    for (const auto& c : cases)
        ASSERT_TRUE(hostile::writeRaw(rawPath(folder, std::string(c.name) + ".xml"), c.bytes));
    ASSERT_TRUE(hostile::writeRaw(rawPath(folder, hostile::badFileName()), "<Parameters/>"));

    GainAudioProcessor p;
    // The manager must have taken in the folder's listing before its names are compared.
    ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
    const auto names = p.presetManager->getPresetNames();
    // Files refused at listing (cut UTF-8, depth, the huge reference, the megabyte forms) are
    // absent, while the instruction, exponent and base64 cases are listed though their values are
    // hostile.
    for (const auto& c : cases)
        EXPECT_EQ(names.contains(c.name), c.listed) << c.name;

    set(p, "wump", 90.0f);
    for (const auto& c : cases)
    {
        if (!c.listed)
            continue;
        // Every listed preset must load successfully, the hostile ones included, and audio is run
        // after each load, not only the last.
        ASSERT_TRUE(p.presetManager->loadPresetByName(c.name)) << c.name;
        EXPECT_EQ(value(p, "wump"), 90.0f) << c.name; // no finite value given: kept
        EXPECT_TRUE(processesFiniteAudio(p)) << c.name;
    }
    // Exponent's buzz of 0e9999999999 has the value zero, finite despite its exponent, and buzz
    // ends at 0.
    EXPECT_EQ(value(p, "buzz"), 0.0f);
    expectSavableState(p);

    // Byte-for-byte compare after listing and loading: reading a user's preset may never rewrite
    // or tidy the file.
    for (const auto& c : cases)
        EXPECT_EQ(hostile::readRaw(rawPath(folder, std::string(c.name) + ".xml")), c.bytes) << c.name;
    EXPECT_EQ(hostile::readRaw(rawPath(folder, hostile::badFileName())), "<Parameters/>");
}

TEST_F(ProcessorBadInput, ThemeFiles)
{
    const auto folder = appData.themes();
    ASSERT_TRUE(folder.createDirectory());
    struct Case
    {
        const char* name;
        std::string bytes;
        bool read;
    };
    const Case cases[] = {
        {"Instruction", hostile::instructionThenText("scheme", " name=\"Instruction\""), true},
        {"CutUtf8", "<scheme name=\"CutUtf8\"><color name=\"bg\" value=\"\xC3", false},
        {"Deep", "<scheme name=\"Deep\">" + hostile::nested("color", 30000) + "</scheme>", false},
        {"Exponent",
         std::string("<scheme name=\"Exponent\"><color name=\"bg\" value=\"") + hostile::hugeExponent() +
             "\"/></scheme>",
         true},
        {"Base64",
         "<scheme name=\"Base64\"" + hostile::base64Attribute() + "><color name=\"bg\"" + hostile::base64Attribute() +
             " value=\"#102030\"/></scheme>",
         true},
        {"DistinctNames", hostile::distinctElements("scheme", " name=\"DistinctNames\"", 1 << 20), false},
        {"DistinctAttributes", hostile::distinctAttributes("scheme", " name=\"DistinctAttributes\"", 1 << 20), false},
        {"ManyElements", hostile::manyElements("scheme", " name=\"ManyElements\"", 1 << 20), false},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(hostile::writeRaw(rawPath(folder, std::string(c.name) + ".xml"), c.bytes));
    ASSERT_TRUE(hostile::writeRaw(rawPath(folder, hostile::badFileName()), "<scheme name=\"BadName\"/>"));

    juce::StringArray read;
    // Reads the folder directly, outside any processor; a file counts as read when a scheme with
    // its name attribute comes back.
    for (const auto& scheme : readThemeFiles(folder, getScheme(0)))
        read.add(scheme.name);
    // The cut, deep and megabyte files are dropped, while the instruction, exponent and base64
    // forms still give a scheme.
    for (const auto& c : cases)
        EXPECT_EQ(read.contains(c.name), c.read) << c.name;
    // BadName's contents are a valid scheme, so only its file name keeps it from the list.
    EXPECT_FALSE(read.contains("BadName"));

    // The processor's construction reads the same folder.
    GainAudioProcessor p;
    EXPECT_TRUE(processesFiniteAudio(p));
    expectSavableState(p);

    for (const auto& c : cases)
        EXPECT_EQ(hostile::readRaw(rawPath(folder, std::string(c.name) + ".xml")), c.bytes) << c.name;
    EXPECT_EQ(hostile::readRaw(rawPath(folder, hostile::badFileName())), "<scheme name=\"BadName\"/>");
}

TEST_F(ProcessorBadInput, PreferencesFiles)
{
    // The real preferences path, overwritten with raw bytes for each case before a processor is
    // built.
    const auto file = WumpPrefs::getPreferencesFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    // Wraps one key and value in the preferences document form, for the cases that vary a single
    // value.
    const auto prefsValue = [](const char* key, const std::string& val)
    { return "<PROPERTIES><VALUE name=\"" + std::string(key) + "\" val=\"" + val + "\"/></PROPERTIES>"; };

    struct Case
    {
        const char* what;
        std::string bytes;
        int vfxHz; // as the new processor takes it
    };
    // vfxHz 30 means the file was read; 0 is what a processor takes with no usable value, whether
    // the file is refused or the key is missing or unreadable, and 99999999999 comes back as 60.
    // The binary case passes a length of 15 so its embedded zero bytes are kept.
    const Case cases[] = {
        {"instruction then text in a value",
         "<PROPERTIES><VALUE name=\"vfxHz\" val=\"30\"/><VALUE name=\"x\"><a><?x?>t</a></VALUE></PROPERTIES>", 30},
        {"instruction then text as value text", prefsValue("themeName", "&lt;a&gt;&lt;?x?&gt;t&lt;/a&gt;"), 0},
        {"ends inside UTF-8",
         "<PROPERTIES><VALUE name=\"vfxHz\" val=\"30\"/><VALUE name=\"x\" val=\"" + hostile::repeat("\xC3", 5000), 0},
        {"deep value",
         "<PROPERTIES><VALUE name=\"vfxHz\" val=\"30\"/><VALUE name=\"x\">" + hostile::nested("a", 30000) +
             "</VALUE></PROPERTIES>",
         0},
        {"ten-digit exponent", prefsValue("vfxHz", hostile::hugeExponent()), 0},
        {"most negative int", prefsValue("vfxHz", "-2147483648"), 0},
        {"int beyond range", prefsValue("vfxHz", "99999999999"), 60},
        {"binary form", std::string("PROP\x01\x00\x00\x00vfxHz\x00\xC3", 15), 0},
        {"base64 name of a key",
         "<PROPERTIES><VALUE name=\"vfxHz\" val=\"30\"" + hostile::base64Attribute() + "/></PROPERTIES>", 30},
        {"a megabyte of distinct names",
         "<PROPERTIES><VALUE name=\"vfxHz\" val=\"30\"/><VALUE name=\"defaultState\">" +
             hostile::distinctElements("Parameters", "", (1 << 20) - 200) + "</VALUE></PROPERTIES>",
         0},
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE(hostile::writeRaw(file.getFullPathName().toStdString(), c.bytes));
        {
            // The inner scope ends the processor and the preferences pointer before the file is
            // compared, so anything written as they go is included.
            GainAudioProcessor p;
            EXPECT_EQ(p.vfxFrameHz.load(), c.vfxHz) << c.what;
            EXPECT_TRUE(processesFiniteAudio(p)) << c.what;
            expectSavableState(p);
            juce::SharedResourcePointer<WumpPrefs> prefs;
            // No case sets editorScaleKey, so anything but the 1.0 fallback would mean a value was
            // made up from the hostile file.
            EXPECT_DOUBLE_EQ(prefs->getDouble(WumpPrefs::editorScaleKey, 1.0), 1.0) << c.what;
        }
        // A refused or odd preferences file must outlive the processor unchanged, not be replaced
        // by a fresh one.
        EXPECT_EQ(hostile::readRaw(file.getFullPathName().toStdString()), c.bytes) << c.what;
    }
}

TEST_F(ProcessorBadInput, ALegacyDefaultStateWithABase64NameBecomesAPresetWithoutThatValue)
{
    // Every construction turns the legacy default state into a preset through JUCE's tree conversion, which
    // decodes "base64:" names: the constructor threw, so every instance and the host's scan failed.
    withPreferences(
        [](juce::PropertySet& prefs)
        {
            // A legacy default state whose wump has only a base64 value name and whose buzz also
            // carries the huge base64 attribute.
            prefs.setValue(WumpPrefs::legacyDefaultStateKey,
                           "<Parameters><PARAM id=\"wump\" base64:value=\"-1.\"/><PARAM id=\"buzz\" "
                           "value=\"70\"" +
                               juce::String(hostile::base64Attribute("100000000.")) + "/></Parameters>");
        });

    GainAudioProcessor p;
    // Construction converted the legacy state into a preset named "My Default" and made it
    // current.
    EXPECT_EQ(p.presetManager->getCurrentPresetName(), "My Default");
    EXPECT_EQ(value(p, "buzz"), 70.0f);
    EXPECT_EQ(value(p, "wump"), 44.0f); // no value given: the default stays
    EXPECT_TRUE(processesFiniteAudio(p));
    expectSavableState(p);

    juce::SharedResourcePointer<WumpPrefs> prefs;
    // The legacy key is removed once converted, so later constructions do not convert it again.
    EXPECT_FALSE(prefs->properties->containsKey(WumpPrefs::legacyDefaultStateKey));
}

TEST_F(ProcessorBadInput, PreferencesHoldingHostileTextSaveAndReadBack)
{
    // Text that reads as XML to the save ("is this value a document?") must never reach JUCE's parser either.
    const juce::String values[] = {
        "<a><?x?>t</a>",
        "<a><?x?>t",
        juce::String("<a>") + hostile::hugeCharacterReference() + "</a>",
        juce::String(hostile::nested("a", 5000)),
        "<Parameters><PARAM id=\"wump\" value=\"3\"/></Parameters>",
        "plain & <simple>",
    };

    // Each value is stored and saved under one pointer, which then goes out of scope; with no
    // other holder the shared WumpPrefs is destroyed, so the next pointer builds a new one that
    // reads the file back.
    for (const auto& text : values)
    {
        {
            juce::SharedResourcePointer<WumpPrefs> prefs;
            prefs->properties->setValue(WumpPrefs::themeNameKey, text);
            // The key's value changed, so saveIfNeeded writes the file and must report success.
            EXPECT_TRUE(prefs->properties->saveIfNeeded());
        }
        // Stored as text, whether or not it reads as XML, and read back as it was.
        juce::SharedResourcePointer<WumpPrefs> later;
        EXPECT_EQ(later->properties->getValue(WumpPrefs::themeNameKey), text);
    }
}

namespace
{
// Counts gathered by measure over one parsed document, for comparison with the XML caps.
struct DocumentShape
{
    size_t bytes = 0;
    int elements = 0;
    int depth = 0;
    int mostAttributes = 0;
    int attributes = 0;
    std::set<juce::String> names;
    bool base64Name = false;
};

// Walks the tree depth first; a text element adds to the count only, a tagged one adds depth,
// names and attributes. For <a x="1"><b/>t</a>: 3 elements, depth 2, names {a, x, b}, 1 attribute.
void measure(const juce::XmlElement& element, int depth, DocumentShape& shape)
{
    ++shape.elements;
    if (element.isTextElement())
        return;
    shape.depth = std::max(shape.depth, depth);
    shape.names.insert(element.getTagName());
    shape.mostAttributes = std::max(shape.mostAttributes, element.getNumAttributes());
    shape.attributes += element.getNumAttributes();
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        shape.names.insert(element.getAttributeName(i));
        shape.base64Name = shape.base64Name || element.getAttributeName(i).startsWith("base64:");
    }
    for (const auto* child : element.getChildIterator())
        measure(*child, depth + 1, shape);
}

DocumentShape shapeOf(const std::string& bytes)
{
    // Read with JUCE's own parser: a document of ours must not need our caps to be read in full.
    DocumentShape shape;
    shape.bytes = bytes.size();
    // A document JUCE cannot parse keeps only its byte count, with zero elements, which the test's
    // element check catches.
    if (const auto root = juce::parseXML(juce::String::fromUTF8(bytes.data(), (int)bytes.size())))
        measure(*root, 1, shape);
    return shape;
}
} // namespace

TEST_F(ProcessorBadInput, OurOwnDocumentsStayFarBelowEveryCap)
{
    GainAudioProcessor p;
    juce::MemoryBlock chunk;
    // The state chunk and a saved preset from a default processor; savePreset writes Mine.xml,
    // read back below.
    p.getStateInformation(chunk);
    ASSERT_TRUE(p.presetManager->savePreset("Mine"));

    // The preferences with every key, and a legacy default state holding a whole preset.
    const auto preset = hostile::readRaw(rawPath(presetFolder(false), "Mine.xml"));
    withPreferences(
        [&](juce::PropertySet& prefs)
        {
            // Fill every preferences key, text keys with a name and the rest with a number, so the
            // measured file holds all of them.
            for (const auto* key : {WumpPrefs::themeNameKey, WumpPrefs::defaultPresetKey})
                prefs.setValue(key, "A name of some length (2)");
            for (const auto* key : {WumpPrefs::legacyThemeKey, WumpPrefs::vfxEnabledKey, WumpPrefs::vfxHzKey,
                                    WumpPrefs::tooltipsKey, WumpPrefs::editorScaleKey, WumpPrefs::advancedOpenKey})
                prefs.setValue(key, 1.25);
            // The legacy default state holds the whole preset text as one value.
            prefs.setValue(WumpPrefs::legacyDefaultStateKey, juce::String(preset));
        });

    // A theme file giving all 13 colours.
    std::string theme = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<scheme name=\"A theme of some length\">\r\n";
    for (const auto* colour : {"bg", "bgAccent", "panel", "panelAccent", "primary", "secondary", "text", "dim",
                               "stripe", "fxAccent", "knobHiTop", "knobHiMid", "knobHiDeep"})
        theme += std::string("  <color name=\"") + colour + "\" value=\"#FF102030\"/>\r\n";
    theme += "</scheme>\r\n";

    // The chunk skips its 8-byte header and its final byte, leaving the XML text alone.
    const std::pair<const char*, std::string> documents[] = {
        {"state chunk", std::string(static_cast<const char*>(chunk.getData()) + 8, chunk.getSize() - 9)},
        {"preset", preset},
        {"preferences", hostile::readRaw(WumpPrefs::getPreferencesFile().getFullPathName().toStdString())},
        {"theme", theme},
    };

    for (const auto& [what, bytes] : documents)
    {
        const auto shape = shapeOf(bytes);
        std::cout << "[ own file ] " << what << ": " << shape.bytes << " bytes, " << shape.elements << " elements, "
                  << shape.names.size() << " distinct names, " << shape.mostAttributes << " attributes at most, "
                  << shape.attributes << " in all, depth " << shape.depth << "\n";
        EXPECT_GT(shape.elements, 0) << what;
        EXPECT_FALSE(shape.base64Name) << what;
        // Each at least three times below its cap.
        EXPECT_LE(shape.bytes * 3, (size_t)maxXmlFileBytes) << what;
        EXPECT_LE(shape.elements * 3, maxXmlElements) << what;
        EXPECT_LE((int)shape.names.size() * 3, maxXmlNames) << what;
        // Attributes on a single element need only stay at half their cap.
        EXPECT_LE(shape.mostAttributes * 2, maxXmlAttributes) << what;
        EXPECT_LE(shape.attributes * 3, maxXmlAttributesInAll) << what;
        EXPECT_LE(shape.depth * 3, maxXmlDepth) << what;
    }
    // Presets and themes must also stay ten times below their own file-size caps.
    EXPECT_LE(shapeOf(preset).bytes * 10, (size_t)PresetValues::maxPresetFileBytes);
    EXPECT_LE(shapeOf(theme).bytes * 10, (size_t)maxThemeFileBytes);
}
} // namespace WUMP_UNIT_ID
