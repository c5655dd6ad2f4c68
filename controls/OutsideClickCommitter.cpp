#include "controls/OutsideClickCommitter.h"

OutsideClickCommitter::OutsideClickCommitter(juce::Component& targetToWatch, std::function<void()> commitFunction)
    : target(&targetToWatch), commit(std::move(commitFunction))
{
    auto& desktop = juce::Desktop::getInstance();
    for (const auto& source : desktop.getMouseSources())
        if (source.isDragging())
        {
            openingSource = source.getIndex();
            openingPress = desktop.getMouseButtonClickCounter();
            break;
        }
    desktop.addGlobalMouseListener(this);
}

OutsideClickCommitter::~OutsideClickCommitter()
{
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
}

void OutsideClickCommitter::mouseDown(const juce::MouseEvent& event)
{
    if (!commit)
        return;

    // Every new press moves the desktop's count on, so only the opening press itself matches.
    if (openingSource >= 0)
    {
        const bool openingItself = event.source.getIndex() == openingSource &&
                                   juce::Desktop::getInstance().getMouseButtonClickCounter() == openingPress;
        if (openingItself)
            return;
        openingSource = -1;
    }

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
