#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <vector>

namespace cmz::dsp
{
class ParameterWatch;

// The watches of a tree's parameters, reachable without the tree's listener lock. A tree that no host ever sees
// (the plug-in's own module settings) is owned by a processor that derives from this; watches bound to such a tree
// register here as well as with the tree, and the plug-in's own writers, which have no host to tell, store a value
// and touch the watches of that parameter directly, on any thread, the audio thread included.
//
// Routes are made and changed on the message thread while no audio runs (binding and unbinding); a route, once
// made, stays at its address for the life of this object, so a writer may keep a pointer to it.
class ParameterWatchRoutes
{
public:
    // The watches of one parameter.
    class Route
    {
    public:
        // Tells every watch of the parameter that it moved. Takes no lock and allocates nothing.
        void touchWatches() const noexcept;

    private:
        friend class ParameterWatchRoutes;
        std::vector<ParameterWatch*> watches;
    };

    ParameterWatchRoutes() = default;
    virtual ~ParameterWatchRoutes() = default;

    ParameterWatchRoutes(const ParameterWatchRoutes&) = delete;
    ParameterWatchRoutes& operator=(const ParameterWatchRoutes&) = delete;

    // The routes of the tree's owner, or nullptr when its owner keeps none (a tree a host sees).
    static ParameterWatchRoutes* of(juce::AudioProcessorValueTreeState& tree) noexcept
    {
        return dynamic_cast<ParameterWatchRoutes*>(&tree.processor);
    }

    // The route of the parameter with this raw value, made on first asking. Message thread.
    const Route& routeFor(const std::atomic<float>* raw);

private:
    friend class ParameterWatch;
    void add(const std::atomic<float>* raw, ParameterWatch& watch);
    void remove(const std::atomic<float>* raw, ParameterWatch& watch);

    std::map<const std::atomic<float>*, Route> routes;
};
} // namespace cmz::dsp
