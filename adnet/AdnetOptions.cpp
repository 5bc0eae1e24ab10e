/*
 * Turns adnet's command-line arguments into an AdnetOptions, and finds a content folder when none
 * is given. parse reads the arguments once. It splits an inline --name=value, otherwise takes the
 * value from the next argument, and checks ports, hosts and seeds as it goes; the first bad
 * argument stops it with the reason in problem. When no content folder was chosen, it falls back
 * to defaultContentFolder, which finds the running program and lets contentFolderForProgram look
 * beside it and under an installed prefix.
 */
#include "adnet/AdnetOptions.h"

#include <charconv>
#include <filesystem>
#include <system_error>

namespace {
// What goes into the Location of a redirect: a host name, an IPv4 or a bracketed IPv6 address,
// with an optional port; nothing that could end the field or change more of the URL than its host.
bool isHostAndPort(const std::string& text) {
    // Rejects an empty text, anything over 270 characters, and a text starting with a colon (a
    // port with no host) before checking single characters.
    if (text.empty() || text.size() > 270 || text.front() == ':')
        return false;
    // Every character must be an ASCII letter, a digit, '-', '.', '_', ':' or a bracket:
    // "store.localhost:8470" and "[::1]:9000" pass, while "a/b" and "host name" fail.
    for (char c : text) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == ':' || c == '[' || c == ']';
        if (!allowed)
            return false;
    }
    return true;
}
} // namespace

#ifndef ADNET_SOURCE_CONTENT_DIR
// Used when the program's own path cannot be read or no candidate folder holds an inventory.json;
// if the build defines nothing, it is the relative "content".
#define ADNET_SOURCE_CONTENT_DIR "content"
#endif

std::optional<AdnetOptions> AdnetOptions::parse(const std::vector<std::string>& arguments,
                                                std::string& problem) {
    AdnetOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        std::optional<std::string> inlineValue;
        // Only arguments starting with "--" split at their first '=': "--port=0" becomes "--port"
        // with the inline value "0", while "-h=x" stays whole and is reported as unknown.
        if (argument.starts_with("--")) {
            if (auto equals = argument.find('='); equals != std::string::npos) {
                inlineValue = argument.substr(equals + 1);
                argument.resize(equals);
            }
        }
        // Prefers the inline value, otherwise consumes the next argument whatever it looks like,
        // so "--content --db" takes "--db" as the folder. At the end of the list it sets problem
        // and gives nullopt, which every caller returns at once.
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < arguments.size())
                return arguments[++i];
            problem = argument + " needs a value";
            return std::nullopt;
        };
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--port") {
            auto text = value();
            if (!text)
                return std::nullopt;
            int port = -1;
            // The whole text must be a decimal number: "", "80x" and "+80" fail in from_chars or
            // leave characters over, and 70000 fails the range check; 0 is accepted and makes the
            // server pick any free port.
            auto result = std::from_chars(text->data(), text->data() + text->size(), port);
            if (result.ec != std::errc() || result.ptr != text->data() + text->size() || port < 0 ||
                port > 65535) {
                problem = "--port needs a port number from 0 to 65535, not \"" + *text + "\"";
                return std::nullopt;
            }
            options.port = port;
        } else if (argument == "--content") {
            auto text = value();
            if (!text)
                return std::nullopt;
            options.contentFolder = *text;
        } else if (argument == "--store-host" || argument == "--affiliate-host") {
            auto text = value();
            if (!text)
                return std::nullopt;
            if (!isHostAndPort(*text)) {
                problem = argument + " needs a host with an optional port, not \"" + *text + "\"";
                return std::nullopt;
            }
            (argument == "--store-host" ? options.storeHost : options.affiliateClickHost) = *text;
        } else if (argument == "--hostile") {
            auto text = value();
            if (!text)
                return std::nullopt;
            std::uint64_t seed = 0;
            // Parsing into an unsigned 64-bit number rejects a minus sign and reports a value past
            // the maximum as out of range, so the range in the message is exactly what passes.
            auto result = std::from_chars(text->data(), text->data() + text->size(), seed);
            if (result.ec != std::errc() || result.ptr != text->data() + text->size()) {
                problem =
                    "--hostile needs a seed, a number from 0 to 18446744073709551615, not \"" + *text + "\"";
                return std::nullopt;
            }
            options.hostileSeed = seed;
        } else if (argument == "--db") {
            auto text = value();
            if (!text)
                return std::nullopt;
            options.databasePath = *text;
        } else {
            // Names the argument as it was given, inline value included, so "--colour=red" is
            // reported whole.
            problem = "unknown option \"" + arguments[i] + "\"";
            return std::nullopt;
        }
        // Runs after the dispatch, so "--help=yes" has already set help but still fails here.
        if (inlineValue && (argument == "--help" || argument == "-h")) {
            problem = argument + " takes no value";
            return std::nullopt;
        }
    }
    // Also replaces an explicit --content "" with the default, since empty means unset.
    if (options.contentFolder.empty())
        options.contentFolder = defaultContentFolder();
    return options;
}

std::string AdnetOptions::usage() {
    // The content folder's default is said as this program finds it, not as the build knew it.
    return "usage: adnet [--port N] [--content DIR] [--db FILE] [--store-host HOST] [--affiliate-host HOST]\n"
           "             [--hostile SEED]\n"
           "\n"
           "The local ad network: ad server and content host, on 127.0.0.1 only.\n"
           "\n"
           "  --port N       listen on port N (default 8470; 0 picks a free port)\n"
           "  --content DIR  the content folder: inventory.json, strings files, landing pages\n"
           "                 (default: \"content\" beside the program, else\n"
           "                 ../share/clatterbox/content from its folder; here\n"
           "                 " +
           defaultContentFolder() +
           ")\n"
           "  --db FILE      keep the records in this SQLite file (default: in memory)\n"
           "  --store-host HOST      the store host that store links lead to\n"
           "                         (default: store.localhost:PORT)\n"
           "  --affiliate-host HOST  the affiliate click host of store links\n"
           "                         (default: click.affiliate.localhost:PORT)\n"
           "  --hostile SEED answer every exchange of the ad client with seeded, reproducible trouble\n"
           "                 (valid replies mixed in); POST /_hostile?seed=N or seed=off switches it\n"
           "                 while serving. An app gives up on ads when its first ad fails: queue one\n"
           "                 with POST /_next?ad=ID first, or switch the mode on after it.\n"
           "  --help         show this text\n"
           "\n"
           "It prints \"adnet listening on http://127.0.0.1:PORT\" once it serves; open that URL\n"
           "for the endpoints, /_records.html for what it received.\n";
}

// Reads /proc/self/exe, the Linux link to the running program; when that fails, the build's folder
// is returned without looking at the disk.
std::string AdnetOptions::defaultContentFolder() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return ADNET_SOURCE_CONTENT_DIR;
    return contentFolderForProgram(program.string());
}

std::string AdnetOptions::contentFolderForProgram(const std::string& programPath) {
    // For "/opt/x/bin/adnet" the candidates are "/opt/x/bin/content" and then
    // "/opt/x/share/clatterbox/content"; the first that holds a regular file inventory.json wins.
    const std::filesystem::path programFolder = std::filesystem::path(programPath).parent_path();
    // An installed program's folder is PREFIX/bin and its data PREFIX/share, so any prefix works.
    for (const std::filesystem::path& candidate :
         {programFolder / "content", programFolder.parent_path() / "share/clatterbox/content"}) {
        // The error_code overload turns a missing or unreadable path into false instead of an
        // exception, so the search moves on to the next candidate.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate / "inventory.json", error))
            return candidate.string();
    }
    return ADNET_SOURCE_CONTENT_DIR;
}
