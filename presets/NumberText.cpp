#include "presets/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace
{
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool startsWithWordIgnoringCase(const char* p, const char* word)
{
    for (; *word != 0; ++p, ++word)
        if (*p == 0 || (*p | 0x20) != *word)
            return false;
    return true;
}

// Past these the value is certainly beyond a double's range (about 1e308 up, 5e-324 down), whatever the
// digits; keeping every sum below them keeps all exponent arithmetic far from overflowing.
constexpr long long exponentLimit = 1000000000LL;
constexpr long long largestDecimalExponent = 310;
constexpr long long smallestDecimalExponent = -330;

// More digits than this cannot change a double's rounding in any case that matters here.
constexpr size_t keptDigits = 40;
} // namespace

// What parseDoubleText reads, from UTF-8 text that ends with a zero byte.
double parseDoubleUtf8(const char* p)
{
    while (isSpace(*p))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (*p++ == '-');

    const double infinity = std::numeric_limits<double>::infinity();
    if (startsWithWordIgnoringCase(p, "nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (startsWithWordIgnoringCase(p, "inf"))
        return negative ? -infinity : infinity;

    // The mantissa as significant digits and the decimal exponent of a point placed before the first of them.
    std::string digits;
    long long pointPosition = 0;
    bool anyDigit = false, pointSeen = false;
    for (;; ++p)
    {
        if (isDigit(*p))
        {
            anyDigit = true;
            if (digits.empty() && *p == '0')
            {
                if (pointSeen)
                    pointPosition = std::max(pointPosition - 1, -exponentLimit);
                continue;
            }
            if (digits.size() < keptDigits)
                digits += *p;
            if (!pointSeen)
                pointPosition = std::min(pointPosition + 1, exponentLimit);
        }
        else if (*p == '.' && !pointSeen)
        {
            pointSeen = true;
        }
        else
        {
            break;
        }
    }

    if (!anyDigit)
        return 0.0;

    long long exponent = 0;
    if (*p == 'e' || *p == 'E')
    {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (*q == '-' || *q == '+')
            negativeExponent = (*q++ == '-');
        for (; isDigit(*q); ++q)
            exponent = std::min(exponent * 10 + (*q - '0'), exponentLimit);
        if (negativeExponent)
            exponent = -exponent;
    }

    const double zero = negative ? -0.0 : 0.0;
    if (digits.empty())
        return zero;

    const long long decimalExponent = pointPosition + exponent;
    if (decimalExponent > largestDecimalExponent)
        return negative ? -infinity : infinity;
    if (decimalExponent < smallestDecimalExponent)
        return zero;

    // Locale-independent and exact to the last bit; only the range ends are left for it to report.
    const std::string normalised = "0." + digits + "e" + std::to_string(decimalExponent);
    double value = 0.0;
    const auto result = std::from_chars(normalised.data(), normalised.data() + normalised.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        value = decimalExponent > 0 ? infinity : 0.0;
    else if (result.ec != std::errc())
        value = 0.0;

    return negative ? -value : value;
}

double parseDoubleText(const juce::String& text)
{
    return parseDoubleUtf8(text.toRawUTF8());
}

std::optional<float> parseFiniteFloatText(const std::string& text)
{
    auto begin = text.begin(), end = text.end();
    while (begin != end && isSpace(*begin))
        ++begin;
    while (end != begin && isSpace(*(end - 1)))
        --end;

    const auto isNumberCharacter = [](char c)
    { return isDigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'; };
    if (begin == end || !std::all_of(begin, end, isNumberCharacter) || std::none_of(begin, end, isDigit))
        return std::nullopt;

    // The reader stops at the white space after the number, and the text ends with a zero byte.
    const auto number = parseDoubleUtf8(&*begin);

    // Beyond float's range the conversion itself would be undefined, not merely infinite.
    if (!std::isfinite(number) || std::abs(number) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(number);
}

int parseIntText(const juce::String& text)
{
    const char* p = text.toRawUTF8();
    while (isSpace(*p))
        ++p;

    const bool negative = (*p == '-');
    if (negative)
        ++p;

    constexpr long long beyondInt = static_cast<long long>(std::numeric_limits<int>::max()) + 2;
    long long magnitude = 0;
    for (; isDigit(*p); ++p)
        magnitude = std::min(magnitude * 10 + (*p - '0'), beyondInt);

    const long long value = negative ? -magnitude : magnitude;
    return static_cast<int>(
        juce::jlimit<long long>(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value));
}

bool parseBoolText(const juce::String& text)
{
    const auto trimmed = text.trim();
    return parseIntText(text) != 0 || trimmed.equalsIgnoreCase("true") || trimmed.equalsIgnoreCase("yes");
}
