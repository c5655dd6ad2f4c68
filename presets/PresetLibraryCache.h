#pragma once

#include "presets/FileStamp.h"
#include "presets/PresetEntry.h"
#include "presets/PresetParameterTable.h"
#include "presets/PresetValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <unordered_map>
#include <vector>

// The preset files this process has read, kept by the process's PresetLibrary: a re-reading of the folders or a
// save costs a walk of the folders and the reading of what changed.
//
// A file is known by its path; what was read of it is taken again while the file's stamp (FileStamp: the file
// itself, its size and times) is the one it had when it was read, and the file is read again once it is not.
// The library's reading of many files, and a single file (a click, a save), go side by side.
class PresetLibraryCache
{
public:
    PresetLibraryCache() = default;

    // The table for a tree's parameters, shared with every instance whose tree has the same ones.
    std::shared_ptr<const PresetParameterTable> tableFor(juce::AudioProcessorValueTreeState& parameters);

    enum class Kind
    {
        preset,
        notAPreset,  // read, and no preset (not XML, or far larger than any preset)
        unreadable,  // gone, or could not be opened or read
    };

    struct Result
    {
        Kind kind = Kind::unreadable;
        juce::File file;
        juce::String name;                            // the file name without its extension
        std::shared_ptr<const PresetValues> values;   // for a preset
    };

    // What the files hold, one result each, in their order. A file whose stamp now is the one it was read with is
    // not read again; the others are read, on several threads. When `rootWhole`, the walk of `root` found every
    // file below it, and what is kept of files there that it no longer found is let go. `table` is one that
    // tableFor gave out: with any other, nothing is read and every file is unreadable.
    //
    // The cache itself is locked only for moments, to look at what is kept of a few hundred files and to put back
    // what was read of them, so a reader of one file never waits for another's whole reading. Once `stop` is set, the reading ends between files: the results it had not reached
    // are unreadable, and nothing is let go.
    //
    // `walkOfRoot`: the files are a walk of `root` (a preset folder), whose verdict (`rootWhole`) the library's
    // index takes with what was read.
    std::vector<Result> read(const PresetParameterTable& table, const juce::Array<juce::File>& files,
                             const juce::File& root, bool rootWhole, const std::atomic<bool>* stop = nullptr,
                             bool walkOfRoot = false);

    // What the library's index (PresetLibraryIndex) holds of the files below the preset folder `root`, taken as if
    // this process had read them (a file whose stamp is still the one in the index is then not read again), and
    // given as the entries of its presets of a name (in the index's order; `isFactory` false), each with the
    // folder it lies in below `root`. Only once per folder and table, and only before anything was read below it:
    // nothing after. What the index holds is not checked against the disk here: a walk of the folder does that.
    struct Indexed
    {
        std::vector<PresetEntry> presets;
        bool found = false; // the index holds the folder
        bool whole = false; // and its last walk found every file
    };
    Indexed fromIndex(const PresetParameterTable& table, const juce::File& root, const juce::File& index);
    // The same for a walk about to begin where the list came from elsewhere (an image of another process's list):
    // the index's rows taken as read, so that the walk reads only what changed, and no entries made. Rows of files
    // this process read itself meanwhile (a click, a save) are not taken: what it read is newer.
    void takeIndexForWalk(const PresetParameterTable& table, const juce::File& root, const juce::File& index);
    // Whether this process listed the folder from the index, walked it, or read a file below it: what it knows of
    // it is then newer than what another process left (the index, an image of a walk's list).
    bool knowsFolder(const PresetParameterTable& table, const juce::File& root);
    // What makes the values of presets listed below `root` at their first use from the index's rows (or their files,
    // where the index no longer holds them as they were listed); none for a table tableFor did not give out.
    std::shared_ptr<const PresetValues::Source> valuesFromIndex(const PresetParameterTable& table,
                                                                const juce::File& root, const juce::File& index);

    // Lets go of what this process took from the index below the preset folder `root`, or read there itself, so
    // that fromIndex takes the index's rows below it again: after another process's walk wrote what it found there,
    // this process lists from that instead of walking the same folders. What was found here and not written yet
    // stays to be written.
    void takeFromIndexAgain(const PresetParameterTable& table, const juce::File& root);

    // Writes into the index what the readings found below the preset folders `roots` since it was last written.
    // Off the message thread: it may wait for another process's write.
    // Does nothing while another thread of the process writes it (the changes wait for the next reading). Once
    // `stop` is set, a wait for another process's write ends.
    void writeIndex(const PresetParameterTable& table, const juce::File& index, const juce::Array<juce::File>& roots,
                    const std::atomic<bool>* stop = nullptr);

    // One file as it is now: read again unless its stamp is the one it was read with.
    Result readNow(const PresetParameterTable& table, const juce::File& file);

    // Lets go of what was read of every file (the tables stay): called when the last instance has gone, so a
    // process that no longer shows presets keeps none of them. A later reading reads the files again.
    void forgetEverything();
    // The files whose reading is kept now, for every table.
    size_t filesKept();

    // Preset files read (opened and parsed) by the readings of any instance of this process so far.
    static long filesReadSoFar();
    // Preset files read so far to make, at their first use, the values of presets listed from the index whose row
    // the index no longer holds as it was listed (see fromIndex).
    static long filesReadForValuesSoFar();

    // While one lives, the next read of more than `atFile` files stands still where it reaches that file (or the
    // first file after it where the read stops to look), until release(), moveOnTo() or the destructor, so that a
    // test can act while a reading is under way at a known place. A reading held for five seconds goes on by
    // itself: a fault that waits for it then fails its test instead of hanging. `whileReading`: it stands at the
    // `atFile`th of the files read (those whose stamp changed), after every file was looked at.
    class ScopedPauseForTesting
    {
    public:
        explicit ScopedPauseForTesting(size_t atFile, bool whileReading = false);
        ~ScopedPauseForTesting();

        // True once a reading stands at the file (within a generous limit).
        bool waitUntilPaused();
        // True while the reading still stands there: neither released nor gone on by itself.
        bool isHolding() const;
        void release();
        // Lets the reading held go on, to stand still again where it reaches `atFile`.
        void moveOnTo(size_t atFile);

        ScopedPauseForTesting(const ScopedPauseForTesting&) = delete;
        ScopedPauseForTesting& operator=(const ScopedPauseForTesting&) = delete;
    };

private:
    struct Record
    {
        juce::File file;
        juce::String name;
        FileStamp stamp;
        std::shared_ptr<const PresetValues> values; // null when the file is no preset
        unsigned long seen = 0;
        std::int64_t checkedNs = 0; // when the reading that read it began (system time)
    };

    // A preset folder the index knows of, or is to.
    struct IndexedFolder
    {
        juce::String path;
        bool loaded = false;
        // Whole paths of files the index holds below it that this process did not take as read (the rest are
        // its records): a whole walk that does not find them has them removed from the index.
        std::unordered_set<juce::String> paths;
        std::optional<bool> walkedWhole; // the verdict of a walk not written yet
        std::optional<bool> heldWhole;   // the verdict the index holds
        bool rowsTaken = false;          // the index's rows of it were taken as records
        bool walkedHere = false;         // a walk of this process found what lies below it
    };

    struct Library
    {
        std::shared_ptr<const PresetParameterTable> table;
        std::unordered_map<juce::String, Record> records; // by full path
        unsigned long walks = 0;
        std::uint64_t tableKey = 0;
        std::vector<IndexedFolder> indexed;
        // What fromIndex took, made records by the next read.
        std::vector<std::pair<juce::String, Record>> fromIndex;
        // What readings found since the index was last written: a record, or none for a file gone.
        std::unordered_map<juce::String, std::optional<Record>> toIndex;
        // One writer of the index at a time in this process.
        std::mutex writingIndex;
    };

    static IndexedFolder& indexedFolder(Library& library, const juce::String& path);
    Indexed takeFromIndex(const PresetParameterTable& table, const juce::File& root, const juce::File& index,
                          bool forList);

    static Result resultOf(const Record& record);

    // The library of a table tableFor gave out; null for any other table.
    Library* libraryOf(const PresetParameterTable& table);

    std::mutex lock;
    std::vector<std::unique_ptr<Library>> libraries;

    JUCE_DECLARE_NON_COPYABLE(PresetLibraryCache)
};
