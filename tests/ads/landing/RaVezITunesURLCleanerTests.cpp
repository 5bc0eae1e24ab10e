/*
 * Tests RaVezITunesURLCleaner, which treats a link as a store link by its host (compared exactly
 * against settings) or by the itms scheme, and rebuilds path and query on the canonical store
 * host. It also follows the redirects of links that may have them and reports one answer to a
 * delegate. The fixture starts an AdnetServer on a free port and points the store and affiliate
 * host settings at it through a ServiceSandbox, so every redirect is served locally.
 * RecordingCleanerDelegate keeps each answer as text and can run a hook inside the callback. The
 * tests also cover when links are opened at once, cancellation, and how long a cleaner keeps
 * itself alive.
 */
#include "ads/landing/RaVezITunesURLCleaner.h"

#include "adnet/AdnetServer.h"
#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIApplication.h"
#include "tests/ads/core/ServiceSandbox.h"
#include "tests/ads/support/AdNetworkFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/http/RefusedPort.h"
#include "tests/support/http/TestHttpServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Shows a null URL as "(none)" so that absent answers can be compared as strings.
std::string text(const std::shared_ptr<NSURL>& url) {
    return url ? url->absoluteString() : "(none)";
}

class RecordingCleanerDelegate : public RaVezITunesURLCleanerDelegate {
public:
    // Records the answer before running the hook, so the hook already sees it in results.
    void cleanerDidGenerateURL(RaVezITunesURLCleaner& cleaner, const std::shared_ptr<NSURL>& url) override {
        results.push_back(text(url));
        if (onResult)
            onResult(cleaner);
    }
    std::vector<std::string> results;
    std::function<void(RaVezITunesURLCleaner&)> onResult;
};

// adnet on a free port, reached under the store and affiliate host names of the settings, which
// are loopback names: no DNS is asked. The fourth store host has no port, so it matches any.
class RaVezITunesURLCleanerTest : public ::testing::Test {
protected:
    // adnet_ starts in the initializer list; port is set in the body because the host settings
    // need the chosen port. The application is reset here and in the destructor so URLs opened in
    // other tests do not count.
    RaVezITunesURLCleanerTest() : adnet_(startAdnet()) {
        port = std::to_string(adnet_->port());
        sandbox.setArguments({"-RaVezStoreHost", "apps.store.localhost:" + port, "-RaVezStoreHost2",
                              "store.localhost:" + port, "-RaVezStoreHost3", "www.store.localhost:" + port,
                              "-RaVezStoreHost4", "music.store.test", "-RaVezAffiliateClickHost",
                              "click.affiliate.localhost:" + port});
        UIApplication::resetSharedApplication();
    }
    ~RaVezITunesURLCleanerTest() override { UIApplication::resetSharedApplication(); }

    static std::unique_ptr<AdnetServer> startAdnet() {
        // Port 0 lets the server pick a free port. A failed start throws, so the test fails in its
        // fixture rather than later on a refused connection.
        auto server = std::make_unique<AdnetServer>(
            AdnetServer::Configuration{.port = 0, .contentFolder = sourcePath("adnet/content")});
        std::string problem;
        if (!server->start(problem))
            throw std::runtime_error(problem);
        return server;
    }

    // The canonical host is the first store host setting, so rebuilt links all use it.
    std::string canonical(const std::string& pathAndQuery) const {
        return "http://apps.store.localhost:" + port + pathAndQuery;
    }
    std::string affiliate(const std::string& pathAndQuery) const {
        return "http://click.affiliate.localhost:" + port + pathAndQuery;
    }
    // The shared application keeps the URLs it was asked to open, which is how the tests see what
    // the cleaner opened.
    const std::vector<std::string>& opened() const {
        return UIApplication::sharedApplication()->openedURLs();
    }

    // Creates a cleaner for the link, lets go of it and waits for its one answer.
    std::vector<std::string> follow(const std::string& link) {
        auto cleaner = RaVezITunesURLCleaner::create(NSURL::URLWithString(link), delegate);
        std::weak_ptr<RaVezITunesURLCleaner> weak = cleaner;
        // Dropping the only outside reference tests that a cleaner that is following keeps itself
        // alive.
        cleaner.reset();
        EXPECT_FALSE(weak.expired()) << "a cleaner that follows a link keeps itself";
        EXPECT_TRUE(AdNetworkFixture::runUntil([&] { return !delegate->results.empty(); }));
        // Draining after the answer lets a release that happens after the callback returns
        // complete before expiry is checked.
        AdNetworkFixture::drain(0.1);
        EXPECT_TRUE(weak.expired()) << "a cleaner that has answered lets itself go";
        return delegate->results;
    }

    // Declared before adnet_, so the sandbox is constructed first and destroyed last.
    ServiceSandbox sandbox;
    std::unique_ptr<AdnetServer> adnet_;
    std::string port;
    std::shared_ptr<RecordingCleanerDelegate> delegate = std::make_shared<RecordingCleanerDelegate>();
};

// mightRedirect is false only for links on a store host; affiliate clicks, itms links and
// everything else may redirect.
TEST_F(RaVezITunesURLCleanerTest, RecognizesStoreLinksByHostAsWrittenAndByTheItmsScheme) {
    struct Case {
        std::string url;
        bool isStoreLink;
        bool mightRedirect;
    };
    const Case cases[] = {
        {canonical("/store/x"), true, false},
        {"http://store.localhost:" + port + "/store/x", true, false},
        {"https://www.store.localhost:" + port + "/", true, false},
        {"http://user:pw@store.localhost:" + port + "/x", true, false},
        // A setting without a port matches the host on any port; one with a port only that port.
        {"http://music.store.test/x", true, false},
        {"http://music.store.test:8080/x", true, false},
        {"http://store.localhost/x", false, true},
        {"http://store.localhost:1/x", false, true},
        // Exact comparisons: case and the written port count.
        {"http://Store.localhost:" + port + "/x", false, true},
        {"http://store.localhost:0" + port + "/x", false, true},
        {"http://store.localhost.evil.test:" + port + "/x", false, true},
        {"http://evil.test/?store.localhost:" + port, false, true},
        {"http://store.localhost:" + port + "@evil.test/x", false, true},
        {affiliate("/affiliate/x"), true, true},
        {"itms://anywhere.test/x", true, true},
        {"itms:x", true, true},
        {"ITMS://anywhere.test/x", false, true},
        {"itms://store.localhost:" + port + "/x", true, false},
        {"http://127.0.0.1:" + port + "/landing/x.html", false, true},
        {"mailto:a@store.localhost", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto url = NSURL::URLWithString(c.url);
        ASSERT_TRUE(url);
        EXPECT_EQ(RaVezITunesURLCleaner::isITunesURL(url), c.isStoreLink);
        EXPECT_EQ(RaVezITunesURLCleaner::iTunesURLMightHaveRedirects(url), c.mightRedirect);
    }
    // With no URL there is nothing to call a store link, yet it is still treated as possibly
    // redirecting.
    EXPECT_FALSE(RaVezITunesURLCleaner::isITunesURL(nullptr));
    EXPECT_TRUE(RaVezITunesURLCleaner::iTunesURLMightHaveRedirects(nullptr));
}

TEST_F(RaVezITunesURLCleanerTest, RebuildsPathAndQueryOnTheCanonicalHost) {
    struct Case {
        std::string url;
        std::string cleaned;
    };
    const Case cases[] = {
        {"itms://x.test:99/app/id42?mt=8&s=1#top", canonical("/app/id42?mt=8&s=1")},
        {"https://u:p@store.localhost:" + port + "/app/id42?mt=8", canonical("/app/id42?mt=8")},
        {"http://x.test/app?", canonical("/app?")},
        {"http://x.test/app", canonical("/app?")},
        {"http://x.test", canonical("?")},
        {"http://x.test/?q", canonical("/?q")},
        // The path comes decoded and without a trailing "/", as the platform's path gives it.
        {"http://x.test/app/%7Eid/", canonical("/app/~id?")},
        // Decoded, the path is no longer a URL's: there is no result.
        {"http://x.test/my%20app?id=1", "(none)"},
        {"http://x.test/%FF?id=1", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(text(RaVezITunesURLCleaner::cleanITunesURLWithURL(NSURL::URLWithString(c.url))), c.cleaned);
    }
    EXPECT_EQ(RaVezITunesURLCleaner::cleanITunesURLWithURL(nullptr), nullptr);
}

TEST_F(RaVezITunesURLCleanerTest, HostsComeFromTheSettingsWithDefaultsForWhatIsNoHost) {
    // setArguments replaces the whole argument list, so hosts[1] falls back to its default rather
    // than the fixture's value. "shop.test/evil?" and the empty affiliate host are not hosts, so
    // they fall back too, while "[::1]:9" is accepted and matched by exact port.
    sandbox.setArguments({"-RaVezStoreHost", "shop.test/evil?", "-RaVezStoreHost3", "[::1]:9",
                          "-RaVezAffiliateClickHost", ""});
    auto hosts = RaVezITunesURLCleaner::storeHosts();
    EXPECT_EQ(hosts[0], "apps.store.localhost:8470");
    EXPECT_EQ(hosts[1], "store.localhost:8470");
    EXPECT_EQ(hosts[2], "[::1]:9");
    EXPECT_EQ(hosts[3], "music.store.localhost:8470");
    EXPECT_EQ(RaVezITunesURLCleaner::canonicalStoreHost(), "apps.store.localhost:8470");
    EXPECT_EQ(RaVezITunesURLCleaner::affiliateClickHost(), "click.affiliate.localhost:8470");
    EXPECT_TRUE(RaVezITunesURLCleaner::isITunesURL(NSURL::URLWithString("http://[::1]:9/x")));
    EXPECT_FALSE(RaVezITunesURLCleaner::isITunesURL(NSURL::URLWithString("http://[::1]:8/x")));
}

// The delegate gets the last URL that redirected, rebuilt; or the link itself rebuilt when nothing
// redirected; or the link unchanged when following it failed anywhere.
TEST_F(RaVezITunesURLCleanerTest, FollowsRedirectChainsToTheirEnd) {
    // Gives a URL whose connections are refused, so following fails at the first request.
    RefusedPort refused;
    struct Case {
        std::string link;
        std::string result;
    };
    // Each case expects either the canonical rebuild of where the chain ended or the link
    // unchanged after a failure, as the comment above the test states.
    const Case cases[] = {
        {affiliate("/affiliate/ringtone-maker?hops=0"), canonical("/affiliate/ringtone-maker?hops=0")},
        {affiliate("/affiliate/ringtone-maker?hops=1"), canonical("/affiliate/ringtone-maker?hops=1")},
        // Affiliate click -> the store's page -> the final page.
        {affiliate("/affiliate/ringtone-maker"), canonical("/store/ringtone-maker?")},
        {affiliate("/affiliate/ringtone-maker?hops=4"), canonical("/store/ringtone-maker?")},
        // The last redirect leads to the store application's scheme, which cannot be loaded.
        {affiliate("/affiliate/ringtone-maker?hops=2&fail=1"),
         affiliate("/affiliate/ringtone-maker?hops=2&fail=1")},
        {affiliate("/affiliate/ringtone-maker?hops=3&fail=1"),
         affiliate("/affiliate/ringtone-maker?hops=3&fail=1")},
        // More redirects than an HTTP client follows.
        {affiliate("/affiliate/ringtone-maker?hops=25"), affiliate("/affiliate/ringtone-maker?hops=25")},
        {"itms://elsewhere.test/app/id42", "itms://elsewhere.test/app/id42"},
        {refused.url("/app/id42?mt=8"), refused.url("/app/id42?mt=8")},
        // A 404 is a page like any other.
        {"http://127.0.0.1:" + port + "/landing/none.html?x=1", canonical("/landing/none.html?x=1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // follow returns every answer the delegate has seen, so clearing first checks each link
        // gives exactly one.
        delegate->results.clear();
        EXPECT_EQ(follow(c.link), std::vector<std::string>{c.result});
    }
    // The cleaner only answers: opening is its user's business.
    EXPECT_TRUE(opened().empty());
}

TEST_F(RaVezITunesURLCleanerTest, RemembersTheLastURLThatRedirected) {
    // Kept by the test so its state can be read after the answer.
    auto cleaner = RaVezITunesURLCleaner::create(
        NSURL::URLWithString(affiliate("/affiliate/clatterbox-soundtrack?hops=3")), delegate);
    EXPECT_TRUE(cleaner->isFollowing());
    // Nothing has redirected yet, so there is no redirect-free URL while following.
    EXPECT_EQ(cleaner->redirectFreeITunesURL(), nullptr);
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return !delegate->results.empty(); }));
    // The remembered URL is the last redirecting one as served, with no "?". Only the delegate's
    // copy is rebuilt on the canonical host.
    EXPECT_EQ(text(cleaner->redirectFreeITunesURL()),
              "http://store.localhost:" + port + "/store/clatterbox-soundtrack");
    EXPECT_EQ(delegate->results, std::vector<std::string>{canonical("/store/clatterbox-soundtrack?")});
    EXPECT_EQ(text(cleaner->userProvidedURL()), affiliate("/affiliate/clatterbox-soundtrack?hops=3"));
    EXPECT_FALSE(cleaner->isFollowing());
}

TEST_F(RaVezITunesURLCleanerTest, OpensALinkOnAStoreHostAtOnceAndTellsNobody) {
    // Counts requests beforehand to show that opening a store-host link makes no network request.
    auto before = adnet_->recorder().records().size();
    auto cleaner = RaVezITunesURLCleaner::create(
        NSURL::URLWithString("https://store.localhost:" + port + "/store/ringtone-maker?mt=8#x"), delegate);
    // A store-host link is opened during create, rebuilt without its fragment, and the cleaner
    // does not follow it. Nothing keeps it alive, so it expires as soon as the test lets go.
    EXPECT_EQ(opened(), std::vector<std::string>{canonical("/store/ringtone-maker?mt=8")});
    EXPECT_FALSE(cleaner->isFollowing());
    std::weak_ptr<RaVezITunesURLCleaner> weak = cleaner;
    cleaner.reset();
    EXPECT_TRUE(weak.expired());

    // A rebuilt text that is no URL opens nothing.
    RaVezITunesURLCleaner::create(NSURL::URLWithString("http://store.localhost:" + port + "/my%20app"),
                                  delegate);
    // Decoding "%20" leaves a space in the path, so the rebuild is no URL and nothing more is
    // opened.
    EXPECT_EQ(opened().size(), 1u);

    AdNetworkFixture::drain();
    EXPECT_TRUE(delegate->results.empty());
    EXPECT_EQ(adnet_->recorder().records().size(), before);
}

TEST_F(RaVezITunesURLCleanerTest, AnswersLaterEvenWithoutALink) {
    // Even with no link, the answer comes later rather than during create, and the cleaner counts
    // as following until then.
    auto cleaner = RaVezITunesURLCleaner::create(nullptr, delegate);
    EXPECT_TRUE(delegate->results.empty());
    EXPECT_TRUE(cleaner->isFollowing());
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return !delegate->results.empty(); }));
    EXPECT_EQ(delegate->results, std::vector<std::string>{"(none)"});
}

TEST_F(RaVezITunesURLCleanerTest, CancelStopsEveryAnswer) {
    // The held reply keeps the cleaner mid-follow, with a request outstanding, when it is
    // cancelled.
    TestHttpServer stalling;
    stalling.setReply("/click", {.hold = true});
    // Makes the stalling server's address the affiliate click host, so its link is followed rather
    // than opened.
    sandbox.setArguments({"-RaVezAffiliateClickHost", "127.0.0.1:" + std::to_string(stalling.port())});

    for (bool userKeepsIt : {true, false}) {
        SCOPED_TRACE(userKeepsIt);
        std::size_t requestsBefore = stalling.requestCount();
        auto cleaner = RaVezITunesURLCleaner::create(NSURL::URLWithString(stalling.url("/click")), delegate);
        std::weak_ptr<RaVezITunesURLCleaner> weak = cleaner;
        ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return stalling.requestCount() > requestsBefore; }));
        cleaner->cancel();
        // A second cancel must be harmless.
        cleaner->cancel();
        EXPECT_FALSE(cleaner->isFollowing());
        if (!userKeepsIt) {
            cleaner.reset();
            EXPECT_TRUE(weak.expired()) << "a cancelled cleaner lets itself go";
        }
        // Releasing the held reply and draining gives a late response the chance to arrive; the
        // delegate must still hear nothing.
        stalling.releaseHeld();
        AdNetworkFixture::drain(0.3);
        EXPECT_TRUE(delegate->results.empty());
    }

    // A link that cannot be followed at all is cancelled as well.
    auto cleaner = RaVezITunesURLCleaner::create(nullptr, delegate);
    cleaner->cancel();
    AdNetworkFixture::drain();
    EXPECT_TRUE(delegate->results.empty());
    EXPECT_TRUE(opened().empty());
}

// The controller keeps its cleaner until the answer and drops it inside the answer.
TEST_F(RaVezITunesURLCleanerTest, StaysAliveThroughItsAnswerWhenItsUserLetsGoThere) {
    std::shared_ptr<RaVezITunesURLCleaner> kept =
        RaVezITunesURLCleaner::create(NSURL::URLWithString(affiliate("/affiliate/ringtone-maker")), delegate);
    std::weak_ptr<RaVezITunesURLCleaner> weak = kept;
    std::string seenInside;
    // The hook drops the test's last reference from inside the callback. The cleaner must still be
    // alive for the rest of the callback, so reading userProvidedURL there must work.
    delegate->onResult = [&](RaVezITunesURLCleaner& cleaner) {
        EXPECT_EQ(&cleaner, kept.get());
        kept.reset();
        EXPECT_FALSE(weak.expired());
        seenInside = text(cleaner.userProvidedURL());
    };
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return !delegate->results.empty(); }));
    EXPECT_EQ(seenInside, affiliate("/affiliate/ringtone-maker"));
    AdNetworkFixture::drain(0.1);
    // Once the callback has returned and events have drained, the cleaner has released itself.
    EXPECT_TRUE(weak.expired());

    // A delegate that is gone is not called, and the cleaner still ends.
    auto gone = std::make_shared<RecordingCleanerDelegate>();
    auto orphan =
        RaVezITunesURLCleaner::create(NSURL::URLWithString(affiliate("/affiliate/ringtone-maker")), gone);
    weak = orphan;
    orphan.reset();
    // The delegate is released before the answer arrives. The test waits for the cleaner to
    // expire, so a cleaner without a delegate still ends.
    gone.reset();
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return weak.expired(); }));
}

} // namespace
