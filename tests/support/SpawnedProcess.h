#pragma once

#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace test_support
{
// Starts `path` with `arguments` (the first is the program's name) in this process's environment, less the
// variables whose names `replaced` lists, plus `added` ("NAME=value"). A fresh process, never a fork: a fork of a
// process whose other threads hold the allocator's locks may hang in the child. The pid, or -1.
inline pid_t spawnProcess(const std::string& path, std::vector<std::string> arguments,
                          const std::vector<std::string>& added, const std::vector<std::string>& replaced = {},
                          const posix_spawn_file_actions_t* actions = nullptr)
{
    std::vector<std::string> environment;
    for (auto** variable = environ; *variable != nullptr; ++variable)
    {
        bool keep = true;
        for (const auto& name : replaced)
            keep = keep && !(std::strncmp(*variable, name.c_str(), name.size()) == 0 && (*variable)[name.size()] == '=');
        if (keep)
            environment.emplace_back(*variable);
    }
    environment.insert(environment.end(), added.begin(), added.end());

    std::vector<char*> argv, envp;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, path.c_str(), actions, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}
} // namespace test_support
