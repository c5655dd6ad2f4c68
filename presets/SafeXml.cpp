#include "presets/SafeXml.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace
{
bool isOnlyWhiteSpace(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

unsigned long hashSalt()
{
    static const unsigned long salt = []
    {
        // Where the system has no random source, the clock stands in; zero would make expat ask again.
        const auto now = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
        try
        {
            std::random_device source;
            return (static_cast<unsigned long>(source()) << 16) ^ source() ^ now ^ 1UL;
        }
        catch (const std::exception&)
        {
            return now | 1UL;
        }
    }();
    return salt;
}

// Runs expat over a document and hands on the elements and text it accepts. Everything this program refuses is
// refused here, so that every reader accepts exactly the same documents.
class CheckedParser
{
public:
    virtual ~CheckedParser() = default;

    // `encoding` is null to take it from the document, or the name of the one to use regardless. True when the
    // document was accepted.
    bool parse(const char* data, std::size_t size, const char* encoding)
    {
        if (size > static_cast<std::size_t>(maxXmlFileBytes))
            return false;

        parser = XML_ParserCreate(encoding);
        if (parser == nullptr)
            return false;

        // Expat would otherwise ask the system for a fresh random salt for its name tables with every document,
        // which is most of the cost of a small one. One random salt per process guards the tables as well.
        XML_SetHashSalt(parser, hashSalt());

        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &CheckedParser::onStart, &CheckedParser::onEnd);
        XML_SetCharacterDataHandler(parser, &CheckedParser::onText);
        XML_SetStartDoctypeDeclHandler(parser, &CheckedParser::onDoctype);
        // Nothing outside the bytes given is ever read.
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

        const auto status = XML_Parse(parser, data, static_cast<int>(size), XML_TRUE);
        XML_ParserFree(parser);
        parser = nullptr;

        return status == XML_STATUS_OK && !refused && depth == 0;
    }

protected:
    static bool isDecodedAsBinary(const XML_Char* name) { return std::strncmp(name, "base64:", 7) == 0; }

    static juce::String toString(const XML_Char* text)
    {
        return juce::String::fromUTF8(text, static_cast<int>(std::strlen(text)));
    }

    // An element that passed every check; `attributes` as expat gives them, those decoded as binary included.
    // `level` is 1 for the root.
    virtual void startElement(const XML_Char* name, const XML_Char** attributes, int level) = 0;
    virtual void endElement() = 0;
    // Text that is not only white space, inside the innermost open element.
    virtual void textElement(const std::string& text) = 0;

private:
    static CheckedParser& from(void* userData) { return *static_cast<CheckedParser*>(userData); }

    void refuse()
    {
        refused = true;
        XML_StopParser(parser, XML_FALSE);
    }

    // False once the document holds more elements than it may; text elements count too.
    bool admitElement() { return ++elements <= maxXmlElements; }

    // Every distinct tag and attribute name counts against the document's cap, and must be one JUCE accepts as
    // an XML name. (The names become juce::Identifiers in a tree, whose pool costs time in proportion to its
    // size: the cap holds before JUCE ever sees a name.)
    bool admitName(const XML_Char* name)
    {
        // Documents repeat a few names element after element ("PARAM", "id", "value"): those are found among the
        // last ones admitted without a look-up.
        for (const auto& known : recentNames)
            if (known == name)
                return true;

        std::string key(name);
        if (names.count(key) == 0)
        {
            if (static_cast<int>(names.size()) >= maxXmlNames || !juce::XmlElement::isValidXmlName(toString(name)))
                return false;
            names.insert(key);
        }

        recentNames[nextRecentName] = std::move(key);
        nextRecentName = (nextRecentName + 1) % recentNames.size();
        return true;
    }

    // Returns false when the document must be refused.
    bool flushText()
    {
        bool ok = true;
        if (depth > 0 && !isOnlyWhiteSpace(text))
        {
            ok = admitElement();
            if (ok)
                textElement(text);
        }
        text.clear();
        return ok;
    }

    static void XMLCALL onStart(void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = from(userData);
        if (self.refused)
            return;

        if (self.depth >= maxXmlDepth || !self.flushText() || !self.admitElement() || !self.admitName(name))
            return self.refuse();

        int count = 0;
        for (auto** attribute = attributes; attribute[0] != nullptr; attribute += 2)
        {
            if (++count > maxXmlAttributes || ++self.attributesInAll > maxXmlAttributesInAll)
                return self.refuse();
            if (!isDecodedAsBinary(attribute[0]) && !self.admitName(attribute[0]))
                return self.refuse();
        }

        ++self.depth;
        self.startElement(name, attributes, self.depth);
    }

    static void XMLCALL onEnd(void* userData, const XML_Char*)
    {
        auto& self = from(userData);
        if (self.refused || self.depth == 0)
            return;

        if (!self.flushText())
            return self.refuse();
        self.endElement();
        --self.depth;
    }

    static void XMLCALL onText(void* userData, const XML_Char* data, int length)
    {
        auto& self = from(userData);
        if (!self.refused)
            self.text.append(data, static_cast<std::size_t>(length));
    }

    static void XMLCALL onDoctype(void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        from(userData).refuse();
    }

    XML_Parser parser = nullptr;
    std::string text;
    std::unordered_set<std::string> names;
    std::array<std::string, 4> recentNames;
    std::size_t nextRecentName = 0;
    int depth = 0;
    int elements = 0;
    int attributesInAll = 0;
    bool refused = false;
};

// Builds the JUCE tree from the accepted events. Expat hands over names, attribute values and text as
// well-formed UTF-8 without zero bytes, which is what juce::String requires.
class TreeBuilder : private CheckedParser
{
public:
    std::unique_ptr<juce::XmlElement> build(const char* data, std::size_t size, const char* encoding)
    {
        if (!parse(data, size, encoding))
            return nullptr;
        return std::move(root);
    }

private:
    struct OpenElement
    {
        juce::XmlElement* element;
        // Attached when the element ends: JUCE's own appending walks the whole child list every time.
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    void startElement(const XML_Char* name, const XML_Char** attributes, int) override
    {
        auto element = std::make_unique<juce::XmlElement>(toString(name));
        for (auto** attribute = attributes; attribute[0] != nullptr; attribute += 2)
            if (!isDecodedAsBinary(attribute[0]))
                element->setAttribute(juce::Identifier(toString(attribute[0])), toString(attribute[1]));

        auto* raw = element.get();
        if (open.empty())
            root = std::move(element);
        else
            open.back().children.push_back(std::move(element));
        open.push_back({raw, {}});
    }

    void endElement() override
    {
        auto& closing = open.back();
        for (auto child = closing.children.rbegin(); child != closing.children.rend(); ++child)
            closing.element->prependChildElement(child->release());
        open.pop_back();
    }

    void textElement(const std::string& text) override
    {
        open.back().children.emplace_back(
            juce::XmlElement::createTextElement(juce::String::fromUTF8(text.data(), static_cast<int>(text.size()))));
    }

    std::unique_ptr<juce::XmlElement> root;
    std::vector<OpenElement> open;
};

// Keeps the root and its child elements with the attributes asked for, as plain strings.
class OutlineBuilder : private CheckedParser
{
public:
    explicit OutlineBuilder(const std::vector<std::string>& names)
        : attributeNames(names), wanted(std::min(names.size(), XmlOutline::maxAttributes))
    {
    }

    std::optional<XmlOutline> build(const char* data, std::size_t size)
    {
        if (!parse(data, size, nullptr))
            return std::nullopt;
        return std::move(outline);
    }

private:
    void startElement(const XML_Char* name, const XML_Char** attributes, int level) override
    {
        if (level > 2)
            return;

        if (level == 2 && outline.children.empty())
            outline.children.reserve(80); // the root of a preset holds some seventy
        auto& element = level == 1 ? outline.root : outline.children.emplace_back();
        element.tag = name;
        for (auto** attribute = attributes; attribute[0] != nullptr; attribute += 2)
            for (std::size_t i = 0; i < wanted; ++i)
                if (attributeNames[i] == attribute[0])
                    element.attributes[i] = std::string(attribute[1]);
    }

    void endElement() override {}
    void textElement(const std::string&) override {}

    const std::vector<std::string>& attributeNames;
    const std::size_t wanted;
    XmlOutline outline;
};
} // namespace

PlainFileRead readPlainFile(const juce::File& file, juce::int64 maxBytes)
{
    PlainFileRead read;
    const auto path = file.getFullPathName();
    if (path.isEmpty())
    {
        read.result = PlainFileRead::Result::absent;
        return read;
    }
    maxBytes = juce::jlimit<juce::int64>(0, maxXmlFileBytes, maxBytes);

    // A few interruptions by a signal are waited out; more say the system cannot read it just now.
    constexpr int interruptionsTaken = 3;
    int fd = -1;
    for (int attempt = 0; attempt < interruptionsTaken && fd < 0; ++attempt)
    {
        // Never waits: a named pipe in the file's place opens at once and is refused below.
        fd = ::open(path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0 && errno != EINTR)
            break;
    }
    if (fd < 0)
    {
        read.result = errno == ENOENT                     ? PlainFileRead::Result::absent
                      : errno == EACCES || errno == EPERM ? PlainFileRead::Result::notPermitted
                                                          : PlainFileRead::Result::failed;
        return read;
    }

    struct stat info
    {
    };
    const bool looked = ::fstat(fd, &info) == 0;
    if (looked)
        read.stamp = FileStamp::of(info);
    if (!looked)
        read.result = PlainFileRead::Result::failed;
    else if (!S_ISREG(info.st_mode))
        read.result = PlainFileRead::Result::notAPlainFile;
    else if (info.st_size > maxBytes)
        read.result = PlainFileRead::Result::tooLarge;
    else
    {
        // The size may change between the check and the read: read on past the size found, up to one byte past
        // the cap, to notice.
        const auto limit = static_cast<std::size_t>(maxBytes) + 1;
        read.bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
        std::size_t filled = 0;
        int interruptions = 0;
        read.result = PlainFileRead::Result::read;
        for (;;)
        {
            if (filled == read.bytes.size())
            {
                if (read.bytes.size() >= limit)
                    break;
                read.bytes.resize(std::min(limit, read.bytes.size() * 2));
            }
            const auto got = ::read(fd, read.bytes.data() + filled, read.bytes.size() - filled);
            if (got < 0 && errno == EINTR && ++interruptions < interruptionsTaken)
                continue;
            if (got < 0)
                read.result = PlainFileRead::Result::failed;
            if (got <= 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        if (read.result == PlainFileRead::Result::read && filled > static_cast<std::size_t>(maxBytes))
            read.result = PlainFileRead::Result::tooLarge;
        read.bytes.resize(filled);
    }
    if (read.result != PlainFileRead::Result::read)
        read.bytes.clear();
    ::close(fd);
    return read;
}

std::unique_ptr<juce::XmlElement> readXmlFileSafely(const juce::File& file, juce::int64 maxBytes)
{
    const auto read = readPlainFile(file, maxBytes);
    if (read.result != PlainFileRead::Result::read)
        return nullptr;

    return TreeBuilder().build(read.bytes.data(), read.bytes.size(), nullptr);
}

std::unique_ptr<juce::XmlElement> parseXmlFileBytesSafely(const char* data, std::size_t size)
{
    if (data == nullptr || size > static_cast<std::size_t>(maxXmlFileBytes))
        return nullptr;
    return TreeBuilder().build(data, size, nullptr);
}

std::optional<XmlOutline> readXmlOutlineSafely(const juce::File& file, juce::int64 maxBytes,
                                               const std::vector<std::string>& attributeNames)
{
    return readXmlFileOutline(file, maxBytes, attributeNames).outline;
}

XmlFileOutline readXmlFileOutline(const juce::File& file, juce::int64 maxBytes,
                                  const std::vector<std::string>& attributeNames)
{
    const auto read = readPlainFile(file, maxBytes);
    XmlFileOutline result;
    result.readable = read.opened();
    result.stamp = read.stamp;
    if (read.result == PlainFileRead::Result::read)
        result.outline = OutlineBuilder(attributeNames).build(read.bytes.data(), read.bytes.size());
    return result;
}

XmlOutline makeXmlOutline(const juce::XmlElement& root, const std::vector<std::string>& attributeNames)
{
    const auto outlineOf = [&attributeNames](const juce::XmlElement& element)
    {
        XmlOutline::Element result{element.getTagName().toStdString(), {}};
        for (std::size_t i = 0; i < std::min(attributeNames.size(), XmlOutline::maxAttributes); ++i)
        {
            const juce::String name(attributeNames[i]);
            if (element.hasAttribute(name))
                result.attributes[i] = element.getStringAttribute(name).toStdString();
        }
        return result;
    };

    XmlOutline outline{outlineOf(root), {}};
    for (const auto* child : root.getChildIterator())
        if (!child->isTextElement())
            outline.children.push_back(outlineOf(*child));
    return outline;
}

std::unique_ptr<juce::XmlElement> parseXmlTextSafely(const juce::String& text)
{
    return parseUtf8XmlSafely(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> parseUtf8XmlSafely(const char* data, std::size_t size)
{
    if (data == nullptr)
        return nullptr;

    const auto* end = static_cast<const char*>(std::memchr(data, 0, size));
    return TreeBuilder().build(data, end != nullptr ? static_cast<std::size_t>(end - data) : size, "UTF-8");
}
