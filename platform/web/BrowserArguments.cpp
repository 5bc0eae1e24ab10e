#include "BrowserArguments.h"

#include <optional>
#include <string_view>

namespace {

constexpr std::string_view enableFeatures = "--enable-features=";
constexpr std::string_view disableFeatures = "--disable-features=";

// Joins every occurrence of the switch `prefix` into its first one; later ones go.
void mergeSwitch(std::vector<std::string>& arguments, std::string_view prefix) {
    std::optional<std::size_t> first;
    std::string features;
    std::vector<std::string> kept;
    kept.reserve(arguments.size());
    for (std::string& argument : arguments) {
        if (!argument.starts_with(prefix)) {
            kept.push_back(std::move(argument));
            continue;
        }
        const std::string_view list = std::string_view(argument).substr(prefix.size());
        if (!list.empty())
            features += (features.empty() ? "" : ",") + std::string(list);
        if (!first) {
            first = kept.size();
            kept.emplace_back();
        }
    }
    if (first)
        kept[*first] = std::string(prefix) + features;
    arguments = std::move(kept);
}

} // namespace

namespace BrowserArguments {

std::vector<std::string> commandLine(const Launch& launch) {
    // The browser is started without a page: pages are the debugging protocol's targets.
    std::vector<std::string> arguments = {launch.executable,
                                          "--headless=new",
                                          "--disable-gpu",
                                          "--disable-quic",
                                          "--no-first-run",
                                          "--disable-background-networking",
                                          "--disable-component-update",
                                          "--disable-sync",
                                          "--user-data-dir=" + launch.profileDirectory,
                                          "--remote-debugging-pipe"};
    if (!launch.sandboxed) {
        arguments.insert(arguments.end(), {"--no-sandbox", "--in-process-gpu",
                                           std::string(enableFeatures) + "NetworkServiceInProcess2"});
    }
    arguments.insert(arguments.end(), launch.extraArguments.begin(), launch.extraArguments.end());
    mergeSwitch(arguments, enableFeatures);
    mergeSwitch(arguments, disableFeatures);
    return arguments;
}

} // namespace BrowserArguments
