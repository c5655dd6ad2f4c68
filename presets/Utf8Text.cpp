/*
 * Checks raw bytes for well-formed UTF-8 before they are turned into juce::String, and converts
 * text already known to be well formed. The checker walks the input one sequence at a time. For
 * each lead byte it picks a length and the allowed range of the second byte, then requires every
 * later byte of that sequence to be a continuation byte.
 */
#include "presets/Utf8Text.h"

bool isWellFormedUtf8(const char* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;

    while (i < size)
    {
        const unsigned char lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The range of the second byte narrows for the leads whose shortest forms would otherwise be
        // overlong (E0, F0), surrogates (ED) or beyond U+10FFFF (F4).
        std::size_t length = 0;
        // For example, E0 80 80 (an overlong NUL) fails here because after E0 the second byte must
        // lie between A0 and BF.
        unsigned char secondLow = 0x80, secondHigh = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead == 0xE0)
            length = 3, secondLow = 0xA0;
        else if (lead == 0xED)
            length = 3, secondHigh = 0x9F;
        else if (lead >= 0xE1 && lead <= 0xEF)
            length = 3;
        else if (lead == 0xF0)
            length = 4, secondLow = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3)
            length = 4;
        else if (lead == 0xF4)
            length = 4, secondHigh = 0x8F;
        else
            return false;

        // A sequence cut off by the end of the input is rejected before any byte past `size` is
        // read.
        if (size - i < length)
            return false;
        if (bytes[i + 1] < secondLow || bytes[i + 1] > secondHigh)
            return false;
        for (std::size_t k = 2; k < length; ++k)
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
                return false;

        i += length;
    }

    return true;
}

juce::String stringFromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}
