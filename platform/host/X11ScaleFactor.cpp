#include "X11ScaleFactor.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace X11ScaleFactor {

namespace {

constexpr double kOrdinaryDpi = 96;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<double> fromResources(std::string_view resources) {
    std::optional<double> factor;
    while (!resources.empty()) {
        std::size_t end = resources.find('\n');
        std::string_view line = resources.substr(0, end);
        resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != "Xft.dpi")
            continue;
        std::string_view value = trimmed(line.substr(colon + 1));
        double dpi = 0;
        auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
        // The resource database keeps the last of repeated entries; so does this.
        factor.reset();
        if (error != std::errc() || stop != value.data() + value.size() || !std::isfinite(dpi))
            continue;
        double candidate = dpi / kOrdinaryDpi;
        if (candidate >= kMinFactor && candidate <= kMaxFactor)
            factor = candidate;
    }
    return factor;
}

double forWindow(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 1;
    const char* resources = XResourceManagerString(info.info.x11.display);
    if (!resources)
        return 1;
    return fromResources(resources).value_or(1);
#else
    (void)window;
    return 1;
#endif
}

} // namespace X11ScaleFactor
