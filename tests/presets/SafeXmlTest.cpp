// The parser every outside XML document goes through.
#include "presets/SafeXml.h"
#include "support/HostileInputs.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// Passes the string's bytes with its explicit length, so embedded zero bytes reach the parser
// instead of ending the string early.
std::unique_ptr<juce::XmlElement> parse(const std::string& bytes)
{
    return parseUtf8XmlSafely(bytes.data(), bytes.size());
}

// Builds one self-closing element with count empty attributes named x0 onwards; for example, 2
// gives <a x0="" x1=""/>. The names are all distinct, so only the count can cause a refusal.
std::string withAttributes(int count)
{
    std::string element = "<a";
    for (int i = 0; i < count; ++i)
        element += " x" + std::to_string(i) + "=\"\"";
    return element + "/>";
}

// Follows the first-child chain only, counting the root as 1: <r><r/></r> gives 2. It measures
// depth for documents with a single child at each level.
int depthOf(const juce::XmlElement& element)
{
    int depth = 1;
    for (const auto* e = element.getFirstChildElement(); e != nullptr; e = e->getFirstChildElement())
        ++depth;
    return depth;
}
} // namespace

// For documents of the kinds the program writes, the safe parser must build the same tree as
// juce::parseXML.
TEST(SafeXml, DocumentsTheProgramWritesReadAsJuceReadsThem)
{
    juce::ValueTree state("WumpState");
    state.setProperty("wump", 44.5, nullptr);
    state.setProperty("activeSchemeName", "MOSS & <friends>", nullptr);
    juce::ValueTree preset("Parameters");
    for (auto* id : {"wump", "buzz"})
        preset.appendChild(juce::ValueTree("PARAM", {{"id", id}, {"value", 1.25}}), nullptr);
    juce::XmlElement prefs("PROPERTIES");
    auto* stored = prefs.createNewChildElement("VALUE");
    stored->setAttribute("name", "defaultState");
    stored->addChildElement(preset.createXml().release());

    // The documents include a single-line state whose property needs escaping, a multi-line
    // preset, preferences wrapping a preset, CRLF line ends with a comment, and all five
    // predefined entities with decimal and hexadecimal character references.
    const juce::String documents[] = {
        state.createXml()->toString(juce::XmlElement::TextFormat().singleLine()),
        preset.createXml()->toString(),
        prefs.toString(),
        "<scheme name=\"Mine\">\r\n  <!-- a comment -->\r\n  <color name=\"bg\" value=\"#102030\"/>\r\n</scheme>",
        "<a x=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;\">text &amp; more<b/>tail</a>",
    };

    for (const auto& text : documents)
    {
        const auto ours = parseXmlTextSafely(text);
        const auto juces = juce::parseXML(text);
        ASSERT_NE(ours, nullptr) << text;
        ASSERT_NE(juces, nullptr) << text;
        // false: attribute order must match as well; on a mismatch the tree the safe parser built
        // is printed re-serialised.
        EXPECT_TRUE(ours->isEquivalentTo(juces.get(), false)) << text << "\n" << ours->toString();
    }
}

// The same attribute value, given in three encodings on disk, must come back as the same string as
// the UTF-8 expectation at the end.
TEST(SafeXml, FilesMayCarryAByteOrderMarkOrADeclaredEncoding)
{
    presets_test::TemporaryAppData folders;
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"utf8-bom", "\xEF\xBB\xBF<scheme name=\"\xC3\xA9t\xC3\xA9\"/>"},
        {"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><scheme name=\"\xE9t\xE9\"/>"},
        {"utf16",
         []
         {
             // Starts with a UTF-16 byte order mark and gives each character a zero byte; the
             // literal's own terminator is dropped by sizeof - 1, and the length constructor keeps
             // the inner zeros.
             const char utf16[] = "\xFF\xFE<\0s\0c\0h\0e\0m\0e\0 \0n\0a\0m\0e\0=\0\"\0\xE9\0t\0\xE9\0\"\0/\0>\0";
             return std::string(utf16, sizeof(utf16) - 1);
         }()},
    };

    for (const auto& c : cases)
    {
        const auto file = folders.user().getChildFile(juce::String(c.name) + ".xml");
        ASSERT_TRUE(hostile::writeRaw(file.getFullPathName().toStdString(), c.bytes));
        const auto root = readXmlFileSafely(file);
        ASSERT_NE(root, nullptr) << c.name;
        EXPECT_EQ(root->getStringAttribute("name"), juce::String(juce::CharPointer_UTF8("\xC3\xA9t\xC3\xA9")))
            << c.name;
    }
}

// Each case must give null: empty or non-XML input, unclosed or mismatched tags, two roots, a
// duplicate attribute, an unknown entity, any DOCTYPE, malformed or truncated UTF-8, huge or zero
// character references, too deep nesting, too many attributes, and a document longer than
// maxXmlFileBytes.
TEST(SafeXml, RefusesWhatIsNotAnAcceptableDocument)
{
    const std::string cases[] = {
        "",
        "not xml",
        "<a>",
        "<a></b>",
        "<a/><b/>",
        "<a x=\"1\" x=\"2\"/>",
        "<a>&unknown;</a>",
        "<!DOCTYPE a><a/>",
        "<!DOCTYPE a [<!ENTITY e \"lol\">]><a>&e;</a>",
        "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>",
        hostile::endsInsideUtf8("WumpState"),
        "<a b=\"\xC0\x80\"/>",
        "<a b=\"\xED\xA0\x80\"/>",
        "<a b=\"\xFF\"/>",
        std::string("<a>") + hostile::hugeCharacterReference() + "</a>",
        "<a>&#0;</a>",
        hostile::nested("WumpState", 5000),
        hostile::nested("Parameters", 30000),
        withAttributes(maxXmlAttributes + 1),
        "<a>" + std::string((size_t)maxXmlFileBytes, ' ') + "</a>",
    };

    for (const auto& bytes : cases)
        EXPECT_EQ(parse(bytes), nullptr) << bytes.substr(0, 80);
}

// A processing instruction inside an element is dropped, while the text that follows it stays as
// the element's single text child.
TEST(SafeXml, AnInstructionFollowedByTextInsideAnElementIsDroppedAndTheTextKept)
{
    const auto root = parse(hostile::instructionThenText("Parameters"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "Parameters");
    ASSERT_EQ(root->getNumChildElements(), 1);
    EXPECT_EQ(root->getFirstChildElement()->getText(), "t");
}

TEST(SafeXml, NestingIsAcceptedUpToTheLimit)
{
    // Per these assertions, nested(n) builds n + 1 levels, so maxXmlDepth levels are accepted and
    // one more level is refused.
    const auto deepest = parse(hostile::nested("r", maxXmlDepth - 1));
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(depthOf(*deepest), maxXmlDepth);
    EXPECT_EQ(parse(hostile::nested("r", maxXmlDepth)), nullptr);
}

TEST(SafeXml, AttributesAreAcceptedUpToTheLimit)
{
    const auto root = parse(withAttributes(maxXmlAttributes));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getNumAttributes(), maxXmlAttributes);
}

TEST(SafeXml, AttributesInAllAreAcceptedUpToTheLimit)
{
    // The same hundred names on element after element: each element is cheap, their sum is not.
    const auto element = withAttributes(100);
    // Integer division: fits * 100 never exceeds maxXmlAttributesInAll, while one more element of
    // 100 goes past it, so the total across elements is what refuses the second document.
    const int fits = maxXmlAttributesInAll / 100;
    const auto root = parse("<r>" + hostile::repeat(element, fits) + "</r>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getNumChildElements(), fits);
    EXPECT_EQ(parse("<r>" + hostile::repeat(element, fits + 1) + "</r>"), nullptr);
}

TEST(SafeXml, ChildrenKeepTheirOrderAndWhiteSpaceOnlyTextIsDropped)
{
    // The stray x between children becomes a text element at index 1, while the whitespace-only
    // runs make no elements, which gives four children.
    const auto root = parse("<r>\n  <c i=\"0\"/>\n  x\n  <c i=\"1\"><d/></c>\n  <c i=\"2\"/>\n</r>");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getNumChildElements(), 4);
    EXPECT_EQ(root->getChildElement(0)->getIntAttribute("i"), 0);
    EXPECT_TRUE(root->getChildElement(1)->isTextElement());
    EXPECT_EQ(root->getChildElement(2)->getIntAttribute("i"), 1);
    EXPECT_EQ(root->getChildElement(2)->getNumChildElements(), 1);
    EXPECT_EQ(root->getChildElement(3)->getIntAttribute("i"), 2);
}

TEST(SafeXml, UnicodeInNamesAndTextSurvives)
{
    // Tag name, attribute name, attribute value and text all hold multi-byte UTF-8, and each is
    // compared against a string decoded as UTF-8.
    const auto root = parse("<sch\xC3\xA9ma n\xC3\xA4me=\"\xF0\x9F\x8E\xB8\">\xE2\x82\xAC</sch\xC3\xA9ma>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), juce::String(juce::CharPointer_UTF8("sch\xC3\xA9ma")));
    EXPECT_EQ(root->getStringAttribute(juce::String(juce::CharPointer_UTF8("n\xC3\xA4me"))),
              juce::String(juce::CharPointer_UTF8("\xF0\x9F\x8E\xB8")));
    EXPECT_EQ(root->getAllSubText(), juce::String(juce::CharPointer_UTF8("\xE2\x82\xAC")));
}

TEST(SafeXml, BytesEndAtAZeroByte)
{
    // Nine bytes with a zero at index 4: parsing stops there, so the second root is never seen and
    // the document is not refused as having two roots.
    const std::string bytes("<a/>\0<b/>", 9);
    const auto root = parse(bytes);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "a");
    // A null pointer gives null even with a non-zero length.
    EXPECT_EQ(parseUtf8XmlSafely(nullptr, 4), nullptr);
}

TEST(SafeXml, TextAlreadyDecodedIgnoresTheEncodingItDeclares)
{
    // The input is already a decoded juce::String, so the declared ISO-8859-1 is not applied and
    // the attribute keeps its value.
    const auto root = parseXmlTextSafely(
        juce::String(juce::CharPointer_UTF8("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xC3\xA9\"/>")));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getStringAttribute("b"), juce::String(juce::CharPointer_UTF8("\xC3\xA9")));
}

TEST(SafeXml, FilesThatAreNotPlainOrTooLargeAreNotRead)
{
    presets_test::TemporaryAppData folders;
    const auto big = folders.user().getChildFile("big.xml");
    ASSERT_TRUE(hostile::writeRaw(big.getFullPathName().toStdString(),
                                  "<a>" + std::string((size_t)maxXmlFileBytes, ' ') + "</a>"));
    // A file over the size cap, a directory and a missing path all give null.
    EXPECT_EQ(readXmlFileSafely(big), nullptr);
    EXPECT_EQ(readXmlFileSafely(folders.user()), nullptr);
    EXPECT_EQ(readXmlFileSafely(folders.user().getChildFile("missing.xml")), nullptr);
}

TEST(SafeXml, NamesThatJuceDecodesAsBinaryAreDroppedAndTheRestIsRead)
{
    // juce::ValueTree::fromXml would decode these as base64 and allocate the byte count before the dot.
    const auto root = parse("<a base64:x=\"-1.\" y=\"2\"><b base64:=\"100000000.\" base64:value=\"1.\"/></a>");
    ASSERT_NE(root, nullptr);
    // Only y remains on the root, and every base64: attribute on the child is dropped, including
    // one with an empty name after the prefix.
    EXPECT_EQ(root->getNumAttributes(), 1);
    EXPECT_EQ(root->getStringAttribute("y"), "2");
    ASSERT_NE(root->getFirstChildElement(), nullptr);
    EXPECT_EQ(root->getFirstChildElement()->getNumAttributes(), 0);

    // The filtered tree converts to a ValueTree with no properties decoded as binary.
    const auto tree = juce::ValueTree::fromXml(*root);
    EXPECT_EQ(tree.getNumProperties(), 1);
    EXPECT_EQ(tree.getChild(0).getNumProperties(), 0);

    // Only that exact prefix is special to JUCE; other names that merely look alike are kept.
    const auto alike = parse("<a Base64:x=\"1.\" base64x=\"1.\"/>");
    ASSERT_NE(alike, nullptr);
    EXPECT_EQ(alike->getNumAttributes(), 2);
}

TEST(SafeXml, DistinctNamesAndElementsAreAcceptedUpToTheirLimits)
{
    // maxXmlNames names: the root's and the rest on its children, each child named differently.
    std::string names = "<r>";
    for (int i = 1; i < maxXmlNames; ++i)
        names += "<" + hostile::fallingName(i) + "/>";
    // The root's name plus maxXmlNames - 1 distinct child names reach the limit exactly; the new
    // name x at 796 goes one past it.
    const auto atNameLimit = parse(names + "</r>");
    ASSERT_NE(atNameLimit, nullptr);
    EXPECT_EQ(atNameLimit->getNumChildElements(), maxXmlNames - 1);
    EXPECT_EQ(parse(names + "<x/></r>"), nullptr);
    // Attribute names count as well, and a name counts once however often it is used.
    EXPECT_EQ(parse(names + "<n9999998 x=\"\"/></r>"), nullptr);
    // Because the second case is accepted, n9999998 must be one of the names fallingName already
    // gave; at 798 only the attribute name x is new, and that alone is refused.
    EXPECT_NE(parse(names + "<n9999998/><n9999998/></r>"), nullptr);

    // maxXmlElements elements, text elements included.
    const auto atElementLimit = parse("<r>" + hostile::repeat("<a/>", maxXmlElements - 1) + "</r>");
    ASSERT_NE(atElementLimit, nullptr);
    EXPECT_EQ(atElementLimit->getNumChildElements(), maxXmlElements - 1);
    EXPECT_EQ(parse("<r>" + hostile::repeat("<a/>", maxXmlElements) + "</r>"), nullptr);
    // Each "<a/>t" adds an element and a text element, so text counts toward the limit as well.
    EXPECT_EQ(parse("<r>" + hostile::repeat("<a/>t", maxXmlElements / 2) + "</r>"), nullptr);
}

TEST(SafeXml, AMegabyteOfNamesOrElementsIsRefused)
{
    const size_t megabyte = 1 << 20;
    const std::string cases[] = {
        hostile::distinctElements("WumpState", "", megabyte - 1),
        hostile::distinctAttributes("Parameters", "", megabyte - 1),
        hostile::manyElements("scheme", " name=\"x\"", megabyte - 1),
    };
    for (const auto& bytes : cases)
    {
        // Each case stays below a megabyte, so it is refused for what it contains within that
        // size.
        ASSERT_LT(bytes.size(), megabyte);
        EXPECT_EQ(parse(bytes), nullptr) << bytes.substr(0, 80);
    }
}

TEST(SafeXml, FilesAboveTheCallersCapAreNotRead)
{
    presets_test::TemporaryAppData folders;
    const auto file = folders.user().getChildFile("small.xml");
    // The file is 3 + 1000 + 4 = 1007 bytes: a cap of 1007 reads it, 1006 refuses it, and a
    // negative cap refuses too.
    ASSERT_TRUE(hostile::writeRaw(file.getFullPathName().toStdString(), "<a>" + std::string(1000, ' ') + "</a>"));
    EXPECT_NE(readXmlFileSafely(file, 1007), nullptr);
    EXPECT_EQ(readXmlFileSafely(file, 1006), nullptr);
    EXPECT_EQ(readXmlFileSafely(file, -1), nullptr);
}

namespace
{
// Opens the write end of a named pipe without waiting, which lets a reader blocked in open() go on; true when
// one was waiting.
bool releasePipeReader(const std::string& path)
{
    // With O_NONBLOCK, opening the write end fails when no reader has the pipe open; when one
    // does, the open succeeds, and closing at once gives that reader end of file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Waits for a read that is running on another thread, for as long as any read may take on a loaded machine.
bool finishes(std::future<void>& read)
{
    // Thirty seconds, long enough that a read still running by then is taken to be stuck.
    return read.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}
} // namespace

TEST(SafeXml, ANamedPipeIsNotWaitedOn)
{
    presets_test::TemporaryAppData folders;
    const auto pipe = folders.user().getChildFile("pipe.xml").getFullPathName().toStdString();
    // No writer ever opens this pipe, so a read that waited in open() would never return on its
    // own.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    bool refused = false;
    auto read = std::async(std::launch::async,
                           [&] { refused = readXmlFileSafely(juce::File(pipe), maxXmlFileBytes) == nullptr; });
    const bool done = finishes(read);
    // Releasing a stuck reader before waiting keeps read.wait() from hanging the test run; the
    // failure is still reported below.
    if (!done)
        releasePipeReader(pipe);
    read.wait();

    EXPECT_TRUE(done);
    EXPECT_TRUE(refused);
}

TEST(SafeXml, AFileSwappedForANamedPipeWhileItIsReadIsNotWaitedOn)
{
    // Another program keeps swapping a plain file and a named pipe under the name being read.
    presets_test::TemporaryAppData folders;
    const auto folder = folders.user().getFullPathName().toStdString() + "/";
    const auto name = folder + "swapped.xml", plain = folder + "plain", pipe = folder + "pipe";
    ASSERT_TRUE(hostile::writeRaw(plain, "<Parameters/>"));
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    std::atomic<bool> stop{false};
    // Each loop moves the plain file and then the pipe in and out of the read path, so a read can
    // find the name missing, a plain file or a pipe, and it may change between checking the name
    // and opening it.
    std::thread swapper(
        [&]
        {
            while (!stop)
            {
                std::rename(plain.c_str(), name.c_str());
                std::rename(name.c_str(), plain.c_str());
                std::rename(pipe.c_str(), name.c_str());
                std::rename(name.c_str(), pipe.c_str());
            }
        });

    int reads = 0;
    auto read = std::async(std::launch::async,
                           [&]
                           {
                               // 20000 reads with a 1024-byte cap give many chances to hit the
                               // moment the pipe sits under the read path.
                               for (; reads < 20000; ++reads)
                                   readXmlFileSafely(juce::File(name), 1024);
                           });
    const bool done = finishes(read);
    // The swapper is stopped first, so the paths are settled when a stuck reader is released.
    stop = true;
    swapper.join();
    if (!done)
    {
        // The pipe may have been left under either name, so both paths are released.
        releasePipeReader(name);
        releasePipeReader(pipe);
    }
    read.wait();

    EXPECT_TRUE(done) << "a read waited on the pipe after " << reads << " reads";
}
