/*
 * Turns the CMZ_DT_B_ variables into a model "B" override record. parseModelB first reads the
 * enable variable as a whole integer. When that variable is missing, unreadable or zero, the
 * record comes back with enabled false and every field at its zero initialiser. Otherwise each
 * field in the table starts at its default and takes the variable's value instead when that value
 * parses as a finite number, limited to the table's range. Both parsers trim blanks and a single
 * leading plus before handing the text to from_chars.
 */
#include "dsp/modules/DynamicTube/TubeTuning.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace cmz::dsp
{
namespace
{
struct TuningVariable
{
    const char* name;
    // Member of the record this variable fills, so one loop over the table covers every field.
    float DynamicTube::ModelOverrides::*field;
    float defaultValue;
    // Limits within which the curve stays well behaved; the shipped tables sit well inside them.
    float minimum, maximum;
};

constexpr const char* enableVariable = "CMZ_DT_B_OVERRIDE";

// The default applies only when a variable is unset or unreadable; a readable value out of range
// is clamped instead, so "30" for the drive gain becomes 8.
constexpr TuningVariable tuningVariables[] = {
    {"CMZ_DT_B_BIAS_OFF", &DynamicTube::ModelOverrides::biasOffset, 0.78f, -2.0f, 2.0f},
    {"CMZ_DT_B_SHAPE_K", &DynamicTube::ModelOverrides::shapeK, 4.2f, 0.05f, 20.0f},
    {"CMZ_DT_B_SHAPE_ASYM", &DynamicTube::ModelOverrides::asymmetry, 0.05f, -1.0f, 1.0f},
    {"CMZ_DT_B_HARD_MIX", &DynamicTube::ModelOverrides::hardMix, 0.05f, 0.0f, 1.0f},
    {"CMZ_DT_B_MAKEUP_DB", &DynamicTube::ModelOverrides::makeupDb, -6.5f, -36.0f, 12.0f},
    {"CMZ_DT_B_DRY_BLEND", &DynamicTube::ModelOverrides::dryBlend, 0.04f, 0.0f, 1.0f},
    {"CMZ_DT_B_DRIVE_GAIN", &DynamicTube::ModelOverrides::driveGain, 1.35f, 0.1f, 8.0f},
};

std::string_view trimmed(std::string_view text) noexcept
{
    const auto isBlank = [](char c)
    { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    // from_chars takes no explicit plus sign; a plus before a minus stays an error.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    return text;
}
} // namespace

std::optional<long> TubeTuning::parseInteger(std::string_view text)
{
    text = trimmed(text);
    if (text.empty())
        return std::nullopt;

    long value = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, 10);
    // The ptr check rejects trailing text, so "12abc" gives nothing; a number beyond the range of
    // long fails with result_out_of_range.
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

std::optional<double> TubeTuning::parseNumber(std::string_view text)
{
    text = trimmed(text);
    if (text.empty())
        return std::nullopt;

    double value = 0.0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
    // from_chars in general format accepts "inf" and "nan", so isfinite is what turns those away.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

DynamicTube::ModelOverrides TubeTuning::parseModelB(const Lookup& lookup)
{
    DynamicTube::ModelOverrides overrides;

    const char* enable = lookup ? lookup(enableVariable) : nullptr;
    const auto enableValue = enable != nullptr ? parseInteger(enable) : std::nullopt;
    // Any nonzero integer enables the record, "-1" included; "1.0" or "yes" does not.
    if (!enableValue.has_value() || *enableValue == 0)
        return overrides;

    overrides.enabled = true;
    for (const auto& variable : tuningVariables)
    {
        float value = variable.defaultValue;
        // lookup cannot be empty here: an empty one left enable null, and the function returned
        // above.
        if (const char* text = lookup(variable.name))
            if (const auto parsed = parseNumber(text))
                value = static_cast<float>(
                    std::clamp(*parsed, static_cast<double>(variable.minimum), static_cast<double>(variable.maximum)));
        overrides.*(variable.field) = value;
    }
    return overrides;
}

DynamicTube::ModelOverrides TubeTuning::fromEnvironment()
{
    return parseModelB([](const char* name) -> const char* { return std::getenv(name); });
}
} // namespace cmz::dsp
