#pragma once

#include "presets/FileStamp.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

class PresetList;

// A library's list as the last walk of its folders found it, kept beside the library's index for the processes that
// open the same folders next: one file, written whole by the walker and moved into place, that a new process maps
// read-only. Its pages are the system's file cache, shared by every process that maps it, and a process makes of it
// only the entries it looks at (PresetList::fromImage): a host that starts sixteen processes of the plug-in at once
// has each list the library within a few milliseconds and a few hundred kilobytes, instead of each making the
// whole list from the index.
//
// Like the index it is a cache, never the truth: the first list of a process is taken from it, and the process's
// reading (its own walk, or another process's that began after it asked) then stands. An image that is missing, not
// a plain file, of another layout, for another library, or not whole as written (its checksum) is not used, and the
// index is listed instead; every place and text in it is checked before any is used.
class PresetListImage
{
public:
    // One entry as the image holds it: its name, the path of its file below the preset folder of its origin, the
    // folder it lies in there (the path's folders), and the stamp its values were read with.
    struct Entry
    {
        std::string_view name, path, folder;
        bool isFactory = false;
        bool hasValues = false;
        FileStamp stamp;
    };

    // Where the image of a library (PresetWalkLease::libraryKeyOf) lies, beside the index.
    static juce::File fileFor(const juce::File& index, std::uint64_t libraryKey);

    // Writes `list`, whose digest is `digest`, as the image of that library: into a new file beside `file`, moved into
    // its place once whole. False, and nothing changed, where it cannot be written, where something that is no plain
    // file is in the way, or where an entry's file does not lie below the preset folder of its origin.
    static bool write(const juce::File& file, std::uint64_t libraryKey, const PresetList& list, std::uint64_t digest,
                      const juce::File& factoryFolder, const juce::File& userFolder);

    // The image the file holds for that library, mapped; none where it holds none that can be used.
    static std::shared_ptr<const PresetListImage> open(const juce::File& file, std::uint64_t libraryKey);

    ~PresetListImage();
    PresetListImage(const PresetListImage&) = delete;
    PresetListImage& operator=(const PresetListImage&) = delete;

    size_t size() const noexcept { return count; }
    bool isComplete() const noexcept { return complete; }
    // The digest of the list it was written from (see PresetList::digest).
    std::uint64_t digest() const noexcept { return listDigest; }

    // The entry at `place` (below size()), in the list's order.
    Entry entry(size_t place) const;
    // The file index of the list, in PresetList's order of it: the hash of each entry's whole path, and the entry's
    // place.
    std::pair<std::uint64_t, size_t> slot(size_t index) const;

    // An image larger than this is not used: 100,000 presets take some 15 MB.
    static constexpr std::int64_t maxBytes = std::int64_t{256} << 20;

private:
    PresetListImage() = default;
    bool check(std::uint64_t libraryKey);

    const unsigned char* bytes = nullptr;
    size_t mapped = 0;
    size_t count = 0;
    bool complete = false;
    std::uint64_t listDigest = 0;
    const unsigned char* entries = nullptr;
    const unsigned char* slots = nullptr;
    const char* text = nullptr;
    size_t textSize = 0;
};
