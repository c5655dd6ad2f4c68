#include "presets/WumpPrefs.h"

#include "presets/AppDataFolders.h"
#include "presets/NumberText.h"

#include <cmath>

namespace
{
bool isNonFiniteNumberText(const juce::String& text)
{
    auto number = text.trim();
    if (number.startsWithChar('+') || number.startsWithChar('-'))
        number = number.substring(1).trimStart();

    if (number.startsWithIgnoreCase("nan") || number.startsWithIgnoreCase("inf"))
        return true;

    return !std::isfinite(parseDoubleText(number));
}
} // namespace

juce::File WumpPrefs::getPreferencesFile()
{
    const auto base = AppDataFolders::getUserAppDataFolder();
    if (!AppDataFolders::isAvailable(base))
        return {};

    return base.getChildFile("CopperMoss").getChildFile("WUMP").getChildFile("ui.settings");
}

WumpPrefs::WumpPrefs()
{
    const auto file = getPreferencesFile();

    // A folder that cannot be created leaves the file unsaved; the preferences still work in memory.
    if (file != juce::File())
        file.getParentDirectory().createDirectory();

    // Keys are case-sensitive; every change goes to the writer the moment it is made.
    properties = std::make_unique<PreferencesFile>(file, file != juce::File());
}

WumpPrefs::~WumpPrefs() = default;

bool WumpPrefs::containsNumber(const juce::String& key) const
{
    return properties->containsKey(key) && !isNonFiniteNumberText(properties->getValue(key));
}

int WumpPrefs::getInt(const juce::String& key, int defaultValue) const
{
    return containsNumber(key) ? parseIntText(properties->getValue(key)) : defaultValue;
}

bool WumpPrefs::getBool(const juce::String& key, bool defaultValue) const
{
    return containsNumber(key) ? parseIntText(properties->getValue(key)) != 0 : defaultValue;
}

double WumpPrefs::getDouble(const juce::String& key, double defaultValue) const
{
    return containsNumber(key) ? parseDoubleText(properties->getValue(key)) : defaultValue;
}

void storeDefaultPreset(WumpPrefs& prefs, const juce::String& name, const juce::File& file)
{
    // Both keys, in one hand-over, so that a file stored before never stays beside another name, not even in a
    // write that lands between the two.
    prefs.properties->changeTogether(
        [&]
        {
            prefs.properties->setValue(WumpPrefs::defaultPresetKey, name);
            if (file == juce::File())
                prefs.properties->removeValue(WumpPrefs::defaultPresetFileKey);
            else
                prefs.properties->setValue(WumpPrefs::defaultPresetFileKey, file.getFullPathName());
        });
}
