#include "platform/web/DevToolsConnection.h"
#include "tests/platform/web/BrowserTestSupport.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using Calls = std::vector<std::string>;

// Beyond this, one process of the browser holds more than any bound of ours allows: the page is
// taking the machine's memory. The pages below stop by themselves at about 1.5 GB, so that a
// missing bound costs the machine no more than that.
constexpr long unboundedKilobytes = 1280L * 1024;
// A hog's renderer may take a while to fail on a busy machine (its collector works hard near the
// bound first).
constexpr double hogWait = 120;

// The group of the browser's process (not its session or a helper's own group) as /proc/<pid>/stat
// shows it, or -1.
pid_t processGroupOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold anything, the closing parenthesis included: fields follow the last.
    const auto end = text.rfind(')');
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(end + 1));
    std::string state;
    pid_t parent = 0, group = -1;
    fields >> state >> parent >> group;
    return fields ? group : -1;
}

long residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// The largest resident set among the browser's processes (its renderers are in its group).
long largestBrowserProcessKilobytes(pid_t browser) {
    long largest = 0;
    DIR* proc = opendir("/proc");
    if (!proc)
        return 0;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || processGroupOf(static_cast<pid_t>(pid)) != browser)
            continue;
        largest = std::max(largest, residentKilobytes(static_cast<pid_t>(pid)));
    }
    closedir(proc);
    return largest;
}

class BrowserMemoryBoundsTest : public BrowserTest {
protected:
    // Waits (real time, bounded) for `done`, or until a process of the browser holds more than
    // any bound allows; answers the largest resident set seen meanwhile.
    long waitWatchingMemory(const std::function<bool()>& done, double seconds) {
        long largest = 0;
        RunLoop::main().runUntil(
            [&] {
                largest = std::max(largest, largestBrowserProcessKilobytes(sharedEngine()->browserPid()));
                return largest > unboundedKilobytes || done();
            },
            seconds);
        return largest;
    }
    bool loadFailed() const {
        return std::any_of(delegate->calls.begin(), delegate->calls.end(),
                           [](const std::string& call) { return call.rfind("fail", 0) == 0; });
    }

    // The page targets the page of `view` has opened and that are still there.
    std::size_t openPopups() {
        auto page = ChromiumWebPage::of(*view);
        std::string error;
        auto connection = sharedEngine()->connection(error);
        if (!page || !connection)
            return 0;
        Value targets = connection->sendAndWait("Target.getTargets", Value::dictionary({}), "", 10);
        std::size_t count = 0;
        if (const Array* infos = targets["targetInfos"].asArray())
            for (const Value& info : *infos)
                count += info["type"].stringValue() == "page" &&
                         info["openerId"].stringValue() == page->targetId();
        return count;
    }

    // Shows a plain page after a hog: the browser is still there for the next load.
    void expectNextLoadWorks() {
        serve("/next", page("Next"));
        delegate->take();
        load(server.url("/next"));
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] { return !delegate->calls.empty() && delegate->calls.back() == "finish"; }, 30))
            << ::testing::PrintToString(delegate->calls);
        EXPECT_EQ(title(), "Next");
    }
};

TEST_F(BrowserMemoryBoundsTest, APageWhoseScriptHeapGrowsWithoutBoundFailsItsLoad) {
    // 8 MB arrays of numbers, up to 1.5 GB, kept.
    serve("/hog", page("Hog", "<script>const kept = [];"
                              "for (let i = 0; i < 192; ++i) kept.push(new Array(1 << 20).fill(i + 0.5));"
                              "document.title = 'Kept all';</script>"));
    load(server.url("/hog"));
    const long largest = waitWatchingMemory([&] { return loadFailed(); }, hogWait);
    EXPECT_LE(largest, unboundedKilobytes) << "a browser process grew to " << largest / 1024 << " MB";
    EXPECT_EQ(delegate->take(), (Calls{"should " + server.url("/hog") + " other", "start", "fail -1"}));
    expectNextLoadWorks();
}

TEST_F(BrowserMemoryBoundsTest, APageWhoseArrayBuffersGrowWithoutBoundIsRefusedThemOrFails) {
    // 16 MB buffers, written to, up to 1.5 GB; the page says how far it got.
    serve("/buffers", page("Buffers", "<script>const kept = []; let megabytes = 0;"
                                      "try { while (megabytes < 1536) {"
                                      "  const block = new Uint8Array(16 << 20); block.fill(1);"
                                      "  kept.push(block); megabytes += 16; }"
                                      "} catch (e) {}"
                                      "document.title = String(megabytes);</script>"));
    load(server.url("/buffers"));
    const long largest = waitWatchingMemory(
        [&] {
            return std::any_of(delegate->calls.begin(), delegate->calls.end(), [](const std::string& call) {
                return call == "finish" || call.rfind("fail", 0) == 0;
            });
        },
        hogWait);
    EXPECT_LE(largest, unboundedKilobytes) << "a browser process grew to " << largest / 1024 << " MB";
    Calls calls = delegate->take();
    ASSERT_FALSE(calls.empty());
    if (calls.back() == "finish")
        EXPECT_LT(std::atoi(title().c_str()), 1024) << "megabytes of buffers the page was given";
    else
        EXPECT_EQ(calls.back(), "fail -1");
    expectNextLoadWorks();
}

TEST_F(BrowserMemoryBoundsTest, PopupsThatNeverNavigateAreClosed) {
    serve("/opener", page("Opener", "<script>for (let i = 0; i < 50; ++i) window.open('');</script>"));
    serve("/b", page("Popped"));
    show(server.url("/opener"));

    // Only the newest few are kept for their navigation, and they stay few.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return openPopups() <= 2; }, 30)) << openPopups();
    settle(1);
    EXPECT_LE(openPopups(), 2u);

    // The ones left go once they have had a while to navigate.
    time.advance(ChromiumWebPage::popupNavigationWait);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return openPopups() == 0; }, 30)) << openPopups();

    // A popup that does navigate still opens in the view, however many came before it.
    view->stringByEvaluatingJavaScriptFromString(
        "for (let i = 0; i < 5; ++i) window.open(''); window.open('').location = '/b'");
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return !delegate->calls.empty() && delegate->calls.back() == "finish"; }, 30))
        << ::testing::PrintToString(delegate->calls);
    EXPECT_EQ(delegate->calls.front(), "should " + server.url("/b") + " link");
    EXPECT_EQ(title(), "Popped");
}

} // namespace
