#pragma once

#include "presets/Scheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The resize handle in the editor's bottom-right corner. A vertical drag asks
// the editor for a new height; it measures in the outermost ancestor's
// coordinates, so the editor edge moving under it does not feed back into the
// drag. The release that ends a drag is told once, so that what the drag
// settles on is kept once rather than at every step.
class CornerResizeGrip : public juce::Component
{
public:
    CornerResizeGrip();
    ~CornerResizeGrip() override;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    std::function<int()> getHeight;
    std::function<void(int)> setHeight;
    // Called at the release of a press that asked for a height at least once.
    std::function<void()> dragEnded;
    const Scheme* scheme = nullptr;

private:
    int yInOutermost(const juce::MouseEvent&) const;

    int startHeight = 0;
    int startY = 0;
    bool askedForHeight = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CornerResizeGrip)
};
