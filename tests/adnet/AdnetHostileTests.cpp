/*
 * Exercises the network's hostile mode, in which a seed makes replies go wrong in reproducible
 * ways. HostileReplies is tested directly first. A reply depends only on the seed, exchange kind,
 * request number and path, all named troubles come up within fixed bounds, and the kind is told by
 * path. Through RunningAdnet, the tests then check the seeded landing pages, the seed option, the
 * /_hostile endpoint and stopping during a stall. Replies from two networks are compared after
 * withoutBase, since each network listens on its own port.
 */
#include "RunningAdnet.h"

#include "adnet/AdnetOptions.h"
#include "adnet/HostileReplies.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Exchange = HostileReplies::Exchange;
using Delivery = HostileReplies::Delivery;

// The loops that must reach every exchange kind iterate this list.
const Exchange allExchanges[] = {Exchange::AdReply,       Exchange::StringsFile, Exchange::Image,
                                 Exchange::ClickResponse, Exchange::Pixel,       Exchange::Acquisition,
                                 Exchange::Suggestions,   Exchange::Page,        Exchange::Other};

// One valid ad dictionary and a fixed base URL. The loop test checks that generated locations are
// built on this base URL.
HostileReplies replies(std::uint64_t seed) {
    Value valid = Value::dictionary(Dictionary{{"text", Value::string("An ad")},
                                               {"6", Value::string("url")},
                                               {"204", Value::string("/static/iphone/ads/a.png")},
                                               {"jsonp_url", Value::string("http://127.0.0.1:9/click/a")}});
    return HostileReplies(seed, "http://127.0.0.1:9", {valid}, "");
}

// Two replies count as the same only if the trouble, status, body, location, delivery, cut point
// and stall all match.
bool sameReply(const HostileReplies::Reply& a, const HostileReplies::Reply& b) {
    return a.normal == b.normal && a.trouble == b.trouble && a.status == b.status && a.body == b.body &&
           a.location == b.location && a.delivery == b.delivery && a.cutAt == b.cutAt &&
           a.stallSeconds == b.stallSeconds;
}

// The body with the network's own base URL (which names its port) taken out.
std::string withoutBase(std::string body, RunningAdnet& adnet) {
    const std::string base = adnet.server().baseURL();
    // For example, the base URL followed by "/x" becomes "BASE/x". The search resumes at the
    // inserted "BASE", which cannot match the base URL again.
    for (auto at = body.find(base); at != std::string::npos; at = body.find(base, at))
        body.replace(at, base.size(), "BASE");
    return body;
}

TEST(AdnetHostile, RepliesDependOnlyOnSeedExchangeAndNumber) {
    const HostileReplies first = replies(42), again = replies(42), other = replies(43);
    for (Exchange exchange : allExchanges) {
        int differ = 0;
        // Each exchange is checked at 40 request numbers. The same seed must agree on every one,
        // and seed 43 must differ from 42 on at least one, so the seed really drives the choice.
        for (std::uint64_t number = 0; number < 40; ++number) {
            SCOPED_TRACE(std::to_string(static_cast<int>(exchange)) + " #" + std::to_string(number));
            auto reply = first.reply(exchange, number, "/x");
            EXPECT_TRUE(sameReply(reply, again.reply(exchange, number, "/x")));
            differ += !sameReply(reply, other.reply(exchange, number, "/x"));
        }
        EXPECT_GT(differ, 0) << "another seed, other trouble";
    }
}

// Every kind of trouble comes up, valid replies among them, and all of it is bounded.
TEST(AdnetHostile, TroubleIsVariedAndBounded) {
    const HostileReplies hostile = replies(7);
    std::set<std::string> seen;
    for (Exchange exchange : allExchanges) {
        // 300 numbers for each of the nine kinds gives 2700 replies. The bounds are checked on
        // each, and together they must reach every trouble named below.
        for (std::uint64_t number = 0; number < 300; ++number) {
            auto reply = hostile.reply(exchange, number, "/x");
            seen.insert(reply.trouble);
            EXPECT_LE(reply.body.size(), HostileReplies::maximumBodySize);
            EXPECT_LE(reply.stallSeconds, HostileReplies::maximumStallSeconds);
            // The cut point never lies past the end of the body.
            EXPECT_LE(reply.cutAt, reply.body.size());
            // A CR or LF would end the Location header early and start another line, so none may
            // appear.
            EXPECT_EQ(reply.location.find_first_of("\r\n"), std::string::npos);
        }
    }
    for (const char* trouble : {"valid",
                                "wrong types for every key",
                                "missing keys",
                                "huge strings",
                                "deep nesting",
                                "invalid UTF-8",
                                "invalid UTF-16 escapes",
                                "not an object",
                                "truncated",
                                "hostile icon names",
                                "hostile URLs",
                                "hostile markup",
                                "server error",
                                "empty body",
                                "stall before headers",
                                "stall mid-body",
                                "reset mid-body",
                                "redirect loop",
                                "garbage",
                                "a size no one can hold",
                                "an array",
                                "hostile contact",
                                "busy script"})
        EXPECT_TRUE(seen.contains(trouble)) << trouble;
    // Each landing page's trouble name must also show up among the 2700 replies, so the random
    // choice reaches every landing page.
    for (auto page : HostileReplies::allLandingPages)
        EXPECT_TRUE(seen.contains(HostileReplies::landingPageTrouble(page)))
            << HostileReplies::landingPageName(page);
}

// Each landing page at its own path, in the hostile mode only, doing what its name says; each also
// passes for the canvas page (the bridge object and a cb that reads the title).
TEST(AdnetHostile, LandingPagesAreServedAtTheirPaths) {
    using LandingPage = HostileReplies::LandingPage;
    // The markers are substrings each page's HTML must contain. They pin the page's behaviour only
    // as far as the text goes.
    const std::pair<LandingPage, std::vector<std::string>> cases[] = {
        {LandingPage::RefreshLoop,
         {"<meta http-equiv=\"refresh\" content=\"0;url=/hostile/landing/refresh-loop.html\">"}},
        {LandingPage::BusyTitle, {"Object.defineProperty(document, 'title', {get() { while (true) {} }})"}},
        {LandingPage::AlertingTitle, {"Object.defineProperty(document, 'title'", "alert('The title')"}},
        {LandingPage::AlertLoop, {"setInterval(function () { alert("}},
        {LandingPage::TelFlood, {"setInterval(", "'tel:555'", "'ravez://launch?url='"}},
        {LandingPage::PopupFlood, {"i < 60; ++i) window.open('')"}},
        {LandingPage::HugeTitle, {"document.title = 'x'.repeat(24 * 1024 * 1024)"}},
        {LandingPage::MemoryHog, {"held >= 805306368", "new Uint8Array(", "new Array("}},
        {LandingPage::CanvasThatLeaves,
         {"location = '/hostile/landing/canvas-that-leaves.html?left'", "location = 'ravez://closecanvas'"}},
    };
    RunningAdnet adnet;
    // Before a seed is set, the hostile landing paths are 404.
    EXPECT_EQ(adnet.get("/hostile/landing/busy-title.html")->status, 404) << "not hostile yet";
    adnet.server().setHostileSeed(5);
    for (const auto& [page, markers] : cases) {
        const std::string path = HostileReplies::landingPagePath(page);
        SCOPED_TRACE(path);
        // The "?left" query must serve the same page. The leaving canvas page navigates to its own
        // path with it.
        for (const std::string& target : {path, path + "?left"}) {
            auto served = adnet.get(target);
            ASSERT_TRUE(served);
            EXPECT_EQ(served->status, 200);
            EXPECT_EQ(served->get_header_value("Content-Type"), "text/html; charset=utf-8");
            EXPECT_EQ(served->get_header_value("X-Adnet-Trouble"), HostileReplies::landingPageTrouble(page));
            EXPECT_EQ(served->body, HostileReplies::landingPageHTML(page));
        }
        const std::string html = HostileReplies::landingPageHTML(page);
        for (const std::string& marker : markers)
            EXPECT_NE(html.find(marker), std::string::npos) << marker;
        // Every landing page carries this bridge stub, so each one can stand in for the canvas
        // page.
        EXPECT_NE(html.find("var ravez = {}; function cb(url, title) { return document.title; }"),
                  std::string::npos);
    }
    // A name under the landing folder that is not one of the pages stays 404, even in hostile
    // mode.
    EXPECT_EQ(adnet.get("/hostile/landing/elsewhere.html")->status, 404);
}

// Pages and click responses bring the landing pages by the seed: two networks with one seed serve
// the same ones in the same order, whatever landing pages were asked for by their paths between
// (a page that reloads itself does so at the pace of real time).
TEST(AdnetHostile, SeedChoosesTheLandingPages) {
    RunningAdnet one, two;
    for (RunningAdnet* adnet : {&one, &two})
        adnet->server().setHostileSeed(31);
    std::vector<std::string> pages[2], clicks[2];
    for (int i = 0; i < 40; ++i) {
        for (int n = 0; n < 2; ++n) {
            RunningAdnet& adnet = n ? two : one;
            // Only the first network gets extra direct landing-page requests, every third round.
            // The equality checks below prove these requests do not shift the seeded sequence.
            if (n == 0 && i % 3 == 0) {
                ASSERT_EQ(adnet.get("/hostile/landing/refresh-loop.html")->status, 200);
            }
            // A reply cut short is no reply to the client; its trouble is told by the other network.
            auto told = [&](const httplib::Result& reply) {
                // A missing reply becomes "no reply" so failures compare too. Otherwise the value
                // is the trouble header, then "|", then the body with the base URL replaced.
                return reply ? reply->get_header_value("X-Adnet-Trouble") + "|" +
                                   withoutBase(reply->body, adnet)
                             : std::string("no reply");
            };
            pages[n].push_back(told(adnet.get("/static/iphone/canvas.html")));
            clicks[n].push_back(told(adnet.post("/click/horn-pro", "{}", "application/json")));
        }
    }
    EXPECT_EQ(pages[0], pages[1]);
    EXPECT_EQ(clicks[0], clicks[1]);
    auto landingPages = [](const std::vector<std::string>& replies) {
        return std::count_if(replies.begin(), replies.end(),
                             [](const std::string& reply) { return reply.starts_with("landing page "); });
    };
    // Both page and click replies must include landing pages, told by a trouble header starting
    // with "landing page ".
    EXPECT_GT(landingPages(pages[0]), 0);
    EXPECT_GT(landingPages(clicks[0]), 0);
    for (const std::string& click : clicks[0])
        if (click.starts_with("landing page ")) {
            // A click reply that carries a landing page redirects to a path under
            // /hostile/landing/ on the network itself.
            EXPECT_NE(click.find("\"redirect_url\":\"BASE/hostile/landing/"), std::string::npos) << click;
        }
}

// Paths under the trouble folder are never answered validly; its loop leads back to itself.
TEST(AdnetHostile, TroublePathsAreAlwaysTrouble) {
    const HostileReplies hostile = replies(1);
    for (std::uint64_t number = 0; number < 100; ++number) {
        // Across 100 numbers, a /hostile/image/ path is never answered normally. The loop path
        // always answers 302 to its own address on the base URL passed to replies().
        EXPECT_FALSE(hostile.reply(Exchange::Image, number, "/hostile/image/3.png").normal);
        auto loop = hostile.reply(Exchange::Other, number, "/hostile/loop/5");
        EXPECT_EQ(loop.status, 302);
        EXPECT_EQ(loop.location, "http://127.0.0.1:9/hostile/loop/5");
    }
}

TEST(AdnetHostile, ExchangesAreToldByPath) {
    const std::pair<const char*, Exchange> cases[] = {
        {"/ad_source.php", Exchange::AdReply},
        {"/click/horn-pro", Exchange::ClickResponse},
        {"/static/iphone/i18n/20090617/fr.strings", Exchange::StringsFile},
        {"/static/iphone/browser/back.png", Exchange::Image},
        {"/static/iphone/canvas.html", Exchange::Page},
        {"/landing/horn-pro.html", Exchange::Page},
        {"/affiliate/ringtone-maker", Exchange::Page},
        {"/pixel/cpm/horn-pro.gif", Exchange::Pixel},
        {"/acquisition/pizza-call", Exchange::Acquisition},
        {"/suggestions", Exchange::Suggestions},
        {"/hostile/image/1.png", Exchange::Image},
        {"/elsewhere", Exchange::Other},
    };
    // exchangeOf decides by path alone. Canvas, landing and affiliate pages all count as Page, and
    // /hostile/image/ paths count as Image like the static icons.
    for (const auto& [path, exchange] : cases)
        EXPECT_EQ(HostileReplies::exchangeOf(path), exchange) << path;
}

TEST(AdnetHostile, OptionTakesASeed) {
    std::string problem;
    // The largest 64-bit value is accepted.
    auto options = AdnetOptions::parse({"--hostile", "18446744073709551615"}, problem);
    ASSERT_TRUE(options) << problem;
    EXPECT_EQ(options->hostileSeed, 18446744073709551615ull);
    EXPECT_FALSE(AdnetOptions::parse({}, problem)->hostileSeed);
    // Its successor, a negative number, an empty string, letters and a trailing space are all
    // refused.
    for (const char* bad : {"", "-1", "x", "18446744073709551616", "1 "})
        EXPECT_FALSE(AdnetOptions::parse({"--hostile", bad}, problem)) << bad;
}

// Over HTTP: two networks with one seed answer alike; the endpoints for tests stay as they are, a
// queued reply still comes first, and the mode can be switched off.
TEST(AdnetHostile, ServerAnswersWithTheSeedsTrouble) {
    RunningAdnet one, two;
    for (RunningAdnet* adnet : {&one, &two})
        ASSERT_EQ(adnet->post("/_hostile?seed=99", "")->status, 200);
    EXPECT_EQ(one.server().hostileSeed(), 99u);
    for (int i = 0; i < 12; ++i) {
        auto a = one.get("/ad_source.php"), b = two.get("/ad_source.php");
        // Both must fail or both answer, since a reply cut short has no status to compare.
        ASSERT_EQ(bool(a), bool(b)) << i;
        if (a) {
            EXPECT_EQ(a->status, b->status) << i;
            EXPECT_EQ(withoutBase(a->body, one), withoutBase(b->body, two)) << i;
        }
    }
    // All 12 requests are recorded under "ad_request", troubled replies included.
    EXPECT_EQ(one.records(0, "ad_request").size(), 12u) << "trouble is recorded like any reply";

    // A reply queued with /_next still comes before the hostile mode: the next ad request returns
    // the queued ad.
    ASSERT_EQ(one.post("/_next?ad=horn-pro", "")->status, 200);
    auto queued = one.get("/ad_source.php");
    ASSERT_TRUE(queued);
    EXPECT_EQ(RunningAdnet::json(queued->body)["8"], Value::string("Clatterbox Pro"));

    // A seed that is not a number is refused with 400. "off" then ends the mode, after which the
    // strings file is served normally five times in a row.
    EXPECT_EQ(one.post("/_hostile?seed=x", "")->status, 400);
    ASSERT_EQ(one.post("/_hostile?seed=off", "")->status, 200);
    EXPECT_FALSE(one.server().hostileSeed());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(one.get("/static/iphone/i18n/20090617/fr.strings")->status, 200);
}

// A stalled reply holds its connection for a bounded real time only, and stopping the network
// does not wait for it.
TEST(AdnetHostile, StallsEndWhenTheServerStops) {
    // A seed whose first ad reply stalls before its headers for the longest time.
    std::uint64_t seed = 0;
    // Searches seeds 0 to 9999 for one whose first ad reply stalls before its headers for the full
    // maximum. The test relies on the server choosing the same delivery and stall for that seed's
    // first ad request.
    for (; seed < 10000; ++seed) {
        auto reply = HostileReplies(seed, "http://127.0.0.1:9", {Value::dictionary(Dictionary())}, "")
                         .reply(Exchange::AdReply, 0, "/ad_source.php");
        if (reply.delivery == Delivery::StallBeforeHeaders &&
            reply.stallSeconds == HostileReplies::maximumStallSeconds)
            break;
    }
    ASSERT_LT(seed, 10000u);
    auto adnet = std::make_unique<RunningAdnet>();
    adnet->server().setHostileSeed(seed);
    std::thread client([&] {
        httplib::Client http(AdnetServer::listenAddress, adnet->server().port());
        // The 5-second read timeout keeps the client thread from waiting out the whole stall.
        http.set_read_timeout(5);
        http.Get("/ad_source.php");
    });
    // The request is recorded just before its stall begins: wait for that, not for a guess.
    const auto asked = std::chrono::steady_clock::now();
    // Polls every 5 ms, for 30 seconds at most, until the request is recorded, so stop() is timed
    // only after the stall has begun.
    while (adnet->server().recorder().records(0, "ad_request").empty() &&
           std::chrono::steady_clock::now() - asked < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(adnet->server().recorder().records(0, "ad_request").empty());
    const auto start = std::chrono::steady_clock::now();
    adnet->server().stop();
    // A stop that waited for the stall would take all of it.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::duration<double>(HostileReplies::maximumStallSeconds * 0.9));
    // The join comes after the timing, so the client's own ending does not count toward it.
    client.join();
}

} // namespace
