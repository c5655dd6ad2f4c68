// Seeded mutations of a real state chunk, preset, theme and preferences file, each sent through the entry
// point the program uses for it, with every input that once hung or crashed JUCE's code in the corpus. Run
// under the sanitizers as part of the test pass; a fixed seed and case count keep it deterministic and short.
// WUMP_FUZZ_CASES sets another count per target (and WUMP_FUZZ_SEED another seed) for a longer local run.
#include "plugin/ProcessorFixture.h"
#include "plugin/StateParameterIds.h"
#include "presets/PreferencesWriter.h"
#include "presets/PresetManager.h"
#include "presets/SafeXml.h"
#include "presets/Scheme.h"
#include "presets/ThemeFiles.h"
#include "presets/XmlFileSearch.h"
#include "support/HostileInputs.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace WUMP_UNIT_ID
{

namespace
{
int casesPerTarget()
{
    const auto* text = std::getenv("WUMP_FUZZ_CASES");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 250;
}

juce::int64 seed()
{
    const auto* text = std::getenv("WUMP_FUZZ_SEED");
    return text != nullptr ? std::atoll(text) : 20261215;
}

// Byte-level mutations of a corpus, biased towards the tokens that matter to XML, UTF-8 and number readers.
class Mutator
{
public:
    Mutator(std::vector<std::string> seeds, juce::int64 randomSeed) : corpus(std::move(seeds)), random(randomSeed) {}

    std::string next()
    {
        auto bytes = pick();
        const int steps = 1 + random.nextInt(3);
        for (int i = 0; i < steps; ++i)
            mutate(bytes);
        if (bytes.size() > maxBytes)
            bytes.resize(maxBytes);
        return bytes;
    }

    // A file name of random bytes, most of them not UTF-8; never empty, "/" or NUL.
    std::string nextFileName()
    {
        std::string name = hostile::badFileName();
        const int steps = 1 + random.nextInt(4);
        for (int i = 0; i < steps; ++i)
            name.insert((size_t)random.nextInt((int)name.size() + 1), 1, (char)(0x80 + random.nextInt(0x80)));
        return name;
    }

private:
    static constexpr size_t maxBytes = 256 * 1024;

    // The first entry is the real file: half the cases start from it, so that many stay documents and reach
    // the code past the parser.
    const std::string& pick()
    {
        return random.nextBool() ? corpus.front() : corpus[(size_t)random.nextInt((int)corpus.size())];
    }

    // Replaces the text of one attribute value, keeping the document well-formed.
    void replaceAttributeValue(std::string& bytes)
    {
        static const std::string values[] = {
            "1e9999999999", "-1e9999999999",
            "0e9999999999", "1e-9999999999",
            "-2147483648",  "2147483648",
            "99999999999",  "nan",
            "-inf",         "1e300",
            "-1e300",       "3.4e38",
            "1e-45",        "",
            "abc",          "12abc",
            " 7 ",          "+5",
            "&#65;",        "&lt;a&gt;&lt;?x?&gt;t&lt;/a&gt;",
            "&lt;a/&gt;",   "\xC3\xA9",
            "true",         "yes",
        };
        const auto from = bytes.find("=\"", position(bytes));
        const auto start = from == std::string::npos ? bytes.find("=\"") : from;
        if (start == std::string::npos)
            return;
        const auto end = bytes.find('"', start + 2);
        if (end == std::string::npos)
            return;
        bytes.replace(start + 2, end - start - 2, values[(size_t)random.nextInt((int)std::size(values))]);
    }

    size_t position(const std::string& bytes) { return (size_t)random.nextInt((int)bytes.size() + 1); }

    // Just after a random '>' (else anywhere), so that what is inserted there mostly stays a document.
    size_t elementBoundary(const std::string& bytes)
    {
        const auto after = bytes.find('>', position(bytes));
        return after == std::string::npos ? position(bytes) : after + 1;
    }

    void renameAttributeToBase64(std::string& bytes)
    {
        const auto equals = bytes.find("=\"", position(bytes));
        if (equals == std::string::npos)
            return;
        const auto space = bytes.rfind(' ', equals);
        if (space != std::string::npos)
            bytes.insert(space + 1, "base64:");
    }

    // Elements with distinct names, starting at a random point of the falling order.
    std::string distinctNames(int count)
    {
        const int first = random.nextInt(1000000);
        std::string out;
        for (int i = 0; i < count; ++i)
            out += "<" + hostile::fallingName(first + i) + "/>";
        return out;
    }

    void mutate(std::string& bytes)
    {
        static const std::string tokens[] = {
            "<?x?>t",
            "\xC3",
            "\xC0\x80",
            "\xED\xA0\x80",
            "\xF4\x90\x80\x80",
            "1e9999999999",
            "-1e9999999999",
            "0e9999999999",
            "-2147483648",
            "99999999999",
            "&#999999999999;",
            "&#xFFFFFFFF;",
            "&#0;",
            "nan",
            "inf",
            "<!DOCTYPE a [<!ENTITY e \"x\">]>",
            "&e;",
            "<a>",
            "</a>",
            "<a/>",
            "<![CDATA[x]]>",
            "<!--c-->",
            "\"",
            "=",
            "&amp;",
            "&",
            "<",
            ">",
            "/>",
            " ",
            std::string(1, '\0'),
            hostile::opened("a", 70),
            hostile::opened("a", 2000),
            hostile::instructionThenText("a"),
            hostile::base64Attribute(),
            hostile::base64Attribute("100000000."),
            " base64:value=\"-1.\"",
        };

        switch (random.nextInt(12))
        {
        case 9: // give an attribute a name that JUCE's tree conversion decodes as binary
            renameAttributeToBase64(bytes);
            break;
        case 10: // distinct names in falling order, around as many as a document may hold
            bytes.insert(elementBoundary(bytes), distinctNames(maxXmlNames / 2 + random.nextInt(maxXmlNames)));
            break;
        case 11: // elements, around as many as a document may hold
            bytes.insert(elementBoundary(bytes),
                         hostile::repeat("<a/>", maxXmlElements / 2 + random.nextInt(maxXmlElements)));
            break;
        case 7:
        case 8:
            replaceAttributeValue(bytes);
            break;
        case 0: // flip bits of one byte
            if (!bytes.empty())
                bytes[position(bytes) % bytes.size()] ^= (char)(1 << random.nextInt(8));
            break;
        case 1: // set one byte
            if (!bytes.empty())
                bytes[position(bytes) % bytes.size()] = (char)random.nextInt(256);
            break;
        case 2:
        case 3: // insert a token
            bytes.insert(position(bytes), tokens[(size_t)random.nextInt((int)std::size(tokens))]);
            break;
        case 4: // cut a range
        {
            const auto from = position(bytes);
            bytes.erase(from, (size_t)random.nextInt(64 + 1));
            break;
        }
        case 5: // repeat a range
        {
            const auto from = position(bytes);
            const auto piece = bytes.substr(from, (size_t)random.nextInt(256 + 1));
            bytes.insert(position(bytes), piece);
            break;
        }
        default: // truncate, or splice another entry's tail
        {
            bytes.resize(position(bytes));
            if (random.nextBool())
            {
                const auto& other = pick();
                bytes += other.substr(position(other));
            }
            break;
        }
        }
    }

    std::vector<std::string> corpus;
    juce::Random random;
};

std::string asBytes(const juce::MemoryBlock& block)
{
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

std::string rawPath(const juce::File& folder, const std::string& name)
{
    return folder.getFullPathName().toStdString() + "/" + name;
}

bool allParametersFinite(GainAudioProcessor& p)
{
    for (const auto& id : getStateParameterIds())
        if (const auto* value = p.apvts.getRawParameterValue(id); value != nullptr && !std::isfinite(value->load()))
            return false;
    return std::isfinite(p.shiftStashFree) && std::isfinite(p.shiftStashSync);
}

bool processesFiniteAudio(GainAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample(ch, i, 0.5f * std::sin(0.07f * (float)i));
    p.processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            if (!std::isfinite(buffer.getSample(ch, i)))
                return false;
    return true;
}

void expectSavable(GainAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    GainAudioProcessor copy;
    copy.setStateInformation(block.getData(), (int)block.getSize());
    for (const auto& id : getStateParameterIds())
        EXPECT_EQ(copy.apvts.getRawParameterValue(id)->load(), p.apvts.getRawParameterValue(id)->load()) << id;
}

// How many of the cases were still documents the program accepts: a corpus mutated only into rubble would test
// nothing past the parser.
void report(const char* target, int cases, int documents)
{
    std::cout << "[ fuzz     ] " << target << ": " << cases << " cases, " << documents << " still read as XML\n";
    ::testing::Test::RecordProperty("cases", cases);
    ::testing::Test::RecordProperty("documents", documents);
}

// Folders far larger than a user's, beside the one being read: every so many cases a link to a tree of more
// entries than a walk looks at, and a file just past the size cap of a preset or theme. Made once per target
// and linked in and out, so the walk's caps are met often without building the tree each time.
class BigFolders
{
public:
    explicit BigFolders(const TemporaryAppData& appData) : large(appData.root.getChildFile("large"))
    {
        large.createDirectory();
        for (int i = 0; i < walkBound + 16; ++i)
            hostile::writeRaw(rawPath(large, std::to_string(i) + (i % 16 == 0 ? ".xml" : ".txt")), "<a/>");
    }

    void arrange(const juce::File& folder, int index)
    {
        const auto link = folder.getChildFile("large");
        const auto outsize = folder.getChildFile("Outsize.xml");
        if (index % 32 == 5)
        {
            ASSERT_TRUE(large.createSymbolicLink(link, true));
            ASSERT_TRUE(
                outsize.replaceWithText("<a name=\"x\">" + juce::String::repeatedString(" ", 64 * 1024) + "</a>"));
        }
        else if (index % 32 == 6)
        {
            ASSERT_TRUE(link.deleteFile());
            ASSERT_TRUE(outsize.deleteFile());
        }
    }

private:
    // The walk's bound, lowered so that a tree past it is made in seconds.
    static constexpr int walkBound = 4096;
    const ScopedFolderEntryLimitForTesting limit{walkBound};
    const juce::File large;
};

class BadInputFuzz : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<GainAudioProcessor>();
        processor->setRateAndBufferSizeDetails(48000.0, 64);
        processor->prepareToPlay(48000.0, 64);
    }

    void TearDown() override { processor.reset(); }

    // Checks the processor after a case; audio every few cases keeps the run short.
    void checkProcessor(int index, const std::string& input)
    {
        ASSERT_TRUE(allParametersFinite(*processor)) << "case " << index << ": " << input.substr(0, 200);
        if (index % 8 == 0)
            ASSERT_TRUE(processesFiniteAudio(*processor)) << "case " << index << ": " << input.substr(0, 200);
    }

    // Every fourth case also puts a copy of a real document under an odd file name beside the one being read
    // (its path in `oddName`, else empty): the scan must leave it byte for byte as it was.
    static void placeOddSibling(Mutator& mutator, const juce::File& folder, int index, const std::string& content,
                                std::string& oddName)
    {
        if (index % 4 != 0)
            return;
        oddName = rawPath(folder, mutator.nextFileName());
        ASSERT_TRUE(hostile::writeRaw(oddName, content));
    }

    static void removeIntactOddSibling(const std::string& oddName, const std::string& content, int index)
    {
        if (oddName.empty())
            return;
        ASSERT_EQ(hostile::readRaw(oddName), content) << "case " << index;
        ::unlink(oddName.c_str());
    }

    std::unique_ptr<GainAudioProcessor> processor;
};
} // namespace

TEST_F(BadInputFuzz, StateChunks)
{
    juce::MemoryBlock real;
    processor->getStateInformation(real);
    const std::string text = asBytes(real).substr(8);
    Mutator mutator({asBytes(real), asBytes(hostile::chunk(hostile::instructionThenText("WumpState", " wump=\"3\""))),
                     asBytes(hostile::chunk("<WumpState a=\"\xC3", 15)),
                     asBytes(hostile::chunk(hostile::opened("WumpState", 5000))),
                     asBytes(hostile::chunk(std::string("<WumpState wump=\"") + hostile::hugeExponent() + "\"/>")),
                     asBytes(hostile::chunk(text, 0x7FFFFFFFu)),
                     asBytes(hostile::chunk("<WumpState" + hostile::base64Attribute() + "/>")),
                     asBytes(hostile::chunk(hostile::distinctElements("WumpState", " wump=\"3\"", 16 * 1024))),
                     asBytes(hostile::chunk(hostile::manyElements("WumpState", " wump=\"3\"", 20 * 1024)))},
                    seed());

    const int count = casesPerTarget();
    int documents = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto input = mutator.next();
        processor->setStateInformation(input.data(), (int)input.size());
        ASSERT_FALSE(processor->isLoadingState);
        checkProcessor(i, input);
        if (input.size() > 8 && parseUtf8XmlSafely(input.data() + 8, input.size() - 8) != nullptr)
            ++documents;
    }
    expectSavable(*processor);
    report("StateChunks", count, documents);
}

TEST_F(BadInputFuzz, PresetFiles)
{
    const auto folder = presetFolder(false);
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(processor->presetManager->savePreset("Real"));
    const auto real = hostile::readRaw(rawPath(folder, "Real.xml"));
    ASSERT_FALSE(real.empty());
    Mutator mutator(
        {real, hostile::instructionThenText("Parameters"), hostile::endsInsideUtf8("Parameters"),
         hostile::opened("Parameters", 30000),
         std::string("<Parameters><PARAM id=\"wump\" value=\"") + hostile::hugeExponent() + "\"/></Parameters>",
         "<Parameters><PARAM id=\"wump\" base64:value=\"-1.\"/></Parameters>",
         hostile::distinctAttributes("Parameters", "", 16 * 1024), hostile::manyElements("Parameters", "", 20 * 1024)},
        seed() + 1);
    BigFolders bigFolders(appData);

    const auto path = rawPath(folder, "Fuzz.xml");
    const int count = casesPerTarget();
    int documents = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto input = mutator.next();
        ASSERT_TRUE(hostile::writeRaw(path, input));
        std::string oddName;
        ASSERT_NO_FATAL_FAILURE(placeOddSibling(mutator, folder, i, real, oddName));
        ASSERT_NO_FATAL_FAILURE(bigFolders.arrange(folder, i));

        processor->presetManager->refreshPresetList();
        if (processor->presetManager->loadPresetByName("Fuzz"))
            ++documents;
        checkProcessor(i, input);

        ASSERT_EQ(hostile::readRaw(path), input) << "case " << i;
        ASSERT_NO_FATAL_FAILURE(removeIntactOddSibling(oddName, real, i));
    }
    expectSavable(*processor);
    report("PresetFiles", count, documents);
}

TEST_F(BadInputFuzz, ThemeFiles)
{
    const auto folder = appData.themes();
    ASSERT_TRUE(folder.createDirectory());
    const std::string real =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<scheme name=\"Mine\">\r\n"
        "  <color name=\"bg\" value=\"#102030\"/>\r\n  <color name=\"text\" value=\"FFEEDDCC\"/>\r\n"
        "</scheme>\r\n";
    Mutator mutator(
        {real, hostile::instructionThenText("scheme", " name=\"x\""), hostile::endsInsideUtf8("scheme"),
         "<scheme name=\"x\">" + hostile::opened("color", 30000),
         std::string("<scheme name=\"x\"><color name=\"bg\" value=\"") + hostile::hugeExponent() + "\"/></scheme>",
         "<scheme name=\"x\"" + hostile::base64Attribute() + "><color name=\"bg\" base64:value=\"-1.\"/></scheme>",
         hostile::distinctElements("scheme", " name=\"x\"", 16 * 1024),
         hostile::manyElements("scheme", " name=\"x\"", 20 * 1024)},
        seed() + 2);
    BigFolders bigFolders(appData);

    const auto path = rawPath(folder, "Fuzz.xml");
    const auto base = getScheme(0);
    const int count = casesPerTarget();
    int documents = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto input = mutator.next();
        ASSERT_TRUE(hostile::writeRaw(path, input));
        std::string oddName;
        ASSERT_NO_FATAL_FAILURE(placeOddSibling(mutator, folder, i, real, oddName));
        ASSERT_NO_FATAL_FAILURE(bigFolders.arrange(folder, i));

        for (const auto& scheme : readThemeFiles(folder, base))
            ASSERT_TRUE(scheme.name.isNotEmpty());
        if (readXmlFileSafely(juce::File(juce::String(path))) != nullptr)
            ++documents;

        ASSERT_EQ(hostile::readRaw(path), input) << "case " << i;
        ASSERT_NO_FATAL_FAILURE(removeIntactOddSibling(oddName, real, i));
    }
    report("ThemeFiles", count, documents);
}

TEST_F(BadInputFuzz, PreferencesFiles)
{
    const auto file = WumpPrefs::getPreferencesFile();
    const auto path = file.getFullPathName().toStdString();
    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        prefs->properties->setValue(WumpPrefs::themeNameKey, "HEAT");
        prefs->properties->setValue(WumpPrefs::vfxHzKey, 30);
        prefs->properties->setValue(WumpPrefs::editorScaleKey, 1.25);
        prefs->properties->setValue(WumpPrefs::tooltipsKey, false);
        prefs->properties->setValue(WumpPrefs::defaultPresetKey, "Warm");
        prefs->properties->setValue(WumpPrefs::legacyDefaultStateKey,
                                    "<Parameters><PARAM id=\"wump\" value=\"3\"/></Parameters>");
    }
    // Written by the preferences writer just after the holder let go; each case below waits for it likewise
    // before it looks at the folder or puts the next input in place.
    const auto written = [] { return PreferencesWriter::getInstance().waitUntilIdle(30000); };
    ASSERT_TRUE(written());
    const auto real = hostile::readRaw(path);
    ASSERT_FALSE(real.empty());
    Mutator mutator(
        {real, "<PROPERTIES><VALUE name=\"x\"><a><?x?>t</a></VALUE></PROPERTIES>",
         "<PROPERTIES><VALUE name=\"x\" val=\"" + hostile::repeat("\xC3", 5000),
         "<PROPERTIES><VALUE name=\"defaultState\">" + hostile::opened("a", 30000),
         std::string("<PROPERTIES><VALUE name=\"vfxHz\" val=\"") + hostile::hugeExponent() + "\"/></PROPERTIES>",
         "<PROPERTIES><VALUE name=\"defaultState\"><Parameters><PARAM id=\"wump\" base64:value=\"-1.\"/>"
         "</Parameters></VALUE></PROPERTIES>",
         "<PROPERTIES><VALUE name=\"defaultState\">" + hostile::distinctElements("Parameters", "", 16 * 1024) +
             "</VALUE></PROPERTIES>"},
        seed() + 3);

    const auto userFolder = presetFolder(false);
    const int count = casesPerTarget();
    int documents = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto input = mutator.next();
        ASSERT_TRUE(hostile::writeRaw(path, input));
        const auto document = readXmlFileSafely(file);
        if (document != nullptr)
            ++documents;
        const bool refused = document == nullptr || !document->hasTagName("PROPERTIES");
        {
            // Reading never writes.
            juce::SharedResourcePointer<WumpPrefs> prefs;
            for (const auto* key : {WumpPrefs::legacyThemeKey, WumpPrefs::vfxEnabledKey, WumpPrefs::vfxHzKey,
                                    WumpPrefs::tooltipsKey, WumpPrefs::editorScaleKey, WumpPrefs::advancedOpenKey})
            {
                prefs->getInt(key, 0);
                prefs->getBool(key, true);
                ASSERT_TRUE(std::isfinite(prefs->getDouble(key, 1.0))) << "case " << i;
            }
            prefs->properties->getValue(WumpPrefs::themeNameKey);
        }
        ASSERT_EQ(hostile::readRaw(path), input) << "case " << i;

        // The legacy default state is XML text from the file; a change is saved and must read back.
        processor->presetManager->migrateLegacyDefaultState();
        {
            juce::SharedResourcePointer<WumpPrefs> prefs;
            prefs->properties->setValue(WumpPrefs::vfxHzKey, i);
        }
        juce::SharedResourcePointer<WumpPrefs> later;
        ASSERT_EQ(later->getInt(WumpPrefs::vfxHzKey, -1), i) << "case " << i;
        ASSERT_TRUE(written()) << "case " << i;

        // A file the reader refused is kept beside the new one, byte for byte.
        int kept = 0;
        for (const auto& copy :
             file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "ui.settings.unreadable-*"))
        {
            kept += hostile::readRaw(copy.getFullPathName().toStdString()) == input ? 1 : 0;
            copy.deleteFile();
        }
        ASSERT_EQ(kept, refused ? 1 : 0) << "case " << i;
        checkProcessor(i, input);

        for (const auto& made : userFolder.findChildFiles(juce::File::findFiles, false, "My Default*.xml"))
            made.deleteFile();
    }
    report("PreferencesFiles", count, documents);
}
} // namespace WUMP_UNIT_ID
