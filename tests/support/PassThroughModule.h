#pragma once

#include "dsp/Processor.h"

// The smallest module there is: it keeps only what the interface itself provides, so the
// contract suite can check the interface's defaults.
class PassThroughModule : public cmz::Processor
{
public:
    void prepare(const juce::dsp::ProcessSpec& spec) override { juce::ignoreUnused(spec); }
    void reset() override {}
    void process(juce::AudioBuffer<float>& buffer) override
    {
        juce::ignoreUnused(buffer);
        ++processCalls;
    }

    int processCalls = 0;
};
