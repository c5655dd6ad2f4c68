#include "presets/PresetLibraryCache.h"

#include "presets/PathBelowFolder.h"
#include "presets/SafeXml.h"
#include "presets/Utf8Text.h"
#include "presets/PresetLibraryIndex.h"
#include "presets/XmlFileSearch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <iterator>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

namespace
{
std::atomic<long> presetFilesRead{0};
std::atomic<long> presetFilesReadForValues{0};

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
    bool whileReading = false; // stands among the files read, not those looked at
};

std::atomic<bool> pauseArmed{false};

PauseForTesting& pauseForTesting()
{
    static PauseForTesting pause;
    return pause;
}

// Called where a read of `count` files is about to take file `index`. While a pause stands, every file from its
// place on waits (the reading's threads take the files in order), so the whole reading stands there.
void pauseHereIfAskedForTesting(size_t index, size_t count, bool reading = false)
{
    if (!pauseArmed.load(std::memory_order_relaxed))
        return;
    auto& pause = pauseForTesting();
    std::unique_lock<std::mutex> guard(pause.lock);
    if (pause.whileReading != reading)
        return;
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

// Where the values of presets listed from the index are made at their first use: from the index's row of the file
// where it still holds the row the file was listed with (checked as any outside input), else from the file as it
// is now (read as a reading reads it).
class ValuesFromTheIndex : public PresetValues::Source
{
public:
    ValuesFromTheIndex(juce::File index, juce::String root, std::uint64_t tableKey,
                       std::shared_ptr<const PresetParameterTable> table)
        : index(std::move(index)), root(std::move(root)), tableKey(tableKey), table(std::move(table))
    {
    }

    std::optional<PresetValues::Read> make(const juce::String& path, const FileStamp& stamp) const override
    {
        TreeTypeNames typeNames;
        const auto below = root + juce::File::getSeparatorString();
        if (path.startsWith(below))
        {
            const auto row =
                PresetLibraryIndex::rowOf(index, root, tableKey, path.substring(below.length()).toStdString());
            if (row.has_value() && row->preset && row->stamp == stamp && PresetLibraryIndex::isTrusted(*row))
                if (auto read = PresetValues::fromBytes(row->values.data(), row->values.size(), *table, stamp))
                {
                    PresetValues::asTreeTypes(*read, typeNames);
                    return read;
                }
        }
        // Not a reading of the library's: counted apart from its reads.
        const auto file = juce::File(path);
        const auto outline =
            readXmlFileOutline(file, PresetValues::maxPresetFileBytes, PresetValues::attributeNames());
        presetFilesReadForValues.fetch_add(1, std::memory_order_relaxed);
        FileRead read;
        if (outline.outline.has_value())
            read.preset = PresetValues::fromOutline(*outline.outline, *table, outline.stamp);
        if (read.preset.values == nullptr)
            return std::nullopt;
        PresetValues::asTreeTypes(read.preset, typeNames);
        return std::move(read.preset);
    }

private:
    const juce::File index;
    const juce::String root;
    const std::uint64_t tableKey;
    const std::shared_ptr<const PresetParameterTable> table;
};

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

// How far below the thread that asks for a reading the threads that read and parse many files run (a nice value).
// Knowing that a library has not changed costs a walk and a stat of each file: that runs at the asker's priority,
// a short walk that a host busy on every core must not starve. Reading and parsing thousands of changed files
// (the first reading ever, or after a sync changed every file) takes seconds of every core: a host opening a
// project beside it goes first on the cores they share.
constexpr int parsingNiceness = 10;
// Fewer files than this are read at the asker's priority, on its thread too: a click, a save, a few changes.
constexpr size_t filesReadBesideTheAsker = 256;

// Does work(i) for every i below count, on up to eight threads: looking at every file of a large library and
// reading and parsing what changed are most of a reading's time, and the system calls for the files of one walk go
// on side by side. The threads make no JUCE names (tree types are made afterwards, on the calling thread) and
// change nothing shared: each takes the next index from one atomic counter and writes results of its own. With
// `niceness`, the helpers lower themselves by it and the calling thread only waits for them (a nice value, once
// lowered, cannot be raised again without a privilege). Where no thread can be started, the calling thread does
// it all.
template <typename Work> void forEachInParallel(size_t count, Work&& work, int niceness = 0)
{
    std::atomic<size_t> next{0};
    const auto worker = [&]
    {
        for (auto i = next++; i < count; i = next++)
            work(i);
    };

    std::vector<std::future<void>> helpers;
    const auto cores = coresThisProcessMayUse();
    const auto helperCount = count < 2 ? 0 : std::clamp(niceness > 0 ? cores : cores - 1, 0, niceness > 0 ? 8 : 7);
    try
    {
        for (int h = 0; h < helperCount; ++h)
            helpers.push_back(std::async(std::launch::async,
                                         [&, niceness]
                                         {
                                             if (niceness > 0)
                                             {
                                                 const auto self = static_cast<id_t>(gettid());
                                                 const auto now = getpriority(PRIO_PROCESS, self);
                                                 setpriority(PRIO_PROCESS, self, std::min(now + niceness, 19));
                                             }
                                             worker();
                                         }));
    }
    catch (const std::system_error&)
    {
    }

    if (niceness == 0 || helpers.empty())
        worker();
    for (auto& helper : helpers)
        helper.wait();
}

// A path as the index keeps it below its preset folder: one a walk could list, with a preset file's ending. Anything
// else in an index is not a file a walk could list.
bool isPresetPathBelowFolder(std::string_view path)
{
    return isPathBelowFolder(path) && path.size() > 4 && path.compare(path.size() - 4, 4, ".xml") == 0;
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
    libraries.back()->tableKey = PresetLibraryIndex::tableKeyOf(ids);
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
                                                                 const std::atomic<bool>* stop, bool walkOfRoot)
{
    std::vector<Result> results(static_cast<size_t>(files.size()));
    Library* library = nullptr;
    unsigned long walk = 0;
    // Before any file is looked at: what is read from here on was read after this moment.
    const auto startedNs = PresetLibraryIndex::nowNs();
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
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!library->fromIndex.empty())
        {
            records.reserve(records.size() + library->fromIndex.size());
            for (auto& [path, record] : library->fromIndex)
                records.emplace(std::move(path), std::move(record)); // one read meanwhile stays
            library->fromIndex.clear();
            library->fromIndex.shrink_to_fit();
        }
    }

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
    // First each file read before has its stamp asked for; where it is the one the file was read with, what was
    // read holds. Then the others are read (a file read for the first time needs no stamp of its own: the reading
    // gives it). The threads take the files a few at a time, and look at their records under one taking of the
    // lock.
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
                              if (!look.known)
                                  continue;
                              const auto& file = files.getReference(static_cast<int>(i));
                              const auto stamp = FileStamp::ofPath(file.getFullPathName().toRawUTF8());
                              look.kept = stamp.has_value() && look.before.stamp == *stamp;
                          }
                      });
    if (stopped())
        return results;

    std::vector<size_t> toRead;
    for (size_t i = 0; i < looks.size(); ++i)
        if (!looks[i].kept)
            toRead.push_back(i);
    forEachInParallel(
        toRead.size(),
        [&](size_t n)
        {
            if (stopped())
                return;
            pauseHereIfAskedForTesting(n, toRead.size(), true);
            const auto i = toRead[n];
            looks[i].read = readPresetFile(files.getReference(static_cast<int>(i)), *library->table);
        },
        toRead.size() < filesReadBesideTheAsker ? 0 : parsingNiceness);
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
                library->toIndex[path] = std::nullopt;
                result = Result{Kind::unreadable, file, {}, nullptr};
                continue;
            }

            Record record{file, file.getFileNameWithoutExtension(), look.read.stamp,
                          std::move(look.read.preset.values), walk, startedNs};
            result = resultOf(record);
            auto& kept = records[path];
            record.seen = std::max(kept.seen, walk);
            kept = std::move(record);
            library->toIndex[path] = kept;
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
            {
                library->toIndex[i->first] = std::nullopt;
                i = records.erase(i);
            }
            else
                ++i;
        }
    }
    if (walkOfRoot)
    {
        const std::lock_guard<std::mutex> guard(lock);
        auto& indexed = indexedFolder(*library, root.getFullPathName());
        indexed.walkedWhole = rootWhole;
        indexed.walkedHere = true;
        // Files the index holds that a whole walk did not find (some it did not take as read) go from it too.
        if (rootWhole && !indexed.paths.empty())
        {
            std::unordered_set<juce::String> walked;
            walked.reserve(static_cast<size_t>(files.size()));
            for (const auto& file : files)
                walked.insert(file.getFullPathName());
            for (const auto& path : indexed.paths)
                if (walked.count(path) == 0)
                    library->toIndex[path] = std::nullopt;
        }
    }
    return results;
}

PresetLibraryCache::IndexedFolder& PresetLibraryCache::indexedFolder(Library& library, const juce::String& path)
{
    for (auto& folder : library.indexed)
        if (folder.path == path)
            return folder;
    library.indexed.push_back({});
    library.indexed.back().path = path;
    return library.indexed.back();
}

PresetLibraryCache::Indexed PresetLibraryCache::fromIndex(const PresetParameterTable& table, const juce::File& root,
                                                          const juce::File& index)
{
    return takeFromIndex(table, root, index, true);
}

void PresetLibraryCache::takeIndexForWalk(const PresetParameterTable& table, const juce::File& root,
                                          const juce::File& index)
{
    takeFromIndex(table, root, index, false);
}

bool PresetLibraryCache::knowsFolder(const PresetParameterTable& table, const juce::File& root)
{
    const auto rootPath = root.getFullPathName();
    const std::lock_guard<std::mutex> guard(lock);
    auto* library = libraryOf(table);
    if (library == nullptr)
        return false;
    for (const auto& folder : library->indexed)
        if (folder.path == rootPath && (folder.rowsTaken || folder.walkedHere))
            return true;
    return std::any_of(library->records.begin(), library->records.end(),
                       [&rootPath](const auto& record) { return folderBelow(record.first, rootPath).has_value(); });
}

std::shared_ptr<const PresetValues::Source>
PresetLibraryCache::valuesFromIndex(const PresetParameterTable& table, const juce::File& root, const juce::File& index)
{
    const std::lock_guard<std::mutex> guard(lock);
    auto* library = libraryOf(table);
    if (library == nullptr)
        return nullptr;
    return std::make_shared<const ValuesFromTheIndex>(index, root.getFullPathName(), library->tableKey, library->table);
}

PresetLibraryCache::Indexed PresetLibraryCache::takeFromIndex(const PresetParameterTable& table, const juce::File& root,
                                                              const juce::File& index, bool forList)
{
    Indexed indexed;
    Library* library = nullptr;
    const auto rootPath = root.getFullPathName();
    {
        const std::lock_guard<std::mutex> guard(lock);
        library = libraryOf(table);
        if (library == nullptr)
            return indexed;
        auto& folder = indexedFolder(*library, rootPath);
        // A list is made of the index once per process; a walk takes its rows where none were taken yet (the index
        // held none of the folder when the list was tried: another process may have written them since) and this
        // process never walked the folder (what it found then is newer).
        if (forList ? folder.loaded : folder.rowsTaken || folder.walkedHere)
            return indexed;
        folder.loaded = true;
        folder.rowsTaken = true;
        // Once this process has read below the folder, what it read is newer than the index: a list is not made of
        // the index then, while a walk takes the rows of the files not read (adoption keeps what was read).
        if (forList)
            for (const auto& [path, record] : library->records)
                if (folderBelow(path, rootPath).has_value())
                {
                    folder.rowsTaken = false;
                    return indexed;
                }
    }

    // Each row is checked as any outside input is: a path a walk could list, the name its file name gives. A row
    // that fails is as if the index had none for its file: the file is read.
    //
    // What a list needs is made of each row once, seen in place in its block as the index gives it (the folder's
    // rows are never all copied): its whole path, its name, its folder (one text for the rows of one folder in a
    // row). The values of its presets are made lazily (PresetValues::Batch), from the index's row or the file, when
    // they are first used: a process that lists from the index is one of many opening at once, and memory it
    // touches for the first time costs it far more than the work itself, so it makes of the index only what the
    // list and the records keep. On this thread alone: spread over several, the same work costs the process two to
    // three times the CPU (each thread's own heap is new memory too).
    struct Taken
    {
        juce::String path; // whole
        bool taken = false; // else not taken: the file is read
        bool preset = false;
        juce::String name, folder;
        FileStamp stamp;
        std::int64_t checkedNs = 0;
    };
    std::vector<Taken> rowsOfBlock;
    std::vector<juce::String> heldPaths; // files the index holds that are not taken
    std::vector<std::pair<juce::String, Record>> records;
    const auto rootUtf8 = (rootPath + juce::File::getSeparatorString()).toStdString();
    std::string wholePath = rootUtf8;
    const auto source = std::make_shared<const ValuesFromTheIndex>(index, rootPath, library->tableKey, library->table);
    const auto whole = PresetLibraryIndex::forEachBlock(
        index, rootPath, library->tableKey,
        [&](std::string_view bytes)
        {
            rowsOfBlock.clear();
            size_t presets = 0;
            std::string_view lastFolderBytes;
            juce::String lastFolder;
            bool anyFolder = false;
            PresetLibraryIndex::RowView row;
            for (size_t at = 0; at < bytes.size() && PresetLibraryIndex::nextRow(bytes, at, row);)
            {
                if (!isPresetPathBelowFolder(row.path))
                    continue;
                auto& taken = rowsOfBlock.emplace_back();
                wholePath.resize(rootUtf8.size());
                wholePath.append(row.path);
                taken.path = juce::String::fromUTF8(wholePath.data(), static_cast<int>(wholePath.size()));
                // The name is the file's name without its ending, as juce::File gives it (a file named only ".xml"
                // keeps it whole).
                const auto slash = row.path.rfind('/');
                const auto fileName = slash == std::string_view::npos ? row.path : row.path.substr(slash + 1);
                const auto name = fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : fileName;
                if (!PresetLibraryIndex::isTrusted(row.stamp, row.checkedNs) || row.name != name)
                    continue;
                taken.taken = true;
                taken.preset = row.preset;
                presets += row.preset ? 1 : 0;
                taken.name = juce::String::fromUTF8(row.name.data(), static_cast<int>(row.name.size()));
                const auto folder = slash == std::string_view::npos ? std::string_view() : row.path.substr(0, slash);
                if (!anyFolder || folder != lastFolderBytes)
                {
                    lastFolder = juce::String::fromUTF8(folder.data(), static_cast<int>(folder.size()));
                    lastFolderBytes = folder;
                    anyFolder = true;
                }
                taken.folder = lastFolder;
                taken.stamp = row.stamp;
                taken.checkedNs = row.checkedNs;
            }

            // The rows are spread evenly over the blocks by a hash of their paths: after the first, the lists are
            // made as large as the folder's rows will make them, never grown (and copied) again and again.
            if (records.empty())
            {
                records.reserve(rowsOfBlock.size() * PresetLibraryIndex::blocksPerFolder * 9 / 8);
                if (forList)
                    indexed.presets.reserve(presets * PresetLibraryIndex::blocksPerFolder * 9 / 8);
            }
            auto batch = std::make_shared<PresetValues::Batch>(source, table, presets);
            size_t next = 0;
            for (const auto& taken : rowsOfBlock)
                if (taken.taken && taken.preset)
                    batch->set(next++, taken.path, taken.stamp);
            const std::shared_ptr<const PresetValues::Batch> lazy = std::move(batch);
            next = 0;
            for (auto& taken : rowsOfBlock)
            {
                if (!taken.taken)
                {
                    heldPaths.push_back(std::move(taken.path));
                    continue;
                }
                const auto file = juce::File::createFileWithoutCheckingPath(taken.path);
                auto values = taken.preset ? PresetValues::Batch::share(lazy, next++) : nullptr;
                if (forList && values != nullptr && taken.name.isNotEmpty())
                    indexed.presets.push_back({taken.name, values, false, file, std::move(taken.folder)});
                records.emplace_back(std::move(taken.path), Record{file, std::move(taken.name), taken.stamp,
                                                                   std::move(values), 0, taken.checkedNs});
            }
        });
    if (!whole.has_value())
    {
        // Nothing taken: where another process writes the folder into the index later (the first processes ever,
        // opening at once), a walk here takes its rows then, instead of reading every file again.
        indexed.presets.clear();
        const std::lock_guard<std::mutex> guard(lock);
        indexedFolder(*library, rootPath).rowsTaken = false;
        return indexed;
    }
    indexed.found = true;
    indexed.whole = *whole;

    const std::lock_guard<std::mutex> guard(lock);
    auto& folder = indexedFolder(*library, rootPath);
    folder.heldWhole = *whole;
    for (auto& path : heldPaths)
        folder.paths.insert(std::move(path));
    // Taken as records by the next reading (adoptFromIndex), after the list of the index is out.
    if (library->fromIndex.empty())
        library->fromIndex = std::move(records);
    else
        std::move(records.begin(), records.end(), std::back_inserter(library->fromIndex));
    return indexed;
}

void PresetLibraryCache::takeFromIndexAgain(const PresetParameterTable& table, const juce::File& root)
{
    std::vector<Record> going;
    const auto rootPath = root.getFullPathName();
    const std::lock_guard<std::mutex> guard(lock);
    auto* library = libraryOf(table);
    if (library == nullptr)
        return;
    for (auto i = library->records.begin(); i != library->records.end();)
    {
        if (folderBelow(i->first, rootPath).has_value())
        {
            going.push_back(std::move(i->second));
            i = library->records.erase(i);
        }
        else
            ++i;
    }
    auto& pending = library->fromIndex;
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&](const std::pair<juce::String, Record>& taken)
                                 { return folderBelow(taken.first, rootPath).has_value(); }),
                  pending.end());
    auto& folder = indexedFolder(*library, rootPath);
    folder.loaded = false;
    folder.rowsTaken = false;
    folder.walkedHere = false;
    folder.paths.clear();
    folder.heldWhole.reset();
    folder.walkedWhole.reset();
}

void PresetLibraryCache::writeIndex(const PresetParameterTable& table, const juce::File& index,
                                    const juce::Array<juce::File>& roots, const std::atomic<bool>* stop)
{
    if (index == juce::File())
        return;
    Library* library = nullptr;
    {
        const std::lock_guard<std::mutex> guard(lock);
        library = libraryOf(table);
    }
    if (library == nullptr)
        return;
    // Never waited for: a writer held up by another process's turn, or a lock held across a fork by a thread the
    // child does not have, would otherwise stall this thread.
    const std::unique_lock<std::mutex> writing(library->writingIndex, std::try_to_lock);
    if (!writing.owns_lock())
        return;

    std::vector<PresetLibraryIndex::Change> changes;
    std::unordered_map<juce::String, std::optional<Record>> taking;
    {
        const std::lock_guard<std::mutex> guard(lock);
        // What lies below these folders is taken; the rest waits for a reading of its own folders.
        for (auto i = library->toIndex.begin(); i != library->toIndex.end();)
        {
            const auto below = std::any_of(roots.begin(), roots.end(), [&](const juce::File& root)
                                           { return folderBelow(i->first, root.getFullPathName()).has_value(); });
            if (below)
            {
                taking.insert(std::move(*i));
                i = library->toIndex.erase(i);
            }
            else
                ++i;
        }
        for (const auto& root : roots)
        {
            auto& folder = indexedFolder(*library, root.getFullPathName());
            PresetLibraryIndex::Change change;
            change.folder = folder.path;
            if (folder.walkedWhole.has_value() && folder.walkedWhole != folder.heldWhole)
            {
                change.walked = true;
                change.whole = *folder.walkedWhole;
            }
            changes.push_back(std::move(change));
        }
    }
    bool anything = false;
    for (size_t f = 0; f < changes.size(); ++f)
    {
        auto& change = changes[f];
        const auto start = change.folder.length() + 1;
        for (const auto& [path, record] : taking)
        {
            if (!folderBelow(path, change.folder).has_value())
                continue;
            const auto relative = path.substring(start).toStdString();
            if (!isPresetPathBelowFolder(relative))
                continue;
            if (!record.has_value())
            {
                change.gone.push_back(relative);
                continue;
            }
            PresetLibraryIndex::Row row;
            row.path = relative;
            row.stamp = record->stamp;
            row.preset = record->values != nullptr;
            row.name = record->name.toStdString();
            if (row.preset)
                row.values = record->values->toBytes();
            row.checkedNs = record->checkedNs;
            change.rows.push_back(std::move(row));
        }
        anything = anything || change.walked || !change.rows.empty() || !change.gone.empty();
    }
    if (!anything)
        return;

    const auto written = PresetLibraryIndex::store(index, library->tableKey, changes, stop);
    const std::lock_guard<std::mutex> guard(lock);
    if (!written)
    {
        // Tried again after the next reading; what was found since stays the newer.
        for (auto& [path, record] : taking)
            library->toIndex.emplace(path, std::move(record));
        return;
    }
    for (const auto& change : changes)
    {
        auto& folder = indexedFolder(*library, change.folder);
        if (change.walked)
            folder.heldWhole = change.whole;
        for (const auto& gone : change.gone)
            folder.paths.erase(change.folder + "/" + juce::String::fromUTF8(gone.data(), static_cast<int>(gone.size())));
    }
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

long PresetLibraryCache::filesReadForValuesSoFar()
{
    return presetFilesReadForValues.load(std::memory_order_relaxed);
}

PresetLibraryCache::ScopedPauseForTesting::ScopedPauseForTesting(size_t atFile, bool whileReading)
{
    auto& pause = pauseForTesting();
    const std::lock_guard<std::mutex> guard(pause.lock);
    pause.state = PauseForTesting::State::armed;
    pause.atFile = atFile;
    pause.whileReading = whileReading;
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
