#include "presets/PreferencesWriter.h"

#include "presets/AppDataFolders.h"
#include "presets/FileProtection.h"
#include "presets/FolderLock.h"
#include "presets/PreferencesFileFormat.h"
#include "presets/PreferencesPendingFiles.h"
#include "presets/ReplaceFileSafely.h"

#include <algorithm>
#include <system_error>

#include <new>

#include <pthread.h>
#include <unistd.h>

namespace
{
// The holds alive, one count for each ScopedWriteHoldForTesting::Stage.
std::atomic<int> writeHoldsForTesting[2] = {0, 0};
std::atomic<bool> holdingAWriteForTesting{false};
std::atomic<int> noThreadForTesting{0};

// The process's writer while it lives: none before it is made, null again once it is gone at the process's end.
// Plain atomics, constant-initialised: they hold while every other static object is being destroyed.
std::atomic<PreferencesWriter*> aliveWriter{nullptr};
std::atomic<bool> writerGone{false};

// The uses of the preferences under way (ScopedUse), and whether the process's end has begun.
std::atomic<int> usesUnderWay{0};
std::atomic<bool> ending{false};
// The longest the end waits for uses under way: each reads a bounded amount.
constexpr int endWaitsForUsesMilliseconds = 10000;

juce::String keyOf(const juce::File& file)
{
    return file.getFullPathName();
}

// Held while a lock on the folder is being taken or let go, and by a fork: a child forked in between would get a
// copy of a descriptor that holds the lock which the child's own fork handler does not know of yet, or no longer,
// and through it keep the parent's lock for as long as it lives.
std::mutex lockChanging;

// The folder's lock (FolderLock), taken in single tries between which a fork may come, and let go likewise.
class ForkSafeFolderLock
{
public:
    ForkSafeFolderLock(const juce::File& folder, int maxWaitMilliseconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, maxWaitMilliseconds));
        for (int pause = 1;; pause = std::min(pause * 2, 8))
        {
            {
                const std::lock_guard<std::mutex> guard(lockChanging);
                lock.emplace(folder, 0);
            }
            if (lock->getState() != FolderLock::State::heldByAnother)
                return;
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero())
                return;
            {
                const std::lock_guard<std::mutex> guard(lockChanging);
                lock.reset();
            }
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(pause), left));
        }
    }

    ~ForkSafeFolderLock()
    {
        const std::lock_guard<std::mutex> guard(lockChanging);
        lock.reset();
    }

    FolderLock::State getState() const { return lock->getState(); }

    ForkSafeFolderLock(const ForkSafeFolderLock&) = delete;
    ForkSafeFolderLock& operator=(const ForkSafeFolderLock&) = delete;

private:
    std::optional<FolderLock> lock;
};
} // namespace

void PreferencesWriter::layOver(juce::StringPairArray& values, const Changes& changes)
{
    for (const auto& [key, value] : changes)
    {
        if (value.has_value())
            values.set(key, *value);
        else
            values.remove(juce::StringRef(key));
    }
}

PreferencesWriter::ScopedWriteHoldForTesting::ScopedWriteHoldForTesting(Stage where) : stage(where)
{
    ++writeHoldsForTesting[(int)stage];
}

PreferencesWriter::ScopedWriteHoldForTesting::~ScopedWriteHoldForTesting()
{
    --writeHoldsForTesting[(int)stage];
}

bool PreferencesWriter::ScopedWriteHoldForTesting::isHoldingAWrite()
{
    return holdingAWriteForTesting;
}

void PreferencesWriter::holdForTesting(ScopedWriteHoldForTesting::Stage stage) const
{
    auto& holds = writeHoldsForTesting[(int)stage];
    if (holds == 0)
        return;
    holdingAWriteForTesting = true;
    while (holds > 0 && !stopping)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    holdingAWriteForTesting = false;
}

PreferencesWriter::ScopedNoThreadForTesting::ScopedNoThreadForTesting()
{
    ++noThreadForTesting;
}

PreferencesWriter::ScopedNoThreadForTesting::~ScopedNoThreadForTesting()
{
    --noThreadForTesting;
}

PreferencesWriter::ScopedUse::ScopedUse()
{
    ++usesUnderWay;
    admitted = !ending;
    if (!admitted)
        --usesUnderWay;
}

PreferencesWriter::ScopedUse::~ScopedUse()
{
    if (admitted)
        --usesUnderWay;
}

// Destroyed when the process ends, before JUCE's string pool (made before it), which the end's reads and writes of
// XML use: it ends the writer, whose memory stays, so that a host's thread still holding a holder never meets a
// destroyed lock.
struct PreferencesWriter::EndOfProcess
{
    PreferencesWriter* writer;
    ~EndOfProcess() { writer->end(); }
};

PreferencesWriter& PreferencesWriter::getInstance()
{
    // Made once, never destroyed (the library stays loaded until the process ends: see README); its end runs at
    // the process's end.
    static PreferencesWriter* const writer = []
    {
        // What holders use is made first, so that it is destroyed after the end.
        juce::StringPool::getGlobalPool();
        AppDataFolders::getUserAppDataFolder();
        auto* made = new PreferencesWriter();
        static EndOfProcess endOfProcess{made};
        return made;
    }();
    return *writer;
}

PreferencesWriter* PreferencesWriter::find()
{
    return writerGone ? nullptr : &getInstance();
}

PreferencesWriter::PreferencesWriter()
{
    static const bool forkHandled = ::pthread_atfork(&forkPrepare, &forkParent, &forkChild) == 0;
    (void)forkHandled;
    aliveWriter = this;
}

void PreferencesWriter::end()
{
    // From here on, holders read nothing and hand nothing: those under way are let finish first.
    ending = true;
    const auto waitedSince = Clock::now();
    while (usesUnderWay.load() > 0 && Clock::now() - waitedSince < std::chrono::milliseconds(endWaitsForUsesMilliseconds))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    writerGone = true;

    {
        const std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    work.notify_all();
    if (thread.joinable())
        thread.join();
    writeWhatIsLeft();
    aliveWriter = nullptr;
}

void PreferencesWriter::startThreadLocked()
{
    if (thread.joinable() || stopping)
        return;
    try
    {
        if (noThreadForTesting > 0)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        thread = std::thread([this] { run(); });
    }
    catch (const std::system_error&)
    {
        // No thread to be had now: the changes wait for the next change, or the process's end.
    }
}

void PreferencesWriter::forkPrepare()
{
    // The parent's own records are whole in the child: no thread is changing them at the fork. Nor is any thread
    // taking or letting go of the folder's lock.
    if (auto* writer = aliveWriter.load())
        writer->lock.lock();
    lockChanging.lock();
}

void PreferencesWriter::forkParent()
{
    lockChanging.unlock();
    if (auto* writer = aliveWriter.load())
        writer->lock.unlock();
}

void PreferencesWriter::forkChild()
{
    new (&lockChanging) std::mutex();
    auto* writer = aliveWriter.load();
    if (writer == nullptr)
        return;
    // The parent's thread does not exist here: what it held or waited on is made anew in place (the old objects
    // are never destroyed, which would wait for that thread for ever), and its changes stay the parent's.
    new (&writer->lock) std::mutex();
    new (&writer->work) std::condition_variable();
    new (&writer->settled) std::condition_variable();
    new (&writer->fileAccess) std::mutex();
    new (&writer->thread) std::thread();
    writer->files.clear();
    // The uses under way were the parent's threads'.
    usesUnderWay = 0;
}

PreferencesWriter::FileState& PreferencesWriter::stateOf(const juce::File& file)
{
    auto& state = files[keyOf(file)];
    state.file = file;
    return state;
}

const PreferencesWriter::FileState* PreferencesWriter::findState(const juce::File& file) const
{
    const auto found = files.find(keyOf(file));
    return found != files.end() ? &found->second : nullptr;
}

PreferencesWriter::Changes PreferencesWriter::changesOf(const std::map<juce::String, Pending>& pending)
{
    std::vector<std::pair<std::uint64_t, PreferencesFileFormat::Change>> ordered;
    for (const auto& [key, entry] : pending)
        ordered.push_back({entry.order, {key, entry.value, entry.stamp}});
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Changes changes;
    for (auto& entry : ordered)
        changes.push_back(std::move(entry.second));
    return changes;
}

std::uint64_t PreferencesWriter::hand(const juce::File& file, const Changes& changes)
{
    if (file == juce::File())
        return 0;

    std::uint64_t ticket = 0;
    {
        const std::lock_guard<std::mutex> guard(lock);
        auto& state = stateOf(file);
        if (changes.empty())
            return state.handedUpTo;

        const auto now = Clock::now();
        state.due = state.pending.empty() ? now : std::min(state.due, now);
        ticket = ++lastTicket;
        for (const auto& change : changes)
        {
            // Stamped when it was made; a change handed after a newer one of its key (by another holder) loses here
            // as it would in the file.
            const auto stamp = change.stamp.isKnown() ? change.stamp : ChangeStamp::now();
            auto& entry = state.pending[change.first];
            entry.order = entry.ticket == 0 ? ++lastOrder : entry.order;
            if (entry.ticket == 0 || !(stamp < entry.stamp))
            {
                entry.value = change.second;
                entry.stamp = stamp;
            }
            entry.ticket = ticket;
        }
        state.handedUpTo = ticket;
        startThreadLocked();
    }
    work.notify_all();
    return ticket;
}

void PreferencesWriter::takeInKeptSoon(const juce::File& file)
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        auto& state = stateOf(file);
        if (state.keptToTakeIn || state.due == never())
            return;
        state.keptToTakeIn = true;
        state.due = std::min(state.due, Clock::now());
        startThreadLocked();
    }
    work.notify_all();
}

bool PreferencesWriter::hasWorkLocked(const FileState& state) const
{
    return (!state.pending.empty() || state.keptToTakeIn) && state.due != never();
}

PreferencesWriter::Outcome PreferencesWriter::outcomeOf(const juce::File& file, std::uint64_t ticket)
{
    return waitUntilStored(file, ticket, 0, 0);
}

void PreferencesWriter::writeSoon(const juce::File& file)
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        auto& state = stateOf(file);
        state.due = Clock::now();
        startThreadLocked();
    }
    work.notify_all();
}

PreferencesWriter::Changes PreferencesWriter::readWithPendingChanges(const juce::File& file,
                                                                    const std::function<void()>& readFile) const
{
    const auto look = [this, &file]
    {
        const std::lock_guard<std::mutex> guard(lock);
        const auto* state = findState(file);
        return state != nullptr ? std::make_pair(state->changesLetGo, changesOf(state->pending))
                                : std::make_pair(std::uint64_t(0), Changes());
    };
    auto before = look();
    for (int tries = 0;; ++tries)
    {
        readFile();
        auto after = look();
        if (after.first == before.first)
            return after.second;
        if (tries == 3)
        {
            // Still writing as fast as it reads: what was pending before goes too, the later value of a key last.
            auto both = before.second;
            both.insert(both.end(), after.second.begin(), after.second.end());
            return both;
        }
        before = std::move(after);
    }
}

bool PreferencesWriter::isStoredLocked(const FileState& state, std::uint64_t ticket) const
{
    return ticket == 0 || (state.settledUpTo >= ticket && state.notStored.count(ticket) == 0);
}

PreferencesWriter::Outcome PreferencesWriter::waitUntilStored(const juce::File& file, std::uint64_t ticket,
                                                              int lockWaitMilliseconds, int maxWaitMilliseconds)
{
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(std::max(0, maxWaitMilliseconds));
    const auto lockDeadline = start + std::chrono::milliseconds(std::max(0, lockWaitMilliseconds));
    std::unique_lock<std::mutex> guard(lock);
    auto& state = stateOf(file);
    if (state.due != never())
        state.due = std::min(state.due, start);
    startThreadLocked();
    work.notify_all();
    // Every change still on its way counts, not only the caller's: a value the caller set again as it already
    // read it (a second press of a button) changed nothing, yet it is not stored before that earlier change is.
    std::set<std::uint64_t> wanted{ticket};
    for (const auto& [key, entry] : state.pending)
        wanted.insert(entry.ticket);
    const auto last = *wanted.rbegin();
    if (last == 0)
        return Outcome::stored;
    const auto attemptsBefore = state.attemptsFinished;
    for (;;)
    {
        if (state.settledUpTo >= last)
        {
            for (const auto each : wanted)
                if (!isStoredLocked(state, each))
                    return Outcome::notStored;
            return Outcome::stored;
        }
        // A try that took these changes along and failed for a moment: they are still on their way.
        if (state.attemptsFinished > attemptsBefore && state.lastAttempt == Attempt::failedForAMoment &&
            state.lastAttemptUpTo >= last)
            return Outcome::stillWriting;
        const auto now = Clock::now();
        if (state.lockHeld && now >= lockDeadline)
            return Outcome::waitingForLock;
        if (now >= deadline)
            return state.lockHeld ? Outcome::waitingForLock : Outcome::stillWriting;
        settled.wait_until(guard, now < lockDeadline ? std::min(lockDeadline, deadline) : deadline);
    }
}

std::uint64_t PreferencesWriter::attemptsFinished(const juce::File& file) const
{
    const std::lock_guard<std::mutex> guard(lock);
    const auto* state = findState(file);
    return state != nullptr ? state->attemptsFinished : 0;
}

bool PreferencesWriter::waitUntilIdle(int maxWaitMilliseconds)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(maxWaitMilliseconds);
    std::unique_lock<std::mutex> guard(lock);
    const auto idle = [this]
    {
        for (const auto& [path, state] : files)
            if (hasWorkLocked(state) || state.writing)
                return false;
        return true;
    };
    for (auto& entry : files)
        if (entry.second.due != never())
            entry.second.due = std::min(entry.second.due, Clock::now());
    startThreadLocked();
    work.notify_all();
    return settled.wait_until(guard, deadline, idle);
}

void PreferencesWriter::settle(FileState& state, const std::map<juce::String, Pending>& tried, std::uint64_t upTo,
                               const AttemptResult& result)
{
    ++state.attemptsFinished;
    state.lastAttempt = result.attempt;
    state.lastAttemptUpTo = upTo;
    state.lockHeld = result.attempt == Attempt::lockHeld;

    switch (result.attempt)
    {
    case Attempt::cannotHoldAFile:
        // Kept for this process's holders, and tried again only with the next change: nothing here changes by
        // itself. A change handed while this try ran is such a next change, and this try did not take it: the file
        // may have become a plain one since the try looked, so it stays due.
        state.failures = 0;
        state.keptToTakeIn = false;
        for (const auto& [key, entry] : tried)
            state.notStored.insert(entry.ticket);
        state.settledUpTo = std::max(state.settledUpTo, upTo);
        if (state.handedUpTo <= upTo)
            state.due = never();
        return;
    case Attempt::lockHeld:
        // Tried again at once: the wait for the lock itself paces the tries.
        state.due = Clock::now();
        return;
    case Attempt::failedForAMoment:
        ++state.failures;
        state.due = Clock::now() + std::chrono::milliseconds(std::min(
                                       longestRetryMilliseconds, 25 << std::min(state.failures, 10)));
        return;
    case Attempt::written:
    case Attempt::refused:
        break;
    }

    state.failures = 0;
    // A write takes in a bounded number of kept files: the rest go with the next, at once.
    state.keptToTakeIn = result.attempt == Attempt::written && result.moreKept;
    if (state.keptToTakeIn)
        state.due = Clock::now();
    ++state.changesLetGo;
    // A change an earlier try found no plain file for stayed pending, and is in the file now: no longer unstored,
    // unless a value handed with it was left out here.
    std::set<std::uint64_t> keptOut;
    for (const auto& [key, entry] : tried)
        if (result.attempt == Attempt::refused || result.leftOut.contains(key))
            keptOut.insert(entry.ticket);
    for (const auto& [key, entry] : tried)
    {
        if (keptOut.count(entry.ticket) != 0)
            state.notStored.insert(entry.ticket);
        else
            state.notStored.erase(entry.ticket);
        const auto now = state.pending.find(key);
        if (now != state.pending.end() && now->second.ticket == entry.ticket)
            state.pending.erase(now);
    }
    state.settledUpTo = std::max(state.settledUpTo, upTo);
    // Only recent tickets are ever asked about.
    while (state.notStored.size() > 64)
        state.notStored.erase(state.notStored.begin());
}

void PreferencesWriter::run()
{
    std::unique_lock<std::mutex> guard(lock);
    while (!stopping)
    {
        FileState* next = nullptr;
        for (auto& entry : files)
            if (hasWorkLocked(entry.second) && (next == nullptr || entry.second.due < next->due))
                next = &entry.second;
        if (next == nullptr)
        {
            work.wait(guard);
            continue;
        }
        if (next->due > Clock::now())
        {
            work.wait_until(guard, next->due);
            continue;
        }

        const auto tried = next->pending;
        const auto upTo = next->handedUpTo;
        const auto file = next->file;
        next->writing = true;
        guard.unlock();
        const auto result = attempt(file, changesOf(tried), lockSliceMilliseconds, false);
        holdForTesting(ScopedWriteHoldForTesting::Stage::beforeReporting);
        guard.lock();
        next->writing = false;
        settle(*next, tried, upTo, result);
        settled.notify_all();
    }
}

void PreferencesWriter::writeWhatIsLeft()
{
    // The thread has stopped: what it held is written here, with one bound for every file together.
    const auto deadline = Clock::now() + std::chrono::milliseconds(endLockWaitMilliseconds);
    std::unique_lock<std::mutex> guard(lock);
    for (auto& entry : files)
    {
        auto& state = entry.second;
        for (int tries = 0; tries < 3 && !state.pending.empty(); ++tries)
        {
            const auto tried = state.pending;
            const auto upTo = state.handedUpTo;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            guard.unlock();
            const auto result = attempt(state.file, changesOf(tried), std::max(0, (int)left.count()), true);
            guard.lock();
            settle(state, tried, upTo, result);
            if (result.attempt == Attempt::cannotHoldAFile)
                break;
        }
        // Whatever kept the last tries from the file for the moment (a failed read or write, a full disk, a lock
        // that could not be had), there is no later try in this process: the changes are kept beside the file as
        // those a held lock keeps out are.
        if (!state.pending.empty() && state.lastAttempt == Attempt::failedForAMoment)
        {
            const auto tried = state.pending;
            const auto upTo = state.handedUpTo;
            guard.unlock();
            const bool kept = PreferencesPendingFiles::keep(state.file, changesOf(tried));
            guard.lock();
            if (kept)
                settle(state, tried, upTo, {Attempt::written, {}});
        }
    }
    settled.notify_all();
}

PreferencesWriter::AttemptResult PreferencesWriter::attempt(const juce::File& file, const Changes& changes,
                                                            int lockWaitMilliseconds, bool atTheEnd)
{
    const std::lock_guard<std::mutex> access(fileAccess);

    // A folder that is gone is not made again here, and a file the user protected stays as it is.
    const auto folder = file.getParentDirectory();
    if (file == juce::File() || !folder.isDirectory() || FileProtection::isMarkedReadOnly(file))
        return {Attempt::refused, {}};
    // Nor is what is no plain file, or what a link points at that is none (a device, a named pipe, a folder), ever
    // moved or replaced.
    if (!fileReplacedBy(file).has_value())
        return {Attempt::cannotHoldAFile, {}};

    // No other writer, in this process or another, reads or writes the file between this read and write.
    const ForkSafeFolderLock folderLock(folder, lockWaitMilliseconds);
    if (folderLock.getState() == FolderLock::State::heldByAnother)
    {
        // The file is never written without the lock where there is one. At the end, what could not wait any
        // longer is kept beside it, for whoever writes it next under the lock.
        if (atTheEnd && PreferencesPendingFiles::keep(file, changes))
            return {Attempt::written, {}};
        return {atTheEnd ? Attempt::failedForAMoment : Attempt::lockHeld, {}};
    }

    return mergeAndWrite(file, changes, nullptr);
}

PreferencesWriter::AttemptResult PreferencesWriter::mergeAndWrite(
    const juce::File& file, const Changes& changes, const std::function<Changes(const juce::StringPairArray&)>& change)
{
    // Changes kept by processes that ended while their writes failed, this process's own, and what `change` makes:
    // each key takes the newest of them and of what the file holds, whatever order they come in.
    const auto kept = PreferencesPendingFiles::find(file, keptFilesTakenPerWrite);
    const auto read = PreferencesFileFormat::read(file);
    if (read.result == PreferencesFileFormat::Read::Result::failed)
        return {Attempt::failedForAMoment, {}};

    // Every key nobody changed later is taken as the file holds it now.
    auto values = read.stamped();
    auto taken = values.takeNewer(kept.changes);
    taken += values.takeNewer(changes);
    if (change != nullptr)
    {
        auto made = change(values.values);
        const auto at = ChangeStamp::now();
        for (auto& each : made)
            each.stamp = each.stamp.isKnown() ? each.stamp : at;
        taken += values.takeNewer(made);
    }

    holdForTesting(ScopedWriteHoldForTesting::Stage::afterReading);

    // Nothing newer than the file: the changes had lost to newer ones, and the file stays as it is.
    const bool refusedFile = read.result == PreferencesFileFormat::Read::Result::refused;
    if (taken == 0 && !refusedFile)
    {
        PreferencesPendingFiles::remove(kept);
        return {Attempt::written, {}, kept.more};
    }

    // A file the reader refused is still the user's: it is kept beside the new one, never written over.
    auto destination = file;
    if (refusedFile)
    {
        const auto setAside = PreferencesFileFormat::setAside(file);
        if (!setAside.has_value())
            return {Attempt::failedForAMoment, {}};
        destination = *setAside;
    }

    const auto written = PreferencesFileFormat::write(destination, values);
    if (!written.written)
        return {written.refused ? Attempt::refused : Attempt::failedForAMoment, {}};
    // In the file now: the kept changes have had their writer.
    PreferencesPendingFiles::remove(kept);
    return {Attempt::written, written.leftOut, kept.more};
}

bool PreferencesWriter::updateExclusively(const juce::File& file, int lockWaitMilliseconds,
                                          const std::function<Changes(const juce::StringPairArray&)>& change)
{
    const std::lock_guard<std::mutex> access(fileAccess);
    const auto folder = file.getParentDirectory();
    if (file == juce::File() || !folder.isDirectory())
        return false;

    const ForkSafeFolderLock folderLock(folder, lockWaitMilliseconds);
    if (folderLock.getState() == FolderLock::State::heldByAnother)
        return false;

    std::map<juce::String, Pending> tried;
    std::uint64_t upTo = 0;
    {
        const std::lock_guard<std::mutex> guard(lock);
        auto& state = stateOf(file);
        tried = state.pending;
        upTo = state.handedUpTo;
        state.writing = true;
    }
    const auto pending = changesOf(tried);

    Changes made;
    bool ran = false;
    auto result = FileProtection::isMarkedReadOnly(file)   ? AttemptResult{Attempt::refused, {}}
                  : !fileReplacedBy(file).has_value() ? AttemptResult{Attempt::cannotHoldAFile, {}}
                                                      : mergeAndWrite(file, pending,
                                      [&](const juce::StringPairArray& now)
                                      {
                                          made = change(now);
                                          const auto at = ChangeStamp::now();
                                          for (auto& each : made)
                                              each.stamp = each.stamp.isKnown() ? each.stamp : at;
                                          ran = true;
                                          return made;
                                      });
    if ((result.attempt == Attempt::refused || result.attempt == Attempt::cannotHoldAFile) && !ran)
    {
        // The user's protection stands: the change is made, in memory only.
        auto now = PreferencesFileFormat::read(file).stamped();
        now.takeNewer(pending);
        made = change(now.values);
        ran = true;
    }

    {
        const std::lock_guard<std::mutex> guard(lock);
        auto& state = stateOf(file);
        state.writing = false;
        settle(state, tried, upTo, result);
    }
    settled.notify_all();

    // What could not be written now goes with the next write; a file that could not be read ran no change.
    if (!ran)
        return false;
    if (result.attempt != Attempt::written)
        hand(file, made);
    return result.attempt == Attempt::written && result.leftOut.isEmpty();
}
