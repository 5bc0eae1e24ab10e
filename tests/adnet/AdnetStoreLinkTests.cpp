/*
 * Checks the ad server's store and affiliate links: the default hosts on the served port and hosts
 * given in the configuration, each step of the /affiliate/<app> redirect chain, and how the two
 * host options are parsed from a command line. Each test gets its own RunningAdnet.
 */
#include "RunningAdnet.h"

#include "adnet/AdnetOptions.h"

#include <gtest/gtest.h>

namespace {

class AdnetStoreLinks : public ::testing::Test {
protected:
    RunningAdnet adnet;
};

TEST_F(AdnetStoreLinks, HostsDefaultToLoopbackNamesOnTheServedPort) {
    std::string port = std::to_string(adnet.server().port());
    EXPECT_EQ(adnet.server().storeURL(), "http://store.localhost:" + port);
    EXPECT_EQ(adnet.server().affiliateClickURL(), "http://click.affiliate.localhost:" + port);

    // A second server with explicit hosts uses them as given, adding a port only where the host
    // names one.
    AdnetServer named({.port = 0,
                       .contentFolder = AdnetOptions::defaultContentFolder(),
                       .storeHost = "shop.test:81",
                       .affiliateClickHost = "aff.test"});
    EXPECT_EQ(named.storeURL(), "http://shop.test:81");
    EXPECT_EQ(named.affiliateClickURL(), "http://aff.test");
}

// Each step of a chain as the client meets it: the status and, for a redirect, where it leads.
TEST_F(AdnetStoreLinks, AffiliateClicksRedirectAsManyTimesAsAsked) {
    const std::string base = adnet.server().baseURL();
    const std::string store = adnet.server().storeURL();
    // The store URL with "itms" in place of "http": substr(4) keeps "://" and everything after it.
    const std::string storeITMS = "itms" + store.substr(4);
    struct Case {
        std::string query;
        int status;
        std::string location; // "" for no redirect
    };
    // hops counts the redirects left. With none given the chain goes straight to the store, as
    // with 2. Above 2, each step returns to /affiliate with hops one less; 1 leads to the landing
    // page, and 0 answers a page with status 200. With fail=1, hops of 2 and 1 go to the itms
    // store URL instead. Values over 25, negative values or non-numbers give 400.
    const Case cases[] = {
        {"", 302, store + "/store/ringtone-maker"},
        {"?hops=2", 302, store + "/store/ringtone-maker"},
        {"?hops=1", 302, base + "/landing/ringtone-maker.html"},
        {"?hops=0", 200, ""},
        {"?hops=3", 302, base + "/affiliate/ringtone-maker?hops=2"},
        {"?hops=25", 302, base + "/affiliate/ringtone-maker?hops=24"},
        {"?hops=3&fail=1", 302, base + "/affiliate/ringtone-maker?hops=2&fail=1"},
        {"?hops=2&fail=1", 302, storeITMS + "/store/ringtone-maker"},
        {"?hops=1&fail=1", 302, storeITMS + "/store/ringtone-maker"},
        {"?hops=26", 400, ""},
        {"?hops=-1", 400, ""},
        {"?hops=two", 400, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        auto result = adnet.get("/affiliate/ringtone-maker" + c.query);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->get_header_value("Location"), c.location);
        if (c.status == 200) {
            EXPECT_NE(result->body.find("<html"), std::string::npos);
        }
    }

    auto unknown = adnet.get("/affiliate/no-such-app");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    // Every affiliate request leaves one record, the 404 included, so the count is the cases plus
    // one.
    EXPECT_EQ(adnet.records(0, "affiliate").size(), std::size(cases) + 1);
}

TEST_F(AdnetStoreLinks, StoreAndAffiliateHostsComeFromTheCommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        bool valid;
        const char* storeHost;
        const char* affiliateHost;
    };
    // A host may follow its option as the next argument or after "=", and a bracketed IPv6 address
    // with a port is accepted. A path, a CR LF, an empty value or a missing value is refused. With
    // no arguments both hosts stay empty.
    const Case cases[] = {
        {{}, true, "", ""},
        {{"--store-host", "shop.localhost:8470", "--affiliate-host=[::1]:9"},
         true,
         "shop.localhost:8470",
         "[::1]:9"},
        {{"--store-host", "shop.test/x"}, false, nullptr, nullptr},
        {{"--affiliate-host", "a.test\r\nX-Evil: 1"}, false, nullptr, nullptr},
        {{"--affiliate-host", ""}, false, nullptr, nullptr},
        {{"--store-host"}, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::string problem;
        auto options = AdnetOptions::parse(c.arguments, problem);
        ASSERT_EQ(options.has_value(), c.valid) << problem;
        if (!options)
            continue;
        EXPECT_EQ(options->storeHost, c.storeHost);
        EXPECT_EQ(options->affiliateClickHost, c.affiliateHost);
    }
}

} // namespace
