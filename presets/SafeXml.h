#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Preset and theme files are outside input. They are read as text with a size cap and parsed from that
// string, never through the file object, so no external entity can pull in other files. Documents that
// carry a DTD are refused outright: neither file format needs one, and JUCE's entity expansion is not
// safe against self-referencing entities.
constexpr juce::int64 maxXmlFileBytes = 1 << 20;

// The document's root element, or null when the file is missing, not a regular file, larger than
// maxXmlFileBytes, unreadable, or not well-formed XML.
std::unique_ptr<juce::XmlElement> readXmlFileSafely(const juce::File& file);

// The root element of XML text, or null when the text is not a document this program accepts.
std::unique_ptr<juce::XmlElement> parseXmlTextSafely(const juce::String& text);
