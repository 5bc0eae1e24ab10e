#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

// The host's command-line options, which the app's main parses before anything else:
//
//   --headless          no window: frames go to PNG files, input comes from --script
//   --scale N           points to pixels, more than 0 and at most 8, fractions allowed. Headless
//                       the default is 2 (PNG frames of 640 x 960 pixels); a window starts by
//                       default at the largest scale up to 2 that fits the display, and on a
//                       display with a scale factor N is in the desktop's units, drawn at more
//                       pixels
//   --script FILE       input script (see InputScript.h); with a window it plays into the window
//   --output DIR        where screenshots are written (default: the current directory; made if
//                       missing)
//   --virtual-clock     time moves only as the host moves it, much faster than real time (implies
//                       --headless)
//   --audio-out FILE    where the headless host writes the app's sound as a WAV file (a plain file
//                       name inside the output directory; default "sound.wav")
//   --data-dir DIR      the app's data directory (its documents, caches, settings and address
//                       book: everything it writes) instead of $XDG_DATA_HOME/clatterbox
//   --web-engine NAME   what shows web pages: "browser" (the headless browser, the default) or
//                       "plain" (every page a plain picture with its address, no browser started)
//
// Each option with a value also takes the form --option=value. Anything else (the app's own
// options, user defaults given as "-Key value") is left in remainingArguments, in order, for
// others to read; "--" ends the host's options.
//
// Without a display the desktop host falls back to the headless one (it says so). The headless
// host without a script shows the app for kDefaultHeadlessSeconds, writes "screen.png" and quits.
enum class WebEngineChoice { Browser, Plain };

class HostOptions {
public:
    // The headless host's scale when none is given.
    static constexpr double kDefaultScale = 2;
    static constexpr double kMaxScale = 8;
    static constexpr double kDefaultHeadlessSeconds = 5;

    bool headless = false;
    // None: the host's own default (see --scale).
    std::optional<double> scale;
    std::optional<std::string> scriptPath;
    std::string outputDirectory = ".";
    bool virtualClock = false;
    std::string audioOutputFileName = "sound.wav";
    std::optional<std::string> dataDirectory;
    WebEngineChoice webEngine = WebEngineChoice::Browser;
    std::vector<std::string> remainingArguments;

    // The options of a command line (argv[0] is skipped). A bad or missing value gives a message
    // naming the option.
    static std::variant<HostOptions, std::string> parse(int argc, const char* const* argv);
    static std::variant<HostOptions, std::string> parse(const std::vector<std::string>& arguments);

    // The option list above, for --help texts.
    static const char* usage();
};
