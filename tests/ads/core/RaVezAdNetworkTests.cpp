/*
 * Checks how RaVezAdNetwork builds exchange URLs from the ad server and content host settings
 * found in standard user defaults. CommandLineDefaults installs defaults parsed from a given
 * argument list for one scope and restores the previous defaults when it is destroyed, so each
 * test sees only the settings it passes. The tests cover the local default host, the fixed path
 * for each kind of URL, how a reply's content path is kept on the content host, and which host
 * settings are rejected in favour of the default.
 */
#include "ads/core/RaVezAdNetwork.h"

#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

namespace {

// Standard user defaults made from a command line, put back to the previous ones afterwards.
class CommandLineDefaults {
public:
    // The previous standard defaults are captured in the initializer list, before the new ones
    // replace them.
    explicit CommandLineDefaults(std::vector<std::string> arguments)
        : previous_(NSUserDefaults::standardUserDefaults()) {
        NSUserDefaults::setStandardUserDefaults(std::make_shared<NSUserDefaults>(
            NSUserDefaults::Options{"", std::move(arguments), ProcessEnvironment()}));
    }
    // Restoring in the destructor keeps one test's settings out of the next, even when a failed
    // ASSERT returns from the test early.
    ~CommandLineDefaults() { NSUserDefaults::setStandardUserDefaults(previous_); }

private:
    std::shared_ptr<NSUserDefaults> previous_;
};

} // namespace

TEST(RaVezAdNetwork, DefaultsToTheLocalAdNetwork) {
    CommandLineDefaults defaults({});
    EXPECT_EQ(RaVezAdNetwork::adServerHost(), "127.0.0.1:8470");
    EXPECT_EQ(RaVezAdNetwork::contentHost(), "127.0.0.1:8470");
    EXPECT_EQ(RaVezAdNetwork::adRequestURL("a=1&b=2"), "http://127.0.0.1:8470/ad_source.php?a=1&b=2");
}

// Ad requests go to the ad server host without its port being added. Icons, content, strings files
// and the canvas page go to the content host with its port kept, each under its own fixed path.
TEST(RaVezAdNetwork, ExchangesUseTheHostsFromTheSettings) {
    CommandLineDefaults defaults(
        {"-RaVezAdServerHost", "ads.example.net", "-RaVezContentHost", "static.example.net:8080"});
    const std::pair<std::string, const char*> cases[] = {
        {RaVezAdNetwork::adRequestURL("s=pub&v=1"), "http://ads.example.net/ad_source.php?s=pub&v=1"},
        {RaVezAdNetwork::browserIconURL("back_disable"),
         "http://static.example.net:8080/static/iphone/browser/back_disable.png"},
        {RaVezAdNetwork::actionIconURL("phone"),
         "http://static.example.net:8080/static/iphone/img/phone.png"},
        {RaVezAdNetwork::contentURL("/banners/42.png"), "http://static.example.net:8080/banners/42.png"},
        {RaVezAdNetwork::stringsFileURL("de"),
         "http://static.example.net:8080/static/iphone/i18n/20090617/de.strings"},
        {RaVezAdNetwork::canvasPageURL(), "http://static.example.net:8080/static/iphone/canvas.html"},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(url, expected);
}

// A content path from a reply is a path on the content host, whatever it holds: it is joined with a
// "/" when it has none of its own, and what a URI may not carry is escaped. Paths that are paths
// already stay exactly as written.
TEST(RaVezAdNetwork, ContentPathsStayOnTheContentHost) {
    CommandLineDefaults defaults({"-RaVezContentHost", "static.example.net:8080"});
    // For example, "x/y.gif" gains a leading "/" and "" becomes "/". A backslash becomes %5C, and
    // a broken escape like "%zz" has its percent sign escaped to %25, while a valid %20 stays as
    // written.
    const std::pair<const char*, const char*> cases[] = {
        {"/banners/42.png", "/banners/42.png"},
        {"/img/./a/../main.png", "/img/./a/../main.png"},
        {"/a%20b.png?v=2#top", "/a%20b.png?v=2#top"},
        {"/x;y:z@w&=+$,!~*'()", "/x;y:z@w&=+$,!~*'()"},
        {"@evil.example/x", "/@evil.example/x"},
        {":80@evil.example/x", "/:80@evil.example/x"},
        {"user:pass@evil.example:81/x", "/user:pass@evil.example:81/x"},
        {"//evil.example/x", "//evil.example/x"},
        {"\\evil.example\\x", "/%5Cevil.example%5Cx"},
        {"/\\evil.example", "/%5Cevil.example"},
        {"[::1]/x", "/%5B::1%5D/x"},
        {"x/y.gif", "/x/y.gif"},
        {"?q=1", "/?q=1"},
        {"", "/"},
        {"/a b\x01\xC3\xA4%zz%4", "/a%20b%01%C3%A4%25zz%254"},
    };
    // Each result is parsed back, and its host and port must be the content host's with no user,
    // so no input yields a URL that names another host.
    for (const auto& [path, expectedPath] : cases) {
        SCOPED_TRACE(path);
        const std::string url = RaVezAdNetwork::contentURL(path);
        EXPECT_EQ(url, std::string("http://static.example.net:8080") + expectedPath);
        auto parsed = NSURL::URLWithString(url);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->host(), "static.example.net");
        EXPECT_EQ(parsed->port(), 8080);
        EXPECT_EQ(parsed->user(), std::nullopt);
    }
}

// Accepted settings are a name or dotted address, or a bracketed IPv6 address, each with an
// optional port from 1 to 65535. Rejected settings include empty text, paths, user info, an empty,
// zero or repeated port, control characters, spaces, bad brackets and a leading dash.
TEST(RaVezAdNetwork, HostSettingThatIsNotAHostFallsBackToTheDefault) {
    const std::pair<const char*, bool> cases[] = {
        {"ads.example.net", true},
        {"127.0.0.1:8470", true},
        {"[::1]:8470", true},
        {"[::1]", true},
        {"my_host-1.local:65535", true},
        {"", false},
        {"evil.example/ad_source.php?x=", false},
        {"user@evil.example", false},
        {"ads.example.net:0", false},
        {"ads.example.net:65536", false},
        {"ads.example.net:", false},
        {"ads.example.net:80:81", false},
        {"ads.example.net\r\nX-Injected: 1", false},
        {"ads example.net", false},
        {"[::1", false},
        {"[]", false},
        {"[::1]x", false},
        {"-flag", false},
    };
    for (auto [host, valid] : cases) {
        EXPECT_EQ(RaVezAdNetwork::isValidHost(host), valid) << host;
        // The defaults are rebuilt inside the loop, so each case's setting is gone before the next
        // case starts.
        CommandLineDefaults defaults({"-RaVezAdServerHost", host});
        EXPECT_EQ(RaVezAdNetwork::adServerHost(), valid ? std::string(host) : "127.0.0.1:8470") << host;
    }
    // A 300-character name fails on length alone.
    EXPECT_FALSE(RaVezAdNetwork::isValidHost(std::string(300, 'a')));
}
