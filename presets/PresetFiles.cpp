#include "presets/PresetFiles.h"

#include "presets/AppDataFolders.h"
#include "presets/FileProtection.h"
#include "presets/PresetListOrder.h"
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

juce::File PresetFiles::fileAtStoredPath(const juce::String& path)
{
    // Longer than any path a file system takes: no file of the folders.
    constexpr int longestPath = 32768;
    if (path.isEmpty() || path.length() > longestPath || !juce::File::isAbsolutePath(path) || path.startsWithChar('~'))
        return {};

    // Taken only as juce::File would give it back: no part that leads up or stays put, no doubled or trailing
    // separator, nothing JUCE would rewrite.
    const auto separator = juce::File::getSeparatorString();
    const auto parts = juce::StringArray::fromTokens(path, separator, {});
    if (parts.contains("..") || parts.contains("."))
        return {};
    const juce::File file(path);
    if (file.getFullPathName() != path || !file.hasFileExtension("xml"))
        return {};

    for (const bool isFactory : {false, true})
    {
        const auto folder = isFactory ? factoryFolder() : userFolder();
        if (folder != juce::File() && folderBelow(path, folder.getFullPathName()).has_value())
            return file;
    }
    return {};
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
    return fileAmong(clean, findXmlFilesNamed(folder, clean));
}

juce::File PresetFiles::fileAmong(const juce::String& clean, const juce::Array<juce::File>& named)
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
    // so a save never writes into a file that the query did not report. Of several, the one that loading the name
    // takes: of those that hold a preset, the name's own spelling before another case, and of those the one the
    // list shows first. Never the walk's order, which is the file system's.
    struct Match
    {
        int rank = -1;
        PresetEntry entry;
    };
    Match best;
    const auto folderPath = folder.getFullPathName();
    for (const auto& file : named)
    {
        const auto name = file.getFileNameWithoutExtension();
        const bool holdsPreset =
            readXmlOutlineSafely(file, PresetValues::maxPresetFileBytes, PresetValues::attributeNames()).has_value();
        Match match{(holdsPreset ? 2 : 0) + (name == clean ? 1 : 0),
                    PresetEntry{name, nullptr, false, file,
                                folderBelow(file.getFullPathName(), folderPath).value_or(juce::String())}};
        if (match.rank > best.rank ||
            (match.rank == best.rank && PresetListOrder::comesBefore(match.entry, best.entry)))
            best = std::move(match);
    }

    return best.rank >= 0 ? best.entry.file : newFile;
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
