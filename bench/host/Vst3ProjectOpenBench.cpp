// A host opening a project of 16 tracks with WUMP through the built WUMP.vst3: the bundle loaded and 16 instances
// made as a host makes them from a project (created from the description its plug-in scan kept, the project's
// state set, prepared to play), one after another on the message thread; with a user preset library of 50,000
// presets as the program writes them, and with an empty one.
//
// Each opening runs in a process of its own, started afresh (this program again, running only the opening): the
// bundle stays loaded until its process ends, and with it the process's preset library and whatever reading it
// is still doing, so a second opening in one process would time a library already read. The time is the
// opening's, from the bundle's loading to the 16th instance prepared, as the host waits for it; beside it, the
// message thread's CPU time over the opening, the closing of the 16 instances, and the whole life of the
// process from its start to its end (which waits for nothing the library still reads).
//
// The description and the project's state come from an instance of the bundle in this process, with an empty
// home of its own.
// The DSP module first: the X declarations that the bundle host asks for break it.
#include <juce_dsp/juce_dsp.h>

#include "tests/host/BundleHost.h"

#include "bench/presets/BenchPresetLibrary.h"
#include "tests/support/TemporaryAppData.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace host_project
{
constexpr int instances = 16;
// Set in the environment of a process that runs one opening: the folder that holds the project.
constexpr const char* projectVariable = "WUMP_BENCH_PROJECT_FOLDER";
const char* const openingName = "host_project::BM_OpenTheProjectHere";

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What a project folder holds: a home whose user preset folder is the library, and what the host kept.
struct ProjectFolder
{
    explicit ProjectFolder(const juce::File& root) : root(root) {}

    juce::File home() const { return root.getChildFile("home"); }
    juce::File config() const { return home().getChildFile(".config"); }
    juce::File description() const { return root.getChildFile("description.xml"); }
    juce::File state() const { return root.getChildFile("state.bin"); }
    juce::File result() const { return root.getChildFile("result.txt"); }

    const juce::File root;
};

// The opening itself, in the process the benchmark below starts: writes the opening's seconds, the message
// thread's CPU seconds over it and the closing's seconds into the project folder's result.
void BM_OpenTheProjectHere(benchmark::State& state)
{
    const ProjectFolder project(juce::File(juce::String(std::getenv(projectVariable))));
    juce::PluginDescription description;
    const auto descriptionXml = juce::XmlDocument::parse(project.description());
    juce::MemoryBlock projectState;
    if (descriptionXml == nullptr || !description.loadFromXml(*descriptionXml) ||
        !project.state().loadFileAsData(projectState))
    {
        state.SkipWithError("the project folder holds no description or state");
        return;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    juce::VST3PluginFormat format;
    for (auto _ : state)
    {
        const auto started = std::chrono::steady_clock::now();
        const auto cpuStarted = threadSeconds();
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> tracks;
        for (int i = 0; i < instances; ++i)
        {
            juce::String error;
            auto instance = format.createInstanceFromDescription(description, 48000.0, 512, error);
            if (instance == nullptr)
            {
                state.SkipWithError(("the bundle gave no instance: " + error).toRawUTF8());
                return;
            }
            instance->setStateInformation(projectState.getData(), static_cast<int>(projectState.getSize()));
            instance->prepareToPlay(48000.0, 512);
            tracks.push_back(std::move(instance));
        }
        const auto opening = secondsSince(started);
        const auto openingCpu = threadSeconds() - cpuStarted;

        const auto closingStarted = std::chrono::steady_clock::now();
        while (!tracks.empty())
            tracks.pop_back();
        const auto closing = secondsSince(closingStarted);

        project.result().replaceWithText(juce::String(opening, 6) + " " + juce::String(openingCpu, 6) + " " +
                                         juce::String(closing, 6));
    }
}

// Registered only in a process started to open a project, so a run of every benchmark does not meet it.
[[maybe_unused]] const bool openingRegistered =
    std::getenv(projectVariable) != nullptr &&
    benchmark::RegisterBenchmark(openingName, BM_OpenTheProjectHere)->Iterations(1) != nullptr;

// This program again, running only the opening, with the project's home as its home; what went wrong when it could
// not be started or did not end well, else empty.
std::string openInAFreshProcess(const ProjectFolder& project)
{
    const auto program = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    const std::string filter = std::string("--benchmark_filter=^") + openingName + "/";
    std::vector<std::string> arguments{program.toStdString(), filter};

    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string entry(*variable);
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
            entry.rfind(std::string(projectVariable) + "=", 0) != 0)
            variables.push_back(entry);
    }
    variables.push_back("HOME=" + project.home().getFullPathName().toStdString());
    variables.push_back("XDG_CONFIG_HOME=" + project.config().getFullPathName().toStdString());
    variables.push_back(std::string(projectVariable) + "=" + project.root.getFullPathName().toStdString());

    const auto pointers = [](std::vector<std::string>& strings)
    {
        std::vector<char*> list;
        for (auto& text : strings)
            list.push_back(text.data());
        list.push_back(nullptr);
        return list;
    };
    auto argv = pointers(arguments);
    auto envp = pointers(variables);

    // Its report is not this run's.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const auto spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return "the opening's process could not be started";
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return "the opening's process was lost";
    if (WIFSIGNALED(status))
        return "the opening's process ended on signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the opening's process ended with " + std::to_string(WEXITSTATUS(status));
    return {};
}

void BM_Vst3SixteenInstances(benchmark::State& state)
{
    const auto presets = static_cast<int>(state.range(0));
    const BundleHost host({});
    juce::String error;
    auto scanned = host.createInstance(error);
    if (host.description() == nullptr || scanned == nullptr)
    {
        state.SkipWithError("the bundle did not load");
        return;
    }

    const ProjectFolder project(juce::File::getSpecialLocation(juce::File::tempDirectory)
                                    .getChildFile("wump_bench_project_" + juce::Uuid().toString()));
    const auto userPresets = TemporaryAppData::presetsBelow(project.config());
    userPresets.getParentDirectory().createDirectory();
    if (presets > 0)
        bench_library::library(presets, bench_library::othersBeside(presets)).createSymbolicLink(userPresets, true);
    else
        userPresets.createDirectory();
    juce::MemoryBlock projectState;
    scanned->getStateInformation(projectState);
    scanned.reset();
    project.description().replaceWithText(host.description()->createXml()->toString());
    project.state().replaceWithData(projectState.getData(), projectState.getSize());

    double cpu = 0.0, closing = 0.0, process = 0.0;
    int openings = 0;
    for (auto _ : state)
    {
        project.result().deleteFile();
        const auto started = std::chrono::steady_clock::now();
        const auto failed = openInAFreshProcess(project);
        const auto life = secondsSince(started);
        const auto figures = juce::StringArray::fromTokens(project.result().loadFileAsString(), " ", "");
        if (!failed.empty() || figures.size() != 3)
        {
            state.SkipWithError(failed.empty() ? "the opening's process wrote no figures" : failed.c_str());
            break;
        }
        state.SetIterationTime(figures[0].getDoubleValue());
        cpu += figures[1].getDoubleValue();
        closing += figures[2].getDoubleValue();
        process += life;
        ++openings;
    }
    if (openings > 0)
    {
        state.counters["msg_cpu_ms"] = 1000.0 * cpu / openings;
        state.counters["closing_ms"] = 1000.0 * closing / openings;
        state.counters["process_ms"] = 1000.0 * process / openings;
    }

    // The link is removed, never followed.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(project.root.getFullPathName().toStdString()), ignored);
}
BENCHMARK(BM_Vst3SixteenInstances)
    ->ArgName("presets")
    ->Arg(0)
    ->Arg(50000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace host_project
