#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// The turn to walk one library's folders (one parameter table, one factory and one user folder) among the
// processes of one user: a small file beside the library's index that every process opening the same folders
// opens. Whoever holds it walks; the others wait for the walk to end and take what it found from the index,
// instead of each walking the same folders at the same moment.
//
// The turn is an open-file-description lock (F_OFD_SETLK) on the file's first byte: the system lets go of it when
// its holder ends, however it ends, so a walker that dies never holds anyone up. Beside it the file holds a record
// of the walks: how many have begun (each walk takes the next number as it begins, holding the turn), the number of
// the last one that began looking at the folders, the number of the last one that ended with a list, a digest of that
// list, and a heartbeat that the walker's process keeps up while it walks. A waiter whose reading began before walk n
// began looking knows that n looked at the folders after every ask its reading answers; a walker whose heartbeat stands
// still for hungAfterMs (a process stopped in a debugger, or a child forked from it that keeps its lock) is given up
// on.
//
// Nothing of it is needed: a file that cannot be made or opened, or is no plain file, leaves the lease closed and
// the reading walks alone, as it would without one. A record that cannot be read is taken as no walk at all.
class PresetWalkLease
{
public:
    PresetWalkLease(const juce::File& index, std::uint64_t tableKey, const juce::File& factoryFolder,
                    const juce::File& userFolder);
    ~PresetWalkLease();

    bool isOpen() const noexcept { return descriptor >= 0; }

    // A key for one library (the folders and the table), the same in every process: what is kept beside the index
    // for one library is named by it.
    static std::uint64_t libraryKeyOf(std::uint64_t tableKey, const juce::File& factoryFolder,
                                      const juce::File& userFolder);
    // The key as the names of the files kept for the library take it.
    static juce::String keyText(std::uint64_t libraryKey);

    struct Record
    {
        std::uint64_t begun = 0; // walks numbered so far
        std::uint64_t ended = 0; // the number of the last walk that ended with a list, 0 for none
        std::uint64_t found = 0; // that list's digest
        std::uint64_t beat = 0;  // the walker's heartbeat
        // The number of the last walk that began looking at the folders: a walk numbered later looks at them only
        // after this record was read, and answers every ask made before.
        std::uint64_t looking = 0;
    };
    Record record() const;

    // True when this process now holds the turn (nobody else did). Never waits.
    bool tryToHold();
    // Holding the turn: numbers the walk about to begin and keeps its heartbeat up until letGo. False (and the turn
    // let go of) when the record cannot be written: the walk then goes alone.
    bool beginWalk();
    // Holding the turn, after the walk begun: records that it begins looking at the folders now. Until then (while
    // the walker makes ready) a process that starts reading may still take the walk's list: processes started at
    // one moment share one walk, even where the first of them is ready to walk before the last has started.
    void looking();
    // Holding the turn, after the walk begun: records that it ended with a list of that digest.
    void walked(std::uint64_t found);
    // Lets go of the turn (the destructor does it too).
    void letGo();

    // How long a waiter waits for a walker whose heartbeat stands still, and how often the walker beats.
    static int hungAfterMs();
    static constexpr int realHungAfterMs = 3000;
    static constexpr int beatEveryMs = 100;

    // While one lives, hungAfterMs is `ms`: a test that must tell a dead walker from a hung one makes the second
    // wait as long as the test itself.
    class ScopedHungAfterForTesting
    {
    public:
        explicit ScopedHungAfterForTesting(int ms);
        ~ScopedHungAfterForTesting();
        ScopedHungAfterForTesting(const ScopedHungAfterForTesting&) = delete;
        ScopedHungAfterForTesting& operator=(const ScopedHungAfterForTesting&) = delete;

    private:
        int previous;
    };

    PresetWalkLease(const PresetWalkLease&) = delete;
    PresetWalkLease& operator=(const PresetWalkLease&) = delete;

private:
    bool write(const Record& written);
    void beatUntilLetGo();

    int descriptor = -1;
    bool holding = false;
    Record mine; // the record as this holder wrote it last
    std::mutex writing;
    std::condition_variable letGoOf;
    bool beating = false;
    std::thread heart;
};
