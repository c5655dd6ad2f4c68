#include "presets/PresetLibraryCache.h"

#include "presets/SafeXml.h"
#include "presets/Utf8Text.h"
#include "presets/XmlFileSearch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>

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

// Called where a read is about to take the files [first, last) of `count`.
void pauseHereIfAskedForTesting(size_t first, size_t last, size_t count)
{
    if (!pauseArmed.load(std::memory_order_relaxed))
        return;
    auto& pause = pauseForTesting();
    std::unique_lock<std::mutex> guard(pause.lock);
    if (pause.state != PauseForTesting::State::armed || pause.atFile < first || pause.atFile >= last ||
        pause.atFile >= count)
        return;
    pauseArmed = false;
    pause.state = PauseForTesting::State::paused;
    pause.changed.notify_all();
    if (!pause.changed.wait_for(guard, std::chrono::seconds(5),
                                [&] { return pause.state != PauseForTesting::State::paused; }))
        pause.state = PauseForTesting::State::wentOn;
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
        count < 32 ? 0 : std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 0, 7);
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

PresetLibraryCache::Library* PresetLibraryCache::libraryOf(const PresetParameterTable& table)
{
    for (const auto& library : libraries)
        if (library->table.get() == &table)
            return library.get();
    return nullptr;
}

std::vector<PresetLibraryCache::Result> PresetLibraryCache::read(const PresetParameterTable& table,
                                                                 const juce::Array<juce::File>& files,
                                                                 const juce::File& root, bool rootWhole)
{
    std::vector<Result> results(static_cast<size_t>(files.size()));
    const std::lock_guard<std::mutex> guard(lock);
    auto* const found = libraryOf(table);
    if (found == nullptr)
    {
        jassertfalse; // every caller's table comes from tableFor
        for (size_t i = 0; i < results.size(); ++i)
            results[i] = Result{Kind::unreadable, files.getReference(static_cast<int>(i)), {}, nullptr};
        return results;
    }
    auto& library = *found;
    const auto walk = ++library.walks;

    const auto resultOf = [](const Record& record)
    {
        return Result{record.values != nullptr ? Kind::preset : Kind::notAPreset, record.file, record.name,
                      record.values};
    };

    // Each file read before has its stamp asked for; where it is the one the file was read with, what was read
    // holds, else the file is read now. The records are only looked at here (several threads may), and changed afterwards.
    struct Look
    {
        Record* kept = nullptr;
        FileRead read;
    };
    std::vector<Look> looks(results.size());
    auto& records = library.records;
    forEachInParallel(looks.size(),
                      [&](size_t i)
                      {
                          pauseHereIfAskedForTesting(i, i + 1, looks.size());
                          const auto& file = files.getReference(static_cast<int>(i));
                          // A file read for the first time needs no stamp of its own: the reading gives it.
                          const auto found = records.find(file.getFullPathName());
                          if (found != records.end())
                          {
                              const auto stamp = FileStamp::ofPath(found->first.toRawUTF8());
                              if (stamp.has_value() && found->second.stamp == *stamp)
                              {
                                  looks[i].kept = &found->second;
                                  return;
                              }
                          }
                          looks[i].read = readPresetFile(file, *library.table);
                      });

    // In file order, on this thread: the order decides the names TreeTypeNames takes.
    TreeTypeNames typeNames;
    for (size_t i = 0; i < looks.size(); ++i)
    {
        const auto& file = files.getReference(static_cast<int>(i));
        auto& result = results[i];
        if (auto* kept = looks[i].kept)
        {
            kept->seen = walk;
            result = resultOf(*kept);
            continue;
        }

        auto& read = looks[i].read;
        if (!read.readable)
        {
            library.records.erase(file.getFullPathName());
            result = Result{Kind::unreadable, file, {}, nullptr};
            continue;
        }

        if (read.preset.values != nullptr)
            PresetValues::asTreeTypes(read.preset, typeNames);
        Record record{file, file.getFileNameWithoutExtension(), read.stamp, std::move(read.preset.values), walk};
        result = resultOf(record);
        library.records[file.getFullPathName()] = std::move(record);
    }

    // What a whole walk of the root no longer found is gone from the disk (or out of reach): let go.
    if (rootWhole)
    {
        const auto rootPath = root.getFullPathName();
        for (auto i = library.records.begin(); i != library.records.end();)
        {
            if (i->second.seen != walk && folderBelow(i->first, rootPath).has_value())
                i = library.records.erase(i);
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
    pause.changed.wait_for(guard, std::chrono::seconds(60),
                           [&] { return pause.state != PauseForTesting::State::armed; });
    return pause.state == PauseForTesting::State::paused;
}

bool PresetLibraryCache::ScopedPauseForTesting::isHolding() const
{
    auto& pause = pauseForTesting();
    const std::lock_guard<std::mutex> guard(pause.lock);
    return pause.state == PauseForTesting::State::paused;
}

void PresetLibraryCache::ScopedPauseForTesting::release()
{
    auto& pause = pauseForTesting();
    const std::lock_guard<std::mutex> guard(pause.lock);
    if (pause.state == PauseForTesting::State::paused)
        pause.state = PauseForTesting::State::released;
    pause.changed.notify_all();
}
