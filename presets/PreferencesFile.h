#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <chrono>
#include <functional>
#include <optional>

// A key-value file in the XML form of juce::PropertiesFile ("PROPERTIES" holding one "VALUE" per key, with the
// key in "name" and the text in "val"), with the same members the program uses and the same delayed save.
//
// juce::PropertiesFile cannot be given outside bytes safely: it reads its file with juce::XmlDocument (or, for a
// file that starts with its binary magic, as binary strings without any check), and at every save it parses
// each stored value with juce::XmlDocument again to see whether it is XML. Both would run JUCE's parser on text
// that came from the file or from other outside files (a theme's name, a preset's name). This class reads the
// file with the parser of SafeXml.h; JUCE only writes.
//
// Every value is written as text, never as the elements juce::PropertiesFile makes of text that reads as XML: a
// theme's name is free text, and as elements it could nest deeper, or hold more names or elements, than the
// reader takes, and the whole file would be refused at the next start. A value stored as elements by an older
// writer is still read, as its single-line XML text. Before writing, the file is run through the reader itself;
// a value it would refuse is left out on its own (the save then reports failure), and the other keys are written.
//
// Several holders may have the same file open, in one process or in several (two hosts, or a host that runs each
// plug-in in a process of its own). A save never writes a holder's whole set over the file: under a lock on the
// file's folder that every holder takes, it reads the file as it is now, lays over it the keys this holder changed
// or removed since it last read or wrote the file, leaves every other key as it found it, and writes the result; the
// holder then holds what the file holds. Of two holders that changed the same key, the later save wins.
//
// A save waits for that lock a moment at most, whoever asks and whatever the other holder does (it may hang): when
// the lock is still held then, the change stays pending and is tried again on the message thread shortly, and
// reaches the file as soon as the lock is free. The holder's last save, when it goes, takes the lock only if it is
// free within its own bound; otherwise it reads, merges and writes without it, rather than lose the change. Where
// the file system grants no lock at all, or the folder cannot be opened for it, every save reads, merges and writes
// without one.
//
// A file that exists but cannot be read (not well-formed, too large, not "PROPERTIES", the binary form) loads
// nothing and stays as it is until a value changes; the save then moves it aside, in the same folder, as
// "<name>.unreadable-<date>-<time>" (never over an earlier one), and writes the new file in its place. Where the
// file is a link, the file it points at is what is moved aside and replaced; the link stays. A read that fails for
// a moment (no file descriptor left, an interrupted or failed read) says nothing of the file: nothing is moved
// aside, the save fails and the change stays pending. A file the user made read-only is never replaced: changes
// live on in memory and the save reports failure.
class PreferencesFile : public juce::PropertySet, public juce::ChangeBroadcaster, private juce::Timer
{
public:
    // Reads `file` when it exists. With canSave false nothing is ever written. A change is saved
    // millisecondsBeforeSaving after it (at once for 0, only on request for a negative value). A save waits for the
    // folder's lock at most lockWaitMilliseconds; the last one, when the holder goes, at most
    // lettingGoWaitMilliseconds before it writes without the lock.
    PreferencesFile(const juce::File& file, bool canSave, int millisecondsBeforeSaving,
                    int lockWaitMilliseconds = defaultLockWaitMilliseconds,
                    int lettingGoWaitMilliseconds = defaultLockWaitMilliseconds);
    // Saves pending changes: one save, within lettingGoWaitMilliseconds.
    ~PreferencesFile() override;

    static constexpr int defaultLockWaitMilliseconds = 50;
    // How soon a save that found the lock held is tried again, when changes are saved by themselves.
    static constexpr int retryMilliseconds = 50;

    // False when the file exists but could not be read.
    bool isValidFile() const noexcept { return loadedOk; }

    // Writes the file when a value changed since it was read or last saved; true when nothing is pending after.
    bool saveIfNeeded();
    // Writes the file now; false when it cannot or may not be written, when another holder kept the folder's lock
    // past the wait (isWaitingForLock() then says so), or when a value had to be left out of it (then the change
    // stays pending).
    bool save();
    bool needsToBeSaved() const;
    // True while pending changes wait for another holder to let go of the folder's lock: they reach the file as soon
    // as it does (tried again on the message thread when changes are saved by themselves), or when this holder goes.
    bool isWaitingForLock() const;
    void setNeedsToBeSaved(bool needsToBeSaved);

    // Reads the file again; keys it does not hold keep their values.
    bool reload();

    // Runs `change` while no other holder of the file, in this process or another, can read or write it: the values
    // are first brought up to what the file holds now (with this holder's unsaved changes laid over it), and what
    // `change` does to them is saved before the others go on. With a file that may not be saved, `change` runs on
    // the values in memory. False when the save failed, or when the file could not be had (`change` then has not
    // run). Where the file system grants no lock, `change` runs on the file as it is now and is saved at once.
    bool updateExclusively(const std::function<void()>& change);

    const juce::File& getFile() const noexcept { return file; }

    // While one lives, every read of a preferences file fails with `error` as the system would report it (EMFILE,
    // EINTR, EIO). Tests only.
    class ScopedReadFailureForTesting
    {
    public:
        explicit ScopedReadFailureForTesting(int error);
        ~ScopedReadFailureForTesting();

        ScopedReadFailureForTesting(const ScopedReadFailureForTesting&) = delete;
        ScopedReadFailureForTesting& operator=(const ScopedReadFailureForTesting&) = delete;

    private:
        int previous;
    };

protected:
    void propertyChanged() override;

private:
    enum class ReadResult
    {
        read,
        refused,
        failed
    };
    enum class WhenLockHeld
    {
        keepPending,
        writeWithoutIt
    };

    void timerCallback() override;
    bool loadAsXml();
    bool attemptSave(int lockWaitMilliseconds, WhenLockHeld, bool onlyIfNeeded);
    ReadResult mergeWithFile();
    bool saveMerged(bool& readFailed);
    bool saveAsXml(const juce::File& destination);
    bool lockFoundHeldJustNow() const;

    const juce::File file;
    const bool canSave;
    const int millisecondsBeforeSaving;
    const int lockWaitMilliseconds;
    const int lettingGoWaitMilliseconds;
    bool loadedOk = false;
    bool needsWriting = false;
    bool holdingFileLock = false;
    bool waitingForLock = false;
    // When a save last found another holder keeping the lock: saves queued behind it do not each wait again.
    std::optional<std::chrono::steady_clock::time_point> lockFoundHeldAt;
    // What the file held when this holder last read or wrote it: the values it differs from are its own changes.
    juce::StringPairArray valuesInFile{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PreferencesFile)
};
