#include "ads/core/RaVezLandingStandIns.h"

#include "platform/foundation/Debug.h"
#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIApplication.h"

namespace {

std::string describe(const std::shared_ptr<NSURL>& url) {
    return url ? url->absoluteString() : "(no URL)";
}

std::string describe(const std::optional<std::string>& text) {
    return text ? "\"" + *text + "\"" : "(none)";
}

void say(const std::string& line) {
    Debug::log("RaVez stand-in: " + line);
}

void handToPlatform(const std::shared_ptr<NSURL>& url) {
    if (url)
        UIApplication::sharedApplication()->openURL(url);
}

} // namespace

void RaVezLandingStandIns::presentBrowser(const std::shared_ptr<NSURL>& url) {
    say("embedded browser would open " + describe(url));
    handToPlatform(url);
}

void RaVezLandingStandIns::presentCanvas(const std::shared_ptr<NSURL>& url,
                                         const std::optional<std::string>& title) {
    say("canvas page would open " + describe(url) + " titled " + describe(title));
    handToPlatform(url);
}

void RaVezLandingStandIns::callPhoneNumber(const std::shared_ptr<NSURL>& url,
                                           const std::optional<std::string>& acquisitionURL) {
    say("click-to-call would offer " + describe(url) + ", acquisition URL " + describe(acquisitionURL));
    handToPlatform(url);
}

void RaVezLandingStandIns::addContact(const Value& contact, const std::shared_ptr<NSURL>& url,
                                      const std::optional<std::string>& acquisitionURL) {
    const auto* fields = contact.asDictionary();
    say("click-to-contacts would offer a contact with " + std::to_string(fields ? fields->size() : 0) +
        " fields, URL " + describe(url) + ", acquisition URL " + describe(acquisitionURL));
    handToPlatform(url);
}

void RaVezLandingStandIns::presentSearchPage(const std::optional<std::string>& placeholderText,
                                             const std::optional<std::string>& webpageURL) {
    say("search page would open with placeholder " + describe(placeholderText) + " and web page " +
        describe(webpageURL));
}

void RaVezLandingStandIns::classicViewDrawsSearchAd() {
    say("search ad drawn by the classic ad view");
}
