#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

// True when the bytes are well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no
// UTF-16 surrogate halves and nothing above U+10FFFF. JUCE's strings assume this of every byte sequence they
// are built from and read past the end of one that stops inside a sequence, so outside bytes (file names,
// chunk text) are checked with this before they become a juce::String.
bool isWellFormedUtf8(const char* data, std::size_t size);

// UTF-8 text that is known to be well formed (as the XML parser hands it on) as a juce::String.
juce::String stringFromUtf8(const std::string& text);
