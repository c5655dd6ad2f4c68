#pragma once

#include "chains/ParameterWriteLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// A value the text prescribes for one parameter, in the parameter's own units.
struct ExpectedWrite
{
    juce::String id;
    float value;
};

// The value a parameter holds after being set to `value`: clamped into its range and snapped to its
// step, as the tree does it.
inline float legalValue(juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    auto* p = tree.getParameter(id);
    if (p == nullptr)
        return std::nanf("");
    return p->convertFrom0to1(p->convertTo0to1(value));
}

// The log holds exactly the expected writes, in order, each with its (legal) value.
inline void expectWrites(juce::AudioProcessorValueTreeState& tree, const ParameterWriteLog& log,
                         const std::vector<ExpectedWrite>& expected)
{
    const auto& writes = log.writes();
    ASSERT_EQ(writes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "write " << i << ": " << expected[i].id);
        EXPECT_EQ(writes[i].id, expected[i].id);
        const float want = legalValue(tree, expected[i].id, expected[i].value);
        EXPECT_NEAR(writes[i].value, want, 1.0e-4f * std::max(1.0f, std::abs(want)));
    }
}
