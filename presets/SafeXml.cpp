#include "presets/SafeXml.h"

#include <expat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace
{
bool isRegularFile(const juce::File& file)
{
    // A named pipe or device with an .xml name would block or never end; only plain files are read.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(file.getFullPathName().toStdString()), error);
}

bool isOnlyWhiteSpace(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Builds the JUCE tree from expat's events. Expat hands over names, attribute values and text as well-formed
// UTF-8 without zero bytes, which is what juce::String requires.
class TreeBuilder
{
public:
    // `encoding` is null to take it from the document, or the name of the one to use regardless.
    std::unique_ptr<juce::XmlElement> parse(const char* data, std::size_t size, const char* encoding)
    {
        if (size > static_cast<std::size_t>(maxXmlFileBytes))
            return nullptr;

        parser = XML_ParserCreate(encoding);
        if (parser == nullptr)
            return nullptr;

        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &TreeBuilder::onStart, &TreeBuilder::onEnd);
        XML_SetCharacterDataHandler(parser, &TreeBuilder::onText);
        XML_SetStartDoctypeDeclHandler(parser, &TreeBuilder::onDoctype);
        // Nothing outside the bytes given is ever read.
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

        const auto status = XML_Parse(parser, data, static_cast<int>(size), XML_TRUE);
        XML_ParserFree(parser);
        parser = nullptr;

        if (status != XML_STATUS_OK || refused || !open.empty())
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

    static TreeBuilder& from(void* userData) { return *static_cast<TreeBuilder*>(userData); }

    void refuse()
    {
        refused = true;
        XML_StopParser(parser, XML_FALSE);
    }

    static juce::String toString(const XML_Char* text)
    {
        return juce::String::fromUTF8(text, static_cast<int>(std::strlen(text)));
    }

    // False once the document holds more elements than it may; text elements count too.
    bool admitElement() { return ++elements <= maxXmlElements; }

    // Every tag and attribute name becomes a juce::Identifier, kept in JUCE's one process-wide sorted string
    // pool (where each new name costs time in proportion to the pool's size): a name is checked against the
    // document's cap before JUCE ever sees it.
    bool admitName(const XML_Char* name)
    {
        std::string key(name);
        if (names.count(key) != 0)
            return true;
        if (static_cast<int>(names.size()) >= maxXmlNames)
            return false;
        names.insert(std::move(key));
        return true;
    }

    static bool isDecodedAsBinary(const XML_Char* name) { return std::strncmp(name, "base64:", 7) == 0; }

    // Returns false when the document must be refused.
    bool flushText()
    {
        bool ok = true;
        if (!open.empty() && !isOnlyWhiteSpace(text))
        {
            ok = admitElement();
            if (ok)
                open.back().children.emplace_back(juce::XmlElement::createTextElement(
                    juce::String::fromUTF8(text.data(), static_cast<int>(text.size()))));
        }
        text.clear();
        return ok;
    }

    static void XMLCALL onStart(void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = from(userData);
        if (self.refused)
            return;

        if (static_cast<int>(self.open.size()) >= maxXmlDepth || !self.flushText() || !self.admitElement())
            return self.refuse();

        const auto tagName = toString(name);
        if (!self.admitName(name) || !juce::XmlElement::isValidXmlName(tagName))
            return self.refuse();

        auto element = std::make_unique<juce::XmlElement>(tagName);
        int count = 0;
        for (auto** attribute = attributes; attribute[0] != nullptr; attribute += 2)
        {
            if (++count > maxXmlAttributes || ++self.attributesInAll > maxXmlAttributesInAll)
                return self.refuse();
            if (isDecodedAsBinary(attribute[0]))
                continue;

            const auto attributeName = toString(attribute[0]);
            if (!self.admitName(attribute[0]) || !juce::XmlElement::isValidXmlName(attributeName))
                return self.refuse();
            element->setAttribute(juce::Identifier(attributeName), toString(attribute[1]));
        }

        auto* raw = element.get();
        if (self.open.empty())
            self.root = std::move(element);
        else
            self.open.back().children.push_back(std::move(element));
        self.open.push_back({raw, {}});
    }

    static void XMLCALL onEnd(void* userData, const XML_Char*)
    {
        auto& self = from(userData);
        if (self.refused || self.open.empty())
            return;

        if (!self.flushText())
            return self.refuse();
        auto& closing = self.open.back();
        for (auto child = closing.children.rbegin(); child != closing.children.rend(); ++child)
            closing.element->prependChildElement(child->release());
        self.open.pop_back();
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
    std::unique_ptr<juce::XmlElement> root;
    std::vector<OpenElement> open;
    std::string text;
    std::unordered_set<std::string> names;
    int elements = 0;
    int attributesInAll = 0;
    bool refused = false;
};
} // namespace

std::unique_ptr<juce::XmlElement> readXmlFileSafely(const juce::File& file, juce::int64 maxBytes)
{
    maxBytes = juce::jlimit<juce::int64>(0, maxXmlFileBytes, maxBytes);
    if (!isRegularFile(file) || file.getSize() > maxBytes)
        return nullptr;

    juce::FileInputStream in(file);
    if (!in.openedOk())
        return nullptr;

    // The size may change between the check and the read: read one byte past the cap to notice.
    juce::MemoryBlock data;
    const auto bytesRead = in.readIntoMemoryBlock(data, static_cast<ssize_t>(maxBytes + 1));
    if (bytesRead > static_cast<size_t>(maxBytes))
        return nullptr;

    return TreeBuilder().parse(static_cast<const char*>(data.getData()), data.getSize(), nullptr);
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
    return TreeBuilder().parse(data, end != nullptr ? static_cast<std::size_t>(end - data) : size, "UTF-8");
}
