/*
 * Holds the process-wide list of colour schemes, filled once by whichever call reaches it first:
 * the built-ins, then the themes read from a folder. Every lookup goes through getSchemes, which
 * triggers the fill, so registerBuiltInSchemes and loadUserThemes only decide which folder that
 * first fill reads; the later one does nothing.
 */
#include "presets/Scheme.h"

#include "presets/BuiltInSchemes.h"
#include "presets/ThemeFiles.h"

#include <mutex>

namespace
{
std::vector<Scheme>& registryStorage()
{
    static std::vector<Scheme> schemes;
    return schemes;
}

std::once_flag& registryFilled()
{
    static std::once_flag flag;
    return flag;
}

// Built-ins first, then the theme files; assembled aside and moved in whole, so the registry is written once.
// The folder is asked for only inside the one-time fill: later calls never touch the file system.
template <typename FolderSource> void fillRegistryOnce(FolderSource&& themesFolder)
{
    // If the fill throws, std::call_once leaves the flag unset, so the next call tries the whole
    // fill again.
    std::call_once(registryFilled(),
                   [&themesFolder]
                   {
                       auto schemes = makeBuiltInSchemes();
                       // The first built-in scheme is handed to the theme reader along with the
                       // folder.
                       auto themes = readThemeFiles(themesFolder(), schemes.front());

                       for (auto& theme : themes)
                           schemes.push_back(std::move(theme));

                       registryStorage() = std::move(schemes);
                   });
}
} // namespace

void registerBuiltInSchemes()
{
    fillRegistryOnce([] { return getThemesFolder("WUMP", "CopperMoss"); });
}

void loadUserThemes(const juce::File& folder)
{
    fillRegistryOnce([&folder] { return folder; });
}

const std::vector<Scheme>& getSchemes()
{
    registerBuiltInSchemes();
    return registryStorage();
}

int getNumSchemes()
{
    return static_cast<int>(getSchemes().size());
}

const Scheme& getScheme(int index)
{
    const auto& schemes = getSchemes();
    // Clamped into range: with eight schemes, -3 gives entry 0 and 12 gives entry 7.
    return schemes[static_cast<size_t>(juce::jlimit(0, static_cast<int>(schemes.size()) - 1, index))];
}

int findSchemeIndex(const juce::String& name)
{
    if (name.isEmpty())
        return -1;

    const auto& schemes = getSchemes();
    for (size_t i = 0; i < schemes.size(); ++i)
        if (schemes[i].name.equalsIgnoreCase(name))
            return static_cast<int>(i);

    return -1;
}

juce::String legacyThemeName(int index)
{
    static const char* const names[] = {"RELAY", "NAUTICA", "HEAT", "VOID"};
    return juce::isPositiveAndBelow(index, static_cast<int>(std::size(names))) ? juce::String(names[index])
                                                                               : juce::String();
}

int resolveSchemeIndex(const juce::String& name, int legacyIndex)
{
    const auto byName = findSchemeIndex(name);
    if (byName >= 0)
        return byName;

    // With an empty or unknown name and legacy index 2, this looks up "HEAT"; an index such as 5
    // gives an empty name, which finds nothing, so the result is 0.
    const auto byLegacyIndex = findSchemeIndex(legacyThemeName(legacyIndex));
    return byLegacyIndex >= 0 ? byLegacyIndex : 0;
}
