#include "ads/core/RaVezAdNetwork.h"

#include "platform/foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

namespace {

// Standard user defaults made from a command line, put back to the previous ones afterwards.
class CommandLineDefaults {
public:
    explicit CommandLineDefaults(std::vector<std::string> arguments)
        : previous_(NSUserDefaults::standardUserDefaults()) {
        NSUserDefaults::setStandardUserDefaults(std::make_shared<NSUserDefaults>(
            NSUserDefaults::Options{"", std::move(arguments), ProcessEnvironment()}));
    }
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
        CommandLineDefaults defaults({"-RaVezAdServerHost", host});
        EXPECT_EQ(RaVezAdNetwork::adServerHost(), valid ? std::string(host) : "127.0.0.1:8470") << host;
    }
    EXPECT_FALSE(RaVezAdNetwork::isValidHost(std::string(300, 'a')));
}
