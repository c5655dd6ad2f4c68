#include "controls/FineDragMode.h"

FineDragMode::FineDragMode(bool& fineDragFlag, Anchor anchorFunction)
    : fineDrag(fineDragFlag), anchor(std::move(anchorFunction))
{
}

void FineDragMode::begin(const juce::MouseEvent& event)
{
    fineDrag = event.mods.isShiftDown();
    anchor(event);
}

bool FineDragMode::follow(const juce::MouseEvent& event)
{
    if (event.mods.isShiftDown() == fineDrag)
        return false;
    begin(event);
    return true;
}
