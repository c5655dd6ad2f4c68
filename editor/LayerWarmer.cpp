#include "editor/LayerWarmer.h"

#include <cmath>

void LayerWarmer::start(juce::Component& newParent, const std::vector<juce::Component*>& components,
                        float physicalScale)
{
    parent = &newParent;
    scale = physicalScale;
    pending.clear();
    // Taken from the back: the first in the list is painted first.
    for (auto it = components.rbegin(); it != components.rend(); ++it)
        if (*it != nullptr)
            pending.emplace_back(*it);
}

bool LayerWarmer::warmNext()
{
    while (!pending.empty())
    {
        auto component = pending.back();
        pending.pop_back();
        if (component == nullptr || parent == nullptr || !parent->isParentOf(component.getComponent()) ||
            component->getWidth() <= 0 || component->getHeight() <= 0)
            continue;

        // From the component's own units to the device: each level adds its position and then its transform,
        // as the framework maps a point to the parent, up to the top, which lies at `scale` device pixels per
        // unit. The scratch paint uses the same scale and the same sub-pixel phase as the screen, so the caches
        // keyed on them are the ones the component will use there.
        juce::AffineTransform toDevice;
        for (auto* c = component.getComponent(); c != parent.getComponent(); c = c->getParentComponent())
            toDevice = toDevice.followedBy(juce::AffineTransform::translation((float)c->getX(), (float)c->getY())
                                               .followedBy(c->getTransform()));
        toDevice = toDevice.followedBy(juce::AffineTransform::scale(scale));
        const auto origin = juce::Point<float>().transformedBy(toDevice);
        const auto linear =
            juce::AffineTransform(toDevice.mat00, toDevice.mat01, 0.0f, toDevice.mat10, toDevice.mat11, 0.0f);
        const auto phase = juce::Point<float>(origin.x - std::floor(origin.x), origin.y - std::floor(origin.y));
        const auto area = juce::Rectangle<float>((float)component->getWidth(), (float)component->getHeight())
                              .transformedBy(linear.translated(phase))
                              .getSmallestIntegerContainer();
        const int w = juce::jmax(1, area.getRight()), h = juce::jmax(1, area.getBottom());
        if (!scratch.isValid() || scratch.getWidth() < w || scratch.getHeight() < h)
            scratch = juce::Image(juce::Image::ARGB, juce::jmax(w, scratch.getWidth()),
                                  juce::jmax(h, scratch.getHeight()), false);

        juce::Graphics g(scratch);
        g.reduceClipRegion(0, 0, w, h);
        g.addTransform(linear.translated(phase));
        component->paintEntireComponent(g, true);
        ++paintsDone;
        return true;
    }
    return false;
}
