#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The built app run as a child process, for the benchmarks that can only measure it from outside
// (its start, its memory). Its standard output is read line by line; its standard error goes to
// a file, to be shown when the run goes wrong.
class AppProcess {
public:
    struct Ending {
        int status = -1; // as waitpid reports it
    };

    // Starts `program` with `arguments` (argv[0] is added). started() says whether it did.
    AppProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& errorLogPath);
    // A child still running is killed and reaped.
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The next line of standard output without its newline; nothing at its end. A child that
    // writes no line within `timeoutSeconds` is taken to hang: it is killed, and nothing returned.
    // While it waits, `sample` runs about every `sampleSeconds`, to watch the child meanwhile.
    std::optional<std::string> readLine(double timeoutSeconds = 60, const std::function<void()>& sample = {},
                                        double sampleSeconds = 0.1);
    // Waits for the child to end (at most once).
    Ending wait();
    // A "<field>: N kB" line of /proc/<pid>/status (VmRSS, VmHWM), in kilobytes; nothing once the
    // child is gone.
    std::optional<long> statusKilobytes(const std::string& field) const;

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffered_;
    std::optional<Ending> ending_;
};
