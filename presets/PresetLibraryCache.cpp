#include "presets/PresetLibraryCache.h"

#include "presets/SafeXml.h"
#include "presets/Utf8Text.h"
#include "presets/XmlFileSearch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <sched.h>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

namespace
{
std::atomic<long> presetFilesRead{0};

// What PresetLibraryCache::ScopedPauseForTesting arms: one reading stands still at one file.
struct PauseForTesting
{
    enum class State
    {
        off,
        armed,
        paused,
        released,
        wentOn,
    };

    std::mutex lock;
    std::condition_variable changed;
    State state = State::off;
    size_t atFile = 0;
};

std::atomic<bool> pauseArmed{false};

PauseForTesting& pauseForTesting()
{
    static PauseForTesting pause;
    return pause;
}

// Called where a read of `count` files is about to take file `index`. While a pause stands, every file from its
// place on waits (the reading's threads take the files in order), so the whole reading stands there.
void pauseHereIfAskedForTesting(size_t index, size_t count)
{
    if (!pauseArmed.load(std::memory_order_relaxed))
        return;
    auto& pause = pauseForTesting();
    std::unique_lock<std::mutex> guard(pause.lock);
    using State = PauseForTesting::State;
    for (;;)
    {
        if (pause.state == State::armed && index >= pause.atFile && pause.atFile < count)
        {
            pause.state = State::paused;
            pause.changed.notify_all();
        }
        if (pause.state != State::paused || index < pause.atFile)
            return;
        // Woken when released, or moved on (then looked at again: the file may be past the new place too).
        if (!pause.changed.wait_for(guard, std::chrono::seconds(5),
                                    [&] { return pause.state != State::paused || index < pause.atFile; }))
        {
            pause.state = State::wentOn;
            pauseArmed = false;
            pause.changed.notify_all();
            return;
        }
    }
}

// The tree types that one reading of many files makes: a type is a juce::Identifier, kept in JUCE's process-wide
// string pool, where each new name costs time in proportion to the pool's size. Files that each bring new names
// would make a reading quadratic in the number of files, so it takes at most maxTypeNames distinct names from them;
// past that, a root becomes "Parameters" and a parameter's element "PARAM", as the program writes them.
class TreeTypeNames
{
public:
    juce::Identifier operator()(const std::string& name, const juce::Identifier& fallback)
    {
        if (name == fallback.getCharPointer().getAddress())
            return fallback;
        if (used.count(name) == 0)
        {
            if (static_cast<int>(used.size()) >= maxTypeNames)
                return fallback;
            used.insert(name);
        }
        return juce::Identifier(stringFromUtf8(name));
    }

    static constexpr int maxTypeNames = 1024;

private:
    std::unordered_set<std::string> used;
};

// A file as a reader thread leaves it.
struct FileRead
{
    bool readable = false;
    FileStamp stamp;
    PresetValues::Read preset; // values null when the file is no preset
};

FileRead readPresetFile(const juce::File& file, const PresetParameterTable& table)
{
    const auto read = readXmlFileOutline(file, PresetValues::maxPresetFileBytes, PresetValues::attributeNames());
    presetFilesRead.fetch_add(1, std::memory_order_relaxed);

    FileRead result;
    result.readable = read.readable;
    result.stamp = read.stamp;
    if (read.outline.has_value())
        result.preset = PresetValues::fromOutline(*read.outline, table, read.stamp);
    return result;
}

// The cores this process may run on (its affinity), not the machine's: a host confined to a few cores, or a
// machine shared, gets no more threads than it can use.
int coresThisProcessMayUse()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Does work(i) for every i below count, on the calling thread and up to seven more: looking at every file of a
// large library and reading and parsing what changed are most of a reading's time, and the system calls for the
// files of one walk go on side by side. The threads make no JUCE names (tree types are made afterwards, on the
// calling thread) and change nothing shared: each takes the next index from one atomic counter and writes results
// of its own. Where no thread can be started, the calling thread does it all.
template <typename Work> void forEachInParallel(size_t count, Work&& work)
{
    std::atomic<size_t> next{0};
    const auto worker = [&]
    {
        for (auto i = next++; i < count; i = next++)
            work(i);
    };

    std::vector<std::future<void>> helpers;
    const auto helperCount =
        count < 2 ? 0 : std::clamp(coresThisProcessMayUse() - 1, 0, 7);
    try
    {
        for (int h = 0; h < helperCount; ++h)
            helpers.push_back(std::async(std::launch::async, worker));
    }
    catch (const std::system_error&)
    {
    }

    worker();
    for (auto& helper : helpers)
        helper.wait();
}
} // namespace

std::shared_ptr<const PresetParameterTable> PresetLibraryCache::tableFor(juce::AudioProcessorValueTreeState& parameters)
{
    auto ids = PresetParameterTable::idsOf(parameters);
    const std::lock_guard<std::mutex> guard(lock);
    for (const auto& library : libraries)
        if (library->table->getIds() == ids)
            return library->table;

    libraries.push_back(std::make_unique<Library>());
    libraries.back()->table = std::make_shared<const PresetParameterTable>(std::move(ids));
    return libraries.back()->table;
}

PresetLibraryCache::Result PresetLibraryCache::resultOf(const Record& record)
{
    return Result{record.values != nullptr ? Kind::preset : Kind::notAPreset, record.file, record.name, record.values};
}

PresetLibraryCache::Library* PresetLibraryCache::libraryOf(const PresetParameterTable& table)
{
    for (const auto& library : libraries)
        if (library->table.get() == &table)
            return library.get();
    return nullptr;
}

std::vector<PresetLibraryCache::Result> PresetLibraryCache::read(const PresetParameterTable& table,
                                                                 const juce::Array<juce::File>& files,
                                                                 const juce::File& root, bool rootWhole,
                                                                 const std::atomic<bool>* stop)
{
    std::vector<Result> results(static_cast<size_t>(files.size()));
    Library* library = nullptr;
    unsigned long walk = 0;
    {
        const std::lock_guard<std::mutex> guard(lock);
        library = libraryOf(table);
        if (library != nullptr)
            walk = ++library->walks;
    }
    if (library == nullptr)
    {
        jassertfalse; // every caller's table comes from tableFor
        for (size_t i = 0; i < results.size(); ++i)
            results[i] = Result{Kind::unreadable, files.getReference(static_cast<int>(i)), {}, nullptr};
        return results;
    }
    // A library, once made, stays as long as the cache: only its records change, and only under the lock.
    auto& records = library->records;

    const auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };

    // What was read of a file before, as it was when this reading looked: the records themselves may change or go
    // while the lock is not held.
    struct Look
    {
        bool known = false;
        Record before;
        bool kept = false; // its stamp is the one it was read with
        FileRead read;
    };

    // The lock is held only to look at the record of one file, and to put back what was read of a few hundred,
    // never while files are looked at or read: a click that reads its one preset, an instance built meanwhile or
    // a save waits a moment at most. A reading nobody waits for any more stops between two files.
    //
    // Each file read before has its stamp asked for; where it is the one the file was read with, what was read
    // holds, else the file is read now. A file read for the first time needs no stamp of its own: the reading
    // gives it.
    // The threads take the files a few at a time, and look at their records under one taking of the lock.
    constexpr size_t filesAtOnce = 16;
    std::vector<Look> looks(results.size());
    forEachInParallel((looks.size() + filesAtOnce - 1) / filesAtOnce,
                      [&](size_t group)
                      {
                          const auto first = group * filesAtOnce;
                          const auto last = std::min(looks.size(), first + filesAtOnce);
                          if (stopped())
                              return;
                          pauseHereIfAskedForTesting(first, looks.size());
                          {
                              const std::lock_guard<std::mutex> guard(lock);
                              for (auto i = first; i < last; ++i)
                                  if (const auto found =
                                          records.find(files.getReference(static_cast<int>(i)).getFullPathName());
                                      found != records.end())
                                  {
                                      looks[i].known = true;
                                      looks[i].before = found->second;
                                  }
                          }
                          for (auto i = first; i < last; ++i)
                          {
                              if (stopped())
                                  return;
                              auto& look = looks[i];
                              const auto& file = files.getReference(static_cast<int>(i));
                              if (look.known)
                              {
                                  const auto stamp = FileStamp::ofPath(file.getFullPathName().toRawUTF8());
                                  if (stamp.has_value() && look.before.stamp == *stamp)
                                  {
                                      look.kept = true;
                                      continue;
                                  }
                              }
                              look.read = readPresetFile(file, *library->table);
                          }
                      });
    if (stopped())
        return results;

    // In file order, on this thread: the order decides the names TreeTypeNames takes, and the tree types are made
    // unlocked (JUCE's name pool takes its own lock). What was read goes back a batch at a time.
    constexpr size_t batchSize = 256;
    TreeTypeNames typeNames;
    for (size_t first = 0; first < looks.size(); first += batchSize)
    {
        if (stopped())
            return results;
        const auto last = std::min(looks.size(), first + batchSize);
        for (size_t i = first; i < last; ++i)
            if (auto& look = looks[i]; !look.kept && look.read.readable && look.read.preset.values != nullptr)
                PresetValues::asTreeTypes(look.read.preset, typeNames);

        const std::lock_guard<std::mutex> guard(lock);
        for (size_t i = first; i < last; ++i)
        {
            const auto& file = files.getReference(static_cast<int>(i));
            auto& look = looks[i];
            auto& result = results[i];
            const auto path = file.getFullPathName();
            if (look.kept)
            {
                result = resultOf(look.before);
                // Seen by this walk, unless another reading put a newer record there meanwhile.
                if (const auto found = records.find(path); found != records.end())
                    found->second.seen = std::max(found->second.seen, walk);
                continue;
            }

            if (!look.read.readable)
            {
                records.erase(path);
                result = Result{Kind::unreadable, file, {}, nullptr};
                continue;
            }

            Record record{file, file.getFileNameWithoutExtension(), look.read.stamp,
                          std::move(look.read.preset.values), walk};
            result = resultOf(record);
            auto& kept = records[path];
            record.seen = std::max(kept.seen, walk);
            kept = std::move(record);
        }
    }

    // What a whole walk of the root no longer found is gone from the disk (or out of reach): let go. A record a
    // later reading has seen, or read since this walk, stays.
    if (rootWhole)
    {
        const std::lock_guard<std::mutex> guard(lock);
        const auto rootPath = root.getFullPathName();
        for (auto i = records.begin(); i != records.end();)
        {
            if (i->second.seen < walk && folderBelow(i->first, rootPath).has_value())
                i = records.erase(i);
            else
                ++i;
        }
    }
    return results;
}

PresetLibraryCache::Result PresetLibraryCache::readNow(const PresetParameterTable& table, const juce::File& file)
{
    return read(table, juce::Array<juce::File>{file}, file, false).front();
}

void PresetLibraryCache::forgetEverything()
{
    std::vector<std::unordered_map<juce::String, Record>> going;
    {
        const std::lock_guard<std::mutex> guard(lock);
        for (auto& library : libraries)
            going.push_back(std::exchange(library->records, {}));
    }
    // Freed here, outside the lock.
}

size_t PresetLibraryCache::filesKept()
{
    const std::lock_guard<std::mutex> guard(lock);
    size_t kept = 0;
    for (const auto& library : libraries)
        kept += library->records.size();
    return kept;
}

long PresetLibraryCache::filesReadSoFar()
{
    return presetFilesRead.load(std::memory_order_relaxed);
}

PresetLibraryCache::ScopedPauseForTesting::ScopedPauseForTesting(size_t atFile)
{
    auto& pause = pauseForTesting();
    const std::lock_guard<std::mutex> guard(pause.lock);
    pause.state = PauseForTesting::State::armed;
    pause.atFile = atFile;
    pauseArmed = true;
}

PresetLibraryCache::ScopedPauseForTesting::~ScopedPauseForTesting()
{
    auto& pause = pauseForTesting();
    const std::lock_guard<std::mutex> guard(pause.lock);
    pauseArmed = false;
    pause.state = PauseForTesting::State::off;
    pause.changed.notify_all();
}

bool PresetLibraryCache::ScopedPauseForTesting::waitUntilPaused()
{
    auto& pause = pauseForTesting();
    std::unique_lock<std::mutex> guard(pause.lock);
    pause.changed.wait_for(guard, std::chrono::minutes(5),
                           [&] { return pause.state != PauseForTesting::State::armed; });
    return pause.state == PauseForTesting::State::paused;
}

bool PresetLibraryCache::ScopedPauseForTesting::isHolding() const
{
    auto& pause = pauseForTesting();
    const std::lock_guard<std::mutex> guard(pause.lock);
    return pause.state == PauseForTesting::State::paused;
}

void PresetLibraryCache::ScopedPauseForTesting::moveOnTo(size_t atFile)
{
    auto& pause = pauseForTesting();
    const std::lock_guard<std::mutex> guard(pause.lock);
    if (pause.state != PauseForTesting::State::paused)
        return;
    pause.state = PauseForTesting::State::armed;
    pause.atFile = atFile;
    pause.changed.notify_all();
}

void PresetLibraryCache::ScopedPauseForTesting::release()
{
    auto& pause = pauseForTesting();
    const std::lock_guard<std::mutex> guard(pause.lock);
    if (pause.state == PauseForTesting::State::paused)
        pause.state = PauseForTesting::State::released;
    pauseArmed = false;
    pause.changed.notify_all();
}
