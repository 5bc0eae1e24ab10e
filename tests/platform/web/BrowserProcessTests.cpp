#include "platform/web/BrowserProcess.h"
#include "platform/web/BrowserProfileDirectory.h"
#include "platform/web/DevToolsConnection.h"
#include "platform/web/DevToolsJson.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Processes of the group that still run. A member that has ended but that nobody reaped yet (its
// parent gone, the system's reaper slow) is not counted: it runs no more.
int runningMembersOfGroup(pid_t group) {
    int running = 0;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid pgrp ...: the command name may hold spaces and parentheses.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0, processGroup = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d %d", &state, &parent, &processGroup) == 3 &&
            processGroup == group && state != 'Z' && state != 'X')
            ++running;
    }
    return running;
}

// What each running member of the group is, as the browser names its processes on their command
// lines: "browser" for the browser itself, else its --type (a utility with its --utility-sub-type),
// each with "sandboxed" added when a seccomp filter confines it. The browser may rewrite its
// command line into one string, so arguments are split at spaces as well.
std::multiset<std::string> processKindsOfGroup(pid_t group) {
    std::multiset<std::string> kinds;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0, processGroup = 0;
        const int read = std::sscanf(line.c_str() + close + 1, " %c %d %d", &state, &parent, &processGroup);
        if (read != 3 || processGroup != group || state == 'Z' || state == 'X')
            continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        std::replace(text.begin(), text.end(), '\0', ' ');
        std::istringstream words(text);
        std::string word, type = "browser", subType;
        while (words >> word) {
            if (word.starts_with("--type="))
                type = word.substr(7);
            else if (word.starts_with("--utility-sub-type="))
                subType = " " + word.substr(19);
        }
        std::ifstream status(entry.path() / "status");
        bool sandboxed = false;
        while (std::getline(status, line))
            if (line.starts_with("Seccomp:"))
                sandboxed = std::atoi(line.c_str() + 8) != 0;
        kinds.insert(type + subType + (sandboxed ? " sandboxed" : ""));
    }
    return kinds;
}

// Points TMPDIR at a directory of the test's own for the life of the object.
class TemporaryDirectoryEnvironment {
public:
    TemporaryDirectoryEnvironment() {
        if (const char* previous = std::getenv("TMPDIR"))
            previous_ = previous;
        setenv("TMPDIR", directory_.path().c_str(), 1);
    }
    ~TemporaryDirectoryEnvironment() {
        if (previous_)
            setenv("TMPDIR", previous_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    const std::string& path() const { return directory_.path(); }
    bool isEmpty() const { return fs::is_empty(directory_.path()); }

private:
    TemporaryDirectory directory_;
    std::optional<std::string> previous_;
};

std::string writeExecutable(const std::string& directory, const std::string& name, const std::string& text) {
    const std::string path = directory + "/" + name;
    std::ofstream(path) << text;
    chmod(path.c_str(), 0755);
    return path;
}

// A pid that belonged to a process that has ended: a child that exited at once, reaped.
pid_t pidOfAnEndedProcess() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// Our own start time and pid namespace, as a profile directory's owner record holds them.
std::string ownStartTime() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int index = 3; index <= 22; ++index)
        fields >> field;
    return field;
}
std::string ownPidNamespace() {
    return fs::read_symlink("/proc/self/ns/pid").string();
}

// A profile directory as an app would have left it, its owner record holding `record`.
std::string makeProfile(const std::string& parent, const std::string& name,
                        std::optional<std::string> record) {
    const std::string path = parent + "/clatterbox-browser-" + name;
    fs::create_directory(path);
    std::ofstream(path + "/Local State") << "{}";
    if (record)
        std::ofstream(path + "/owner") << *record;
    return path;
}

Value waitForEvent(DevToolsConnection& connection, const std::string& wanted) {
    Value found;
    connection.setEventHandler("", [&](const std::string& method, const Value& params) {
        if (method == wanted)
            found = params;
    });
    RunLoop::main().runUntil([&] { return found || !connection.isConnected(); }, 10);
    connection.setEventHandler("", {});
    return found;
}

// Opens a blank page on the browser and answers its session; empty, with `error` set, when the
// browser does not.
std::string openPageSession(DevToolsConnection& connection, std::string& error) {
    Value target = connection.sendAndWait(
        "Target.createTarget", Value::dictionary({{"url", Value::string("about:blank")}}), {}, 30, &error);
    if (!target["targetId"].isString())
        return {};
    Value attached = connection.sendAndWait(
        "Target.attachToTarget",
        Value::dictionary({{"targetId", target["targetId"]}, {"flatten", Value::boolean(true)}}), {}, 30,
        &error);
    return attached["sessionId"].stringValue();
}

// The page's answer to `expression`, as JSON text, or the failure.
std::string evaluateInPage(DevToolsConnection& connection, const std::string& session,
                           const std::string& expression) {
    Value answer;
    connection.send("Runtime.evaluate",
                    Value::dictionary(
                        {{"expression", Value::string(expression)}, {"returnByValue", Value::boolean(true)}}),
                    session, [&](const Value& result, const std::optional<std::string>& failure) {
                        answer = failure ? Value::string(*failure) : result;
                    });
    if (!RunLoop::main().runUntil([&] { return bool(answer); }, 30))
        return "no answer";
    return answer.isString() ? answer.stringValue() : serializeDevToolsJson(answer["result"]["value"]);
}

} // namespace

TEST(BrowserProcess, StartsWithItsFlagsAloneAndTakesItsWholeGroupAlong) {
    // Not marked close-on-exec, and out of the way of those the shell uses: the child must close
    // it anyway.
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int stray = fcntl(null, F_DUPFD, 40);
    ::close(null);
    ASSERT_GE(stray, 0);
    // Stands in for the browser: reports its arguments and whether it inherited the stray
    // descriptor, leaves a child of its own running, then waits for the pipe to close.
    TemporaryDirectory scripts;
    TemporaryDirectoryEnvironment temporary;
    const std::string executable = writeExecutable(
        scripts.path(), "browser",
        "#!/bin/sh\n"
        "leak=false\n"
        "[ -e /proc/$$/fd/" +
            std::to_string(stray) +
            " ] && leak=true\n"
            "sleep 60 &\n"
            "printf '{\"method\":\"started\",\"params\":{\"leak\":%s,\"args\":\"%s\"}}\\0' \"$leak\" "
            "\"$*\" >&4\n"
            "read -r line <&3\n"
            "wait\n");

    // One left by an app that was killed: the launch clears it away.
    makeProfile(temporary.path(), "killed",
                std::to_string(pidOfAnEndedProcess()) + " 1 " + ownPidNamespace());

    std::string error;
    auto browser =
        BrowserProcess::launch({.executable = executable, .extraArguments = {"--lang=fr", "--x"}}, error);
    ::close(stray);
    ASSERT_TRUE(browser) << error;
    const std::string profile = browser->profileDirectory();
    EXPECT_EQ(fs::path(profile).parent_path(), fs::path(temporary.path()));
    EXPECT_TRUE(fs::path(profile).filename().string().starts_with("clatterbox-browser-"));
    struct stat info {};
    ASSERT_EQ(::stat(profile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    auto connection = DevToolsConnection::create(browser->commandFd(), browser->messageFd());
    browser->releaseDescriptors();
    Value started = waitForEvent(*connection, "started");
    ASSERT_TRUE(started);
    EXPECT_FALSE(started["leak"].boolValue());
    std::string expected = "--headless=new --disable-gpu --disable-quic --no-first-run "
                           "--disable-background-networking --disable-component-update --disable-sync "
                           "--user-data-dir=" +
                           profile + " --remote-debugging-pipe";
    if (geteuid() == 0)
        expected += " --no-sandbox --in-process-gpu --enable-features=NetworkServiceInProcess2";
    expected += " --lang=fr --x";
    EXPECT_EQ(started["args"].stringValue(), expected);

    const pid_t group = browser->pid();
    EXPECT_EQ(getpgid(group), group);
    EXPECT_EQ(runningMembersOfGroup(group), 2); // the shell and its sleep
    EXPECT_FALSE(browser->hasExited());
    browser->terminate();
    EXPECT_TRUE(browser->hasExited());
    EXPECT_EQ(::kill(-group, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(fs::exists(profile));
    EXPECT_TRUE(temporary.isEmpty());
    browser->terminate();
}

TEST(BrowserProcess, ABrowserThatCannotStartIsReportedAtLaunch) {
    TemporaryDirectory scripts;
    TemporaryDirectoryEnvironment temporary;
    struct Case {
        std::string executable;
        std::string error;
    };
    const std::string notAProgram = writeExecutable(scripts.path(), "not-a-program", "no interpreter line\n");
    const Case cases[] = {
        {scripts.path() + "/missing", "browser not found at " + scripts.path() + "/missing"},
        {notAProgram, "cannot run the browser at " + notAProgram + ": Exec format error"},
        {"", "no browser executable given"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(BrowserProcess::launch({.executable = c.executable}, error)) << c.executable;
        EXPECT_EQ(error, c.error);
    }
    EXPECT_TRUE(temporary.isEmpty());
}

TEST(BrowserProfileDirectory, OnlyProfilesWhoseMakerHasEndedAreRemoved) {
    TemporaryDirectory temporary;
    TemporaryDirectory elsewhere;
    const std::string parent = temporary.path();
    const std::string ours = std::to_string(getpid());
    const std::string here = " " + ownPidNamespace() + "\n";
    struct Case {
        const char* name;
        std::optional<std::string> record;
        bool removed;
    };
    const Case cases[] = {
        {"ended", std::to_string(pidOfAnEndedProcess()) + " 12345" + here, true},
        {"pid-reused", ours + " " + ownStartTime() + "1" + here, true},
        {"alive", ours + " " + ownStartTime() + here, false},
        {"no-record", std::nullopt, false},
        {"garbage", "a kettle\n", false},
        {"negative-pid", "-1 5" + here, false},
        {"other-container", std::to_string(pidOfAnEndedProcess()) + " 12345 pid:[1]\n", false},
    };
    for (const Case& c : cases)
        makeProfile(parent, c.name, c.record);
    // Not profiles: a link to a directory elsewhere, and a directory of another name.
    const std::string target = makeProfile(elsewhere.path(), "target", "999999999 1" + here);
    fs::create_directory_symlink(target, parent + "/clatterbox-browser-link");
    fs::create_directory(parent + "/other");

    std::string error;
    const auto made = BrowserProfileDirectory::create(parent, error);
    ASSERT_TRUE(made) << error;

    EXPECT_EQ(BrowserProfileDirectory::removeAbandoned(parent), 2);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(parent + "/clatterbox-browser-" + c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::exists(*made)) << "this process's own";
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(parent + "/clatterbox-browser-link"));
    EXPECT_TRUE(fs::exists(parent + "/other"));
    EXPECT_EQ(BrowserProfileDirectory::removeAbandoned(parent + "/missing"), 0);
}

TEST(BrowserProcess, TheRealBrowserAnswersInAPageSession) {
    if (::access(BrowserProcess::defaultExecutable().c_str(), X_OK) != 0)
        GTEST_SKIP() << "no browser at " << BrowserProcess::defaultExecutable();
    std::string error;
    auto browser = BrowserProcess::launch({}, error);
    ASSERT_TRUE(browser) << error;
    const std::string profile = browser->profileDirectory();
    const pid_t group = browser->pid();
    auto connection = DevToolsConnection::create(browser->commandFd(), browser->messageFd());
    browser->releaseDescriptors();

    // A first start reads the browser from disk; a generous bound, not an expected time.
    Value version = connection->sendAndWait("Browser.getVersion", Value(), {}, 60, &error);
    ASSERT_TRUE(version) << error;
    EXPECT_FALSE(version["product"].stringValue().empty());

    const std::string session = openPageSession(*connection, error);
    ASSERT_FALSE(session.empty()) << error;
    EXPECT_EQ(evaluateInPage(*connection, session, "1+2"), "3");

    connection.reset();
    browser->terminate();
    EXPECT_EQ(::kill(-group, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(runningMembersOfGroup(group), 0);
    EXPECT_FALSE(fs::exists(profile));
}

TEST(BrowserProcess, TheRealBrowserRunsItsCompositorAndNetworkInItsOwnProcessOnlyWithoutItsSandbox) {
    if (::access(BrowserProcess::defaultExecutable().c_str(), X_OK) != 0)
        GTEST_SKIP() << "no browser at " << BrowserProcess::defaultExecutable();
    std::string error;
    auto browser = BrowserProcess::launch({}, error);
    ASSERT_TRUE(browser) << error;
    auto connection = DevToolsConnection::create(browser->commandFd(), browser->messageFd());
    browser->releaseDescriptors();
    Value version = connection->sendAndWait("Browser.getVersion", Value(), {}, 60, &error);
    ASSERT_TRUE(version) << error;
    // A page that has run a script: its renderer, and every helper the browser starts, are up.
    const std::string session = openPageSession(*connection, error);
    ASSERT_FALSE(session.empty()) << error;
    ASSERT_EQ(evaluateInPage(*connection, session, "1+2"), "3");

    const std::multiset<std::string> kinds = processKindsOfGroup(browser->pid());
    if (geteuid() == 0) {
        const std::set<std::string> distinct(kinds.begin(), kinds.end());
        EXPECT_EQ(distinct, (std::set<std::string>{"browser", "renderer", "zygote"}))
            << ::testing::PrintToString(kinds);
    } else {
        // The page's renderer stays confined.
        EXPECT_EQ(kinds.count("renderer sandboxed"), 1u) << ::testing::PrintToString(kinds);
    }
    connection.reset();
    browser->terminate();
}
