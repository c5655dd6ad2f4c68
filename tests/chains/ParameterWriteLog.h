#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Records every value change that a processor's parameters announce (as setParameterValue does on
// every write, changed or not), in order, as the parameter ID and the value in the parameter's units.
class ParameterWriteLog : private juce::AudioProcessorListener
{
public:
    struct Write
    {
        juce::String id;
        float value;
    };

    explicit ParameterWriteLog(juce::AudioProcessor& processorToWatch) : processor(processorToWatch)
    {
        processor.addListener(this);
    }
    ~ParameterWriteLog() override { processor.removeListener(this); }

    const std::vector<Write>& writes() const noexcept { return log; }
    void clear() { log.clear(); }

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue) override
    {
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[index]))
            log.push_back({p->paramID, p->convertFrom0to1(newValue)});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::vector<Write> log;
};
