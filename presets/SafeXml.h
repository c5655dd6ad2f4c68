#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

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
// attributes on one element than maxXmlAttributes (JUCE adds them one by one in linear time); more than
// maxXmlFileBytes of input; names that JUCE would not accept as XML names. Comments and processing
// instructions are dropped, and so is text that is only white space, as JUCE's parser does by default.
constexpr juce::int64 maxXmlFileBytes = 1 << 20;
constexpr int maxXmlDepth = 64;
constexpr int maxXmlAttributes = 1024;

// The document's root element, or null when the file is missing, not a regular file, larger than
// maxXmlFileBytes, unreadable, or not a document this program accepts. The encoding comes from a byte-order
// mark or the XML declaration (UTF-8, UTF-16, ISO-8859-1 or US-ASCII); UTF-8 when neither says.
std::unique_ptr<juce::XmlElement> readXmlFileSafely(const juce::File& file);

// The root element of XML text already decoded into a string (an encoding it declares is ignored), or null.
std::unique_ptr<juce::XmlElement> parseXmlTextSafely(const juce::String& text);

// The root element of UTF-8 XML bytes whatever encoding they declare, or null. A zero byte ends the text,
// as it ends a C string.
std::unique_ptr<juce::XmlElement> parseUtf8XmlSafely(const char* data, std::size_t size);
