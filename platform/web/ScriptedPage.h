#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ScriptedWebPage;

// What the scripted engine serves at one address: a test describes each page it needs.
//
//   engine->addPage("http://ads.test/landing", {.title = "Landing",
//                                               .links = {{"next", "/second"}}});
//   engine->addPage("http://ads.test/slow", {.loadDelay = 2.5});
//   engine->addPage("http://ads.test/gone", {.failWithCode = NSURLErrorCannotConnectToHost});
//   engine->addPage("http://ads.test/hop", {.redirectTo = "http://store.test/app"});
struct ScriptedPage {
    // document.title.
    std::string title;
    // Seconds on the run loop's clock from the request (or redirect hop) to the answer: the
    // redirect, the failure or the loaded page. A delay at or past the request's time-out fails
    // with NSURLErrorTimedOut when the time-out expires.
    double loadDelay = 0;
    // The answer is a redirect to this address (resolved against this one); the target is a new
    // navigation step, asked of the delegate like any other.
    std::optional<std::string> redirectTo;
    // The load fails with this NSURLErrorDomain code.
    std::optional<long> failWithCode;
    // The server never answers: only the request's time-out ends the load.
    bool neverAnswers = false;
    // Script results by exact script text. "document.title" answers `title` unless listed here.
    std::map<std::string, std::string> scriptResults;
    // Answers scripts not listed above (none: fall through to the defaults, "undefined" for a
    // "typeof" question and "" for anything else). It may drive the page, e.g. navigate.
    std::function<std::optional<std::string>(ScriptedWebPage& page, const std::string& script)> evaluate;
    // Links by name; each address is resolved against the page's. ScriptedWebPage::clickLink
    // follows them.
    std::map<std::string, std::string> links;
    // Addresses the page's own script navigates to once it has loaded, in order, each on a later
    // pass of the run loop (navigation type Other): e.g. a "ravez://closecanvas" bridge call.
    std::vector<std::string> navigateOnLoad;
};
