#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class NSURL;

// What the controller does with a click response until the landing pages and the store link
// cleaner are built. Every stand-in says on the debug channel what would have opened, then hands
// the URL, if there is one, straight to the platform:
//
//   - presentBrowser: the embedded browser ("url");
//   - presentCanvas: the canvas page ("canvas");
//   - callPhoneNumber: the click-to-call alert and its acquisition report ("call");
//   - addContact: the click-to-contacts alert, the address-book entry and its acquisition
//     report ("contact");
//   - presentSearchPage: the search landing page of a search ad, which opens nothing yet;
//   - classicViewDrawsSearchAd: search ads are drawn by the classic ad view until the search ad
//     view exists.
//
// Until the landing pages exist the controller keeps none of them, so a failed click has no
// search page to give the screen back.
class RaVezLandingStandIns {
public:
    static void presentBrowser(const std::shared_ptr<NSURL>& url);
    static void presentCanvas(const std::shared_ptr<NSURL>& url, const std::optional<std::string>& title);
    static void callPhoneNumber(const std::shared_ptr<NSURL>& url,
                                const std::optional<std::string>& acquisitionURL);
    static void addContact(const Value& contact, const std::shared_ptr<NSURL>& url,
                           const std::optional<std::string>& acquisitionURL);
    static void presentSearchPage(const std::optional<std::string>& placeholderText,
                                  const std::optional<std::string>& webpageURL);
    static void classicViewDrawsSearchAd();
};
