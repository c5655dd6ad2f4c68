#pragma once

#include "presets/PreferencesFileFormat.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

// The one writer of preferences files in a process. Holders of a file (PreferencesFile) hand it the keys they set
// or removed, and go: handing over never reads, writes or waits for anything but this object's own short lock, so
// a holder may let go anywhere, inside juce::SharedResourcePointer's spin lock or on a host's worker thread.
//
// It writes on a thread of its own. Other processes hold the same file (two hosts, or a host that runs each
// plug-in in a process of its own), so a write never puts this process's whole set over the file: under the lock
// on the file's folder that every writer takes (FolderLock), it reads the file as it is now, lays the changed keys
// over it, leaves every other key as it found it, and writes the result whole. While another process holds the
// lock, it waits for it, as long as that takes, in short slices; it writes without a lock only where the file
// system grants neither flock nor a lock file (see FolderLock.h). A read or write that fails for a moment (no file
// descriptor left, a failed read, a full disk) is tried again, sooner at first and then every couple of seconds, and
// the changes stay pending meanwhile. Every write takes in the changes other processes kept beside the file when they
// ended. A file the user made read-only, or whose folder is gone, is never written: its changes are dropped, and
// reported as not stored. A value the reader would refuse is left out of the file on its own, reported as not stored
// too. What is no plain file (a device, a named pipe, a folder, in place or behind a link) is never moved or replaced:
// the changes are reported as not stored and stay pending, for this process's holders to see, tried again only
// when another change comes (one made while a try looked at the file is such a change: the file may have become a
// plain one since). Once a later try writes them, they count as stored.
//
// A new holder of the file reads it with the changes still pending laid over it, so it sees the latest values.
//
// Its thread starts with the first change. Where no thread can be had, nothing throws: the changes wait, and each
// later change tries again.
//
// A child that a host forks without starting a new program starts afresh: none of the parent's changes, no
// thread, and none of the locks the parent's threads held at the fork (FolderLock lets go of its descriptors in
// the child). It ends as a process ends, writing what it changed itself.
//
// It lives until the process ends: then it stops its thread and writes what it still holds, waiting at most
// endLockWaitMilliseconds in all for a lock another process holds. The file is never written without the lock
// where there is one: what the wait could not bring in, and what a read or write that failed at the last tries kept
// out, is kept beside the file (PreferencesPendingFiles), for the
// next writer under the lock to take in, in this process or another, now or at the next start; a reader lays it
// over the file meanwhile. No thread of it is left running.
//
// The newest change of a key wins, wherever it comes from: every change is stamped when it is made (see
// PreferencesFileFormat::ChangeStamp), the file keeps each key's stamp, and a write, like a reader, takes a change
// (this process's own, or one kept beside the file) only where it is newer than what the file holds of its key. A
// change that lost to a newer one is dropped, and counts as stored: the file holds the newer word on that key.
//
// The process's end is made safe for hosts whose threads still take and let go of holders while exit() runs: the
// writer's own memory is never freed, its end runs before the static objects it uses are destroyed (JUCE's string
// pool), and from its start no holder reads or hands anything (see ScopedUse); those under way are waited for.
class PreferencesWriter
{
public:
    // The keys set to a value, and the keys removed (no value), in the order they were first changed: a key new to
    // the file goes after the others, as juce::PropertiesFile would place it.
    using Changes = PreferencesFileFormat::Changes;
    using ChangeStamp = PreferencesFileFormat::ChangeStamp;

    static PreferencesWriter& getInstance();
    // The writer, or null once it is gone at the process's end: a holder let go after that (by another static
    // object's destruction) has nobody to hand its changes to, and must not call into what is gone.
    static PreferencesWriter* find();
    // Sets and removes the changed keys in `values`, whatever their stamps.
    static void layOver(juce::StringPairArray& values, const Changes& changes);

    // A use of the preferences by a holder: reading the file, handing changes over. Once the process's end has
    // begun, none starts (the holder works in memory only), and the end waits for those under way, so that none
    // touches what the end destroys. Cheap: two atomic operations.
    class ScopedUse
    {
    public:
        ScopedUse();
        ~ScopedUse();
        explicit operator bool() const noexcept { return admitted; }

        ScopedUse(const ScopedUse&) = delete;
        ScopedUse& operator=(const ScopedUse&) = delete;

    private:
        bool admitted = false;
    };

    // Takes changes for `file`, to be written at once. Returns the ticket that names these changes, and every change
    // handed before.
    std::uint64_t hand(const juce::File& file, const Changes& changes);
    // Writes what is pending for `file` as soon as it can, even while it waits to try again after a failure.
    void writeSoon(const juce::File& file);
    // Takes the changes kept beside `file` into it soon, with nothing of its own to write: a reader found more of
    // them than it reads.
    void takeInKeptSoon(const juce::File& file);
    // Runs `readFile` and returns the changes to lay over what it read: those not in the file when it read it. A
    // change this writer wrote and let go of while `readFile` ran is in neither the file it read nor the changes
    // pending after, so such a read is done again.
    Changes readWithPendingChanges(const juce::File& file, const std::function<void()>& readFile) const;

    enum class Outcome
    {
        stored,         // in the file
        waitingForLock, // another process holds the folder's lock: written as soon as it lets go
        stillWriting,   // neither yet, within the wait, or a try failed for a moment: tried again
        notStored       // the file may not or cannot be written; the changes are not in it
    };
    // Waits until the changes of `ticket`, and every change of `file` handed before that is still on its way, are
    // in `file`, or the file is found unwritable; at most lockWaitMilliseconds while another process holds the
    // lock, at most maxWaitMilliseconds in all. A try that failed for a moment is stillWriting: the changes are
    // tried again.
    Outcome waitUntilStored(const juce::File& file, std::uint64_t ticket, int lockWaitMilliseconds,
                            int maxWaitMilliseconds);
    // The outcome so far of the changes of `ticket` and those handed before it, without waiting (stillWriting while
    // they are on their way).
    Outcome outcomeOf(const juce::File& file, std::uint64_t ticket);

    // On the caller's thread, with no other writer of the file in this process or another at the same time:
    // `change` is given what the file holds now with the changes still pending laid over it, and the changes it
    // returns are written with those. False when another process kept the lock past lockWaitMilliseconds or the
    // file could not be read (`change` has not run then), or when the write failed (what `change` returned is then
    // pending, as any change). Where the file system grants no lock, it runs on the file as it is now.
    bool updateExclusively(const juce::File& file, int lockWaitMilliseconds,
                           const std::function<Changes(const juce::StringPairArray&)>& change);

    // The kept files a new holder reads at most; more are taken into the file by the writer's thread.
    static constexpr std::size_t keptFilesReadByAHolder = 16;
    // The kept files one write takes in at most: the lock is held for a bounded time, and the next write takes the
    // rest at once.
    static constexpr std::size_t keptFilesTakenPerWrite = 256;

    // How many tries to write `file` have finished.
    std::uint64_t attemptsFinished(const juce::File& file) const;

    // Waits until nothing is pending or being written; false if that takes longer than maxWaitMilliseconds.
    bool waitUntilIdle(int maxWaitMilliseconds);

    // How long a wait for another process's lock lasts before the thread looks whether it should stop.
    static constexpr int lockSliceMilliseconds = 50;
    // At the end, the longest wait for a lock another process holds before keeping the changes beside the file.
    static constexpr int endLockWaitMilliseconds = 2000;
    // The longest pause between tries of a read or write that failed for a moment.
    static constexpr int longestRetryMilliseconds = 2000;

    // While one lives, every write holds until it goes (or the writer stops), at `stage`. Tests only.
    class ScopedWriteHoldForTesting
    {
    public:
        enum class Stage
        {
            // Under the lock and after reading the file: a disk or a network home that stalls.
            afterReading,
            // A try of the writer's thread that has looked at the file and is done, before it tells what it found:
            // a thread the system puts aside for a while on a busy machine.
            beforeReporting
        };
        explicit ScopedWriteHoldForTesting(Stage stage = Stage::afterReading);
        ~ScopedWriteHoldForTesting();
        // True while a write is held.
        static bool isHoldingAWrite();

        ScopedWriteHoldForTesting(const ScopedWriteHoldForTesting&) = delete;
        ScopedWriteHoldForTesting& operator=(const ScopedWriteHoldForTesting&) = delete;

    private:
        const Stage stage;
    };

    // While one lives, no thread can be had for the writer, as when a process has reached its limit. Tests only.
    class ScopedNoThreadForTesting
    {
    public:
        ScopedNoThreadForTesting();
        ~ScopedNoThreadForTesting();

        ScopedNoThreadForTesting(const ScopedNoThreadForTesting&) = delete;
        ScopedNoThreadForTesting& operator=(const ScopedNoThreadForTesting&) = delete;
    };

    PreferencesWriter(const PreferencesWriter&) = delete;
    PreferencesWriter& operator=(const PreferencesWriter&) = delete;

private:
    using Clock = std::chrono::steady_clock;

    struct Pending
    {
        std::optional<juce::String> value;
        std::uint64_t ticket = 0;
        std::uint64_t order = 0;
        ChangeStamp stamp;
    };

    enum class Attempt
    {
        written,
        lockHeld,
        failedForAMoment,
        refused,
        // The file is, or a link points at, what is no plain file (a device, a named pipe, a folder) or nothing:
        // never moved or replaced. The changes stay pending, tried again only with the next change.
        cannotHoldAFile
    };
    static Clock::time_point never() { return Clock::time_point::max(); }
    // Holds here while a ScopedWriteHoldForTesting of `stage` lives.
    void holdForTesting(ScopedWriteHoldForTesting::Stage stage) const;

    struct AttemptResult
    {
        Attempt attempt = Attempt::failedForAMoment;
        juce::StringArray leftOut;
        // More kept files wait beside the file than the write took in.
        bool moreKept = false;
    };

    struct FileState
    {
        juce::File file;
        std::map<juce::String, Pending> pending;
        std::uint64_t handedUpTo = 0;
        // Every ticket up to here has had its last try: written, or found not storable (notStored).
        std::uint64_t settledUpTo = 0;
        std::set<std::uint64_t> notStored;
        Clock::time_point due;
        int failures = 0;
        bool lockHeld = false;
        bool writing = false;
        std::uint64_t attemptsFinished = 0;
        // Counts the tries that took changes out of the pending ones.
        std::uint64_t changesLetGo = 0;
        Attempt lastAttempt = Attempt::written;
        std::uint64_t lastAttemptUpTo = 0;
        // Kept files wait beside the file for a write, with or without changes of this process.
        bool keptToTakeIn = false;
    };

    PreferencesWriter();
    void run();
    FileState& stateOf(const juce::File& file);
    const FileState* findState(const juce::File& file) const;
    static Changes changesOf(const std::map<juce::String, Pending>&);
    bool isStoredLocked(const FileState&, std::uint64_t ticket) const;
    void settle(FileState&, const std::map<juce::String, Pending>& tried, std::uint64_t upTo, const AttemptResult&);
    // At the end, changes that cannot wait longer for a held lock are kept for the next writer.
    AttemptResult attempt(const juce::File& file, const Changes& changes, int lockWaitMilliseconds, bool atTheEnd);
    AttemptResult mergeAndWrite(const juce::File& file, const Changes& changes,
                                const std::function<Changes(const juce::StringPairArray&)>& change);
    void writeWhatIsLeft();
    // The process's end: from here no holder reads or hands anything; the thread stops and what is left is written.
    void end();
    struct EndOfProcess;
    bool hasWorkLocked(const FileState&) const;

    mutable std::mutex lock;
    std::condition_variable work, settled;
    // Serialises the reads and writes of this process: the thread's and updateExclusively's.
    std::mutex fileAccess;
    std::map<juce::String, FileState> files;
    std::uint64_t lastTicket = 0;
    std::uint64_t lastOrder = 0;
    std::atomic<bool> stopping{false};
    // Started with the first changes, not with the writer: where no thread can be had, nothing fails, the changes
    // wait, and the next change tries again (the process's end writes them in any case).
    void startThreadLocked();
    // A host that forks without starting a new program: the child's copy starts afresh, with none of the parent's
    // changes (they are the parent's to write), no thread, and locks and conditions no thread of the parent holds.
    static void forkPrepare();
    static void forkParent();
    static void forkChild();

    std::thread thread;
};
