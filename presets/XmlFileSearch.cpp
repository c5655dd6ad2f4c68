#include "presets/XmlFileSearch.h"

#include "presets/Utf8Text.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>

namespace
{
namespace fs = std::filesystem;

int entryLimit = maxFolderEntries;

std::string realPathOf(const fs::path& folder)
{
    std::error_code error;
    const auto real = fs::canonical(folder, error);
    return error ? std::string() : real.string();
}

bool isXmlFileName(const juce::String& fileName)
{
    return fileName.matchesWildcard("*.xml", !juce::File::areFileNamesCaseSensitive());
}

// One walk's state: the bounds hold for the walk as a whole, not per folder.
struct FolderWalk
{
    bool recursive = false;
    int entriesSeen = 0;
    bool complete = true;
    bool stopped = false;
    std::set<std::string> visited;
    std::function<void(const juce::File&)> onXmlFile;
};

// A folder's entries whose names can be told: names that are not UTF-8 (names are any bytes on Linux) are
// skipped, and so left exactly as they are. `visit` returns false to stop.
template <typename Visit> void forEachEntry(const fs::path& folder, const juce::String& folderName, Visit&& visit)
{
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (const fs::directory_iterator end; !error && entries != end; entries.increment(error))
    {
        const auto& entry = *entries;
        const auto name = entry.path().filename().string();
        if (name.empty() || !isWellFormedUtf8(name.data(), name.size()))
        {
            if (!visit(entry, juce::File()))
                return;
            continue;
        }

        // Joined as text rather than through File::getChildFile, which would read a leading "~" as home.
        const juce::File file(folderName + juce::File::getSeparatorString() +
                              juce::String::fromUTF8(name.data(), static_cast<int>(name.size())));
        if (!visit(entry, file))
            return;
    }
}

// The folder is listed with std::filesystem, not JUCE's directory iterator: JUCE turns every name into a
// juce::String as it is, and a name that is not UTF-8 overruns its buffers.
void walkFolder(const fs::path& folder, const juce::String& folderName, int depth, FolderWalk& walk)
{
    const auto real = realPathOf(folder);
    if (real.empty() || !walk.visited.insert(real).second)
        return;

    forEachEntry(folder, folderName,
                 [&](const fs::directory_entry& entry, const juce::File& file)
                 {
                     // Every entry counts, whatever it is and wherever it lies: the bound is on the whole walk.
                     if (++walk.entriesSeen > entryLimit)
                     {
                         walk.complete = false;
                         walk.stopped = true;
                         return false;
                     }

                     if (file == juce::File())
                         return true;

                     std::error_code typeError;
                     if (entry.is_directory(typeError)) // follows symbolic links
                     {
                         if (walk.recursive && depth >= maxFolderDepth)
                             walk.complete = false;
                         else if (walk.recursive)
                             walkFolder(entry.path(), file.getFullPathName(), depth + 1, walk);
                         return !walk.stopped;
                     }

                     if (isXmlFileName(file.getFileName()))
                         walk.onXmlFile(file);
                     return true;
                 });
}

fs::path pathOf(const juce::File& folder)
{
    return fs::path(folder.getFullPathName().toStdString());
}

bool isWalkable(const juce::File& folder)
{
    return folder.getFullPathName().isNotEmpty() && folder.isDirectory();
}
} // namespace

XmlFileSearchResult searchXmlFiles(const juce::File& folder, bool recursive)
{
    XmlFileSearchResult result;
    if (!isWalkable(folder))
        return result;

    FolderWalk walk;
    walk.recursive = recursive;
    walk.onXmlFile = [&result](const juce::File& file) { result.files.add(file); };
    walkFolder(pathOf(folder), folder.getFullPathName(), 0, walk);
    result.complete = walk.complete;
    return result;
}

juce::Array<juce::File> findXmlFiles(const juce::File& folder, bool recursive)
{
    return searchXmlFiles(folder, recursive).files;
}

juce::Array<juce::File> findXmlFilesNamed(const juce::File& folder, const juce::String& name)
{
    juce::Array<juce::File> found;
    if (name.isEmpty() || !isWalkable(folder))
        return found;

    const auto matches = [&name](const juce::File& file)
    { return isXmlFileName(file.getFileName()) && file.getFileNameWithoutExtension().equalsIgnoreCase(name); };

    // The folder's own files first, all of them: that is where a new preset goes.
    forEachEntry(pathOf(folder), folder.getFullPathName(),
                 [&](const fs::directory_entry& entry, const juce::File& file)
                 {
                     std::error_code typeError;
                     if (file != juce::File() && !entry.is_directory(typeError) && matches(file))
                         found.add(file);
                     return true;
                 });

    FolderWalk walk;
    walk.recursive = true;
    walk.onXmlFile = [&](const juce::File& file)
    {
        if (matches(file) && !found.contains(file))
            found.add(file);
    };
    walkFolder(pathOf(folder), folder.getFullPathName(), 0, walk);
    return found;
}

ScopedFolderEntryLimitForTesting::ScopedFolderEntryLimitForTesting(int limit) : previous(entryLimit)
{
    entryLimit = limit;
}

ScopedFolderEntryLimitForTesting::~ScopedFolderEntryLimitForTesting()
{
    entryLimit = previous;
}
