#include "platform/host/InputScript.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Kind = InputScript::Step::Kind;

InputScript parsed(std::string_view text) {
    auto result = InputScript::parse(text);
    if (auto* error = std::get_if<InputScript::Error>(&result)) {
        ADD_FAILURE() << error->description();
        return {};
    }
    return std::get<InputScript>(result);
}

} // namespace

TEST(InputScript, ReadsEveryKindOfStep) {
    struct Case {
        const char* line;
        Kind kind;
        double at;
        CGPoint from, to;
        double duration;
        const char* text;
    };
    const Case cases[] = {
        {"at 1.5 tap 160 240", Kind::Tap, 1.5, {160, 240}, {}, InputScript::kTapDuration, ""},
        {"at 0 tap 0 0", Kind::Tap, 0, {0, 0}, {}, InputScript::kTapDuration, ""},
        {"at .5 tap 320 480", Kind::Tap, 0.5, {320, 480}, {}, InputScript::kTapDuration, ""},
        {"  at\t2   drag 20 300 300.5 300 0.5  ", Kind::Drag, 2, {20, 300}, {300.5, 300}, 0.5, ""},
        {"at 3 key a", Kind::Key, 3, {}, {}, 0, "a"},
        {"at 3 key A", Kind::Key, 3, {}, {}, 0, "a"},
        {"at 3 key /", Kind::Key, 3, {}, {}, 0, "/"},
        {"at 3 key Return", Kind::Key, 3, {}, {}, 0, "return"},
        {"at 4 type \"hello\"", Kind::Type, 4, {}, {}, 0, "hello"},
        {"at 4 type \"say \\\"hi\\\" \\\\ \\n# not a comment\"",
         Kind::Type,
         4,
         {},
         {},
         0,
         "say \"hi\" \\ \n# not a comment"},
        {"at 4 type \"Grüße\"", Kind::Type, 4, {}, {}, 0, "Grüße"},
        {"at 4 type \"\"", Kind::Type, 4, {}, {}, 0, ""},
        {"at 5 screenshot home.png", Kind::Screenshot, 5, {}, {}, 0, "home.png"},
        {"at 5 screenshot Home_2-b.PNG # after the tap", Kind::Screenshot, 5, {}, {}, 0, "Home_2-b.PNG"},
        {"at 60 quit", Kind::Quit, 60, {}, {}, 0, ""},
        {"at 86400 quit", Kind::Quit, 86400, {}, {}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        InputScript script = parsed(c.line);
        ASSERT_EQ(script.steps().size(), 1u);
        const InputScript::Step& step = script.steps()[0];
        EXPECT_EQ(step.kind, c.kind);
        EXPECT_EQ(step.line, 1u);
        EXPECT_DOUBLE_EQ(step.at, c.at);
        EXPECT_EQ(step.from, c.from);
        EXPECT_EQ(step.to, c.to);
        EXPECT_DOUBLE_EQ(step.duration, c.duration);
        EXPECT_EQ(step.text, c.text);
    }
}

TEST(InputScript, SkipsCommentsAndBlankLinesAndCountsLines) {
    InputScript script = parsed("# a demo\r\n\r\n   \n\tat 1 tap 10 10   # the first button\nat 2 quit");
    ASSERT_EQ(script.steps().size(), 2u);
    EXPECT_EQ(script.steps()[0].line, 4u);
    EXPECT_EQ(script.steps()[1].line, 5u);
    EXPECT_TRUE(script.endsWithQuit());
    EXPECT_TRUE(parsed("").steps().empty());
    EXPECT_TRUE(parsed("# nothing\n\n").steps().empty());
}

TEST(InputScript, EndsAfterItsLastTouch) {
    EXPECT_DOUBLE_EQ(parsed("at 1 drag 0 0 10 10 2\nat 2 key a").endTime(), 3);
    EXPECT_DOUBLE_EQ(parsed("at 1 tap 5 5").endTime(), 1 + InputScript::kTapDuration);
    InputScript script = parsed("at 1 drag 0 0 10 10 2\nat 2 key a");
    script.appendQuitAtEnd();
    ASSERT_EQ(script.steps().size(), 3u);
    EXPECT_EQ(script.steps()[2].kind, Kind::Quit);
    EXPECT_DOUBLE_EQ(script.steps()[2].at, 3);
    script.appendQuitAtEnd();
    EXPECT_EQ(script.steps().size(), 3u);
}

TEST(InputScript, RejectsMistakesWithTheirLine) {
    struct Case {
        const char* text;
        std::size_t line;
        const char* message; // part of it
    };
    const Case cases[] = {
        {"tap 1 2", 1, "starts with 'at'"},
        {"\"at\" 1 tap 1 2", 1, "starts with 'at'"},
        {"at", 1, "needs a time"},
        {"at soon tap 1 2", 1, "'soon' is not a time"},
        {"at 1e3 quit", 1, "'1e3' is not a time"},
        {"at nan quit", 1, "'nan' is not a time"},
        {"at inf quit", 1, "'inf' is not a time"},
        {"at -1 quit", 1, "between 0 and 86400"},
        {"at 86401 quit", 1, "between 0 and 86400"},
        {"at 1", 1, "a command must follow"},
        {"at 1 tapp 1 2", 1, "unknown command 'tapp'"},
        {"at 1 \"tap\" 1 2", 1, "unknown command 'tap'"},
        {"at 1 tap 1", 1, "tap needs x and y"},
        {"at 1 tap 1 2 3", 1, "unexpected '3'"},
        {"at 1 tap x 2", 1, "'x' is not a number"},
        {"at 1 tap 1 0x10", 1, "'0x10' is not a number"},
        {"at 1 tap 321 2", 1, "x 321 is off the screen"},
        {"at 1 tap -1 2", 1, "x -1 is off the screen"},
        {"at 1 tap 1 481", 1, "y 481 is off the screen"},
        {"at 1 drag 1 2 3 4", 1, "drag needs x0 y0 x1 y1 and a duration"},
        {"at 1 drag 1 2 3 4 0", 1, "more than 0 and at most 60"},
        {"at 1 drag 1 2 3 4 61", 1, "more than 0 and at most 60"},
        {"at 1 drag 1 2 3 4 long", 1, "'long' is not a duration"},
        {"at 1 key", 1, "key needs a key name"},
        {"at 1 key enterr", 1, "unknown key 'enterr'"},
        {"at 1 key \"a\"", 1, "unknown key"},
        {"at 1 key é", 1, "unknown key"},
        {"at 1 type hello", 1, "in quotes"},
        {"at 1 type \"hello", 1, "no closing quote"},
        {"at 1 type \"hello\\", 1, "no closing quote"},
        {"at 1 type \"a\\qb\"", 1, "unknown escape '\\q'"},
        {"at 1 type \"a\"b", 1, "after the closing quote"},
        {"at 1 type \"a\" \"b\"", 1, "unexpected 'b'"},
        {"at 1 type \"\xff\xfe\"", 1, "not valid UTF-8"},
        {"at 1 type \"\xed\xa0\x80\"", 1, "not valid UTF-8"},
        {"at 1 type a\"b\"", 1, "unexpected quote"},
        {"at 1 screenshot", 1, "screenshot needs a file name"},
        {"at 1 screenshot ../escape.png", 1, "not a plain file name"},
        {"at 1 screenshot /tmp/x.png", 1, "not a plain file name"},
        {"at 1 screenshot .hidden.png", 1, "not a plain file name"},
        {"at 1 screenshot shot.jpg", 1, "not a plain file name"},
        {"at 1 screenshot \"a b.png\"", 1, "not a plain file name"},
        {"at 1 quit now", 1, "unexpected 'now'"},
        {"at 2 key a\nat 1 key b", 2, "before the time of the step before"},
        {"at 1 tap 1 1\nat 1.01 tap 2 2", 2, "before the touch of line 1 ends"},
        {"at 1 drag 1 1 9 9 2\n# between\nat 2 tap 2 2", 3, "before the touch of line 1 ends"},
        {"at 1 quit\nat 2 key a", 2, "nothing may follow quit (line 1)"},
        {"at 1 key a\n\nat 1 key \x01", 3, "unknown key '\\x01'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = InputScript::parse(c.text);
        ASSERT_TRUE(std::holds_alternative<InputScript::Error>(result));
        const auto& error = std::get<InputScript::Error>(result);
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
        EXPECT_EQ(error.description().rfind("line " + std::to_string(c.line) + ": ", 0), 0u);
    }
}

TEST(InputScript, TouchesMayFollowEachOtherWithoutAGap) {
    InputScript script = parsed("at 1 tap 1 1\nat 1.05 drag 1 1 2 2 1\nat 2.05 tap 3 3");
    EXPECT_EQ(script.steps().size(), 3u);
}

TEST(InputScript, BoundsTheNumberOfSteps) {
    std::string text;
    for (std::size_t i = 0; i <= InputScript::kMaxSteps; ++i)
        text += "at 1 key a\n";
    auto result = InputScript::parse(text);
    ASSERT_TRUE(std::holds_alternative<InputScript::Error>(result));
    EXPECT_EQ(std::get<InputScript::Error>(result).line, InputScript::kMaxSteps + 1);
}

TEST(InputScript, AnyCutOfAScriptParsesOrFailsCleanly) {
    const std::string text = "# demo\nat 0.5 tap 160 240\nat 1 drag 10 10 300 470 0.25\nat 2 key return\n"
                             "at 2 type \"x\\\"y\\n\"\nat 3 screenshot a.png\nat 4 quit\n";
    for (std::size_t length = 0; length <= text.size(); ++length) {
        auto result = InputScript::parse(std::string_view(text).substr(0, length));
        if (auto* error = std::get_if<InputScript::Error>(&result)) {
            EXPECT_GE(error->line, 1u);
            EXPECT_FALSE(error->message.empty());
        }
    }
}

TEST(InputScript, LoadsFilesAndNamesTheOnesItCannot) {
    TemporaryDirectory directory;
    std::string path = directory.path() + "/demo.txt";
    std::ofstream(path) << "at 1 tap 10 10\nat 2 quit\n";
    auto loaded = InputScript::load(path);
    ASSERT_TRUE(std::holds_alternative<InputScript>(loaded));
    EXPECT_EQ(std::get<InputScript>(loaded).steps().size(), 2u);

    struct Case {
        std::string path;
        const char* message;
    };
    std::string large = directory.path() + "/large.txt";
    std::ofstream(large) << std::string(InputScript::kMaxFileSize + 1, '#');
    const Case cases[] = {{directory.path() + "/missing.txt", "no such file"},
                          {directory.path(), "no such file"},
                          {large, "larger than"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto result = InputScript::load(c.path);
        ASSERT_TRUE(std::holds_alternative<InputScript::Error>(result));
        EXPECT_EQ(std::get<InputScript::Error>(result).line, 0u);
        EXPECT_NE(std::get<InputScript::Error>(result).message.find(c.message), std::string::npos);
    }
}
