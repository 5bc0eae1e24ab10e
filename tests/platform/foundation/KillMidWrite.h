#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Kills a writer in the middle of its work and looks at what it leaves. A forked child rewrites
// one file through `write`, alternating the two contents and telling the parent through a pipe
// when each write starts and ends; the parent lets a varied number of writes start, waits a
// varied moment into the last one and sends SIGKILL. The file must then hold exactly one of the
// two contents: never a mix, never a part, never nothing.
class KillMidWrite {
public:
    using Writer = std::function<bool(const std::string& contents)>;

    // Contents large enough that a write takes a while, differing in every byte.
    static std::pair<std::string, std::string> largeContents(std::size_t size = 6 * 1024 * 1024) {
        std::string first(size, 'a');
        std::string second(size, 'b');
        for (std::size_t i = 0; i < size; i += 4096) {
            first[i] = '\n';
            second[i] = '\n';
        }
        return {std::move(first), std::move(second)};
    }

    static std::optional<std::string> contentsOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // Runs the rounds; `read` gives what the file holds now (by default, its bytes). Returns how
    // many kills landed while a write was under way, which must be some for the test to mean
    // anything.
    static int run(const std::string& path, const std::string& first, const std::string& second,
                   const Writer& write, int rounds = 16,
                   const std::function<std::optional<std::string>()>& read = {}) {
        const auto current = [&] { return read ? read() : contentsOf(path); };
        EXPECT_TRUE(write(first));
        int killsMidWrite = 0;
        for (int round = 0; round < rounds; ++round) {
            int report[2];
            if (::pipe(report) != 0) {
                ADD_FAILURE() << "no pipe";
                return killsMidWrite;
            }
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(report[0]);
                for (unsigned n = 0;; ++n) {
                    if (::write(report[1], "s", 1) != 1)
                        ::_exit(1);
                    const bool ok = write(n % 2 == 0 ? second : first);
                    if (::write(report[1], ok ? "d" : "f", 1) != 1)
                        ::_exit(1);
                }
            }
            ::close(report[1]);
            if (child < 0) {
                ADD_FAILURE() << "no child";
                ::close(report[0]);
                return killsMidWrite;
            }
            // Into the first write, or one of the next two; at a moment that moves through the
            // write from round to round.
            const int starts = 1 + round % 3;
            int seen = 0;
            char last = 0;
            while (seen < starts && ::read(report[0], &last, 1) == 1) {
                if (last == 's')
                    ++seen;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(round * 397 % 4000));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            char rest[256];
            for (ssize_t got; (got = ::read(report[0], rest, sizeof rest)) > 0;)
                last = rest[got - 1];
            ::close(report[0]);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended by itself";
            if (last == 'f')
                ADD_FAILURE() << "a write failed in round " << round;
            if (last == 's')
                ++killsMidWrite;

            const auto found = current();
            if (!found) {
                ADD_FAILURE() << "no file after the kill in round " << round;
                return killsMidWrite;
            }
            if (*found != first && *found != second) {
                ADD_FAILURE() << "a mixed or partial file (" << found->size()
                              << " bytes) after the kill in round " << round;
                return killsMidWrite;
            }
        }
        return killsMidWrite;
    }
};
