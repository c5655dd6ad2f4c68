#include "presets/SafeXml.h"

#include <filesystem>
#include <system_error>

namespace
{
bool isRegularFile(const juce::File& file)
{
    // A named pipe or device with an .xml name would block or never end; only plain files are read.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(file.getFullPathName().toStdString()), error);
}
} // namespace

std::unique_ptr<juce::XmlElement> readXmlFileSafely(const juce::File& file)
{
    if (!isRegularFile(file) || file.getSize() > maxXmlFileBytes)
        return nullptr;

    juce::FileInputStream in(file);
    if (!in.openedOk())
        return nullptr;

    // The size may change between the check and the read: read one byte past the cap to notice.
    juce::MemoryBlock data;
    const auto bytesRead = in.readIntoMemoryBlock(data, static_cast<ssize_t>(maxXmlFileBytes + 1));
    if (bytesRead > static_cast<size_t>(maxXmlFileBytes))
        return nullptr;

    return parseXmlTextSafely(juce::String::createStringFromData(data.getData(), static_cast<int>(data.getSize())));
}

std::unique_ptr<juce::XmlElement> parseXmlTextSafely(const juce::String& text)
{
    if (text.length() > maxXmlFileBytes)
        return nullptr;

    if (text.containsIgnoreCase("<!DOCTYPE") || text.containsIgnoreCase("<!ENTITY"))
        return nullptr;

    // Built from the string, the document has no input source, so nothing outside the text is ever read.
    juce::XmlDocument document(text);
    return document.getDocumentElement();
}
