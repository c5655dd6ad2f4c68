#pragma once

#include "presets/FolderLock.h"
#include "presets/PreferencesFileFormat.h"
#include "presets/PreferencesWriter.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>

// A holder of a key-value preferences file (the format of PreferencesFileFormat.h), with the members of
// juce::PropertySet the program uses. It reads the file when it is made, with the changes this process has handed
// to the writer and not yet written laid over it, so it starts from the latest values.
//
// It never writes the file itself: the keys it sets or removes go to the process's one PreferencesWriter the moment
// they are made, and the writer lays them over the file as the file is then, under the lock every writer takes
// (see PreferencesWriter.h). Handing over never waits, so a holder may go anywhere, on any thread: what it handed
// reaches the file without it.
//
// Nothing of it runs on another thread or later: no timer, no message (it is no juce::ChangeBroadcaster), so
// nothing is left to call it back while another thread destroys it.
//
// A file that exists but cannot be read loads nothing and stays as it is until a value changes; the write then
// moves it aside, and a file the user made read-only is never replaced (see PreferencesWriter.h). Either way the
// changes live on in this holder's memory.
class PreferencesFile : public juce::PropertySet
{
public:
    // Reads `file` when it exists. With canSave false nothing is ever written.
    PreferencesFile(const juce::File& file, bool canSave);
    // Hands what it has not handed yet to the writer, and goes; never waits.
    ~PreferencesFile() override;

    // The longest updateExclusively waits for another process's lock on the folder.
    static constexpr int lockWaitMilliseconds = FolderLock::momentMilliseconds;

    // False when the file exists but could not be read.
    bool isValidFile() const noexcept { return loadedOk; }

    // Hands every change made so far to the writer and waits at most maxWaitMilliseconds for them to be in the
    // file: a short wait, for a user who is to be told whether a change is stored.
    PreferencesWriter::Outcome waitUntilStored(int maxWaitMilliseconds);

    // Reads the file again; keys it does not hold keep their values.
    bool reload();

    // Runs `change` while no other writer of the file, in this process or another, can read or write it: the values
    // are first brought up to what the file holds now (with every pending change laid over it), and what `change`
    // does to them is written before the others go on. With a file that may not be saved, `change` runs on the
    // values in memory. False when the write failed, or when the file could not be had (`change` then has not run).
    // Where the file system grants no lock, `change` runs on the file as it is now and is written at once.
    bool updateExclusively(const std::function<void()>& change);

    // Runs `change`, and hands every key it set or removed to the writer at once, together: no write lands between
    // them.
    void changeTogether(const std::function<void()>& change);

    const juce::File& getFile() const noexcept { return file; }
    // The ticket of the last changes this holder handed to the writer (0: none), to ask the writer about later.
    std::uint64_t lastHandedTicket() const
    {
        const juce::ScopedLock sl(getLock());
        return lastTicket;
    }

    using ScopedReadFailureForTesting = PreferencesFileFormat::ScopedReadFailureForTesting;

protected:
    void propertyChanged() override;

private:
    bool writes() const;
    // The keys set or removed since the last hand-over, and nothing more to hand after.
    PreferencesWriter::Changes takeChanges();
    void handChanges();
    void bringUpTo(const juce::StringPairArray& now);

    const juce::File file;
    const bool canSave;
    bool loadedOk = false;
    // Changes made and not handed to the writer: only without a writer, or while updateExclusively runs.
    bool unhanded = false;
    bool changingExclusively = false;
    bool changingTogether = false;
    // The ticket of the last changes handed over.
    std::uint64_t lastTicket = 0;
    // The values as this holder last read them or handed them over: those it differs from are its own changes.
    juce::StringPairArray handedValues{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PreferencesFile)
};
