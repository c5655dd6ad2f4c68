// The check that outside bytes are UTF-8 before they become a juce::String.
#include "presets/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

TEST(Utf8Text, AcceptsWellFormedAndRefusesEverythingElse)
{
    struct Case
    {
        std::string bytes;
        bool wellFormed;
    };
    const Case cases[] = {
        {"", true},
        {"plain.xml", true},
        {"\xC3\xA9t\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x8E\xB8", true},
        {"\xF4\x8F\xBF\xBF", true}, // U+10FFFF
        {"\xED\x9F\xBF", true},     // U+D7FF
        {std::string("a\0b", 3), true},
        {"\xC3", false}, // ends inside a sequence
        {"a\xE2\x82", false},
        {"\x80", false},     // stray continuation
        {"\xC0\x80", false}, // overlong
        {"\xC1\xBF", false},
        {"\xE0\x9F\xBF", false},
        {"\xF0\x8F\xBF\xBF", false},
        {"\xED\xA0\x80", false},     // surrogate half
        {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\xC3\x28", false},
        {"b\xC0\x80x\xED\xA0\x80.xml", false},
    };

    for (const auto& c : cases)
        EXPECT_EQ(isWellFormedUtf8(c.bytes.data(), c.bytes.size()), c.wellFormed) << c.bytes;
}
