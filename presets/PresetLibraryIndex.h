#pragma once

#include "presets/FileStamp.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the preset library's readings found, kept between processes: one SQLite file per user in the cache
// folder, shared by every process of the plug-in, so that a process lists the library from it and reads only the
// files whose stamp changed since. For each file below a preset folder: its path below the folder, its stamp
// (device, inode, size, times to the nanosecond), whether it held a preset, its name and what a load reads of it.
//
// It is a cache, never the truth. Every answer comes from a walk of the folders; the index only spares reading a
// file whose stamp is the one it was read with. A file changed within a second of its reading (when the file
// system's clock may not have moved on between two changes) is read again by the next process. An index that
// cannot be used (corrupt, truncated, of another layout, far too large, locked, or something other than a plain
// file in its place) is ignored and, where it is in the way of a new one, set aside; the library is then read
// from its files. Writers take turns (SQLite's lock, waited for a bounded time); a write is one transaction, so a
// process killed mid-write leaves the index as it was before. WAL lets readers go on meanwhile.
class PresetLibraryIndex
{
public:
    struct Row
    {
        std::string path; // below the preset folder, names joined by "/"
        FileStamp stamp;
        bool preset = false;
        std::string name;
        std::string values; // PresetValues::toBytes, for a preset
        // When the file was found with that stamp, system time in ns: a row whose file changed within a second
        // before it is not trusted.
        std::int64_t checkedNs = 0;
    };

    // The rows of a folder are kept packed, a few dozen blocks of them per folder (by a hash of their paths): a
    // new process reads a handful of large values, not tens of thousands of small ones, and unpacks them on
    // several threads; a write rewrites only the blocks of the files that changed.
    struct Folder
    {
        std::vector<std::string> blocks;
        bool whole = false; // the last walk written found every file below the folder
        bool found = false; // the index holds the folder
    };

    // A row as it lies in its block, its texts seen in place (valid while the block is).
    struct RowView
    {
        std::string_view path, name, values;
        FileStamp stamp;
        bool preset = false;
        std::int64_t checkedNs = 0;
    };

    // The rows of one block, each with whether it can be trusted (see sameMomentNs); false when the block is not
    // one that store wrote (the rows given until then stand: each was whole).
    template <typename Take> static bool forEachRow(const std::string& block, Take&& take);
    static bool nextRow(const std::string& block, size_t& at, Row& row);
    static bool nextRow(std::string_view block, size_t& at, RowView& row);
    static bool isTrusted(const Row& row) { return isTrusted(row.stamp, row.checkedNs); }
    static bool isTrusted(const FileStamp& stamp, std::int64_t checkedNs);

    // How many blocks a folder's rows are spread over.
    static constexpr int blocksPerFolder = 64;

    struct Change
    {
        juce::String folder; // a preset folder's whole path
        bool whole = false;
        bool walked = false; // a walk of the folder went with these changes: `whole` is its verdict
        std::vector<Row> rows; // added or changed
        std::vector<std::string> gone; // paths below the folder no longer there
    };

    // The index file: <cache folder>/CopperMoss/WUMP/preset-library.sqlite. Nothing where no cache folder is known.
    // Taken once, where a library's folders are first wanted: a reading ends in the index it began with.
    static juce::File location();

    // What the index holds of the files below `folder` for parameters of `tableKey` (tableKeyOf). Nothing found
    // where there is no usable index; an unusable one is set aside.
    static Folder load(const juce::File& index, const juce::String& folder, std::uint64_t tableKey);
    // The same, block by block, each seen in place only for the call to `take` (a folder's rows are not copied):
    // whether the last walk written found every file, or nothing where load finds nothing. Where it gives nothing
    // after blocks were taken (the index failed part way), what was taken of them is to be dropped.
    static std::optional<bool> forEachBlock(const juce::File& index, const juce::String& folder,
                                            std::uint64_t tableKey,
                                            const std::function<void(std::string_view)>& take);

    // The row the index holds of the file at `path` below `folder` now; nothing where it holds none or cannot be
    // read within a tenth of a second (another process's write is waited for no longer).
    static std::optional<Row> rowOf(const juce::File& index, const juce::String& folder, std::uint64_t tableKey,
                                    const std::string& path);

    // Writes the changes in one transaction; false when the index could not be written (another writer held it
    // past the wait, a read-only place, a full disk): it then stays as it was.
    // Once `stop` is set, a wait for another writer's turn ends (the write already under way is finished): a process
    // that ends is not held up by another's write.
    static bool store(const juce::File& index, std::uint64_t tableKey, const std::vector<Change>& changes,
                      const std::atomic<bool>* stop = nullptr);

    // A key for a parameter table's ids: values kept for one table are never taken for another's.
    static std::uint64_t tableKeyOf(const std::vector<juce::String>& ids);

    // System time now, in ns, as the rows' checkedNs take it.
    static std::int64_t nowNs();

    // A row is trusted when its file's last change lies at least this long before it was checked: a file system's
    // clock moves on in steps, and two changes within one step leave the same stamp.
    static constexpr std::int64_t realSameMomentNs = 1000000000;
    static std::int64_t sameMomentNs();
    // An index larger than this is set aside unread: a library of 100,000 presets takes some 40 MB.
    static constexpr std::int64_t maxIndexBytes = std::int64_t{256} << 20;

    // Files set aside so far by this process (for tests).
    static int setAsideSoFar();

    // While one lives, a row is trusted whose file changed at least `ns` before it was checked, so that a test need
    // not wait a second after writing its files before an index of them is used.
    class ScopedSameMomentForTesting
    {
    public:
        explicit ScopedSameMomentForTesting(std::int64_t ns);
        ~ScopedSameMomentForTesting();
        ScopedSameMomentForTesting(const ScopedSameMomentForTesting&) = delete;
        ScopedSameMomentForTesting& operator=(const ScopedSameMomentForTesting&) = delete;

    private:
        std::int64_t previous;
    };
};

template <typename Take> bool PresetLibraryIndex::forEachRow(const std::string& block, Take&& take)
{
    size_t at = 0;
    while (at < block.size())
    {
        Row row;
        if (!nextRow(block, at, row))
            return false;
        const auto trusted = isTrusted(row);
        take(std::move(row), trusted);
    }
    return true;
}
