#include "RunningAdnet.h"

#include "adnet/AdnetOptions.h"
#include "adnet/HostileReplies.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

namespace {

using Exchange = HostileReplies::Exchange;
using Delivery = HostileReplies::Delivery;

const Exchange allExchanges[] = {Exchange::AdReply,       Exchange::StringsFile, Exchange::Image,
                                 Exchange::ClickResponse, Exchange::Pixel,       Exchange::Acquisition,
                                 Exchange::Suggestions,   Exchange::Page,        Exchange::Other};

HostileReplies replies(std::uint64_t seed) {
    Value valid = Value::dictionary(Dictionary{{"text", Value::string("An ad")},
                                               {"6", Value::string("url")},
                                               {"204", Value::string("/static/iphone/ads/a.png")},
                                               {"jsonp_url", Value::string("http://127.0.0.1:9/click/a")}});
    return HostileReplies(seed, "http://127.0.0.1:9", {valid}, "");
}

bool sameReply(const HostileReplies::Reply& a, const HostileReplies::Reply& b) {
    return a.normal == b.normal && a.trouble == b.trouble && a.status == b.status && a.body == b.body &&
           a.location == b.location && a.delivery == b.delivery && a.cutAt == b.cutAt &&
           a.stallSeconds == b.stallSeconds;
}

// The body with the network's own base URL (which names its port) taken out.
std::string withoutBase(std::string body, RunningAdnet& adnet) {
    const std::string base = adnet.server().baseURL();
    for (auto at = body.find(base); at != std::string::npos; at = body.find(base, at))
        body.replace(at, base.size(), "BASE");
    return body;
}

TEST(AdnetHostile, RepliesDependOnlyOnSeedExchangeAndNumber) {
    const HostileReplies first = replies(42), again = replies(42), other = replies(43);
    for (Exchange exchange : allExchanges) {
        int differ = 0;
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
        for (std::uint64_t number = 0; number < 300; ++number) {
            auto reply = hostile.reply(exchange, number, "/x");
            seen.insert(reply.trouble);
            EXPECT_LE(reply.body.size(), HostileReplies::maximumBodySize);
            EXPECT_LE(reply.stallSeconds, HostileReplies::maximumStallSeconds);
            EXPECT_LE(reply.cutAt, reply.body.size());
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
}

// Paths under the trouble folder are never answered validly; its loop leads back to itself.
TEST(AdnetHostile, TroublePathsAreAlwaysTrouble) {
    const HostileReplies hostile = replies(1);
    for (std::uint64_t number = 0; number < 100; ++number) {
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
    for (const auto& [path, exchange] : cases)
        EXPECT_EQ(HostileReplies::exchangeOf(path), exchange) << path;
}

TEST(AdnetHostile, OptionTakesASeed) {
    std::string problem;
    auto options = AdnetOptions::parse({"--hostile", "18446744073709551615"}, problem);
    ASSERT_TRUE(options) << problem;
    EXPECT_EQ(options->hostileSeed, 18446744073709551615ull);
    EXPECT_FALSE(AdnetOptions::parse({}, problem)->hostileSeed);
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
        ASSERT_EQ(bool(a), bool(b)) << i;
        if (a) {
            EXPECT_EQ(a->status, b->status) << i;
            EXPECT_EQ(withoutBase(a->body, one), withoutBase(b->body, two)) << i;
        }
    }
    EXPECT_EQ(one.records(0, "ad_request").size(), 12u) << "trouble is recorded like any reply";

    ASSERT_EQ(one.post("/_next?ad=horn-pro", "")->status, 200);
    auto queued = one.get("/ad_source.php");
    ASSERT_TRUE(queued);
    EXPECT_EQ(RunningAdnet::json(queued->body)["8"], Value::string("Clatterbox Pro"));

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
        http.set_read_timeout(5);
        http.Get("/ad_source.php");
    });
    // The request is recorded just before its stall begins: wait for that, not for a guess.
    const auto asked = std::chrono::steady_clock::now();
    while (adnet->server().recorder().records(0, "ad_request").empty() &&
           std::chrono::steady_clock::now() - asked < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(adnet->server().recorder().records(0, "ad_request").empty());
    const auto start = std::chrono::steady_clock::now();
    adnet->server().stop();
    // A stop that waited for the stall would take all of it.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::duration<double>(HostileReplies::maximumStallSeconds * 0.9));
    client.join();
}

} // namespace
