// Needs the X headers that JUCE includes only on request, so this file is a unit of its own (see
// cmake/WumpBatches.cmake): the X macros must not reach any other source.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/PaintNow.h"

namespace paintnow
{
void paintAndSend(juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr || !window.isVisible())
        return;
    peer->performAnyPendingRepaintsNow();
#if JUCE_LINUX || JUCE_BSD
    if (auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        system != nullptr && system->getDisplay() != nullptr)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xFlush(system->getDisplay());
    }
#endif
}
} // namespace paintnow
