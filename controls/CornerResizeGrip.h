#pragma once

#include "presets/Scheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The resize handle in the editor's bottom-right corner. A vertical drag asks
// the editor for a new height; it measures in the outermost ancestor's
// coordinates, so the editor edge moving under it does not feed back into the
// drag.
class CornerResizeGrip : public juce::Component
{
public:
    CornerResizeGrip();
    ~CornerResizeGrip() override;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    std::function<int()> getHeight;
    std::function<void(int)> setHeight;
    const Scheme* scheme = nullptr;

private:
    int yInOutermost(const juce::MouseEvent&) const;

    int startHeight = 0;
    int startY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CornerResizeGrip)
};
