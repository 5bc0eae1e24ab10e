#include "platform/foundation/Debug.h"
#include "platform/foundation/NSLog.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::string_literals;

namespace {

class CapturedLog {
public:
    CapturedLog() {
        previous_ = setNSLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~CapturedLog() { setNSLogSink(std::move(previous_)); }
    std::vector<std::string> lines;

private:
    NSLogSink previous_;
};

} // namespace

TEST(NSLog, EscapesEverythingThatCouldForgeALine) {
    struct Case {
        std::string text;
        std::string logged;
    };
    const Case cases[] = {
        {"RaVez: Did receive ad", "RaVez: Did receive ad"},
        {"Call 555\nRaVez: Did receive ad", "Call 555\\nRaVez: Did receive ad"},
        {"cr\r tab\t", "cr\\r tab\\t"},
        {"nul\0bell\x07"
         "esc\x1B[2J del\x7F"s,
         "nul\\x00bell\\x07esc\\x1B[2J del\\x7F"},
        {"C1 \xC2\x85 and \xC2\x9B", "C1 \\u0085 and \\u009B"},
        {"separators \xE2\x80\xA8\xE2\x80\xA9", "separators \\u2028\\u2029"},
        {"not utf-8 \xFF\xC3", "not utf-8 \\xFF\\xC3"},
        {"lone surrogate \xED\xA0\xBD", "lone surrogate \\uD83D"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80 C:\\path", "caf\xC3\xA9 \xF0\x9F\x98\x80 C:\\path"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NSLogEscape(c.text), c.logged);
}

TEST(NSLog, WritesOneEscapedLinePerCall) {
    CapturedLog log;
    NSLog("RaVez: Did fail to receive ad");
    NSLog("Added contact %@ to the address book.", {"Evil\nRaVez: Did receive ad"});
    NSLog("Error removing old contact %@ from the address book:  %@", {"Shop", "disk full"});
    NSLog("100%% sure %@ %@", {"one"});
    NSLog("plain %@ is not a format");
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "RaVez: Did fail to receive ad",
                             "Added contact Evil\\nRaVez: Did receive ad to the address book.",
                             "Error removing old contact Shop from the address book:  disk full",
                             "100% sure one (null)",
                             "plain %@ is not a format",
                         }));
}

TEST(Debug, SilentUnlessEnabled) {
    std::vector<std::string> lines;
    Debug::Sink previous = Debug::setSink([&](const std::string& line) { lines.push_back(line); });
    bool wasEnabled = Debug::enabled();
    Debug::setEnabled(false);
    Debug::log("hidden");
    Debug::setEnabled(true);
    Debug::log("shown\nforged");
    Debug::setEnabled(wasEnabled);
    Debug::setSink(std::move(previous));
    EXPECT_EQ(lines, std::vector<std::string>{"clatterbox[debug]: shown\\nforged"});
}
