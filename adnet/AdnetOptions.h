#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The command line of adnet.
struct AdnetOptions {
    int port = 8470;
    std::string contentFolder; // empty: defaultContentFolder()
    std::string databasePath = ":memory:";
    std::string storeHost;                    // empty: AdnetServer's default
    std::string affiliateClickHost;           // empty: AdnetServer's default
    std::optional<std::uint64_t> hostileSeed; // --hostile SEED
    bool help = false;

    // The options from the arguments (without the program name); none with the reason in
    // `problem` for an unknown option, a missing value, a port outside 0 to 65535 or a host that
    // is not a name or address with an optional port, or a seed that is not a number.
    static std::optional<AdnetOptions> parse(const std::vector<std::string>& arguments, std::string& problem);
    static std::string usage();
    // contentFolderForProgram of the running program.
    static std::string defaultContentFolder();
    // The content of a program at `programPath`: "content" beside it, or
    // "../share/clatterbox/content" from its folder (installed under a prefix's bin/), whichever
    // holds an inventory.json first; else the source tree's adnet/content.
    static std::string contentFolderForProgram(const std::string& programPath);
};
