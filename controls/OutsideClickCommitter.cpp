#include "controls/OutsideClickCommitter.h"

OutsideClickCommitter::OutsideClickCommitter(juce::Component& targetToWatch, std::function<void()> commitFunction)
    : target(&targetToWatch), commit(std::move(commitFunction))
{
    juce::Desktop::getInstance().addGlobalMouseListener(this);
}

OutsideClickCommitter::~OutsideClickCommitter()
{
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
}

void OutsideClickCommitter::mouseDown(const juce::MouseEvent& event)
{
    if (!commit)
        return;

    // Both sides in desktop coordinates, through every parent and its transform, so that a press in
    // another window of the process counts as outside too.
    auto* source = event.eventComponent;
    const auto position =
        source != nullptr ? source->localPointToGlobal(event.getPosition()) : event.getScreenPosition();
    const auto area = target->localAreaToGlobal(target->getLocalBounds());

    if (area.contains(position))
        return;

    juce::MessageManager::callAsync(commit);
}
