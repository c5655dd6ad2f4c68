#include "presets/WumpPrefs.h"

#include "presets/AppDataFolders.h"

#include <cmath>

namespace
{
juce::PropertiesFile::Options makeOptions(bool canSave)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "ui";
    options.filenameSuffix = "settings";
    options.folderName = {};
    options.osxLibrarySubFolder = {};
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = !canSave;
    options.millisecondsBeforeSaving = 1000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

bool isNonFiniteNumberText(const juce::String& text)
{
    auto number = text.trim();
    if (number.startsWithChar('+') || number.startsWithChar('-'))
        number = number.substring(1).trimStart();

    if (number.startsWithIgnoreCase("nan") || number.startsWithIgnoreCase("inf"))
        return true;

    return !std::isfinite(number.getDoubleValue());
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

    properties = std::make_unique<juce::PropertiesFile>(file, makeOptions(file != juce::File()));
}

WumpPrefs::~WumpPrefs()
{
    properties->saveIfNeeded();
    properties.reset();
}

bool WumpPrefs::containsNumber(const juce::String& key) const
{
    return properties->containsKey(key) && !isNonFiniteNumberText(properties->getValue(key));
}

int WumpPrefs::getInt(const juce::String& key, int defaultValue) const
{
    return containsNumber(key) ? properties->getIntValue(key, defaultValue) : defaultValue;
}

bool WumpPrefs::getBool(const juce::String& key, bool defaultValue) const
{
    return containsNumber(key) ? properties->getBoolValue(key, defaultValue) : defaultValue;
}

double WumpPrefs::getDouble(const juce::String& key, double defaultValue) const
{
    return containsNumber(key) ? properties->getDoubleValue(key, defaultValue) : defaultValue;
}

void setDefaultPresetName(WumpPrefs& prefs, const juce::String& name)
{
    prefs.properties->setValue(WumpPrefs::defaultPresetKey, name);
}
