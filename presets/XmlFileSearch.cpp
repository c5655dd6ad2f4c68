#include "presets/XmlFileSearch.h"

#include "presets/Utf8Text.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
std::atomic<int> entryLimit{maxFolderEntries};
std::atomic<int> fileLimit{maxPresetFiles};
std::atomic<int> perFileAllowance{entriesPerPresetFile};

// A folder's identity, whatever path leads to it: a folder reached again through a link is not walked again.
using FolderIdentity = std::pair<dev_t, ino_t>;

// The "*.xml" test on the raw name, before any juce::String is made of it: most entries of a large tree are not.
bool hasXmlEnding(const char* name, size_t size)
{
    static constexpr char ending[] = ".xml";
    constexpr size_t length = sizeof(ending) - 1;
    if (size < length)
        return false;
    const bool ignoreCase = !juce::File::areFileNamesCaseSensitive();
    for (size_t i = 0; i < length; ++i)
    {
        const auto c = name[size - length + i];
        if (c != ending[i] && !(ignoreCase && c >= 'A' && c <= 'Z' && c - 'A' + 'a' == ending[i]))
            return false;
    }
    return true;
}

// A folder open for listing. Its entries are looked at relative to it, never through their whole paths: a walk
// of a large library asks about tens of thousands of entries, and each whole path is looked up again from the
// root, through every link on the way.
class OpenFolder
{
public:
    // `name` relative to the folder open as `parent` (AT_FDCWD: a whole path).
    OpenFolder(int parent, const char* name)
    {
        const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && (listing = ::fdopendir(fd)) == nullptr)
            ::close(fd);
    }
    ~OpenFolder()
    {
        if (listing != nullptr)
            ::closedir(listing);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    bool isOpen() const { return listing != nullptr; }
    int fd() const { return ::dirfd(listing); }

    std::optional<FolderIdentity> identity() const
    {
        struct stat info;
        if (::fstat(fd(), &info) != 0)
            return std::nullopt;
        return FolderIdentity{info.st_dev, info.st_ino};
    }

    // `visit` returns false to stop. False when the folder could not be listed to its end: the listing failed
    // on the way, which is not the folder's end.
    template <typename Visit> bool forEachName(Visit&& visit)
    {
        for (;;)
        {
            errno = 0;
            const auto* entry = ::readdir(listing);
            if (entry == nullptr)
                return errno == 0;
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            if (!visit(entry->d_name, entry->d_type))
                return true;
        }
    }

private:
    DIR* listing = nullptr;
};

// One walk's state: the bounds hold for the walk as a whole, not per folder.
struct FolderWalk
{
    FolderWalk(const XmlWalkOptions& options, bool recursive) : options(options), recursive(recursive) {}

    const XmlWalkOptions& options;
    bool recursive;
    int entriesSeen = 0;
    int filesListed = 0;
    bool complete = true;
    bool stopped = false;
    std::set<FolderIdentity> visited;
    std::function<void(const juce::File&, const juce::String& relativeFolder)> onXmlFile;
};

// One entry of a folder. Names that are not UTF-8 (names are any bytes on Linux) cannot be told, and such
// entries are left exactly as they are.
struct FolderEntry
{
    const OpenFolder& folder;
    const char* name;
    size_t size;
    unsigned char type; // as the listing gives it
    const juce::String& folderName;

    bool canBeTold() const { return size != 0 && isWellFormedUtf8(name, size); }

    juce::String text() const { return juce::String::fromUTF8(name, static_cast<int>(size)); }

    // Joined as text rather than through File::getChildFile, which would read a leading "~" as home. The
    // folder's name is a whole path as juce::File gives it, and the name holds no separator, so the joined path
    // needs no more tidying.
    juce::File file() const
    {
        return juce::File::createFileWithoutCheckingPath(folderName + juce::File::getSeparatorString() + text());
    }

    // Links followed (a link to nothing is no folder).
    bool isDirectory() const
    {
        if (type == DT_DIR)
            return true;
        if (type != DT_LNK && type != DT_UNKNOWN)
            return false;
        struct stat info;
        return ::fstatat(folder.fd(), name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
};

// Lists an open folder; false when it could not be listed to its end.
template <typename Visit> bool forEachEntry(OpenFolder& folder, const juce::String& folderName, Visit&& visit)
{
    return folder.forEachName([&](const char* name, unsigned char type)
                              { return visit(FolderEntry{folder, name, std::strlen(name), type, folderName}); });
}

// The folder is listed with the system's own calls, not JUCE's directory iterator: JUCE turns every name into a
// juce::String as it is, and a name that is not UTF-8 overruns its buffers. Whatever the walk finds but cannot
// name or open (a folder or XML file whose name is not UTF-8, a folder gone or unreadable) makes it incomplete:
// the files it lists are then not all there are. (Whether each file can be read is the reader's to say.) `name` is relative to
// the folder open as `parent` (AT_FDCWD for the walk's own folder, named by its whole path).
void walkFolder(int parent, const char* name, const juce::String& folderName, const juce::String& relativeFolder,
                int depth, FolderWalk& walk)
{
    if (walk.options.beforeOpeningFolder)
        walk.options.beforeOpeningFolder(juce::File(folderName));

    OpenFolder folder(parent, name);
    const auto identity = folder.isOpen() ? folder.identity() : std::nullopt;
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
            if (walk.options.stop != nullptr && walk.options.stop->load(std::memory_order_relaxed))
            {
                walk.complete = false;
                walk.stopped = true;
                return false;
            }
            // Every entry counts, whatever it is and wherever it lies: the bound is on the whole walk, and grows with
            // the XML files listed so far.
            if (++walk.entriesSeen >
                static_cast<long long>(walk.options.maxEntries) +
                    static_cast<long long>(walk.options.entriesPerFile) * walk.filesListed)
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
                const auto text = entry.text();
                walkFolder(folder.fd(), entry.name, folderName + juce::File::getSeparatorString() + text,
                           relativeFolder.isEmpty() ? text : relativeFolder + "/" + text, depth + 1, walk);
                return !walk.stopped;
            }

            if (!hasXmlEnding(entry.name, entry.size))
                return true;
            if (!entry.canBeTold())
            {
                walk.complete = false;
                return true;
            }
            if (++walk.filesListed > walk.options.maxFiles)
            {
                walk.complete = false;
                walk.stopped = true;
                return false;
            }
            walk.onXmlFile(entry.file(), relativeFolder);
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

int XmlWalkOptions::entriesEarnedPerFile()
{
    return perFileAllowance.load(std::memory_order_relaxed);
}

int XmlWalkOptions::presetFileLimit()
{
    return fileLimit.load(std::memory_order_relaxed);
}

XmlFileSearchResult searchXmlFiles(const juce::File& folder, bool recursive, const XmlWalkOptions& options)
{
    XmlFileSearchResult result;
    if (!isWalkable(folder))
        return result;

    FolderWalk walk(options, recursive);
    walk.onXmlFile = [&result](const juce::File& file, const juce::String& relativeFolder)
    {
        result.files.add(file);
        result.folders.add(relativeFolder);
    };
    walkFolder(AT_FDCWD, folder.getFullPathName().toRawUTF8(), folder.getFullPathName(), {}, 0, walk);
    result.complete = walk.complete;
    return result;
}

std::optional<juce::String> folderBelow(const juce::String& path, const juce::String& folderPath)
{
    const auto separator = juce::File::getSeparatorChar();
    if (folderPath.isEmpty())
        return std::nullopt;
    const auto start = folderPath.length() + (folderPath.endsWithChar(separator) ? 0 : 1);
    if (path.length() <= start || !path.startsWith(folderPath) || path[start - 1] != separator)
        return std::nullopt;
    const auto below = path.substring(start);
    const auto lastSeparator = below.lastIndexOfChar(separator);
    if (lastSeparator < 0)
        return juce::String();
    return below.substring(0, lastSeparator).replaceCharacter(separator, '/');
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
    OpenFolder top(AT_FDCWD, folder.getFullPathName().toRawUTF8());
    if (top.isOpen())
        forEachEntry(top, folder.getFullPathName(),
                     [&](const FolderEntry& entry)
                     {
                         if (hasXmlEnding(entry.name, entry.size) && entry.canBeTold() && !entry.isDirectory() &&
                             matches(entry.file()))
                             found.add(entry.file());
                         return true;
                     });

    FolderWalk walk(options, true);
    walk.onXmlFile = [&](const juce::File& file, const juce::String&)
    {
        if (matches(file) && !found.contains(file))
            found.add(file);
    };
    walkFolder(AT_FDCWD, folder.getFullPathName().toRawUTF8(), folder.getFullPathName(), {}, 0, walk);
    return found;
}

ScopedFolderEntryLimitForTesting::ScopedFolderEntryLimitForTesting(int limit, int filesLimit, int entriesPerFile)
    : previous(entryLimit.exchange(limit)), previousFiles(fileLimit.exchange(filesLimit < 0 ? limit : filesLimit)),
      previousPerFile(perFileAllowance.exchange(entriesPerFile))
{
}

ScopedFolderEntryLimitForTesting::~ScopedFolderEntryLimitForTesting()
{
    entryLimit = previous;
    fileLimit = previousFiles;
    perFileAllowance = previousPerFile;
}
