#pragma once

#include "dsp/modules/DynamicTube/DynamicTube.h"

#include <functional>
#include <optional>
#include <string_view>

namespace cmz::dsp
{
// Reads the CMZ_DT_B_ variables that retune tube model "B". They come from outside the program, so every
// value is checked in full: a value that is not entirely a number, out of range for its type, or not finite
// keeps that field's default; a number is limited to a range in which the curve still behaves.
// Locale independent: a decimal comma in the host's locale does not change what "0.78" means.
class TubeTuning
{
public:
    // Returns the value of a variable, or null when it is unset.
    using Lookup = std::function<const char*(const char* name)>;

    // The whole override record from any lookup; pure apart from the lookup itself.
    static DynamicTube::ModelOverrides parseModelB(const Lookup& lookup);

    // The same from the process environment.
    static DynamicTube::ModelOverrides fromEnvironment();

    // A whole decimal integer, surrounding blanks allowed; empty on anything else.
    static std::optional<long> parseInteger(std::string_view text);

    // A finite decimal number, surrounding blanks allowed; empty on anything else.
    static std::optional<double> parseNumber(std::string_view text);
};
} // namespace cmz::dsp
