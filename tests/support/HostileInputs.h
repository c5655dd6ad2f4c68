#pragma once

// Inputs that once hung or crashed JUCE's XML, number and directory code, as a host's project, a shared preset,
// a theme or a damaged preferences file could hand them over. Shared by the per-input tests and the fuzz corpus.
#include <juce_core/juce_core.h>

#include <cstdio>
#include <string>

namespace hostile
{
inline std::string repeat(const std::string& piece, int times)
{
    std::string out;
    out.reserve(piece.size() * (size_t)times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Nested elements `depth` deep inside a root element.
inline std::string nested(const std::string& root, int depth)
{
    return "<" + root + ">" + repeat("<a>", depth) + repeat("</a>", depth) + "</" + root + ">";
}

// Elements opened `depth` deep inside a root element and never closed: three bytes a level.
inline std::string opened(const std::string& root, int depth)
{
    return "<" + root + ">" + repeat("<a>", depth);
}

// A processing instruction followed by text inside an element: JUCE's parser never returned.
inline std::string instructionThenText(const std::string& root, const std::string& attributes = {})
{
    return "<" + root + attributes + "><?x?>t</" + root + ">";
}

// XML that stops inside a UTF-8 sequence: JUCE's parser read past the end.
inline std::string endsInsideUtf8(const std::string& root)
{
    return "<" + root + " a=\"\xC3";
}

// An exponent of ten digits: JUCE's number reader overflowed an int.
inline const char* hugeExponent()
{
    return "1e9999999999";
}

// A character reference of twelve digits: JUCE's parser overflowed an int.
inline const char* hugeCharacterReference()
{
    return "&#999999999999;";
}

// A file name that is not UTF-8 (an overlong NUL and a UTF-16 surrogate half): JUCE's directory iterator
// overran a buffer building a juce::String from it.
inline std::string badFileName()
{
    return "b\xC0\x80x\xED\xA0\x80.xml";
}

// An attribute whose name begins "base64:": JUCE's tree conversion decodes its value as binary and takes the
// byte count from the text before the dot, so "-1." asked for 2^64-1 bytes and "100000000." for 100 MB.
inline std::string base64Attribute(const std::string& value = "-1.")
{
    return " base64:a=\"" + value + "\"";
}

// A name for each index, the higher index first in sorting order: read in rising index order, every new name
// went to the front of JUCE's sorted string pool.
inline std::string fallingName(int index)
{
    char name[16];
    std::snprintf(name, sizeof(name), "n%07d", 9999999 - index);
    return name;
}

// Child elements with distinct names in falling order, inside a root element, up to about `bytes` long. A
// different `firstIndex` gives names no earlier document had.
inline std::string distinctElements(const std::string& root, const std::string& rootAttributes, size_t bytes,
                                    int firstIndex = 0)
{
    std::string out = "<" + root + rootAttributes + ">";
    for (int i = firstIndex; out.size() + 32 < bytes; ++i)
        out += "<" + fallingName(i) + "/>";
    return out + "</" + root + ">";
}

// Attributes with distinct names in falling order, `perElement` to an element, up to about `bytes` long.
inline std::string distinctAttributes(const std::string& root, const std::string& rootAttributes, size_t bytes,
                                      int perElement = 100, int firstIndex = 0)
{
    std::string out = "<" + root + rootAttributes + ">";
    for (int i = firstIndex; out.size() + 32 * (size_t)perElement < bytes;)
    {
        out += "<e";
        for (int j = 0; j < perElement; ++j)
            out += " " + fallingName(i++) + "=\"\"";
        out += "/>";
    }
    return out + "</" + root + ">";
}

// The same empty element repeated inside a root element, up to about `bytes` long.
inline std::string manyElements(const std::string& root, const std::string& rootAttributes, size_t bytes)
{
    std::string out = "<" + root + rootAttributes + ">";
    while (out.size() + 32 < bytes)
        out += "<a/>";
    return out + "</" + root + ">";
}

// The state chunk wrapper around raw text bytes, with the stored length given separately.
inline juce::MemoryBlock chunk(const std::string& text, juce::uint32 storedLength)
{
    juce::MemoryBlock block;
    block.append("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian(storedLength);
    block.append(&length, 4);
    block.append(text.data(), text.size());
    return block;
}

inline juce::MemoryBlock chunk(const std::string& text)
{
    return chunk(text, (juce::uint32)text.size());
}

// Writes raw bytes to a path given as raw bytes (names that are not UTF-8 cannot go through juce::File).
inline bool writeRaw(const std::string& path, const std::string& bytes)
{
    if (auto* f = std::fopen(path.c_str(), "wb"))
    {
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && ok;
    }
    return false;
}

inline std::string readRaw(const std::string& path)
{
    std::string bytes;
    if (auto* f = std::fopen(path.c_str(), "rb"))
    {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}
} // namespace hostile
