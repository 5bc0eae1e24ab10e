#include "AppProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

AppProcess::AppProcess(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& errorLogPath) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLogPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0)
        pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    output_ = pipeEnds[0];
}

AppProcess::~AppProcess() {
    if (started() && !ending_) {
        kill(pid_, SIGKILL);
        wait();
    }
    if (output_ >= 0)
        close(output_);
}

std::optional<std::string> AppProcess::readLine(double timeoutSeconds, const std::function<void()>& sample,
                                                double sampleSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (true) {
        if (auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (output_ < 0)
            return std::nullopt;
        if (sample)
            sample();
        const auto sampleInterval = std::chrono::milliseconds(static_cast<long>(sampleSeconds * 1000) + 1);
        const auto slice = sample ? std::min(left, sampleInterval) : left;
        pollfd waiting{output_, POLLIN, 0};
        int ready = slice.count() > 0 ? poll(&waiting, 1, static_cast<int>(slice.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        // Only the next sample's turn: the deadline is still ahead.
        if (ready == 0 && slice < left)
            continue;
        if (ready <= 0) {
            if (started() && !ending_)
                kill(pid_, SIGKILL);
            return std::nullopt;
        }
        char chunk[4096];
        ssize_t count = read(output_, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return std::nullopt;
        buffered_.append(chunk, static_cast<std::size_t>(count));
    }
}

AppProcess::Ending AppProcess::wait() {
    if (ending_ || !started())
        return ending_.value_or(Ending{});
    Ending ending;
    while (waitpid(pid_, &ending.status, 0) < 0 && errno == EINTR) {
    }
    ending_ = ending;
    return ending;
}

std::optional<long> AppProcess::statusKilobytes(const std::string& field) const {
    if (!started() || ending_)
        return std::nullopt;
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return std::nullopt;
}
