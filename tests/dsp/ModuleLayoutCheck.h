#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cmz::test
{
// One expected row of a module's parameter layout.
struct ExpectedParameter
{
    const char* suffix;
    const char* name;
    float defaultValue; // in the parameter's own units (choice: index, bool: 0 or 1)
};

// Checks IDs, display names, version hints, order and defaults of the parameters of a processor
// whose tree was built from one prefixed module layout.
inline ::testing::AssertionResult layoutMatches(juce::AudioProcessor& host, const juce::String& prefix,
                                                const std::vector<ExpectedParameter>& expected)
{
    const auto& params = host.getParameters();
    if ((size_t)params.size() != expected.size())
        return ::testing::AssertionFailure() << params.size() << " parameters, expected " << expected.size();
    for (size_t i = 0; i < expected.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[(int)i]);
        const auto& e = expected[i];
        if (p == nullptr || p->getParameterID() != prefix + e.suffix)
            return ::testing::AssertionFailure() << "parameter " << i << " is not " << e.suffix;
        if (p->getName(100) != juce::String(e.name))
            return ::testing::AssertionFailure() << e.suffix << " is named " << p->getName(100);
        if (p->getVersionHint() != 1)
            return ::testing::AssertionFailure() << e.suffix << " has version hint " << p->getVersionHint();
        if (p->getLabel().isNotEmpty() || !p->isAutomatable() || p->isMetaParameter())
            return ::testing::AssertionFailure() << e.suffix << " does not carry the default attributes";
        const float def = p->convertFrom0to1(p->getDefaultValue());
        if (std::abs(def - e.defaultValue) > 1e-3f * std::max(1.0f, std::abs(e.defaultValue)))
            return ::testing::AssertionFailure() << e.suffix << " defaults to " << def;
    }
    return ::testing::AssertionSuccess();
}
} // namespace cmz::test
