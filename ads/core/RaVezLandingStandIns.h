#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class NSURL;

// What the controller does with a search ad until the search ad view and the search page are
// built. Each stand-in says on the debug channel what would have happened:
//
//   - presentSearchPage: the search landing page of a search ad, which opens nothing yet;
//   - classicViewDrawsSearchAd: search ads are drawn by the classic ad view until the search ad
//     view exists.
//
// Until the search page exists the controller keeps none, so a failed click has no search page
// to give the screen back.
class RaVezLandingStandIns {
public:
    static void presentSearchPage(const std::optional<std::string>& placeholderText,
                                  const std::optional<std::string>& webpageURL);
    static void classicViewDrawsSearchAd();
};
