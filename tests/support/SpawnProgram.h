#pragma once

#include <functional>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <vector>

// Changes to the test's environment for a program it starts: a value of none removes the variable.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Starts `arguments` (the program's path first; nothing goes through a shell) with the test's
// environment changed as given and standard input from /dev/null. `setUp` adds what else the
// program's start needs (its output, its folder, descriptors handed on). The process id, or -1
// with `error` saying why.
pid_t spawnProgram(const std::vector<std::string>& arguments, const EnvironmentChanges& environment,
                   const std::function<void(posix_spawn_file_actions_t&)>& setUp, std::string& error);
