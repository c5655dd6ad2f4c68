/*
 * Binding registers the watch as a listener for each parameter ID and, on a tree whose owner keeps
 * routes, with those routes as well; stop() undoes both for the current tree.
 */
#include "dsp/parameters/ParameterWatch.h"

namespace cmz::dsp
{
std::atomic<float>* ParameterWatch::bindRaw(juce::AudioProcessorValueTreeState& newTree, const juce::String& prefix,
                                            const juce::String& name)
{
    if (tree != &newTree)
    {
        // Unregisters from the old tree while its pointer is still held; replacing the pointer
        // first would leave listeners behind on the old tree.
        stop();
        tree = &newTree;
        routes = ParameterWatchRoutes::of(newTree);
    }

    const auto id = prefix + name;
    auto* raw = newTree.getRawParameterValue(id);
    // Binding the same ID twice adds nothing.
    if (raw != nullptr && !ids.contains(id))
    {
        newTree.addParameterListener(id, this);
        if (routes != nullptr)
            routes->add(raw, *this);
        ids.add(id);
    }
    touch();
    return raw;
}

void ParameterWatch::stop()
{
    if (tree != nullptr)
        for (const auto& id : ids)
        {
            tree->removeParameterListener(id, this);
            if (routes != nullptr)
                routes->remove(tree->getRawParameterValue(id), *this);
        }
    ids.clear();
    tree = nullptr;
    routes = nullptr;
    touch();
}
} // namespace cmz::dsp
