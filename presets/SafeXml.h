#pragma once

#include "presets/FileStamp.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Every XML document from outside (state chunks, preset and theme files, the preferences file and the XML
// text kept in it) is parsed here, by expat, never by juce::XmlDocument: JUCE's parser loops forever on a
// processing instruction followed by text inside an element, reads past the end of text that stops inside a
// UTF-8 sequence, recurses once per nesting level and overflows an int on long character references.
// Expat checks well-formedness and UTF-8 strictly, never recurses and is fuzzed continuously; the JUCE tree
// the program works on is built from its events.
//
// What is refused, so that the document counts as absent: anything that is not well-formed XML; a DTD
// (neither file format needs one, and entities are a way to blow up memory); elements nested deeper than
// maxXmlDepth (JUCE's tree code recurses once per level: converting, copying, writing and deleting); more
// attributes on one element than maxXmlAttributes (JUCE adds them one by one in linear time), or more than
// maxXmlAttributesInAll in the whole document; more than maxXmlFileBytes of input; names that JUCE would not
// accept as XML names; more distinct element and attribute names than maxXmlNames (JUCE keeps every name in
// one process-wide sorted array, where each new name is inserted and later removed one by one: quadratic in
// their number); more elements, text included, than maxXmlElements. Comments and processing instructions are
// dropped, and so is text that is only white space, as JUCE's parser does by default.
//
// Attributes whose names begin "base64:" are dropped: juce::ValueTree::fromXml decodes them as binary and
// allocates whatever byte count the text before the value's dot gives (2^64-1 for "-1."). No document of ours
// has such a name; the rest of the document is read as usual.
//
// Our own largest documents stay far below every cap: the state chunk has one element with 78 attributes and 79
// names, a preset 72 elements and 142 attributes, the preferences file with a legacy default state 82 elements
// and 159 attributes.
constexpr juce::int64 maxXmlFileBytes = 1 << 20;
constexpr int maxXmlDepth = 64;
constexpr int maxXmlAttributes = 200;
constexpr int maxXmlAttributesInAll = 4096;
constexpr int maxXmlNames = 256;
constexpr int maxXmlElements = 4096;

// A file's bytes, as every reader of a file from outside takes them. The file is opened without waiting (a named
// pipe in its place would otherwise hold the open until some writer comes) and the opened file itself is checked
// before anything is read: a check of the path followed by an open leaves a moment in which another file can take
// the name.
struct PlainFileRead
{
    enum class Result
    {
        read,          // the bytes are those of a plain file within the cap
        absent,        // there is no such file
        notPermitted,  // this user may not read it
        notAPlainFile, // a folder, a device, a named pipe
        tooLarge,      // larger than the cap, or grew past it while it was read
        failed         // the system could not read it just now (no descriptor left, an interrupted or failed read)
    } result = Result::failed;
    std::vector<char> bytes;
    // The file as it was opened, when it could be opened.
    FileStamp stamp;

    // Whether the file could be opened and looked at: it is there, and neither the user nor the system refused.
    bool opened() const
    {
        return result == Result::read || result == Result::notAPlainFile || result == Result::tooLarge;
    }
};
// The bytes of `file` when it is a plain file of at most maxBytes (itself at most maxXmlFileBytes).
PlainFileRead readPlainFile(const juce::File& file, juce::int64 maxBytes);

// The document's root element, or null when the file is missing, not a regular file, larger than maxBytes (at
// most maxXmlFileBytes), unreadable, or not a document this program accepts. The encoding comes from a byte-order
// mark or the XML declaration (UTF-8, UTF-16, ISO-8859-1 or US-ASCII); UTF-8 when neither says. A smaller
// `maxBytes` suits files whose real size is known to be small (presets, themes). The file is read by readPlainFile.
std::unique_ptr<juce::XmlElement> readXmlFileSafely(const juce::File& file, juce::int64 maxBytes = maxXmlFileBytes);

// The document in a file's bytes, already read whole by the caller: what readXmlFileSafely gives for a file
// holding them (the same caps; the encoding from a byte-order mark or the XML declaration).
std::unique_ptr<juce::XmlElement> parseXmlFileBytesSafely(const char* data, std::size_t size);

// What a reader of many files needs of each: the root element and its child elements (text left out), each with
// its tag and the values of the attributes asked for. It is read straight from the parser's events under the
// same rules and caps as readXmlFileSafely, and makes no JUCE names: every juce::Identifier and every attribute
// of a juce::XmlElement goes into JUCE's one process-wide string pool, which keeps a name for half a minute and
// inserts each new one into one sorted array. A folder of files that each hold a few hundred distinct names
// would take minutes to read through the tree.
struct XmlOutline
{
    // At most this many attributes are asked for (held in place: a reader of thousands of files makes no
    // allocation per element for them).
    static constexpr std::size_t maxAttributes = 2;

    struct Element
    {
        std::string tag;
        // The values of the attributes asked for, in the order asked; empty where the element has none.
        std::array<std::optional<std::string>, maxAttributes> attributes;
    };

    Element root;
    std::vector<Element> children;
};

// The outline of a file, or empty when readXmlFileSafely would give null. Names and values are UTF-8. Names past
// the first XmlOutline::maxAttributes are not read.
std::optional<XmlOutline> readXmlOutlineSafely(const juce::File& file, juce::int64 maxBytes,
                                               const std::vector<std::string>& attributeNames);

// A file's outline with what the reading found of the file itself: whether it could be opened and read at all
// (a file that is gone, or that this process may not read, could not; one that is merely no document this
// program accepts could) and the stamp of the file as it was opened, so of what was read.
struct XmlFileOutline
{
    std::optional<XmlOutline> outline;
    bool readable = false;
    FileStamp stamp;
};

XmlFileOutline readXmlFileOutline(const juce::File& file, juce::int64 maxBytes,
                                  const std::vector<std::string>& attributeNames);

// The outline of a document already parsed.
XmlOutline makeXmlOutline(const juce::XmlElement& root, const std::vector<std::string>& attributeNames);

// The root element of XML text already decoded into a string (an encoding it declares is ignored), or null.
std::unique_ptr<juce::XmlElement> parseXmlTextSafely(const juce::String& text);

// The root element of UTF-8 XML bytes whatever encoding they declare, or null. A zero byte ends the text,
// as it ends a C string.
std::unique_ptr<juce::XmlElement> parseUtf8XmlSafely(const char* data, std::size_t size);
