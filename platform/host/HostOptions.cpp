#include "HostOptions.h"

#include "platform/foundation/Paths.h"

#include <charconv>
#include <cmath>

namespace {

std::optional<double> parseScale(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    if (!(value > 0) || value > HostOptions::kMaxScale)
        return std::nullopt;
    return value;
}

} // namespace

std::variant<HostOptions, std::string> HostOptions::parse(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i] ? argv[i] : "");
    return parse(arguments);
}

std::variant<HostOptions, std::string> HostOptions::parse(const std::vector<std::string>& arguments) {
    HostOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            options.remainingArguments.insert(options.remainingArguments.end(), arguments.begin() + i + 1,
                                              arguments.end());
            break;
        }
        std::string name = argument, value;
        bool inlineValue = false;
        if (auto equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            inlineValue = true;
        }
        bool takesValue = name == "--scale" || name == "--script" || name == "--output" ||
                          name == "--audio-out" || name == "--data-dir" || name == "--web-engine";
        bool flag = name == "--headless" || name == "--virtual-clock";
        if (!takesValue && !flag) {
            options.remainingArguments.push_back(argument);
            continue;
        }
        if (flag && inlineValue)
            return name + " takes no value";
        if (takesValue && !inlineValue) {
            if (i + 1 == arguments.size())
                return name + " needs a value";
            value = arguments[++i];
        }
        if (name == "--headless") {
            options.headless = true;
        } else if (name == "--virtual-clock") {
            options.virtualClock = true;
            options.headless = true;
        } else if (name == "--scale") {
            auto scale = parseScale(value);
            if (!scale)
                return "--scale needs a number more than 0 and at most 8, not '" + value + "'";
            options.scale = *scale;
        } else if (name == "--script") {
            if (value.empty())
                return "--script needs a file name";
            options.scriptPath = value;
        } else if (name == "--output") {
            if (value.empty())
                return "--output needs a directory";
            options.outputDirectory = value;
        } else if (name == "--audio-out") {
            // Like screenshots, the sound file stays inside the output directory.
            if (!Paths::isPlainFileName(value))
                return "--audio-out needs a plain file name, not '" + value + "'";
            options.audioOutputFileName = value;
        } else if (name == "--data-dir") {
            if (value.empty())
                return "--data-dir needs a directory";
            options.dataDirectory = value;
        } else if (name == "--web-engine") {
            if (value == "browser")
                options.webEngine = WebEngineChoice::Browser;
            else if (value == "plain")
                options.webEngine = WebEngineChoice::Plain;
            else
                return "--web-engine needs 'browser' or 'plain', not '" + value + "'";
        }
    }
    return options;
}

const char* HostOptions::usage() {
    return "  --headless          run without a window; frames go to PNG files\n"
           "  --scale N           pixels per point (more than 0, at most 8; default 2 headless,\n"
           "                      and in a window the largest up to 2 that fits the display)\n"
           "  --script FILE       play the input script FILE\n"
           "  --output DIR        write screenshots into DIR (default: the current directory)\n"
           "  --virtual-clock     run on a virtual clock, faster than real time (implies --headless)\n"
           "  --audio-out FILE    write the sound of a headless run to FILE in the output directory\n"
           "                      (default: sound.wav)\n"
           "  --data-dir DIR      keep the app's documents, caches, settings and address book in DIR\n"
           "  --web-engine NAME   'browser' shows web pages in the headless browser (default);\n"
           "                      'plain' shows every page as a plain page with its address\n";
}
