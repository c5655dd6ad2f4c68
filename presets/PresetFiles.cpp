#include "presets/PresetFiles.h"

#include "presets/AppDataFolders.h"
#include "presets/FileProtection.h"
#include "presets/PresetValues.h"
#include "presets/ReplaceFileSafely.h"
#include "presets/SafeXml.h"
#include "presets/XmlFileSearch.h"

namespace
{
juce::File presetFolderBelow(const juce::File& base)
{
    if (!AppDataFolders::isAvailable(base))
        return {};

    return base.getChildFile("Audio").getChildFile("Presets").getChildFile("CopperMoss").getChildFile("WUMP");
}
} // namespace

juce::File PresetFiles::userFolder()
{
    const auto folder = presetFolderBelow(AppDataFolders::getUserAppDataFolder());

    if (folder != juce::File() && !folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::File PresetFiles::factoryFolder()
{
    return presetFolderBelow(AppDataFolders::getCommonAppDataFolder());
}

juce::File PresetFiles::folderOf(bool isFactory)
{
    return isFactory ? factoryFolder() : userFolder();
}

juce::String PresetFiles::sanitizeName(const juce::String& name)
{
    return name.retainCharacters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 _-()[]").trim();
}

juce::File PresetFiles::fileFor(const juce::String& clean)
{
    const auto folder = userFolder();
    if (clean.isEmpty() || !folder.isDirectory())
        return {};

    // The name is outside input: a new preset only ever lands directly in the user folder. (A sanitized name
    // holds no separator or dot, so this holds already; the check keeps it so should the rules ever change.)
    const auto newFile = folder.getChildFile(clean + ".xml");
    if (newFile.getParentDirectory() != folder)
        return {};

    // A file of this name (ignoring case, in whichever subfolder) is replaced rather than joined by a second one,
    // which a case-sensitive disk would keep beside it. The files are found as the name-clash query finds them,
    // so a save never writes into a file that the query did not report. Of several, the last found that holds a
    // preset is taken.
    juce::File listedMatch, anyMatch;
    for (const auto& file : findXmlFilesNamed(folder, clean))
    {
        anyMatch = file;
        if (readXmlOutlineSafely(file, PresetValues::maxPresetFileBytes, PresetValues::attributeNames()).has_value())
            listedMatch = file;
    }

    return listedMatch != juce::File() ? listedMatch : anyMatch != juce::File() ? anyMatch : newFile;
}

bool PresetFiles::exists(const juce::String& name, const juce::File& folder)
{
    if (name.isEmpty() || !folder.isDirectory())
        return false;

    // The file a save under this name would write (directly in the folder, exactly so named), or any file the
    // save would write into instead (of that name ignoring case, found as the save finds it).
    return folder.getChildFile(name + ".xml").exists() || !findXmlFilesNamed(folder, name).isEmpty();
}

PresetFiles::NameClash PresetFiles::clashOf(const juce::String& clean, const juce::File& saveTarget)
{
    if (clean.isEmpty())
        return NameClash::none;

    if (exists(clean, userFolder()))
        return FileProtection::isMarkedReadOnly(saveTarget) ? NameClash::readOnlyPreset : NameClash::userPreset;

    if (exists(clean, factoryFolder()))
        return NameClash::factoryPreset;

    return NameClash::none;
}

PresetFiles::NameClash PresetFiles::nameClash(const juce::String& name)
{
    const auto clean = sanitizeName(name);
    return clashOf(clean, fileFor(clean));
}

bool PresetFiles::writeTree(const juce::File& target, const juce::ValueTree& state)
{
    if (target == juce::File())
        return false;

    const auto xml = state.createXml();
    if (xml == nullptr)
        return false;

    // Written beside the target and moved into place, so a failed write (full disk, lost folder) leaves the
    // preset that was there before untouched.
    return replaceFileSafely(target,
                             [&xml](juce::OutputStream& out)
                             {
                                 xml->writeTo(out);
                                 return true;
                             });
}

bool PresetFiles::writeFile(const juce::String& name, const juce::ValueTree& state)
{
    const auto clean = sanitizeName(name);
    return clean.isNotEmpty() && writeTree(fileFor(clean), state);
}
