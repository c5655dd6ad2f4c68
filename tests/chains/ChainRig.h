#pragma once

#include "support/ParameterTreeHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A chain bound to a tree built from its own layout, with its sound design written; run() drives one chunk as the
// processor does (macro mapping, then process). Each test prepares the chain as its processor would.
template <typename Chain> struct ChainRig
{
    ChainRig()
    {
        chain->bindParameters(host.tree());
        chain->applyDefaultSettings(host.tree());
    }

    void run(juce::AudioBuffer<float>& chunk, float macro)
    {
        chain->applyMacro(host.tree(), macro);
        chain->process(chunk);
    }

    ParameterTreeHost host{layoutOf<Chain>()};
    std::unique_ptr<Chain> chain = std::make_unique<Chain>();
};
