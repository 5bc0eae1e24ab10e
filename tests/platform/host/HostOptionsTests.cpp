#include "platform/host/HostOptions.h"

#include <gtest/gtest.h>

TEST(HostOptions, ReadsItsOptionsAndLeavesTheRest) {
    auto result = HostOptions::parse(
        {"--scale", "3", "-AppleLanguages", "(de)", "--script=demo.txt", "--headless", "--output", "out",
         "--documents", "/tmp/d", "--audio-out=demo.wav", "--data-dir", "/tmp/data", "--web-engine=plain"});
    ASSERT_TRUE(std::holds_alternative<HostOptions>(result)) << std::get<std::string>(result);
    const HostOptions& options = std::get<HostOptions>(result);
    EXPECT_TRUE(options.headless);
    EXPECT_FALSE(options.virtualClock);
    EXPECT_EQ(options.scale, 3);
    EXPECT_EQ(options.scriptPath, "demo.txt");
    EXPECT_EQ(options.outputDirectory, "out");
    EXPECT_EQ(options.audioOutputFileName, "demo.wav");
    EXPECT_EQ(options.dataDirectory, "/tmp/data");
    EXPECT_EQ(options.webEngine, WebEngineChoice::Plain);
    EXPECT_EQ(options.remainingArguments,
              (std::vector<std::string>{"-AppleLanguages", "(de)", "--documents", "/tmp/d"}));
}

TEST(HostOptions, DefaultsToAWindowAtTheHostsOwnScale) {
    const char* argv[] = {"clatterbox", nullptr};
    auto result = HostOptions::parse(1, argv);
    ASSERT_TRUE(std::holds_alternative<HostOptions>(result));
    const HostOptions& options = std::get<HostOptions>(result);
    EXPECT_FALSE(options.headless);
    EXPECT_FALSE(options.scale) << "the window fits the display; headless takes 2";
    EXPECT_FALSE(options.scriptPath);
    EXPECT_EQ(options.outputDirectory, ".");
    EXPECT_EQ(options.webEngine, WebEngineChoice::Browser);
}

TEST(HostOptions, VirtualClockRunsHeadless) {
    auto result = HostOptions::parse({"--virtual-clock", "--", "--scale", "x"});
    ASSERT_TRUE(std::holds_alternative<HostOptions>(result));
    const HostOptions& options = std::get<HostOptions>(result);
    EXPECT_TRUE(options.virtualClock);
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.remainingArguments, (std::vector<std::string>{"--scale", "x"})) << "after --";
}

TEST(HostOptions, ScalesMayBeFractions) {
    for (auto [text, scale] : {std::pair{"1", 1.0}, {"1.5", 1.5}, {"0.25", 0.25}, {"8", 8.0}}) {
        auto result = HostOptions::parse({"--scale", text});
        ASSERT_TRUE(std::holds_alternative<HostOptions>(result)) << text;
        EXPECT_EQ(std::get<HostOptions>(result).scale, scale);
    }
}

TEST(HostOptions, BadValuesNameTheOption) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--scale"}, "--scale needs a value"},
        {{"--scale", "0"}, "--scale needs a number"},
        {{"--scale", "-2"}, "--scale needs a number"},
        {{"--scale", "9"}, "--scale needs a number"},
        {{"--scale", "two"}, "--scale needs a number"},
        {{"--scale", "nan"}, "--scale needs a number"},
        {{"--scale", "2x"}, "--scale needs a number"},
        {{"--scale="}, "--scale needs a number"},
        {{"--script"}, "--script needs a value"},
        {{"--script="}, "--script needs a file name"},
        {{"--output", ""}, "--output needs a directory"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--audio-out", "../x.wav"}, "--audio-out needs a plain file name"},
        {{"--audio-out", "a/b.wav"}, "--audio-out needs a plain file name"},
        {{"--data-dir="}, "--data-dir needs a directory"},
        {{"--web-engine", "webkit"}, "--web-engine needs 'browser' or 'plain'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        auto result = HostOptions::parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_NE(std::get<std::string>(result).find(c.message), std::string::npos)
            << std::get<std::string>(result);
    }
}
