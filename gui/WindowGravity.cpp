// Needs the X headers that JUCE includes only on request, so this file is a unit of its own (see
// CMakeLists.txt): the X macros must not reach any other source.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/WindowGravity.h"

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

namespace windowgravity
{
bool keepContentsOnResize(juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (system == nullptr || system->getDisplay() == nullptr)
        return false;
    // JUCE loads Xlib itself and keeps its function table to itself; the one call it lacks is taken from the
    // library it has already loaded (never loading another).
    using ChangeAttributes = int (*)(::Display*, ::Window, unsigned long, XSetWindowAttributes*);
    static const auto change = []() -> ChangeAttributes
    {
        void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (library == nullptr)
            library = dlopen("libX11.so", RTLD_LAZY | RTLD_NOLOAD);
        return library != nullptr ? reinterpret_cast<ChangeAttributes>(dlsym(library, "XChangeWindowAttributes"))
                                  : nullptr;
    }();
    const auto window = (::Window)(juce::pointer_sized_uint)peer.getNativeHandle();
    if (change == nullptr || window == 0)
        return false;
    XSetWindowAttributes attributes{};
    attributes.bit_gravity = NorthWestGravity;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    change(system->getDisplay(), window, CWBitGravity, &attributes);
    juce::X11Symbols::getInstance()->xFlush(system->getDisplay());
    return true;
#else
    juce::ignoreUnused(peer);
    return false;
#endif
}
} // namespace windowgravity
