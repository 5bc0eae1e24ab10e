#pragma once

#include <string>
#include <string_view>

// Hands URLs to the desktop's handler (xdg-open). A desktop handler can run local files, so only
// http, https, mailto, tel and sms URLs are passed on (schemes compared without regard to case);
// anything else, file above all, is refused. The handler is started with an argument vector,
// never through a shell, and reaped by the main run loop when it exits.
class DesktopURLLauncher {
public:
    explicit DesktopURLLauncher(std::string program = "xdg-open") : program_(std::move(program)) {}

    static bool isAllowed(std::string_view url);
    // Starts the handler with the URL as its one argument. False when the URL is refused or the
    // handler could not be started.
    bool open(const std::string& url) const;

private:
    std::string program_;
};
