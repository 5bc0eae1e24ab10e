#include "SpawnProgram.h"

#include <cstring>
#include <fcntl.h>

extern char** environ;

pid_t spawnProgram(const std::vector<std::string>& arguments, const EnvironmentChanges& environment,
                   const std::function<void(posix_spawn_file_actions_t&)>& setUp, std::string& error) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        if (!environment.contains(variable.substr(0, variable.find('='))))
            variables.push_back(variable);
    }
    for (const auto& [name, value] : environment)
        if (value)
            variables.push_back(name + "=" + *value);
    std::vector<char*> argv, envp;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const auto& variable : variables)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (setUp)
        setUp(actions);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        error = "cannot start " + arguments.front() + ": " + std::strerror(failed);
        return -1;
    }
    return pid;
}
