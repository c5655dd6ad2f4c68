#pragma once

#include "dsp/parameters/ParameterMakers.h"

#include <atomic>

namespace cmz::dsp
{
// One line of a module's parameter table: what the layout creates and what the module
// falls back to while the parameter is not bound.
struct ParameterTableRow
{
    enum class Kind
    {
        floating,
        choice,
        toggle
    };

    const char* suffix;
    const char* name;
    Kind kind;
    float start;
    float end;
    float interval;
    float skew;
    float defaultValue;  // choice: default index; toggle: 0 or 1
    float fallback;      // used while unbound, in the parameter's own units
    const char* choices; // choice texts separated by '|'
};

// Adds one row to a layout under the given prefix.
inline void addParameterRow(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix,
                            const ParameterTableRow& row)
{
    const auto id = makeParameterId(prefix, row.suffix);
    switch (row.kind)
    {
    case ParameterTableRow::Kind::floating:
        layout.add(makeFloat(id, row.name, juce::NormalisableRange<float>(row.start, row.end, row.interval, row.skew),
                             row.defaultValue));
        break;
    case ParameterTableRow::Kind::choice:
        layout.add(makeChoice(id, row.name, juce::StringArray::fromTokens(row.choices, "|", ""),
                              static_cast<int>(row.defaultValue)));
        break;
    case ParameterTableRow::Kind::toggle:
        layout.add(makeBool(id, row.name, row.defaultValue > 0.5f));
        break;
    }
}

// The bound value (or the row's fallback) clamped to the row's range; a value that is not a
// number counts as unbound.
inline float readRow(const std::atomic<float>* p, const ParameterTableRow& row) noexcept
{
    const float v = readOr(p, row.fallback);
    if (!(v == v))
        return row.fallback;
    if (row.kind == ParameterTableRow::Kind::floating || row.kind == ParameterTableRow::Kind::choice)
        return juce::jlimit(row.start, row.end, v);
    return v;
}
} // namespace cmz::dsp
