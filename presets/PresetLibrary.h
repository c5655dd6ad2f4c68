#pragma once

#include "presets/PresetLibraryCache.h"
#include "presets/PresetList.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The preset library of the process: the one owner of reading the preset folders. One thread of its own walks the
// folders and reads what changed (PresetLibraryCache, which spreads the reading of many files over the cores the
// process may use) and publishes the list it made (PresetList, with its indexes made there too). Every instance
// keeps a pointer to the list published, never a list of its own, and is told on the message thread when a new
// one is there.
//
// Nothing of it ever runs on the caller's thread but the look-ups: an instance being built, a click or a save
// never waits for a reading. A reading that nobody wants any more (every instance of its folders gone) stops
// between files and within its walk; so does one under way when the process ends, where the thread is joined
// (on Linux the bundle stays loaded until then: it carries GNU-unique symbols of the C++ library). A list let go
// of last on the message thread is freed on the library's thread, so a large one never holds up the message
// thread. Its thread runs at the priority of the one that first wants a list (a walk that finds nothing changed is
// short); the threads that read and parse many changed files run below it, so that a host opening a project of many
// instances beside a large library's first reading goes first on the cores they share.
//
// What a reading found is kept in the library's index (PresetLibraryIndex) for the next process, and the list a walk
// made beside it (PresetListImage): the first list of a process is the image's (or, where there is none, the
// index's), published at once, and its walk then reads only the files whose stamp changed.
//
// Processes that open the same folders at once (a host that runs each plug-in in a process of its own, opening a
// project) share one walk of them (PresetWalkLease): one walks, and the others, whose readings began before that
// walk did, take its list from the index when it has ended, where their own list from the index is not that list
// already. A walk begun before a reading never answers it: that reading waits for the walk to end and walks (or
// takes the next walk, begun after it). A walker that dies lets go at once; one that stands still is given up on
// after a moment, and the reading walks alone, as it does wherever the walks cannot be shared.
class PresetLibrary
{
public:
    using List = std::shared_ptr<const PresetList>;

    static PresetLibrary& getInstance();
    ~PresetLibrary();

    // The table for a tree's parameters, shared with every instance whose tree has the same ones.
    std::shared_ptr<const PresetParameterTable> tableFor(juce::AudioProcessorValueTreeState& parameters)
    {
        return cache.tableFor(parameters);
    }
    // What single files hold (a click, a save), read as the library reads them.
    PresetLibraryCache& files() noexcept { return cache; }

    // A list made on any thread, shared: freed on the library's thread once the last holder lets go.
    static List share(PresetList list);
    // A generation no list has had yet (see PresetList::generation).
    static unsigned long newGeneration();
    // The walks of preset folders this process has made so far (readings that took another process's walk made
    // none).
    static long walksSoFar();
    // The first lists this process took from an image of another process's walk (see PresetListImage).
    static long imagesTakenSoFar();

    // Shapes the preset menu of `list` for levels of that many rows on a thread of the library's, and keeps it with
    // the list (PresetList::menuShape), where no shape for them is kept already. Returns at once; any thread. A list
    // that nobody else holds any more by the time its turn comes is not shaped.
    void shapeMenu(List list, int rowsPerLevel, int rowsAtTop);

private:
    struct Shelf;
    struct Mailbox;

public:
    // One instance's wish for the list of its folders (as it sees them) and its parameters. While one lives, the
    // list of those folders is kept, and `published` is called on the message thread after each new list, until
    // the destructor, which returns at once and after which it is never called. Any thread; the destructor not from
    // inside `published`.
    class Subscription
    {
    public:
        Subscription(std::shared_ptr<const PresetParameterTable> table, const juce::File& factoryFolder,
                     const juce::File& userFolder, std::function<void()> published);
        ~Subscription();

        // After this returns, `published` is never called again: a call under way on another thread is waited
        // for. The destructor does it too; an owner whose `published` uses its hold on this calls it first.
        void stopPublishing();
        // The last list published for the folders; none before the first reading has published one.
        List latest() const;
        // Asks for a reading of the folders as they are now; what it finds is published when it is done. Readings
        // asked for while one is under way are done once, after it.
        void readAgain();
        // The same, waiting until a reading begun after the call has published (for callers that want the disk as
        // it is now and can wait: never the message thread of a host with a large library). False if it did not
        // within the limit.
        bool readAgainAndWait(int limitMs = 120000);
        // True while a reading asked for has not published yet.
        bool isReading() const;
        // A list changed here (a save, a preset gone at load, a file read again) becomes the list of the folders,
        // and every other instance is told. `changedFile` is the file whose entry changed: a reading under way
        // meanwhile may have walked past it, so before it publishes it takes that file as it is then.
        void publish(List changed, const juce::File& changedFile);
        // A file changed here while this instance has no list yet (a save before the first list): the reading under
        // way takes it as it is before it publishes, so the first list holds what was saved. Where a list was
        // published already, it is returned instead, for the caller to put the file's entry in and publish.
        List tellChanged(const juce::File& changedFile);

        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

    private:
        std::shared_ptr<Shelf> shelf;
        std::shared_ptr<Mailbox> mailbox;
    };

    // While one lives, the walk of every reading calls `opening` on the library's thread before it opens a folder,
    // so that a test can act at a known place of a walk (hold it there, let an instance go, and see what it opens
    // after), and `beforeLooking` as it is about to look at the folders (made ready, not yet looking).
    class ScopedWalkWatchForTesting
    {
    public:
        explicit ScopedWalkWatchForTesting(std::function<void(const juce::File& folder)> opening,
                                           std::function<void()> beforeLooking = nullptr);
        ~ScopedWalkWatchForTesting();

        ScopedWalkWatchForTesting(const ScopedWalkWatchForTesting&) = delete;
        ScopedWalkWatchForTesting& operator=(const ScopedWalkWatchForTesting&) = delete;
    };

private:
    PresetLibrary();

    void run();
    void runShaper();
    static void forkPrepare();
    static void forkParent();
    static void forkChild();
    void startWorkerIfNeeded();
    void readShelf(const std::shared_ptr<Shelf>& shelf, std::unique_lock<std::mutex>& guard);
    List publishReading(Shelf& shelf, List published, unsigned long askedNow, unsigned long changesNow,
                        std::unique_lock<std::mutex>& guard);
    struct Turn;
    Turn awaitTurn(Shelf& shelf, class PresetWalkLease& lease, std::uint64_t seen, class PresetScan& scan,
                   const List& previous, std::unique_lock<std::mutex>& guard);
    List listWalkFound(Shelf& shelf, class PresetScan& scan, const List& previous, std::uint64_t found);
    List listFromIndex(Shelf& shelf, class PresetScan& scan, const List& previous);
    List withChangesHere(const Shelf& shelf, List made, const std::vector<juce::File>& changed);
    void forgetWhatNobodyWants(std::unique_lock<std::mutex>& guard);
    List publishFirstList(const std::shared_ptr<Shelf>& shelf, class PresetScan& scan, unsigned long changesNow,
                          std::unique_lock<std::mutex>& guard);
    List listFromImage(Shelf& shelf);
    void keepImage(const Shelf& shelf, const PresetList& list, std::uint64_t digest);
    void tell(Shelf& shelf);
    static void dispose(const PresetList* list);

    PresetLibraryCache cache;
    std::mutex lock;
    std::condition_variable wake, served;
    std::vector<std::shared_ptr<Shelf>> shelves;
    std::vector<const PresetList*> toFree;
    // Set when the last instance of every folder has gone: what the library kept of the files is let go.
    bool forgetDue = false;
    bool quitting = false;
    // Set as the library goes: a write of the index waiting for another process's turn gives up.
    std::atomic<bool> ending{false};
    std::thread worker;

    // The menu is shaped on a thread of its own: a reading under way may take seconds, and the menu of a list taken
    // in is wanted at the next opening.
    struct ShapeWish
    {
        List list;
        int rowsPerLevel, rowsAtTop;
    };
    std::vector<ShapeWish> shapeWishes;
    std::condition_variable shapeWake;
    std::thread shaper;

    JUCE_DECLARE_NON_COPYABLE(PresetLibrary)
};
