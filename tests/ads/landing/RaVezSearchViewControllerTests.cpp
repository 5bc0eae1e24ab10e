/*
 * Checks the search landing page against a fake ad network, a scripted web engine and a simulated
 * window, keyboard and clock. The fixture puts the ad view at the foot of a soundboard view inside
 * a 320 x 480 window. Its server answers every suggestion request for a text with that text's two
 * suggestions, unless a test has held the text or set its own body for it. Each test loads a
 * search ad, presents the page, types into the bar and then checks the list, the stacking of the
 * help page, the requests made and the ad's click. present reads the loaded ad's placeholder and
 * help URL, so loadAd must run first.
 */
#include "ads/landing/RaVezSearchViewController.h"

#include "ads/core/RaVezAd.h"
#include "ads/core/RaVezURLDownload.h"
#include "ads/render/RaVezSearchBar.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/CGGeometry.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UISearchBar.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"
#include "platform/uikit/UIWindow.h"
#include "platform/web/ScriptedWebEngine.h"
#include "platform/web/UIWebView.h"
#include "platform/web/WebEngine.h"
#include "tests/ads/support/AdNetworkFixture.h"
#include "tests/platform/uikit/UIKitTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// SetUp registers this page with the scripted engine, and searchAdReply puts it into the ad, so
// the tests can compare the engine's requested URLs with it.
constexpr const char* helpURL = "http://help.test/search";
constexpr const char* suggestionsPath = "/suggestions";

// Builds a body in the form the page parses; {"a one", "a two"} gives {"data":["a one","a two"]}.
// Words go in as they stand, so they must hold no quote or backslash.
std::string suggestionsReply(const Strings& words) {
    std::string body = R"({"data":[)";
    for (std::size_t i = 0; i < words.size(); ++i)
        body += (i ? ",\"" : "\"") + words[i] + "\"";
    return body + "]}";
}

// The soundboard's window with the search ad's view at its foot, the fake ad network serving a
// search ad with a suggestion URL, and a scripted help page.
class RaVezSearchViewControllerTest : public UIKitTest {
protected:
    // The engine is made shared before anything can load the help page. The ad view ends at 412 +
    // 48 = 460, the foot of the 460-high soundboard.
    void SetUp() override {
        WebEngine::setShared(engine);
        engine->addPage(helpURL, {.title = "Help"});
        appWindow = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        auto soundboard = std::make_shared<UIView>(CGRectMake(0, 20, 320, 460));
        adView = std::make_shared<UIView>(CGRectMake(0, 412, 320, 48));
        appWindow->addSubview(soundboard);
        soundboard->addSubview(adView);
        appWindow->makeKeyAndVisible();

        // Each text is answered with its own two suggestions, unless it is held.
        network.server().setHandler(suggestionsPath, [this](const TestHttpServer::Request& request) {
            std::string text;
            // If the request has more than one query pair, the last one wins; with none the text
            // stays empty.
            for (const auto& [name, value] : AdNetworkFixture::queryOf(request))
                if (name == "query")
                    text = value;
            TestHttpServer::Reply reply{.headers = {{"Connection", "close"}}};
            std::lock_guard lock(mutex);
            reply.body =
                replies.contains(text) ? replies[text] : suggestionsReply({text + " one", text + " two"});
            // A held reply is not sent until releaseHeld is called.
            reply.hold = held.contains(text);
            return reply;
        });
    }
    // Held replies are let go before the screen is given back, and the page is dropped before the
    // base teardown, so the check that no landing page is left on screen sees the page's own
    // cleanup.
    void TearDown() override {
        network.server().releaseHeld();
        if (page)
            page->relinquishScreen();
        page.reset();
        UIKitTest::TearDown();
        EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), nullptr);
        WebEngine::setShared(nullptr);
    }

    // present later reads the placeholder under "21" and the help URL under "22" back through the
    // ad. The suggestion URL already carries ad=sound-search, which the request test expects as
    // the first query pair.
    Dictionary searchAdReply(bool withSuggestions = true) const {
        Dictionary reply = network.textAdReply();
        reply.set("20", Value::string("1"));
        reply.set("21", Value::string("Horn, drum, thunder..."));
        reply.set("22", Value::string(helpURL));
        if (withSuggestions)
            reply.set("suggestion_url", Value::string(network.url("/suggestions?ad=sound-search")));
        return reply;
    }
    // A failed ASSERT here ends only this helper, and the calling test goes on.
    void loadAd(bool withSuggestions = true) {
        network.setAdReply(searchAdReply(withSuggestions));
        ad = network.loadAd(publisher);
        ASSERT_EQ(ad->state(), RaVezAd::StateLoaded);
        ASSERT_EQ(ad->medium(), RaVezAd::MediumSearch);
    }
    // Opens the page as the controller does and waits until it is on screen with the keyboard up.
    void present(bool withHelpPage = true) {
        // The bar takes the ad view's height, 48, so the layout test expects a 48-high bar.
        page = std::make_shared<RaVezSearchViewController>();
        page->setSearchBarHeight(adView->bounds().size.height);
        page->setPlaceholderText(ad->searchPlaceholder());
        // With no help URL the page builds no web view; see WithoutAHelpPageThereIsNoWebView.
        page->setWebpageURL(withHelpPage ? ad->searchHelpURL() : std::nullopt);
        page->presentFromView(adView, ad, publisher);
        // Two seconds lets the presenting transition and the keyboard slide both finish before the
        // checks.
        time.advance(2);
        ASSERT_EQ(RaVezModalViewController::onScreenLandingPage(), page);
        ASSERT_TRUE(bar().isFirstResponder());
    }
    void loadAndPresent(bool withHelpPage = true) {
        loadAd();
        present(withHelpPage);
    }

    // Reaches the platform search bar inside the ad's own search bar view.
    UISearchBar& bar() const { return *page->searchBar()->searchBar(); }
    UITableView& table() const { return *page->suggestionTable(); }
    // Inserts text as if typed; a trailing "\n" acts as the search key and submits.
    void type(const std::string& text) { bar().insertText(text); }
    void hold(const std::string& text) {
        std::lock_guard lock(mutex);
        held.insert(text);
    }
    void answer(const std::string& text, std::string body) {
        std::lock_guard lock(mutex);
        replies[text] = std::move(body);
    }
    std::vector<TestHttpServer::Request> suggestionRequests() const {
        return network.requestsTo(suggestionsPath);
    }
    bool waitForDownloads() {
        // True once the page has no suggestion download left running.
        return AdNetworkFixture::runUntil([&] { return page->activeSuggestionDownloads().empty(); });
    }
    Strings shownRows() const {
        Strings rows;
        for (const auto& cell : table().visibleCells())
            rows.push_back(cell->text());
        return rows;
    }
    // Maps no list to an empty one, so this cannot tell the two apart; tests that need to tell
    // them apart call suggestionList directly.
    Strings suggestions() const { return page->suggestionList().value_or(Strings{}); }
    std::vector<std::shared_ptr<UIView>> pageViews() const { return page->view()->subviews(); }

    AdNetworkFixture network;
    std::shared_ptr<ScriptedWebEngine> engine = ScriptedWebEngine::create();
    std::shared_ptr<TestPublisher> publisher = std::make_shared<TestPublisher>();
    std::shared_ptr<UIWindow> appWindow;
    std::shared_ptr<UIView> adView;
    std::shared_ptr<RaVezAd> ad;
    std::shared_ptr<RaVezSearchViewController> page;

    // Shared by the server handler and the hold and answer helpers.
    std::mutex mutex;
    std::set<std::string> held;
    std::map<std::string, std::string> replies;
};

TEST_F(RaVezSearchViewControllerTest, LaysOutTheBarTheHiddenListAndTheHelpPageOnTop) {
    publisher->answers.embeddedWebViewBarStyle = UIBarStyleBlackTranslucent;
    publisher->answers.embeddedWebViewTintColor = UIColor::redColor();
    loadAndPresent();
    EXPECT_EQ(page->transitionAnimation(), RaVezModalViewController::TransitionAdMoveToTop);
    EXPECT_EQ(page->originalAd(), ad);
    EXPECT_EQ(page->originalAdView(), adView);
    ASSERT_TRUE(page->view()->backgroundColor());
    EXPECT_TRUE(page->view()->backgroundColor()->isEqual(*UIColor::darkGrayColor()));

    // The page's view is 320 x 460; the bar is as high as the ad view.
    EXPECT_EQ(page->searchBar()->frame(), CGRectMake(0, 0, 320, 48));
    EXPECT_EQ(page->searchBar()->autoresizingMask(), UIViewAutoresizingFlexibleWidth);
    EXPECT_EQ(bar().placeholder(), std::optional<std::string>("Horn, drum, thunder..."));
    EXPECT_EQ(bar().barStyle(), UIBarStyleBlackTranslucent);
    ASSERT_TRUE(bar().tintColor());
    EXPECT_TRUE(bar().tintColor()->isEqual(*UIColor::redColor()));
    EXPECT_TRUE(bar().showsCancelButton());

    EXPECT_TRUE(table().isHidden());
    EXPECT_TRUE(table().isScrollEnabled());
    EXPECT_EQ(table().autoresizingMask(), UIViewAutoresizingFlexibleWidth);
    EXPECT_EQ(table().dataSource().lock(), page);
    EXPECT_EQ(table().numberOfRowsInSection(0), 0);

    ASSERT_TRUE(page->webView());
    // The web view fills the rest below the bar: 460 - 48 = 412 high.
    EXPECT_EQ(page->webView()->frame(), CGRectMake(0, 48, 320, 412));
    EXPECT_EQ(engine->requestedURLs(), Strings{helpURL});
    // Subviews run from back to front, so the help page starts above the hidden list.
    EXPECT_EQ(pageViews(), (std::vector<std::shared_ptr<UIView>>{page->searchBar(), page->suggestionTable(),
                                                                 page->webView()}));
}

TEST_F(RaVezSearchViewControllerTest, WithoutAHelpPageThereIsNoWebView) {
    loadAndPresent(false);
    EXPECT_FALSE(page->webView());
    EXPECT_EQ(pageViews().size(), 2u);
    EXPECT_TRUE(engine->requestedURLs().empty());
}

TEST_F(RaVezSearchViewControllerTest, KeyboardNotificationsMakeRoomForTheKeyboardWhileThePageIsShown) {
    loadAndPresent();
    // The keyboard came up with the bar; it has finished sliding in by now.
    EXPECT_EQ(table().frame(), CGRectMake(0, 48, 320, 460 - 48 - 216));
    bar().resignFirstResponder();
    EXPECT_EQ(table().frame(), CGRectMake(0, 48, 320, 412));
    bar().becomeFirstResponder();
    EXPECT_EQ(table().frame(), CGRectMake(0, 48, 320, 412)) << "not before the keyboard is up";
    // The table only shrinks when the keyboard has finished sliding in, a little after
    // slideDuration.
    time.advance(UIKeyboard::slideDuration + 0.05);
    EXPECT_EQ(table().frame(), CGRectMake(0, 48, 320, 196));

    // A notice without the keyboard's size moves nothing.
    NSNotificationCenter::defaultCenter().postNotificationName(UIKeyboardDidShowNotification, nullptr,
                                                               Value::dictionary({}));
    EXPECT_EQ(table().frame(), CGRectMake(0, 48, 320, 196));

    // Once the page has left its window it no longer listens.
    auto table = page->suggestionTable();
    page->searchBar()->resignFirstResponder();
    page->relinquishScreen();
    time.advance(3);
    ASSERT_EQ(page->phase(), RaVezModalViewController::Phase::CleanedUp);
    // An arbitrary frame; if the page were still observing, the keyboard going up and down would
    // overwrite it.
    table->setFrame(CGRectMake(1, 2, 3, 4));
    UIKeyboard::show();
    time.advance(1);
    UIKeyboard::hide();
    EXPECT_EQ(table->frame(), CGRectMake(1, 2, 3, 4));
}

TEST_F(RaVezSearchViewControllerTest, TypingShowsTheSuggestionsForTheTextAndClearingHidesThem) {
    loadAndPresent();
    type("d");
    EXPECT_EQ(page->activeSuggestionDownloads().size(), 1u);
    // front() is the back-most subview.
    EXPECT_EQ(pageViews().front(), page->webView()) << "the help page goes behind the list";
    ASSERT_TRUE(waitForDownloads());
    EXPECT_FALSE(table().isHidden());
    EXPECT_EQ(suggestions(), (Strings{"d one", "d two"}));
    EXPECT_EQ(shownRows(), (Strings{"d one", "d two"}));
    const auto cell = table().cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    ASSERT_TRUE(cell);
    // Each cell's reuse identifier is its suggestion text.
    EXPECT_EQ(cell->reuseIdentifier(), std::optional<std::string>("d two"));
    EXPECT_EQ(cell->font()->fontName(), "Helvetica");
    EXPECT_EQ(cell->font()->pointSize(), 15);

    type("r");
    ASSERT_TRUE(waitForDownloads());
    EXPECT_EQ(shownRows(), (Strings{"dr one", "dr two"}));
    EXPECT_EQ(suggestionRequests().size(), 2u) << "one download for every change";

    // Three requests come out of this: "d", "dr", then "d" again after the first delete. The
    // second delete leaves no text and sends nothing, so the late reply for "d" must not show the
    // list again.
    bar().deleteBackward();
    bar().deleteBackward();
    // The last change, to no text at all, fetches nothing and clears the list at once.
    EXPECT_TRUE(table().isHidden());
    EXPECT_FALSE(page->suggestionList());
    EXPECT_TRUE(shownRows().empty());
    EXPECT_EQ(pageViews().back(), page->webView()) << "the help page comes back to the front";
    ASSERT_TRUE(waitForDownloads());
    EXPECT_EQ(suggestionRequests().size(), 3u);
    EXPECT_TRUE(table().isHidden()) << "the reply for \"d\" came too late";
}

TEST_F(RaVezSearchViewControllerTest, AReplyForAnOlderTextIsIgnored) {
    loadAndPresent();
    // The first request, for "d", stays pending, so its reply can only come after the reply for
    // "dr".
    hold("d");
    type("d");
    type("r");
    // Only the held "d" download is still running here.
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return page->activeSuggestionDownloads().size() == 1; }));
    EXPECT_EQ(shownRows(), (Strings{"dr one", "dr two"}));

    // Let go only of a request that has arrived: one that comes later would be held for good.
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return suggestionRequests().size() == 2; }));
    network.server().releaseHeld();
    ASSERT_TRUE(waitForDownloads());
    // The reply for "d" arrives last but is dropped, because the bar's text has moved on.
    EXPECT_EQ(suggestions(), (Strings{"dr one", "dr two"}));
    EXPECT_EQ(shownRows(), (Strings{"dr one", "dr two"}));
}

TEST_F(RaVezSearchViewControllerTest, RepliesWithoutSuggestionsShowNoRowsAndKeepTheListsVisibility) {
    struct Case {
        const char* name;
        std::string body;
        Strings expected;
    };
    // Only string entries of a "data" list count. Every other shape gives no rows.
    const Case cases[] = {
        {"an empty list", R"({"data":[]})", {}},
        {"no data", R"({"other":["x"]})", {}},
        {"data that is no list", R"({"data":"drum"})", {}},
        {"a list that is no object", R"(["drum"])", {}},
        {"no JSON", "<html>", {}},
        {"texts among other values", R"({"data":[1,"drum",null,{"a":"b"},"bell"]})", {"drum", "bell"}},
        {"no text in the list", R"({"data":[1,2]})", {}},
    };
    loadAndPresent();
    type("a");
    ASSERT_TRUE(waitForDownloads());
    ASSERT_FALSE(table().isHidden());
    // Each case adds a "b", so every case asks for a new text ("ab", "abb", ...) whose body answer
    // set just before typing.
    std::string text = "a";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        text += "b";
        answer(text, c.body);
        const bool wasHidden = table().isHidden();
        type("b");
        ASSERT_TRUE(waitForDownloads());
        EXPECT_EQ(suggestions(), c.expected);
        EXPECT_EQ(shownRows(), c.expected);
        // A reply with no texts leaves the list shown or hidden as it was; any text shows it.
        EXPECT_EQ(table().isHidden(), c.expected.empty() ? wasHidden : false);
    }
}

// Typing still sends the help page behind the list, although nothing is fetched.
TEST_F(RaVezSearchViewControllerTest, AnAdWithoutASuggestionURLFetchesNothing) {
    loadAd(false);
    present();
    type("drum");
    EXPECT_TRUE(page->activeSuggestionDownloads().empty());
    AdNetworkFixture::drain(0.1);
    EXPECT_TRUE(suggestionRequests().empty());
    EXPECT_TRUE(table().isHidden());
    EXPECT_EQ(pageViews().front(), page->webView());
}

// The query and then each text-valued demographic pair are appended in dictionary order. Spaces,
// brackets, "%" and "#" are percent-encoded, while "&", "=" and "?" pass through. A UTF-8 sequence
// is encoded byte by byte, and text that is not UTF-8 gives no URL.
TEST(RaVezSearchViewControllerURL, EscapesTheTextAndTheDemographicPairsAsURLsAre) {
    const Value demographics = Value::dictionary({{"d[pc]", Value::string("94 103")},
                                                  {"d[gender]", Value::string("f&m=?")},
                                                  {"d[n]", Value::integer(3)}}); // not a text: left out
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"drum roll", "http://s/x?ad=a&query=drum%20roll&d%5Bpc%5D=94%20103&d%5Bgender%5D=f&m=?"},
        {"rock & roll", "http://s/x?ad=a&query=rock%20&%20roll&d%5Bpc%5D=94%20103&d%5Bgender%5D=f&m=?"},
        {"100% #1", "http://s/x?ad=a&query=100%25%20%231&d%5Bpc%5D=94%20103&d%5Bgender%5D=f&m=?"},
        {"caf\xC3\xA9", "http://s/x?ad=a&query=caf%C3%A9&d%5Bpc%5D=94%20103&d%5Bgender%5D=f&m=?"},
        {"\xFF", std::nullopt}, // no UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaVezSearchViewController::suggestionURL("http://s/x?ad=a", c.text, demographics),
                  c.expected)
            << c.text;
    // With no demographics only the query is added.
    EXPECT_EQ(RaVezSearchViewController::suggestionURL("http://s/x?ad=a", "a b", Value()),
              std::optional<std::string>("http://s/x?ad=a&query=a%20b"));
}

TEST_F(RaVezSearchViewControllerTest, SuggestionRequestsCarryTheQueryAndTheDemographicPairsInOrder) {
    // The pairs follow the order postal code, area code, gender, whatever order the answers are
    // set in.
    publisher->answers.postalCode = "94 103";
    publisher->answers.areaCode = "415";
    publisher->answers.gender = "f";
    loadAndPresent();
    type("rock & roll");
    ASSERT_TRUE(waitForDownloads());
    const auto requests = suggestionRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query,
              "ad=sound-search&query=rock%20&%20roll&d%5Bpc%5D=94%20103&d%5Bac%5D=415&d%5Bgender%5D=f");
}

TEST_F(RaVezSearchViewControllerTest, TheSearchKeySubmitsTheTextOnceAsTheAdsClick) {
    publisher->answers.postalCode = "94103";
    publisher->answers.gender = "m";
    // The held click reply keeps the ad in StateClicking for the checks that follow.
    network.setClickReply(TestHttpServer::Reply{.hold = true});
    loadAndPresent();
    type("drum");
    ASSERT_TRUE(waitForDownloads());
    // Taken before the submit, because the spinner is centred on the list's old frame: 25 x 25,
    // offset 12.5 from the middle.
    const CGRect tableFrame = table().frame();
    type(" roll\n");

    EXPECT_TRUE(page->hasSubmittedQuery());
    EXPECT_FALSE(page->searchBar()->isUserInteractionEnabled());
    EXPECT_FALSE(bar().showsCancelButton());
    EXPECT_EQ(bar().text(), "drum roll");
    ASSERT_TRUE(page->spinner());
    EXPECT_EQ(page->spinner()->frame(),
              CGRectMake(CGRectGetMidX(tableFrame) - 12.5, CGRectGetMidY(tableFrame) - 12.5, 25, 25));
    EXPECT_EQ(page->spinner()->activityIndicatorViewStyle(), UIActivityIndicatorViewStyleWhite);
    EXPECT_TRUE(page->spinner()->isAnimating());
    // Only the bar and the spinner remain: the list and the help page are gone.
    EXPECT_EQ(pageViews(), (std::vector<std::shared_ptr<UIView>>{page->searchBar(), page->spinner()}));
    EXPECT_EQ(ad->state(), RaVezAd::StateClicking);

    // No second click from the same page, however the user tries.
    type("\n");
    page->searchBarSearchButtonClicked(bar());
    page->performSearch("bell");
    page->tableViewDidSelectRowAtIndexPath(table(), NSIndexPath::indexPathForRow(0, 0));

    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return !network.clickRequests().empty(); }));
    AdNetworkFixture::drain(0.1);
    const auto clicks = network.clickRequests();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].method, "POST");
    // The click body carries the demographic pairs and then the query. No area code was set, so
    // there is none.
    EXPECT_EQ(clicks[0].body, R"({"d[pc]":"94103","d[gender]":"m","query":"drum roll"})");
}

TEST_F(RaVezSearchViewControllerTest, TouchingASuggestionSubmitsItsText) {
    loadAndPresent();
    type("bel");
    ASSERT_TRUE(waitForDownloads());
    auto cell = table().cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    ASSERT_TRUE(cell);
    // The cell's rect is converted to window coordinates, so the touch lands on row 1, "bel two".
    const CGRect onScreen = cell->convertRectToView(cell->bounds(), nullptr);
    const CGPoint p = CGPointMake(CGRectGetMidX(onScreen), CGRectGetMidY(onScreen));
    UIApplication::sharedApplication()->sendTouch(UITouchPhaseBegan, p);
    UIApplication::sharedApplication()->sendTouch(UITouchPhaseEnded, p);

    EXPECT_TRUE(page->hasSubmittedQuery());
    EXPECT_EQ(bar().text(), "bel two");
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return !network.recorder()->clickResponses.empty(); }));
    ASSERT_EQ(network.clickRequests().size(), 1u);
    EXPECT_EQ(network.clickRequests()[0].body, R"({"query":"bel two"})");
}

TEST_F(RaVezSearchViewControllerTest, ASuggestionFailureSwitchesTheBarBackOnOnlyBeforeASubmit) {
    loadAndPresent();
    auto failing = RaVezURLDownload::create();
    failing->setIdentifier("x");

    // A download failure before any submit turns the bar back on.
    page->searchBar()->setUserInteractionEnabled(false);
    page->suggestionDownloadDidFail(failing);
    EXPECT_TRUE(page->searchBar()->isUserInteractionEnabled());

    // A failure that arrives after the submit leaves the bar off.
    network.setClickReply(TestHttpServer::Reply{.hold = true});
    hold("x");
    type("x");
    type("\n");
    ASSERT_TRUE(page->hasSubmittedQuery());
    // The 503 reply is set before the held "x" download is let go, so that download fails only
    // after the submit.
    network.server().setReply(suggestionsPath, {.status = 503, .headers = {{"Connection", "close"}}});
    network.server().releaseHeld();
    ASSERT_TRUE(waitForDownloads());
    EXPECT_FALSE(page->searchBar()->isUserInteractionEnabled());
    type("y\n");
    // The disabled bar takes no more text and sends no second click.
    EXPECT_EQ(bar().text(), "x");
    AdNetworkFixture::drain(0.1);
    EXPECT_EQ(network.clickRequests().size(), 1u);
}

TEST_F(RaVezSearchViewControllerTest, CancelGivesTheScreenBackAtOnce) {
    loadAndPresent();
    type("dr");
    // Typing "dr" first starts downloads, so cancelling happens with work in flight.
    EXPECT_EQ(publisher->willPresentFullScreenModalCount, 1);
    page->searchBarCancelButtonClicked(bar());
    EXPECT_FALSE(bar().isFirstResponder());
    EXPECT_FALSE(UIKeyboard::isVisible());
    // The publisher hears of the dismissal at once, while the page is still fading out.
    EXPECT_EQ(page->phase(), RaVezModalViewController::Phase::FadingOut);
    EXPECT_EQ(publisher->didDismissFullScreenModalCount, 1);
    time.advance(3);
    EXPECT_EQ(page->phase(), RaVezModalViewController::Phase::CleanedUp);
    EXPECT_FALSE(adView->isHidden());
    EXPECT_EQ(UIApplication::sharedApplication()->keyWindow(), appWindow);
    EXPECT_TRUE(network.clickRequests().empty());
}

TEST_F(RaVezSearchViewControllerTest, AFailedClickGivesTheScreenBackOnlyForThePagesOwnAd) {
    // Every click fails, for this page's ad and for any other.
    network.setClickReply(TestHttpServer::Reply{.status = 500, .headers = {{"Connection", "close"}}});
    loadAndPresent();
    auto otherAd = network.loadAd(publisher);
    ASSERT_EQ(otherAd->state(), RaVezAd::StateLoaded);

    // What the controller does with a failed click.
    network.recorder()->onClickFail = [&](const std::shared_ptr<RaVezAd>& failed) {
        page->relinquishScreenAfterClickForAd(failed);
    };
    EXPECT_FALSE(page->isOnScreenForAd(otherAd));
    EXPECT_FALSE(page->isOnScreenForAd(nullptr));
    otherAd->click();
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return network.recorder()->clickFailCount == 1; }));
    // A failed click for another ad leaves this page on screen.
    EXPECT_EQ(page->phase(), RaVezModalViewController::Phase::OnScreen);

    EXPECT_TRUE(page->isOnScreenForAd(ad));
    type("thunder\n");
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return network.recorder()->clickFailCount == 2; }));
    EXPECT_EQ(page->phase(), RaVezModalViewController::Phase::FadingOut);
    // The count is still 1, so a failed click tells the publisher just once.
    EXPECT_EQ(publisher->didDismissFullScreenModalCount, 1);
    time.advance(3);
    EXPECT_FALSE(page->isOnScreenForAd(ad)) << "a page that has left is on screen for no ad";
    // Once the page has gone, a late failed click is refused.
    EXPECT_FALSE(page->relinquishScreenAfterClickForAd(ad));
}

TEST_F(RaVezSearchViewControllerTest, AfterAMemoryWarningTypingNoLongerMovesTheHelpPage) {
    loadAndPresent();
    auto webView = page->webView();
    page->didReceiveMemoryWarning();
    // The memory warning drops the web view while the page stays loaded.
    EXPECT_FALSE(page->webView());
    EXPECT_TRUE(page->isViewLoaded()) << "the page on screen keeps its view";
    type("d");
    // The dropped web view is still a subview but no longer moves behind the list.
    EXPECT_EQ(pageViews().back(), webView);
    // Waits so the download does not outlive the test.
    ASSERT_TRUE(waitForDownloads());
}

TEST_F(RaVezSearchViewControllerTest, ThePageLetsGoOfItsDownloadsWhenItGoes) {
    loadAndPresent();
    hold("d");
    type("d");
    ASSERT_EQ(page->activeSuggestionDownloads().size(), 1u);
    std::weak_ptr<RaVezURLDownload> download = page->activeSuggestionDownloads().front();
    // The "d" download is still held when the page is cancelled.
    page->searchBarCancelButtonClicked(bar());
    time.advance(3);
    std::weak_ptr<RaVezSearchViewController> gone = page;
    page.reset();
    time.advance(0.1);
    // The page and its download are both freed although the reply never came.
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(download.expired());
}

} // namespace
