#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The trouble a hostile ad network answers with: for each exchange of the ad client, replies that
// a server outside our control might send (wrong types, huge strings, deep nesting, invalid UTF-8
// and UTF-16 escapes, missing keys, broken images, empty bodies, server errors, stalls, connections
// that end mid-body, redirect loops, names that climb out of folders), mixed with valid replies so
// that the client also does its real work.
//
// Each reply depends only on the seed, the exchange and how many requests of that exchange came
// before it, so a run can be played again; exchanges are counted apart so that the order in which
// parallel downloads reach the server does not change what an ad request gets. Every body is
// bounded (maximumBodySize) and every stall is bounded in real time (maximumStallSeconds).
class HostileReplies {
public:
    enum class Exchange {
        AdReply,
        StringsFile,
        Image,
        ClickResponse,
        Pixel,
        Acquisition,
        Suggestions,
        Page, // the canvas page, landing pages and the store links that lead to them
        Other
    };

    enum class Delivery {
        Whole,
        StallBeforeHeaders, // nothing at all for stallSeconds, then the whole reply
        StallMidBody,       // the body up to cutAt, nothing for stallSeconds, then the connection ends
        ResetMidBody        // the body up to cutAt, then the connection ends short of its length
    };

    struct Reply {
        // Serve what the network serves when it is not hostile (the rest of the fields are unused).
        bool normal = false;
        std::string trouble; // what was chosen, for people reading a log
        int status = 200;
        std::string contentType;
        std::string body;
        std::string location; // a Location header when not empty
        Delivery delivery = Delivery::Whole;
        std::size_t cutAt = 0;
        double stallSeconds = 0;
    };

    // Landing pages that misbehave once a browser shows them. Each also works as a canvas page (it
    // defines the bridge's `ravez` and `cb`, and cb reads the title), so that served in place of
    // the canvas page it is kept and handed its data.
    enum class LandingPage {
        RefreshLoop,      // a meta refresh to itself after 0 seconds
        BusyTitle,        // a title getter that never returns, read by the page and by cb
        AlertingTitle,    // a title getter that puts up an alert
        AlertLoop,        // alert() from a timer, for as long as it is shown
        TelFlood,         // tel: and bridge launches of tel: from a timer
        PopupFlood,       // window.open('') dozens of times at once
        HugeTitle,        // a title of tens of megabytes
        MemoryHog,        // most of a gigabyte of script memory, bounded so that any machine survives it
        CanvasThatLeaves, // navigates elsewhere, which then asks the bridge to close the canvas
    };
    static constexpr LandingPage allLandingPages[] = {
        LandingPage::RefreshLoop, LandingPage::BusyTitle, LandingPage::AlertingTitle,
        LandingPage::AlertLoop,   LandingPage::TelFlood,  LandingPage::PopupFlood,
        LandingPage::HugeTitle,   LandingPage::MemoryHog, LandingPage::CanvasThatLeaves};
    // What a memory hog page allocates, at most.
    static constexpr std::size_t memoryHogBytes = 768ull * 1024 * 1024;
    static constexpr std::size_t popupFloodCount = 60;

    static std::string_view landingPageName(LandingPage page);
    // The page's own path under the trouble folder ("/hostile/landing/refresh-loop.html"), which
    // always serves that page.
    static std::string landingPagePath(LandingPage page);
    static std::string landingPageHTML(LandingPage page);
    // The trouble a reply that serves the page (or points at it) is named by.
    static std::string landingPageTrouble(LandingPage page);

    // A target whose reply depends on its path alone (a redirect loop, a landing page of its own
    // path): it takes no turn of its exchange, so that how often a page reloads itself in real
    // time does not change what the other requests get.
    static bool isFixedTarget(std::string_view target);

    static constexpr std::size_t maximumBodySize = 4 * 1024 * 1024;
    static constexpr double maximumStallSeconds = 1.5;
    // Every path under here is trouble, never a valid reply: replies point their image URLs here
    // where a valid image would end the rotation (an image banner is never replaced).
    static constexpr const char* troublePath = "/hostile/";

    // `baseURL` is the network's own ("http://127.0.0.1:8470"); `validReplies` are ad replies as
    // served (dictionaries), mixed in and mutated; `samplePNG` is a valid image to break.
    HostileReplies(std::uint64_t seed, std::string baseURL, std::vector<Value> validReplies,
                   std::string samplePNG);

    // The exchange a request path belongs to.
    static Exchange exchangeOf(std::string_view path);

    // The reply to the `number`th request (from 0) of that exchange; `target` is the request's
    // path and query, as a redirect loop leads back to it.
    Reply reply(Exchange exchange, std::uint64_t number, std::string_view target) const;

    std::uint64_t seed() const { return seed_; }

private:
    class Random;

    Reply adReply(Random& random) const;
    Reply stringsFile(Random& random) const;
    Reply image(Random& random) const;
    Reply clickResponse(Random& random) const;
    Reply suggestions(Random& random) const;
    Reply page(Random& random) const;
    // Trouble of any exchange: server errors, empty bodies, stalls, resets, redirect loops, garbage.
    Reply anyTrouble(Random& random, std::string_view target, const std::string& validBody,
                     const std::string& contentType) const;

    Value mutated(Random& random, const Value& value, int depth) const;
    Value hostileValue(Random& random) const;
    Value hostileURL(Random& random) const;
    Value hostileMarkup(Random& random) const;
    Value hostileContact(Random& random) const;

    std::uint64_t seed_;
    std::string baseURL_;
    std::vector<Value> validReplies_;
    std::string samplePNG_;
};
