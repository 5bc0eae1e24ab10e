#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct Outcome {
    int status = -1;
    std::string output;
    std::string errors;
};

// Runs the tool with the given arguments, standard input read from `input`.
Outcome runTool(const TemporaryDirectory& directory, std::vector<std::string> arguments,
                const std::string& input) {
    const std::string inputPath = directory.path() + "/stdin";
    const std::string outputPath = directory.path() + "/stdout";
    const std::string errorPath = directory.path() + "/stderr";
    std::ofstream(inputPath, std::ios::binary) << input;

    arguments.insert(arguments.begin(), CLATTERBOX_JSON_TOOL);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Outcome outcome;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.output = readWholeFile(outputPath);
    outcome.errors = readWholeFile(errorPath);
    return outcome;
}

} // namespace

TEST(ClatterboxJsonTool, ReadsAndWritesOrExplains) {
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::string output;
    };
    const Case cases[] = {
        {{},
         " {\"a\" : [1, true, null], \"b\":\"x/y\"} trailing",
         0,
         "{\"a\":[1,true,null],\"b\":\"x\\/y\"}\n"},
        {{"-"}, "[1e400, -0.25]", 0, "[inf,-0.25]\n"},
        {{"--dictionary"},
         "{\"a\":1 \"b\":2}",
         1,
         "CJSONScannerErrorDomain -5 Could not scan dictionary. Key value pairs not delimited with a ',' "
         "character.\n"},
        {{"--dictionary"},
         "[1]",
         1,
         "CJSONScannerErrorDomain -1 Could not scan dictionary. Dictionary that does not start with '{' "
         "character.\n"},
        {{}, "", 1, "CJSONDeserializerErrorDomain -1\n"},
        {{}, "xyz", 1, "no value\n"},
    };
    TemporaryDirectory directory;
    for (const Case& c : cases) {
        Outcome outcome = runTool(directory, c.arguments, c.input);
        EXPECT_EQ(outcome.status, c.status) << c.input;
        EXPECT_EQ(outcome.output, c.output) << c.input;
    }
}

TEST(ClatterboxJsonTool, ReadsAFileAndRefusesAMissingOne) {
    TemporaryDirectory directory;
    const std::string path = directory.path() + "/reply.json";
    std::ofstream(path, std::ios::binary) << "{\"refresh\":60}";
    Outcome read = runTool(directory, {"--dictionary", path}, "");
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.output, "{\"refresh\":60}\n");

    Outcome missing = runTool(directory, {directory.path() + "/missing.json"}, "");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.output, "");
    EXPECT_NE(missing.errors.find("missing.json"), std::string::npos);

    EXPECT_EQ(runTool(directory, {"--bogus"}, "").status, 2);
}
