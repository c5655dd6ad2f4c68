#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <utility>
#include <vector>

// What a host hears of a processor's parameters: value changes and change-gesture begins and ends, per parameter
// and in all, told apart by whether a gesture of that parameter was open. A host records touch automation only
// between a begin and its end, so a change outside one, a second begin or an end with none open is a fault.
// Listens from construction to destruction, on every way out of a test. Message thread only.
class GestureLog : private juce::AudioProcessorParameter::Listener
{
public:
    struct Counts
    {
        int begins = 0, ends = 0, changes = 0;
        int changesOutside = 0; // with no gesture of the parameter open
        int secondBegins = 0;   // a begin while one was open
        int strayEnds = 0;      // an end with none open
        int open = 0;           // begins not yet ended
        int maxOpen = 0;        // the most open at any one moment (over all parameters, in `all`)
        int empty = 0;          // gestures that ended holding no change: a host in touch mode records flat there
        int changesInOpen = 0;  // changes heard inside the gesture open now
    };

    explicit GestureLog(juce::AudioProcessor& processor) : parameters(processor.getParameters())
    {
        for (auto* p : parameters)
            p->addListener(this);
    }
    ~GestureLog() override
    {
        for (auto* p : parameters)
            p->removeListener(this);
    }
    GestureLog(const GestureLog&) = delete;
    GestureLog& operator=(const GestureLog&) = delete;

    // One parameter's record, by ID; all zero for one never touched.
    Counts of(const juce::String& id) const
    {
        for (auto* p : parameters)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p); ranged != nullptr && ranged->paramID == id)
                if (auto it = counts.find(p->getParameterIndex()); it != counts.end())
                    return it->second;
        return {};
    }

    // Every parameter's record summed; `maxOpen` is the most gestures open at once, of any parameters.
    Counts all() const
    {
        Counts sum;
        for (const auto& [index, c] : counts)
        {
            sum.begins += c.begins;
            sum.ends += c.ends;
            sum.changes += c.changes;
            sum.changesOutside += c.changesOutside;
            sum.secondBegins += c.secondBegins;
            sum.strayEnds += c.strayEnds;
            sum.open += c.open;
            sum.empty += c.empty;
        }
        sum.maxOpen = maxOpenTogether;
        return sum;
    }

    // Every begin and end in the order heard: "+" and the parameter's ID for a begin, "-" and the ID for an end.
    std::vector<juce::String> sequence() const
    {
        std::vector<juce::String> heard;
        for (const auto& [index, starting] : gestures)
        {
            const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameters[index]);
            heard.push_back((starting ? "+" : "-") + (ranged != nullptr ? ranged->paramID : juce::String(index)));
        }
        return heard;
    }

    // Some gesture begun and not yet ended.
    bool anyOpen() const { return openTogether != 0; }

    // Begins and ends pair up on every parameter, none is open, and no change fell outside a gesture.
    bool balanced() const
    {
        for (const auto& [index, c] : counts)
            if (c.begins != c.ends || c.open != 0 || c.secondBegins != 0 || c.strayEnds != 0 || c.changesOutside != 0)
                return false;
        return true;
    }

    void clear()
    {
        counts.clear();
        gestures.clear();
        openTogether = maxOpenTogether = 0;
    }

private:
    void parameterValueChanged(int index, float) override
    {
        auto& c = counts[index];
        ++c.changes;
        if (c.open == 0)
            ++c.changesOutside;
        else
            ++c.changesInOpen;
    }
    void parameterGestureChanged(int index, bool starting) override
    {
        gestures.emplace_back(index, starting);
        auto& c = counts[index];
        if (starting)
        {
            ++c.begins;
            if (c.open > 0)
                ++c.secondBegins;
            else
                c.changesInOpen = 0;
            c.maxOpen = juce::jmax(c.maxOpen, ++c.open);
            maxOpenTogether = juce::jmax(maxOpenTogether, ++openTogether);
        }
        else
        {
            ++c.ends;
            if (c.open == 0)
                ++c.strayEnds;
            else
            {
                if (--c.open == 0 && c.changesInOpen == 0)
                    ++c.empty;
                --openTogether;
            }
        }
    }

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::map<int, Counts> counts;
    std::vector<std::pair<int, bool>> gestures; // (parameter index, begin) in the order heard
    int openTogether = 0, maxOpenTogether = 0;
};
