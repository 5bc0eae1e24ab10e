#include "ads/core/RaVezLandingStandIns.h"

#include "platform/foundation/Debug.h"

namespace {

std::string describe(const std::optional<std::string>& text) {
    return text ? "\"" + *text + "\"" : "(none)";
}

void say(const std::string& line) {
    Debug::log("RaVez stand-in: " + line);
}

} // namespace

void RaVezLandingStandIns::presentSearchPage(const std::optional<std::string>& placeholderText,
                                             const std::optional<std::string>& webpageURL) {
    say("search page would open with placeholder " + describe(placeholderText) + " and web page " +
        describe(webpageURL));
}

void RaVezLandingStandIns::classicViewDrawsSearchAd() {
    say("search ad drawn by the classic ad view");
}
