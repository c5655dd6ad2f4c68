#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>

// The files matching "*.xml" in a folder, in the order of the directory walk. Symbolic links are followed,
// but a folder already walked (the same folder, by whatever path) is never entered again, so link cycles end the walk
// instead of looping. With recursive false only the folder's own files are listed.
//
// The walk's work is bounded so that a folder (or a link in it to a large system tree) can never stall the
// caller: it goes at most maxFolderDepth folders deep, lists no more than maxPresetFiles XML files (each of which
// the caller reads) and looks at no more than maxFolderEntries entries (files and folders, links included, every
// one followed counting as an entry) beyond entriesPerPresetFile for every XML file it has listed, in all folders
// together. So a preset library earns the room it takes: 50,000 presets in folders with a sound and a picture
// beside each, some 150,000 entries, are listed whole, with room for as many presets again; while a system tree,
// which holds few XML files, stops the walk after some 50,000 entries, a fraction of a second. A walk that reaches
// a bound says so, so that a shorter list is never taken for the whole.
constexpr int maxFolderDepth = 32;
constexpr int maxFolderEntries = 50000;
constexpr int entriesPerPresetFile = 3;
constexpr int maxPresetFiles = 100000;

struct XmlFileSearchResult
{
    juce::Array<juce::File> files;
    // One per file: the folder it lies in below the walked one, as its names joined by "/" (empty for the
    // walked folder itself).
    juce::StringArray folders;
    // False when the walk reached a bound and left entries unvisited, or found entries it could not name or open.
    bool complete = true;
};

// How one walk goes: its bounds, and a call before each folder is opened (the folder walked first too), where a
// test can change the tree at the moment a walk reaches a folder.
struct XmlWalkOptions
{
    int maxEntries = folderEntryLimit();
    int entriesPerFile = entriesEarnedPerFile();
    int maxFiles = presetFileLimit();
    std::function<void(const juce::File& folder)> beforeOpeningFolder;
    // Once set, the walk ends at its next entry, cut short (complete false): a reading nobody waits for any more,
    // or a process ending, is not held up by a large tree.
    const std::atomic<bool>* stop = nullptr;

    // maxFolderEntries, entriesPerPresetFile and maxPresetFiles, unless a test lowered them
    // (ScopedFolderEntryLimitForTesting).
    static int folderEntryLimit();
    static int entriesEarnedPerFile();
    static int presetFileLimit();
};

XmlFileSearchResult searchXmlFiles(const juce::File& folder, bool recursive, const XmlWalkOptions& options = {});

// The folder the file at `path` lies in below the folder at `folderPath`, as searchXmlFiles gives it (names joined
// by "/", empty for that folder itself); nothing when the file does not lie below it. The paths are whole paths as
// juce::File gives them, compared as text: the cost is a look at the two strings, with no call to the system.
std::optional<juce::String> folderBelow(const juce::String& path, const juce::String& folderPath);

// The files alone, for callers to whom a cut list does no harm.
juce::Array<juce::File> findXmlFiles(const juce::File& folder, bool recursive);

// The files matching "*.xml" below `folder`, in any subfolder, whose name without the extension equals `name`
// ignoring case. The folder's own entries are all looked at whatever their number; its subfolders are walked
// as searchXmlFiles walks them, under the same bounds.
juce::Array<juce::File> findXmlFilesNamed(const juce::File& folder, const juce::String& name,
                                          const XmlWalkOptions& options = {});

// Lowers the bounds of every walk that does not set its own while it lives, so that a test can reach them with a
// few hundred files rather than tens of thousands, through an instance that walks the preset folders where it is
// built. With one number, a walk looks at `limit` entries in all, whatever files it lists (and lists no more than
// `limit` XML files); with all three, the bounds are those of real walks scaled down. Each bound is read
// atomically: instances built on other threads meanwhile see one or the other.
class ScopedFolderEntryLimitForTesting
{
public:
    explicit ScopedFolderEntryLimitForTesting(int limit, int fileLimit = -1, int entriesPerFile = 0);
    ~ScopedFolderEntryLimitForTesting();

    ScopedFolderEntryLimitForTesting(const ScopedFolderEntryLimitForTesting&) = delete;
    ScopedFolderEntryLimitForTesting& operator=(const ScopedFolderEntryLimitForTesting&) = delete;

private:
    int previous, previousFiles, previousPerFile;
};
