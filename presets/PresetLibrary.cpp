#include "presets/PresetLibrary.h"

#include "presets/PresetLibraryIndex.h"
#include "presets/PresetListImage.h"
#include "presets/PresetListOrder.h"
#include "presets/PresetMenuShape.h"
#include "presets/PresetScan.h"
#include "presets/PresetValues.h"
#include "presets/PresetWalkLease.h"

#include <juce_events/juce_events.h>

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace
{
std::atomic<unsigned long> generations{0};
std::atomic<long> walksMade{0};
std::atomic<long> imagesTaken{0};

// How often a reading that waits for another process's walk looks at it again: each look is a read of a small file
// and a try of its lock.
constexpr int lookAtWalkEveryMs = 10;

// True on the library's own thread, which frees what it lets go of where it is, whatever it holds.
thread_local bool onLibraryThread = false;

// Where lists let go of wait to be freed on the library's thread. Its lock outlives the library (made first), so a
// list let go of while the library goes is freed where it is let go of.
struct Disposal
{
    std::mutex lock;
    PresetLibrary* library = nullptr;
};

Disposal& disposal()
{
    static Disposal shared;
    return shared;
}

// What PresetLibrary::ScopedWalkWatchForTesting installs; taken by each reading as it begins.
struct WalkWatch
{
    std::mutex lock;
    std::function<void(const juce::File&)> opening;
    std::function<void()> beforeLooking;
};

WalkWatch& walkWatch()
{
    static WalkWatch watch;
    return watch;
}

std::function<void(const juce::File&)> walkWatchNow()
{
    auto& watch = walkWatch();
    const std::lock_guard<std::mutex> guard(watch.lock);
    return watch.opening;
}

std::function<void()> lookingWatchNow()
{
    auto& watch = walkWatch();
    const std::lock_guard<std::mutex> guard(watch.lock);
    return watch.beforeLooking;
}
} // namespace

PresetLibrary::ScopedWalkWatchForTesting::ScopedWalkWatchForTesting(std::function<void(const juce::File&)> opening,
                                                                    std::function<void()> beforeLooking)
{
    auto& watch = walkWatch();
    const std::lock_guard<std::mutex> guard(watch.lock);
    watch.opening = std::move(opening);
    watch.beforeLooking = std::move(beforeLooking);
}

PresetLibrary::ScopedWalkWatchForTesting::~ScopedWalkWatchForTesting()
{
    auto& watch = walkWatch();
    const std::lock_guard<std::mutex> guard(watch.lock);
    watch.opening = nullptr;
    watch.beforeLooking = nullptr;
}

// The list of one pair of folders, for one parameter table, and who wants it.
struct PresetLibrary::Shelf
{
    std::shared_ptr<const PresetParameterTable> table;
    juce::File factoryFolder, userFolder;
    juce::File index; // PresetLibraryIndex::location() as it was when the shelf was made
    // The key of the folders and the table among the processes (PresetWalkLease::libraryKeyOf); set by each reading.
    std::uint64_t libraryKey = 0;
    List latest;
    int subscribers = 0;
    // Readings asked for, and the number asked for when the last published reading began.
    unsigned long asked = 0, answered = 0;
    // Changes published from an instance (see publish), and the files they changed since the reading under way
    // began: that reading takes each of them as it is before it publishes.
    unsigned long changesHere = 0;
    std::vector<juce::File> changedFiles;
    bool reading = false;
    // Set when nobody wants the reading under way any more, or the process ends: it stops between files.
    std::atomic<bool> stop{false};
    std::vector<std::shared_ptr<Mailbox>> mailboxes;
};

// Where a published list reaches one instance on the message thread; emptied when the instance goes.
struct PresetLibrary::Mailbox
{
    std::recursive_mutex lock;
    std::function<void()> published;

    void deliver()
    {
        const std::lock_guard<std::recursive_mutex> guard(lock);
        if (published != nullptr)
            published();
    }
};

PresetLibrary& PresetLibrary::getInstance()
{
    static PresetLibrary library;
    return library;
}

PresetLibrary::PresetLibrary()
{
    // What the reading uses of process-wide objects is made before the library, so it goes after it: at the
    // process's end the library's reading may still be under way until the library has gone. Tree types are kept
    // in JUCE's string pool; the reader threads look for a preset's attributes by the names kept for them.
    juce::StringPool::getGlobalPool();
    PresetValues::attributeNames();
    static const bool forkHandled = ::pthread_atfork(&forkPrepare, &forkParent, &forkChild) == 0;
    (void)forkHandled;
    const std::lock_guard<std::mutex> guard(disposal().lock);
    disposal().library = this;
}

// A host may fork, and its child end with exit(): the library is destroyed there too, and its threads, waiting on
// its conditions in the parent, do not exist in the child. Its locks are held across the fork, so the child's copy
// of what they guard is whole; the child then makes them, the conditions and the threads' handles anew in place
// (the old ones are never destroyed: destroying a condition would wait for the parent's waiters for ever).
void PresetLibrary::forkPrepare()
{
    disposal().lock.lock();
    if (auto* library = disposal().library)
        library->lock.lock();
}

void PresetLibrary::forkParent()
{
    if (auto* library = disposal().library)
        library->lock.unlock();
    disposal().lock.unlock();
}

void PresetLibrary::forkChild()
{
    if (auto* library = disposal().library)
    {
        new (&library->lock) std::mutex();
        new (&library->wake) std::condition_variable();
        new (&library->served) std::condition_variable();
        new (&library->shapeWake) std::condition_variable();
        new (&library->worker) std::thread();
        new (&library->shaper) std::thread();
    }
    new (&disposal().lock) std::mutex();
}

PresetLibrary::~PresetLibrary()
{
    {
        const std::lock_guard<std::mutex> guard(disposal().lock);
        disposal().library = nullptr;
    }
    ending = true;
    {
        const std::lock_guard<std::mutex> guard(lock);
        quitting = true;
        for (auto& shelf : shelves)
            shelf->stop = true;
    }
    wake.notify_all();
    served.notify_all();
    shapeWake.notify_all();
    if (shaper.joinable())
        shaper.join();
    if (worker.joinable())
        worker.join();
    for (const auto* list : toFree)
        delete list;
}

PresetLibrary::List PresetLibrary::share(PresetList list)
{
    return List(new PresetList(std::move(list)), &PresetLibrary::dispose);
}

unsigned long PresetLibrary::newGeneration()
{
    return ++generations;
}

long PresetLibrary::walksSoFar()
{
    return walksMade.load();
}

long PresetLibrary::imagesTakenSoFar()
{
    return imagesTaken.load();
}

void PresetLibrary::dispose(const PresetList* list)
{
    if (!onLibraryThread)
    {
        auto& shared = disposal();
        const std::lock_guard<std::mutex> guard(shared.lock);
        if (auto* library = shared.library)
        {
            const std::lock_guard<std::mutex> listGuard(library->lock);
            if (library->worker.joinable() && !library->quitting)
            {
                library->toFree.push_back(list);
                library->wake.notify_one();
                return;
            }
        }
    }
    delete list;
}

void PresetLibrary::startWorkerIfNeeded()
{
    // Called under the lock. Where the system gives no thread, the next wish tries again.
    if (worker.joinable() || quitting)
        return;
    try
    {
        worker = std::thread([this] { run(); });
    }
    catch (const std::system_error&)
    {
    }
}

void PresetLibrary::run()
{
    onLibraryThread = true;
    // At the priority of the thread that first wanted a list: a walk that finds nothing changed is short, and a host
    // busy on every core must not starve it. What reads and parses many changed files lowers itself
    // (PresetLibraryCache::read).
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        if (!toFree.empty())
        {
            auto freeing = std::move(toFree);
            toFree.clear();
            guard.unlock();
            for (const auto* list : freeing)
                delete list;
            guard.lock();
            // A list let go of by the last instance: its memory goes back to the system, not only to the heap.
            if (shelves.empty() && toFree.empty())
            {
                guard.unlock();
                ::malloc_trim(0);
                guard.lock();
            }
            continue;
        }
        if (quitting)
            return;
        if (forgetDue)
        {
            forgetWhatNobodyWants(guard);
            continue;
        }

        std::shared_ptr<Shelf> next;
        for (auto& shelf : shelves)
            if (shelf->subscribers > 0 && shelf->asked > shelf->answered)
            {
                next = shelf;
                break;
            }
        if (next == nullptr)
        {
            wake.wait(guard);
            continue;
        }
        readShelf(next, guard);
    }
}

// Called under the lock once the last instance has gone, with no reading under way (this thread does them all):
// what was read of every file goes, and the heap freed is given back to the system. The lists go as their last
// holders let go of them, to be freed here too, and are given back then.
void PresetLibrary::forgetWhatNobodyWants(std::unique_lock<std::mutex>& guard)
{
    forgetDue = false;
    if (!shelves.empty())
        return;
    guard.unlock();
    cache.forgetEverything();
    ::malloc_trim(0);
    guard.lock();
}

// How a reading goes where other processes may walk the same folders: it walks them itself, holding the turn (and
// what it finds answers them too), or walks alone (the walks cannot be shared, or the walker stands still), or
// takes what another process's walk found, or stops.
struct PresetLibrary::Turn
{
    enum class Kind
    {
        walk,
        alone,
        taken,
        stopped,
    };
    Kind kind = Kind::alone;
    List taken;
};

// Called under the lock, which it lets go of while the folders are read.
void PresetLibrary::readShelf(const std::shared_ptr<Shelf>& shelf, std::unique_lock<std::mutex>& guard)
{
    const auto askedNow = shelf->asked;
    const auto changesNow = shelf->changesHere;
    auto previous = shelf->latest;
    shelf->stop = false;
    shelf->reading = true;
    // What changed here before now, the walk begun after it finds as it is.
    shelf->changedFiles.clear();
    guard.unlock();

    // The walks of these folders that began looking at them so far, by any process: one numbered later looks at them
    // after every ask this reading answers, and may answer them. (Made and let go of with the lock not held: a fork
    // takes the lease's lock before the library's.)
    const auto tableKey = PresetLibraryIndex::tableKeyOf(shelf->table->getIds());
    shelf->libraryKey = PresetWalkLease::libraryKeyOf(tableKey, shelf->factoryFolder, shelf->userFolder);
    std::optional<PresetWalkLease> lease;
    lease.emplace(shelf->index, tableKey, shelf->factoryFolder, shelf->userFolder);
    const auto seen = lease->record().looking;

    PresetScan scan(cache, *shelf->table);
    if (previous == nullptr)
        previous = publishFirstList(shelf, scan, changesNow, guard);

    auto turn = lease->isOpen() ? awaitTurn(*shelf, *lease, seen, scan, previous, guard) : Turn{};
    if (turn.kind == Turn::Kind::taken || turn.kind == Turn::Kind::stopped)
    {
        lease.reset();
        guard.lock();
        publishReading(*shelf, std::move(turn.taken), askedNow, changesNow, guard);
        return;
    }

    ++walksMade;
    // Where the first list came from an image, the walk still reads only what changed since the index was written.
    for (const auto& folder : {shelf->factoryFolder, shelf->userFolder})
        if (folder != juce::File())
            cache.takeIndexForWalk(*shelf->table, folder, shelf->index);
    // From here on the folders are looked at: a reading that begins now waits for the next walk.
    if (const auto watch = lookingWatchNow())
        watch();
    if (turn.kind == Turn::Kind::walk)
        lease->looking();
    std::vector<PresetEntry> entries;
    XmlWalkOptions walk;
    walk.stop = &shelf->stop;
    walk.beforeOpeningFolder = walkWatchNow();
    bool complete = scan.addFolder(entries, shelf->factoryFolder, true, walk, &shelf->stop);
    complete = scan.addFolder(entries, shelf->userFolder, false, walk, &shelf->stop) && complete;
    std::optional<PresetList> made;
    if (!shelf->stop.load())
    {
        PresetListOrder::sort(entries);
        const auto showsAsBefore =
            previous != nullptr && previous->isComplete() == complete && previous->showsAsSame(entries);
        made.emplace(std::move(entries), complete,
                     showsAsBefore ? previous->generation() : newGeneration());
    }
    List published = made.has_value() ? share(std::move(*made)) : nullptr;
    guard.lock();
    auto answered = publishReading(*shelf, std::move(published), askedNow, changesNow, guard);
    guard.unlock();
    // What the walk found, now in the index and its image, answers the readings of other processes that began
    // before it, and is the first list of the processes that open the folders next.
    if (answered != nullptr)
    {
        const auto digest = answered->digest();
        keepImage(*shelf, *answered, digest);
        if (turn.kind == Turn::Kind::walk)
            lease->walked(digest);
    }
    answered.reset();
    lease.reset();
    guard.lock();
}

// Called with the lock not held; returns with it not held. Waits while another process walks the folders, and
// takes what it found where that walk began looking after `seen` walks had (after every ask this reading answers) and
// its list is here already or in the index; else takes the turn and walks. Where the index does not hold what such a
// walk found (it could not be written, or a file changed within the moment of its reading), the others would not
// find it there either: this reading walks alone at once rather than after each of them in turn. A walker that
// dies lets go of the turn at once; one whose heartbeat stands still is given up on after
// PresetWalkLease::hungAfterMs, and this reading walks alone. Once the shelf's stop is set, it stops at once.
PresetLibrary::Turn PresetLibrary::awaitTurn(Shelf& shelf, PresetWalkLease& lease, std::uint64_t seen,
                                             PresetScan& scan, const List& previous,
                                             std::unique_lock<std::mutex>& guard)
{
    using Clock = std::chrono::steady_clock;
    auto heard = lease.record();
    auto heardAt = Clock::now();
    for (;;)
    {
        if (shelf.stop.load())
            return {Turn::Kind::stopped, nullptr};
        auto record = lease.record();
        if (record.ended > seen)
        {
            auto taken = listWalkFound(shelf, scan, previous, record.found);
            if (shelf.stop.load())
                return {Turn::Kind::stopped, nullptr};
            return {taken != nullptr ? Turn::Kind::taken : Turn::Kind::alone, std::move(taken)};
        }
        if (lease.tryToHold())
        {
            // A walk that ended just now is taken rather than walked again.
            if (lease.record().ended > seen)
            {
                lease.letGo();
                continue;
            }
            return {lease.beginWalk() ? Turn::Kind::walk : Turn::Kind::alone, nullptr};
        }
        const auto now = Clock::now();
        if (record.begun != heard.begun || record.beat != heard.beat)
        {
            heard = record;
            heardAt = now;
        }
        else if (now - heardAt > std::chrono::milliseconds(PresetWalkLease::hungAfterMs()))
        {
            return {Turn::Kind::alone, nullptr};
        }
        guard.lock();
        wake.wait_for(guard, std::chrono::milliseconds(lookAtWalkEveryMs),
                      [&] { return shelf.stop.load() || quitting; });
        guard.unlock();
    }
}

// Called with the lock not held. The list of another process's walk that found `found`: the one this reading has
// already, or the index's, listed again, where that walk's write is what it holds. None where neither is that
// list: the walk could not write the index, or another process changed it since, or a file it read was changed
// within the moment of its reading (the index does not vouch for it).
PresetLibrary::List PresetLibrary::listWalkFound(Shelf& shelf, PresetScan& scan, const List& previous,
                                                 std::uint64_t found)
{
    if (previous != nullptr && previous->digest() == found)
        return previous;
    // The walker keeps the image of what it found before it tells the others: where this reading had no list yet
    // (the first reading ever), it need not make one from the index.
    if (previous == nullptr)
        if (auto imaged = listFromImage(shelf); imaged != nullptr && imaged->digest() == found)
            return imaged;
    for (const auto& folder : {shelf.factoryFolder, shelf.userFolder})
        if (folder != juce::File())
            cache.takeFromIndexAgain(*shelf.table, folder);
    auto listed = listFromIndex(shelf, scan, previous);
    return listed != nullptr && listed->digest() == found ? listed : nullptr;
}

// Called with the lock not held. The list the index holds of both folders; none where it holds either not (or the
// reading stops). It keeps the generation of `previous` where it shows the same.
PresetLibrary::List PresetLibrary::listFromIndex(Shelf& shelf, PresetScan& scan, const List& previous)
{
    auto listed = scan.listFromIndex(shelf.factoryFolder, shelf.userFolder, shelf.index, previous.get(),
                                     newGeneration());
    if (!listed.has_value() || shelf.stop.load())
        return nullptr;
    return share(std::move(*listed));
}

// Called under the lock with what a reading made (none where it stopped). An ask is answered only by a list read
// after it was made: a reading that stopped answers nothing (the shelf, where still wanted, is read again), and one
// during which an instance changed the list (a save, a preset gone) first takes every file changed here as it is
// now, so the list it publishes holds what was saved, and what else changed on disk.
PresetLibrary::List PresetLibrary::publishReading(Shelf& shelf, List published, unsigned long askedNow,
                                                  unsigned long changesNow, std::unique_lock<std::mutex>& guard)
{
    while (published != nullptr && !quitting && !shelf.stop.load() && shelf.changesHere != changesNow)
    {
        const auto changed = std::exchange(shelf.changedFiles, {});
        changesNow = shelf.changesHere;
        guard.unlock();
        published = withChangesHere(shelf, std::move(published), changed);
        guard.lock();
    }
    shelf.reading = false;
    if (published == nullptr || quitting || shelf.stop.load())
    {
        guard.unlock();
        published.reset(); // freed here, outside the lock
        guard.lock();
        return nullptr; // stopped: read again if still wanted
    }
    shelf.answered = askedNow;
    served.notify_all();
    // A reading that found every preset as the list held shows it as it was: the list stands (no instance is told,
    // and no second copy of a large list is made and freed at every instance's start).
    const auto same = shelf.latest != nullptr && shelf.latest->isComplete() == published->isComplete() &&
                      shelf.latest->sameEntries(*published);
    if (!same)
    {
        std::swap(shelf.latest, published);
        tell(shelf);
    }
    auto answered = shelf.latest;
    // A reading that took the very list it had (another process's walk found what it showed) made nothing.
    const auto madeSomething = published != answered;
    guard.unlock();
    published.reset(); // the list replaced, freed here where this thread holds the last hold on it
    // What this reading found goes into the index for the next process, once its list is out.
    cache.writeIndex(*shelf.table, shelf.index, {shelf.factoryFolder, shelf.userFolder}, &ending);
    // What the reading made and let go of (a whole library's worth at its peak) goes back to the system: a further
    // instance, which asks for a reading, leaves the process's resident memory as it found it.
    if (madeSomething)
        ::malloc_trim(0);
    guard.lock();
    return answered;
}

PresetLibrary::List PresetLibrary::withChangesHere(const Shelf& shelf, List made, const std::vector<juce::File>& changed)
{
    auto list = *made;
    PresetScan scan(cache, *shelf.table);
    for (const auto& file : changed)
    {
        const auto isUser = shelf.userFolder != juce::File() && file.isAChildOf(shelf.userFolder);
        const auto isFactory = !isUser && shelf.factoryFolder != juce::File() && file.isAChildOf(shelf.factoryFolder);
        if (!isUser && !isFactory)
            continue;
        if (auto entry = scan.entryOf(file, isUser ? shelf.userFolder : shelf.factoryFolder, isFactory))
        {
            if (auto with = list.withEntry(std::move(*entry), {}, newGeneration()))
                list = std::move(with->first);
        }
        else if (const auto place = list.indexOfFile(file); place >= 0)
        {
            list = list.without(place, list.isComplete(), newGeneration());
        }
    }
    return share(std::move(list));
}

// Called with the lock not held. The list the image of the last walk of the folders holds (see PresetListImage);
// none where there is none that can be used.
PresetLibrary::List PresetLibrary::listFromImage(Shelf& shelf)
{
    if (shelf.index == juce::File())
        return nullptr;
    // As with the index: what this process read of the folders itself is newer.
    for (const auto& folder : {shelf.factoryFolder, shelf.userFolder})
        if (folder != juce::File() && cache.knowsFolder(*shelf.table, folder))
            return nullptr;
    auto image = PresetListImage::open(PresetListImage::fileFor(shelf.index, shelf.libraryKey), shelf.libraryKey);
    if (image == nullptr)
        return nullptr;
    auto factoryValues = cache.valuesFromIndex(*shelf.table, shelf.factoryFolder, shelf.index);
    auto userValues = cache.valuesFromIndex(*shelf.table, shelf.userFolder, shelf.index);
    if (factoryValues == nullptr || userValues == nullptr)
        return nullptr;
    ++imagesTaken;
    return share(PresetList::fromImage(
        std::move(image),
        {shelf.factoryFolder, shelf.userFolder, std::move(factoryValues), std::move(userValues), shelf.table},
        newGeneration()));
}

// Called with the lock not held, on the walker's side: keeps `list` (of digest `digest`) as the image of the folders
// for the processes that open them next, where the image there is not of that list already.
void PresetLibrary::keepImage(const Shelf& shelf, const PresetList& list, std::uint64_t digest)
{
    if (shelf.index == juce::File())
        return;
    const auto file = PresetListImage::fileFor(shelf.index, shelf.libraryKey);
    if (const auto kept = PresetListImage::open(file, shelf.libraryKey); kept != nullptr && kept->digest() == digest)
        return;
    PresetListImage::write(file, shelf.libraryKey, list, digest, shelf.factoryFolder, shelf.userFolder);
}

// Called with the lock not held; returns with it not held. The first list of folders nobody has read yet in this
// process is the one the image of the last walk holds, else the one the index holds, if it holds both folders: the
// menu, next and previous have it at once, while the walk that checks it against the disk goes on. It answers no ask
// for a reading (isReading stays true until that walk has published), and where an instance published a list meanwhile
// (a save), it is not published. Returns the list made (published or not), which a walk's list that shows the same
// keeps the generation of, and which may be the very list another process's walk found.
PresetLibrary::List PresetLibrary::publishFirstList(const std::shared_ptr<Shelf>& shelf, PresetScan& scan,
                                                    unsigned long changesNow, std::unique_lock<std::mutex>& guard)
{
    auto published = listFromImage(*shelf);
    if (published == nullptr)
        published = listFromIndex(*shelf, scan, nullptr);
    if (published == nullptr)
        return nullptr;
    guard.lock();
    const bool shown = shelf->latest == nullptr && shelf->changesHere == changesNow && !quitting;
    if (shown)
    {
        shelf->latest = published;
        tell(*shelf);
    }
    guard.unlock();
    return published;
}

void PresetLibrary::shapeMenu(List list, int rowsPerLevel, int rowsAtTop)
{
    if (list == nullptr || list->menuShape(rowsPerLevel, rowsAtTop) != nullptr)
        return;
    const std::lock_guard<std::mutex> guard(lock);
    if (quitting)
        return;
    for (const auto& wish : shapeWishes)
        if (wish.list == list && wish.rowsPerLevel == rowsPerLevel && wish.rowsAtTop == rowsAtTop)
            return;
    shapeWishes.push_back({std::move(list), rowsPerLevel, rowsAtTop});
    if (!shaper.joinable())
    {
        try
        {
            shaper = std::thread([this] { runShaper(); });
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the wish waits for the next one.
            return;
        }
    }
    shapeWake.notify_one();
}

void PresetLibrary::runShaper()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        if (quitting)
            return;
        if (shapeWishes.empty())
        {
            shapeWake.wait(guard);
            continue;
        }
        auto wish = std::move(shapeWishes.front());
        shapeWishes.erase(shapeWishes.begin());
        guard.unlock();
        // A list replaced meanwhile, held by this wish alone, is shown by nobody.
        if (wish.list.use_count() > 1 && wish.list->menuShape(wish.rowsPerLevel, wish.rowsAtTop) == nullptr)
            wish.list->keepMenuShape(
                std::make_shared<const PresetMenuShape>(*wish.list, wish.rowsPerLevel, wish.rowsAtTop));
        wish.list.reset(); // where it was the last hold, the list goes to be freed on the library's thread
        guard.lock();
    }
}

void PresetLibrary::tell(Shelf& shelf)
{
    if (quitting)
        return;
    for (const auto& mailbox : shelf.mailboxes)
        juce::MessageManager::callAsync([mailbox] { mailbox->deliver(); });
}

//==============================================================================
PresetLibrary::Subscription::Subscription(std::shared_ptr<const PresetParameterTable> table,
                                          const juce::File& factoryFolder, const juce::File& userFolder,
                                          std::function<void()> published)
    : mailbox(std::make_shared<Mailbox>())
{
    mailbox->published = std::move(published);
    auto& library = getInstance();
    const std::lock_guard<std::mutex> guard(library.lock);
    for (auto& kept : library.shelves)
        if (kept->table == table && kept->factoryFolder == factoryFolder && kept->userFolder == userFolder)
            shelf = kept;
    if (shelf == nullptr)
    {
        shelf = std::make_shared<Shelf>();
        shelf->table = std::move(table);
        shelf->factoryFolder = factoryFolder;
        shelf->userFolder = userFolder;
        shelf->index = PresetLibraryIndex::location();
        library.shelves.push_back(shelf);
    }
    ++shelf->subscribers;
    shelf->mailboxes.push_back(mailbox);
    // A new instance sees the folders as they are now: a reading is asked for, and done once for every instance
    // that asks while one is under way.
    ++shelf->asked;
    library.startWorkerIfNeeded();
    library.wake.notify_one();
}

void PresetLibrary::Subscription::stopPublishing()
{
    const std::lock_guard<std::recursive_mutex> guard(mailbox->lock);
    mailbox->published = nullptr;
}

PresetLibrary::Subscription::~Subscription()
{
    stopPublishing();
    auto& library = getInstance();
    List lastHold;
    {
        const std::lock_guard<std::mutex> guard(library.lock);
        auto& boxes = shelf->mailboxes;
        boxes.erase(std::remove(boxes.begin(), boxes.end(), mailbox), boxes.end());
        if (--shelf->subscribers == 0)
        {
            // Nobody wants these folders' list any more: a reading of them stops, and the list goes. One waiting
            // for another process's walk is woken to stop.
            shelf->stop = true;
            library.wake.notify_one();
            lastHold = std::move(shelf->latest);
            auto& shelves = library.shelves;
            shelves.erase(std::remove(shelves.begin(), shelves.end(), shelf), shelves.end());
            // The last instance of all: what was read of the files goes too, on the library's thread once its
            // reading has stopped.
            if (shelves.empty())
            {
                library.forgetDue = true;
                library.wake.notify_one();
            }
        }
    }
}

PresetLibrary::List PresetLibrary::Subscription::latest() const
{
    auto& library = getInstance();
    const std::lock_guard<std::mutex> guard(library.lock);
    return shelf->latest;
}

void PresetLibrary::Subscription::readAgain()
{
    auto& library = getInstance();
    const std::lock_guard<std::mutex> guard(library.lock);
    ++shelf->asked;
    library.startWorkerIfNeeded();
    library.wake.notify_one();
}

bool PresetLibrary::Subscription::readAgainAndWait(int limitMs)
{
    auto& library = getInstance();
    std::unique_lock<std::mutex> guard(library.lock);
    const auto mine = ++shelf->asked;
    library.startWorkerIfNeeded();
    library.wake.notify_one();
    return library.served.wait_for(guard, std::chrono::milliseconds(limitMs),
                                   [&] { return shelf->answered >= mine || library.quitting; }) &&
           shelf->answered >= mine;
}

bool PresetLibrary::Subscription::isReading() const
{
    auto& library = getInstance();
    const std::lock_guard<std::mutex> guard(library.lock);
    return shelf->asked > shelf->answered;
}

void PresetLibrary::Subscription::publish(List changed, const juce::File& changedFile)
{
    auto& library = getInstance();
    {
        const std::lock_guard<std::mutex> guard(library.lock);
        std::swap(shelf->latest, changed);
        ++shelf->changesHere;
        if (shelf->reading)
            shelf->changedFiles.push_back(changedFile);
        for (const auto& other : shelf->mailboxes)
            if (other != mailbox && !library.quitting)
                juce::MessageManager::callAsync([other] { other->deliver(); });
    }
    // `changed` holds the list replaced: let go of here, outside the lock, and freed on the library's thread.
}

PresetLibrary::List PresetLibrary::Subscription::tellChanged(const juce::File& changedFile)
{
    auto& library = getInstance();
    const std::lock_guard<std::mutex> guard(library.lock);
    if (shelf->latest != nullptr)
        return shelf->latest;
    // A reading not begun yet walks after the change.
    ++shelf->changesHere;
    if (shelf->reading)
        shelf->changedFiles.push_back(changedFile);
    return nullptr;
}
