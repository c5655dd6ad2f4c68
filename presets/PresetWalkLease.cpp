#include "presets/PresetWalkLease.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <system_error>
#include <vector>

namespace
{
std::atomic<int> hungAfter{PresetWalkLease::realHungAfterMs};

// The record as it lies in the file: eight native words, the first a mark of what it is and the last a check of
// the others, so that a record half written (a read beside a write, or a file of something else) is never taken.
constexpr std::uint64_t recordMark = 0x57554d50574c4b32ull; // "WUMPWLK2"
constexpr int recordWords = 8;

std::uint64_t checkOf(const std::uint64_t* words)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (int i = 0; i < recordWords - 1; ++i)
    {
        hash ^= words[i];
        hash *= 1099511628211ull;
        hash ^= hash >> 29;
    }
    return hash;
}

// The descriptors of leases open in this process. A child that a host forks closes its copies at once: the lock
// belongs to the open file description, which the child would otherwise keep locked after the parent has gone.
struct OpenLeases
{
    std::mutex lock;
    std::vector<int> descriptors;
};

// Never destroyed: a lease may go on the library's thread after the process's statics have (the library is joined
// at the end of the process).
OpenLeases& openLeases()
{
    static auto* leases = new OpenLeases;
    return *leases;
}

void forkPrepare()
{
    openLeases().lock.lock();
}

void forkParent()
{
    openLeases().lock.unlock();
}

void forkChild()
{
    auto& leases = openLeases();
    for (const auto descriptor : leases.descriptors)
        ::close(descriptor);
    leases.descriptors.clear();
    leases.lock.unlock();
}

bool lockFirstByte(int descriptor, short type)
{
    struct flock region{};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 1;
    return ::fcntl(descriptor, F_OFD_SETLK, &region) == 0;
}

} // namespace

PresetWalkLease::PresetWalkLease(const juce::File& index, std::uint64_t tableKey, const juce::File& factoryFolder,
                                 const juce::File& userFolder)
{
    if (index == juce::File() || !index.getParentDirectory().createDirectory())
        return;
    static const bool forkHandled = ::pthread_atfork(&forkPrepare, &forkParent, &forkChild) == 0;
    (void)forkHandled;
    const auto path =
        index.getSiblingFile("preset-walks-" + keyText(libraryKeyOf(tableKey, factoryFolder, userFolder)) + ".lock")
            .getFullPathName();
    auto& leases = openLeases();
    const std::lock_guard<std::mutex> guard(leases.lock);
    // Never through a link, never blocking on a pipe in its place; anything but a plain file is left alone.
    const int opened = ::open(path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (opened < 0)
        return;
    struct stat info;
    if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(opened);
        return;
    }
    try
    {
        leases.descriptors.push_back(opened);
    }
    catch (const std::bad_alloc&)
    {
        ::close(opened);
        return;
    }
    descriptor = opened;
}

PresetWalkLease::~PresetWalkLease()
{
    letGo();
    if (descriptor < 0)
        return;
    auto& leases = openLeases();
    const std::lock_guard<std::mutex> guard(leases.lock);
    leases.descriptors.erase(std::remove(leases.descriptors.begin(), leases.descriptors.end(), descriptor),
                             leases.descriptors.end());
    ::close(descriptor);
}

PresetWalkLease::Record PresetWalkLease::record() const
{
    if (descriptor < 0)
        return {};
    // A read beside the walker's write may see half of each: read again (the writer writes in one call).
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        std::uint64_t words[recordWords] = {};
        if (::pread(descriptor, words, sizeof(words), 0) != static_cast<ssize_t>(sizeof(words)))
            return {};
        if (words[0] == recordMark && words[recordWords - 1] == checkOf(words))
            return {words[1], words[2], words[3], words[4], words[5]};
    }
    return {};
}

bool PresetWalkLease::tryToHold()
{
    if (descriptor < 0 || holding)
        return holding;
    holding = lockFirstByte(descriptor, F_WRLCK);
    return holding;
}

bool PresetWalkLease::write(const Record& written)
{
    std::uint64_t words[recordWords] = {
        recordMark, written.begun, written.ended, written.found, written.beat, written.looking, 0, 0};
    words[recordWords - 1] = checkOf(words);
    return ::pwrite(descriptor, words, sizeof(words), 0) == static_cast<ssize_t>(sizeof(words));
}

bool PresetWalkLease::beginWalk()
{
    if (!holding || beating)
        return false;
    {
        const std::lock_guard<std::mutex> guard(writing);
        mine = record();
        ++mine.begun;
        beating = write(mine);
    }
    if (!beating)
    {
        letGo();
        return false;
    }
    try
    {
        heart = std::thread([this] { beatUntilLetGo(); });
    }
    catch (const std::system_error&)
    {
        // No heartbeat: a waiter gives up on this walk after hungAfterMs and walks alone.
    }
    return true;
}

void PresetWalkLease::beatUntilLetGo()
{
    std::unique_lock<std::mutex> guard(writing);
    while (!letGoOf.wait_for(guard, std::chrono::milliseconds(beatEveryMs), [this] { return !beating; }))
    {
        ++mine.beat;
        write(mine);
    }
}

void PresetWalkLease::looking()
{
    const std::lock_guard<std::mutex> guard(writing);
    if (!holding || !beating)
        return;
    const auto before = mine.looking;
    mine.looking = mine.begun;
    // Not recorded: the walk answers nobody else (walked records nothing), so no reading begun meanwhile takes it.
    if (!write(mine))
        mine.looking = before;
}

void PresetWalkLease::walked(std::uint64_t found)
{
    const std::lock_guard<std::mutex> guard(writing);
    if (!holding || !beating || mine.looking != mine.begun)
        return;
    mine.ended = mine.begun;
    mine.found = found;
    write(mine);
}

void PresetWalkLease::letGo()
{
    {
        const std::lock_guard<std::mutex> guard(writing);
        beating = false;
    }
    letGoOf.notify_all();
    if (heart.joinable())
        heart.join();
    if (holding)
        lockFirstByte(descriptor, F_UNLCK);
    holding = false;
}

int PresetWalkLease::hungAfterMs()
{
    return hungAfter.load(std::memory_order_relaxed);
}

PresetWalkLease::ScopedHungAfterForTesting::ScopedHungAfterForTesting(int ms) : previous(hungAfter.exchange(ms))
{
}

PresetWalkLease::ScopedHungAfterForTesting::~ScopedHungAfterForTesting()
{
    hungAfter = previous;
}

// The folders and the table, hashed (FNV-1a), so that every process opening the same library finds the same files.
std::uint64_t PresetWalkLease::libraryKeyOf(std::uint64_t tableKey, const juce::File& factoryFolder,
                                            const juce::File& userFolder)
{
    std::uint64_t hash = 1469598103934665603ull;
    const auto add = [&hash](const char* bytes, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<std::uint8_t>(bytes[i])) * 1099511628211ull;
        hash = (hash ^ 0u) * 1099511628211ull;
    };
    add(reinterpret_cast<const char*>(&tableKey), sizeof(tableKey));
    for (const auto* folder : {&factoryFolder, &userFolder})
    {
        const auto path = folder->getFullPathName().toStdString();
        add(path.data(), path.size());
    }
    return hash;
}

juce::String PresetWalkLease::keyText(std::uint64_t libraryKey)
{
    return juce::String::toHexString(static_cast<juce::int64>(libraryKey)).paddedLeft('0', 16);
}
