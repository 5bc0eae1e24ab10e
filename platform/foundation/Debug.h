#pragma once

#include <functional>
#include <string>
#include <string_view>

// The debug channel: diagnostics of the platform layer and the hosts (a file that could not be
// written, a settings file that did not parse). Off by default, so the platform log keeps only
// the system's own lines; CLATTERBOX_DEBUG set to anything but "" or "0" turns it on. Lines go to
// standard error with a "clatterbox[debug]: " prefix, escaped as the log escapes them.
class Debug {
public:
    static bool enabled();
    static void setEnabled(bool enabled);

    // Writes the line when the channel is on. Callers that build an expensive message check
    // enabled() first.
    static void log(std::string_view message);

    // Where lines go instead of standard error (tests); empty goes back. Returns the previous.
    using Sink = std::function<void(const std::string& line)>;
    static Sink setSink(Sink sink);
};
