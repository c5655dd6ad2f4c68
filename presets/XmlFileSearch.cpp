#include "presets/XmlFileSearch.h"

#include "presets/NativePath.h"
#include "presets/Utf8Text.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace
{
namespace fs = std::filesystem;

std::atomic<int> entryLimit{maxFolderEntries};

// A folder's identity, whatever path leads to it: a folder reached again through a link is not walked again.
using FolderIdentity = std::pair<dev_t, ino_t>;

std::optional<FolderIdentity> identityOf(const fs::path& folder)
{
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0)
        return std::nullopt;
    return FolderIdentity{info.st_dev, info.st_ino};
}

// The "*.xml" test on the raw name, before any juce::String is made of it: most entries of a large tree are not.
bool hasXmlEnding(const std::string& name)
{
    static constexpr char ending[] = ".xml";
    constexpr size_t length = sizeof(ending) - 1;
    if (name.size() < length)
        return false;
    const bool ignoreCase = !juce::File::areFileNamesCaseSensitive();
    for (size_t i = 0; i < length; ++i)
    {
        const auto c = name[name.size() - length + i];
        if (c != ending[i] && !(ignoreCase && c >= 'A' && c <= 'Z' && c - 'A' + 'a' == ending[i]))
            return false;
    }
    return true;
}

// One walk's state: the bounds hold for the walk as a whole, not per folder.
struct FolderWalk
{
    const XmlWalkOptions& options;
    bool recursive = false;
    // Whether each file's stamp is asked for (a file whose stamp cannot be had is then one the walk could not
    // open).
    bool stamps = false;
    int entriesSeen = 0;
    bool complete = true;
    bool stopped = false;
    std::set<FolderIdentity> visited;
    std::function<void(const juce::File&, const juce::String& relativeFolder, const FileStamp&)> onXmlFile;
};

// One entry of a folder. Names that are not UTF-8 (names are any bytes on Linux) cannot be told, and such
// entries are left exactly as they are.
struct FolderEntry
{
    const fs::directory_entry& entry;
    const std::string& name;
    const juce::String& folderName;

    bool canBeTold() const { return !name.empty() && isWellFormedUtf8(name.data(), name.size()); }

    juce::String text() const { return juce::String::fromUTF8(name.data(), static_cast<int>(name.size())); }

    // Joined as text rather than through File::getChildFile, which would read a leading "~" as home.
    juce::File file() const { return juce::File(folderName + juce::File::getSeparatorString() + text()); }

    bool isDirectory() const
    {
        std::error_code error;
        return entry.is_directory(error); // follows symbolic links
    }
};

// `visit` returns false to stop. False when the folder could not be listed to its end: it could not be opened,
// or the listing failed on the way (which is not the folder's end).
template <typename Visit> bool forEachEntry(const fs::path& folder, const juce::String& folderName, Visit&& visit)
{
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (const fs::directory_iterator end; !error && entries != end; entries.increment(error))
    {
        const auto name = entries->path().filename().string();
        if (!visit(FolderEntry{*entries, name, folderName}))
            return true;
    }
    return !error;
}

// The folder is listed with std::filesystem, not JUCE's directory iterator: JUCE turns every name into a
// juce::String as it is, and a name that is not UTF-8 overruns its buffers. Whatever the walk finds but cannot
// name or open (a folder or XML file whose name is not UTF-8, a folder gone or unreadable, a file that is gone or
// a link to nothing) makes it incomplete: the files it lists are then not all there are.
void walkFolder(const fs::path& folder, const juce::String& folderName, const juce::String& relativeFolder, int depth,
                FolderWalk& walk)
{
    if (walk.options.beforeOpeningFolder)
        walk.options.beforeOpeningFolder(juce::File(folderName));

    const auto identity = identityOf(folder);
    if (!identity.has_value())
    {
        walk.complete = false;
        return;
    }
    if (!walk.visited.insert(*identity).second)
        return;

    const bool listed = forEachEntry(
        folder, folderName,
        [&](const FolderEntry& entry)
        {
            // Every entry counts, whatever it is and wherever it lies: the bound is on the whole walk.
            if (++walk.entriesSeen > walk.options.maxEntries)
            {
                walk.complete = false;
                walk.stopped = true;
                return false;
            }

            if (entry.isDirectory())
            {
                if (!walk.recursive)
                    return true;
                if (!entry.canBeTold() || depth >= maxFolderDepth)
                {
                    walk.complete = false;
                    return true;
                }
                const auto name = entry.text();
                walkFolder(entry.entry.path(), folderName + juce::File::getSeparatorString() + name,
                           relativeFolder.isEmpty() ? name : relativeFolder + "/" + name, depth + 1, walk);
                return !walk.stopped;
            }

            if (!hasXmlEnding(entry.name))
                return true;
            if (!entry.canBeTold())
            {
                walk.complete = false;
                return true;
            }

            FileStamp stamp;
            if (walk.stamps)
            {
                const auto found = FileStamp::ofPath(entry.entry.path().c_str());
                if (!found.has_value())
                {
                    walk.complete = false;
                    return true;
                }
                stamp = *found;
            }
            walk.onXmlFile(entry.file(), relativeFolder, stamp);
            return true;
        });

    if (!listed)
        walk.complete = false;
}

bool isWalkable(const juce::File& folder)
{
    return folder.getFullPathName().isNotEmpty() && folder.isDirectory();
}
} // namespace

int XmlWalkOptions::folderEntryLimit()
{
    return entryLimit.load(std::memory_order_relaxed);
}

XmlFileSearchResult searchXmlFiles(const juce::File& folder, bool recursive, const XmlWalkOptions& options)
{
    XmlFileSearchResult result;
    if (!isWalkable(folder))
        return result;

    FolderWalk walk{options};
    walk.recursive = recursive;
    walk.stamps = true;
    walk.onXmlFile = [&result](const juce::File& file, const juce::String& relativeFolder, const FileStamp& stamp)
    {
        result.files.add(file);
        result.folders.add(relativeFolder);
        result.stamps.push_back(stamp);
    };
    walkFolder(nativePathOf(folder), folder.getFullPathName(), {}, 0, walk);
    result.complete = walk.complete;
    return result;
}

juce::Array<juce::File> findXmlFiles(const juce::File& folder, bool recursive)
{
    return searchXmlFiles(folder, recursive).files;
}

juce::Array<juce::File> findXmlFilesNamed(const juce::File& folder, const juce::String& name,
                                          const XmlWalkOptions& options)
{
    juce::Array<juce::File> found;
    if (name.isEmpty() || !isWalkable(folder))
        return found;

    const auto matches = [&name](const juce::File& file)
    { return file.getFileNameWithoutExtension().equalsIgnoreCase(name); };

    // The folder's own files first, all of them: that is where a new preset goes.
    forEachEntry(nativePathOf(folder), folder.getFullPathName(),
                 [&](const FolderEntry& entry)
                 {
                     if (hasXmlEnding(entry.name) && entry.canBeTold() && !entry.isDirectory() && matches(entry.file()))
                         found.add(entry.file());
                     return true;
                 });

    FolderWalk walk{options};
    walk.recursive = true;
    walk.onXmlFile = [&](const juce::File& file, const juce::String&, const FileStamp&)
    {
        if (matches(file) && !found.contains(file))
            found.add(file);
    };
    walkFolder(nativePathOf(folder), folder.getFullPathName(), {}, 0, walk);
    return found;
}

ScopedFolderEntryLimitForTesting::ScopedFolderEntryLimitForTesting(int limit) : previous(entryLimit.exchange(limit))
{
}

ScopedFolderEntryLimitForTesting::~ScopedFolderEntryLimitForTesting()
{
    entryLimit = previous;
}
