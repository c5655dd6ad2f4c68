#pragma once

#include "presets/PresetEntry.h"
#include "presets/PresetLibraryCache.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

// One reading of both preset folders on a thread of its own, for an instance whose list lives on the message thread:
// the folders are walked and their files read as the instance would read them (through the process's shared
// PresetLibraryCache), the list is put in order, and the result is handed to a callback on the message thread.
//
// The callback runs only while this object lives. Its destructor waits for nothing that takes long: it tells the
// reading that nobody wants its result any more, and a result still on its way to the message thread is dropped.
// The reading then stops between two files, holding meanwhile only what it owns (the folders' names, the table, a
// hold on the cache). Its thread belongs to the process: whatever is still running when the library's static
// objects go (the plug-in unloaded, the process ending) is waited for there, so no thread runs the library's code
// after it is gone. This object may be destroyed on any thread, though not from inside its own callback.
class PresetListReading
{
public:
    struct Result
    {
        std::vector<PresetEntry> presets;
        // False when the list may lack presets (see PresetScan::addFolder).
        bool complete = true;
    };

    using Order = std::function<void(std::vector<PresetEntry>&)>;
    using Delivery = std::function<void(Result)>;

    // Starts at once. The folders are given by the caller, as it sees them now; `order` sorts the list on the
    // reading thread (it must be a function of the library, not of the caller). Throws std::system_error, and
    // reads nothing, when the system gives no thread.
    PresetListReading(const juce::File& factoryFolder, const juce::File& userFolder,
                      std::shared_ptr<const PresetParameterTable> table, Order order, Delivery deliver);
    ~PresetListReading();

    // True once the result has been delivered, or dropped.
    bool isDone() const;

    // Takes a list from the caller (leaving it empty) to let go of where the reading ends, rather than on the
    // caller's thread: an instance that goes while its reading runs leaves its own list behind, whose freeing would
    // compete with the reading's threads. Taken once a result being handed over on the message thread has been.
    void letGoOfWhenDone(std::vector<PresetEntry>& list);

    // While one lives, no reading can get a thread: starting one fails as the system fails it when it has no
    // thread to give (std::system_error). Tests only.
    class ScopedThreadFailureForTesting
    {
    public:
        ScopedThreadFailureForTesting();
        ~ScopedThreadFailureForTesting();

        ScopedThreadFailureForTesting(const ScopedThreadFailureForTesting&) = delete;
        ScopedThreadFailureForTesting& operator=(const ScopedThreadFailureForTesting&) = delete;

    private:
        bool previous;
    };

private:
    struct Shared;
    std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE(PresetListReading)
};
