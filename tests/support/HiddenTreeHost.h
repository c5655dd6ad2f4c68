#pragma once

#include "dsp/parameters/ParameterWatchRoutes.h"
#include "dsp/parameters/ParameterWrite.h"
#include "support/ParameterTreeHost.h"

// A tree host that no host sees, like the plug-in's own "ChainParams" owner: the watches bound to its tree can be
// reached without the tree's listener lock, and its write functions go the way the plug-in's own writers go there.
class HiddenTreeHost : public ParameterTreeHost, public cmz::dsp::ParameterWatchRoutes
{
public:
    using ParameterTreeHost::ParameterTreeHost;

    // Sets a parameter by ID to a value in its own units, without a lock; false for an unknown ID.
    bool writeLockFree(const juce::String& id, float value)
    {
        const auto target = ParameterWriteTarget::find(tree(), id);
        if (target.parameter == nullptr)
            return false;
        setParameterValue(target, value);
        return true;
    }

    // Gives every parameter of the tree a random legal value, written the same way.
    void randomiseLockFree(juce::Random& random)
    {
        for (auto* parameter : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
                writeLockFree(ranged->paramID, ranged->convertFrom0to1(random.nextFloat()));
    }
};
