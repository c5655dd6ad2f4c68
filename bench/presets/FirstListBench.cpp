// The first list of a process: a host that runs each plug-in in its own process (or a host started anew) makes an
// instance, and the preset menu, next and previous wait for the library's list. Each run is a fresh process
// (wump_first_list_probe, built beside this program) with a library of presets exactly as the program writes them,
// a sound or a picture beside each, flat or in 20 folders:
// - warm: the index of the library and the image of the last walk's list are there, written by an earlier process,
//   and nothing changed since;
// - cold: neither (the first process ever, or the cache folder emptied);
// - idle, or with every core busy: as many threads as the machine has cores spin at normal priority in this
//   process while the probe runs.
// Timed: the probe's first list (manual time); beside it the time to the list of the reading it asked for, the
// probe's CPU time, and the floors measured in the same run under the same load: a readdir + stat walk of the
// library on one thread, and (cold) a readdir + read + parse of every file on the cores the process may use.
//
// BM_SixteenProcessesAtOnce starts 16 probes at once against a warm index and sets the CPU of all beside that of
// one probe alone, and counts the walks they made between them.
//
// Beside each probe's CPU, the library's own: the probe's less that of a probe of an empty library (JUCE and the
// processor), measured in the same run under the same load (16 at once for 16 at once).
#include "bench/presets/BenchPresetLibrary.h"
#include "presets/PresetValues.h"
#include "presets/SafeXml.h"
#include "tests/support/SpawnedProcess.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Every core kept busy at normal priority while it lives.
class BusyCores
{
public:
    explicit BusyCores(bool busy)
    {
        if (!busy)
            return;
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            threads.emplace_back(
                [this]
                {
                    volatile unsigned long spin = 0;
                    while (!stop.load(std::memory_order_relaxed))
                        spin = spin + 1;
                });
    }
    ~BusyCores()
    {
        stop = true;
        for (auto& thread : threads)
            thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

// The file system's floor for knowing a library has not changed: every folder listed and every entry's stat.
void walkAndStat(int parent, const char* name, long& files, bool readAndParse, std::vector<std::string>* paths,
                 const std::string& path)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr)
    {
        ::close(fd);
        return;
    }
    while (const auto* entry = ::readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat info;
        if (::fstatat(fd, entry->d_name, &info, 0) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            walkAndStat(fd, entry->d_name, files, readAndParse, paths, path + "/" + entry->d_name);
        else
        {
            ++files;
            if (paths != nullptr && std::strstr(entry->d_name, ".xml") != nullptr)
                paths->push_back(path + "/" + entry->d_name);
        }
    }
    ::closedir(dir);
}

double statWalkFloorMs(const juce::File& folder)
{
    long files = 0;
    const auto start = Clock::now();
    const auto path = folder.getFullPathName().toStdString();
    walkAndStat(AT_FDCWD, path.c_str(), files, false, nullptr, path);
    benchmark::DoNotOptimize(files);
    return msSince(start);
}

// readdir + read and parse of every preset, on as many threads as the machine has cores.
double readAndParseFloorMs(const juce::File& folder)
{
    const auto start = Clock::now();
    long files = 0;
    std::vector<std::string> paths;
    const auto path = folder.getFullPathName().toStdString();
    walkAndStat(AT_FDCWD, path.c_str(), files, true, &paths, path);
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        threads.emplace_back(
            [&]
            {
                for (auto i = next++; i < paths.size(); i = next++)
                {
                    const auto read = readXmlFileOutline(juce::File(paths[i]), PresetValues::maxPresetFileBytes,
                                                         PresetValues::attributeNames());
                    benchmark::DoNotOptimize(read.readable);
                }
            });
    for (auto& thread : threads)
        thread.join();
    return msSince(start);
}

struct ProbeResult
{
    double first = -1, read = -1, cpu = -1;
    int presets = 0;
    bool complete = false;
    long walks = 0;
};

std::string probePath()
{
    char self[4096] = {};
    const auto length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return {};
    return std::filesystem::path(std::string(self, static_cast<size_t>(length))).parent_path() /
           "wump_first_list_probe";
}

// Starts a probe (not waited for); its output comes through the returned descriptor.
pid_t startProbe(const TemporaryAppData& folders, const juce::File& cache, int& output)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    const auto probe = probePath();
    const auto pid = test_support::spawnProcess(
        probe, {probe, folders.user().getFullPathName().toStdString(), folders.common().getFullPathName().toStdString()},
        {"XDG_CACHE_HOME=" + cache.getFullPathName().toStdString()}, {"XDG_CACHE_HOME"}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    output = pipe[0];
    return pid;
}

ProbeResult finishProbe(pid_t pid, int output)
{
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(output, buffer, sizeof(buffer))) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(output);
    int status = 0;
    if (pid > 0)
        ::waitpid(pid, &status, 0);
    ProbeResult result;
    int complete = 0;
    if (std::sscanf(text.c_str(), "first=%lf read=%lf cpu=%lf presets=%d complete=%d walks=%ld", &result.first,
                    &result.read, &result.cpu, &result.presets, &complete, &result.walks) == 6)
        result.complete = complete != 0;
    return result;
}

ProbeResult runProbe(const TemporaryAppData& folders, const juce::File& cache)
{
    int output = -1;
    const auto pid = startProbe(folders, cache, output);
    return finishProbe(pid, output);
}

// `count` probes started at once, each result once all have ended.
std::vector<ProbeResult> runProbesAtOnce(const TemporaryAppData& folders, const juce::File& cache, int count)
{
    std::vector<std::pair<pid_t, int>> probes;
    for (int i = 0; i < count; ++i)
    {
        int output = -1;
        const auto pid = startProbe(folders, cache, output);
        probes.emplace_back(pid, output);
    }
    std::vector<ProbeResult> results;
    for (auto& [pid, output] : probes)
        results.push_back(finishProbe(pid, output));
    return results;
}

// Folders with no preset, and a cache of their own: a probe of them costs what JUCE and the processor cost.
struct EmptyLibrary
{
    EmptyLibrary()
    {
        folders.userPresets().createDirectory();
        folders.factoryPresets().createDirectory();
    }

    // The CPU of `count` probes at once, in all; -1 where one failed.
    double cpuMs(int count = 1) const
    {
        double cpu = 0;
        for (const auto& result : runProbesAtOnce(folders, cache, count))
        {
            if (result.read < 0)
                return -1;
            cpu += result.cpu;
        }
        return cpu;
    }

    TemporaryAppData folders;
    juce::File cache = folders.root.getChildFile("cache");
};

// A library as the program writes it: in 20 folders, or flat.
juce::File libraryOf(int presets, bool flat)
{
    return flat ? bench_library::flatLibrary(presets, true)
                : bench_library::library(presets, bench_library::othersBeside(presets));
}

// Makes `library` the user preset folder of `folders` (through a link), with an empty factory folder; returns the
// cache folder its probes keep the index in.
juce::File useAsUserPresets(const TemporaryAppData& folders, const juce::File& library)
{
    folders.userPresets().getParentDirectory().createDirectory();
    library.createSymbolicLink(folders.userPresets(), true);
    folders.factoryPresets().createDirectory();
    return folders.root.getChildFile("cache");
}

bool report(benchmark::State& state, const ProbeResult& result, int presets)
{
    if (result.read < 0 || result.presets < presets || !result.complete)
    {
        state.SkipWithError(("probe listed " + std::to_string(result.presets) + " of " + std::to_string(presets) +
                             (result.complete ? "" : ", not every preset"))
                                .c_str());
        return false;
    }
    return true;
}

// range(0): presets; range(1): 1 flat, 0 in 20 folders; range(2): 1 warm, 0 cold; range(3): 1 every core busy.
void BM_FirstListPerProcess(benchmark::State& state)
{
    const auto presets = static_cast<int>(state.range(0));
    const bool flat = state.range(1) != 0, warm = state.range(2) != 0, busy = state.range(3) != 0;
    TemporaryAppData folders;
    const auto library = libraryOf(presets, flat);
    const auto cache = useAsUserPresets(folders, library);

    // A first process writes the index (and brings the library into the page cache).
    if (!report(state, runProbe(folders, cache), presets))
        return;
    const EmptyLibrary empty;

    double readMs = 0, cpuMs = 0, emptyCpuMs = 0, statFloor = 0, parseFloor = 0;
    for (auto _ : state)
    {
        if (!warm)
            cache.deleteRecursively();
        ProbeResult result;
        {
            const BusyCores load(busy);
            statFloor += statWalkFloorMs(library);
            result = runProbe(folders, cache);
            emptyCpuMs += empty.cpuMs();
        }
        if (!warm)
            parseFloor += readAndParseFloorMs(library);
        if (!report(state, result, presets))
            return;
        state.SetIterationTime(result.first / 1000.0);
        readMs += result.read;
        cpuMs += result.cpu;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["read_ms"] = readMs / n;
    state.counters["cpu_ms"] = cpuMs / n;
    state.counters["empty_cpu_ms"] = emptyCpuMs / n;
    state.counters["lib_cpu_ms"] = (cpuMs - emptyCpuMs) / n;
    state.counters["floor_stat_ms"] = statFloor / n;
    if (!warm)
        state.counters["floor_parse_ms"] = parseFloor / n;
}

void BM_SixteenProcessesAtOnce(benchmark::State& state)
{
    const auto presets = static_cast<int>(state.range(0));
    const bool warm = state.range(1) != 0;
    TemporaryAppData folders;
    const auto cache = useAsUserPresets(folders, libraryOf(presets, false));
    if (!report(state, runProbe(folders, cache), presets))
        return;

    const EmptyLibrary empty;
    constexpr int processes = 16;

    double oneCpu = 0, allCpu = 0, emptyOneCpu = 0, emptyAllCpu = 0, lastRead = 0, walks = 0;
    for (auto _ : state)
    {
        if (!warm)
            cache.deleteRecursively();
        const auto one = runProbe(folders, cache);
        if (!report(state, one, presets))
            return;
        oneCpu += one.cpu;
        if (!warm)
            cache.deleteRecursively();

        const auto start = Clock::now();
        double cpu = 0;
        for (const auto& result : runProbesAtOnce(folders, cache, processes))
        {
            if (!report(state, result, presets))
                return;
            cpu += result.cpu;
            walks += static_cast<double>(result.walks);
        }
        lastRead += msSince(start);
        allCpu += cpu;
        state.SetIterationTime(msSince(start) / 1000.0);

        const auto emptyOne = empty.cpuMs(), emptyAll = empty.cpuMs(processes);
        if (emptyOne < 0 || emptyAll < 0)
        {
            state.SkipWithError("a probe of the empty library failed");
            return;
        }
        emptyOneCpu += emptyOne;
        emptyAllCpu += emptyAll;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["one_cpu_ms"] = oneCpu / n;
    state.counters["all_cpu_ms"] = allCpu / n;
    state.counters["all_over_one"] = allCpu / std::max(1.0, oneCpu);
    state.counters["empty_one_cpu_ms"] = emptyOneCpu / n;
    state.counters["empty_all_cpu_ms"] = emptyAllCpu / n;
    state.counters["one_lib_cpu_ms"] = (oneCpu - emptyOneCpu) / n;
    state.counters["all_lib_cpu_ms"] = (allCpu - emptyAllCpu) / n;
    state.counters["lib_all_over_one"] = (allCpu - emptyAllCpu) / std::max(1.0, oneCpu - emptyOneCpu);
    state.counters["walks"] = walks / n;
    state.counters["last_read_ms"] = lastRead / n;
}
} // namespace

BENCHMARK(BM_FirstListPerProcess)
    ->ArgNames({"presets", "flat", "warm", "busy"})
    ->ArgsProduct({{10000, 50000, 100000}, {0, 1}, {1, 0}, {0, 1}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixteenProcessesAtOnce)
    ->ArgNames({"presets", "warm"})
    ->Args({50000, 1})
    ->Args({50000, 0})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
