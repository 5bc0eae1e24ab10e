/*
 * Exercises the landing-page browser controller end to end against a scripted web engine, a fake
 * ad network and a simulated clock. It covers presentation and layout, bar styling, toolbar state
 * through loading and history, the navigation policy, failure alerts, the action sheet, mail link
 * encoding, dismissal and store link cleaning. The fixture builds an app window with an ad view at
 * its foot and registers scripted pages. It can also seed the image cache with icons sized per
 * name, so a button's image tells which icon it shows. Tests present through the fixture's
 * helpers, drive the UI with touches at window coordinates, and advance the clock so loads and
 * transitions finish; derived fixtures change hosts or empty the cache before calling the base
 * SetUp.
 */
#include "ads/landing/RaVezBrowserController.h"

#include "ads/core/RaVezAd.h"
#include "ads/core/RaVezImageCache.h"
#include "ads/core/RaVezLocalizer.h"
#include "ads/landing/RaVezITunesURLCleaner.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/net/NSURLConnection.h"
#include "platform/uikit/CGGeometry.h"
#include "platform/uikit/UIActionSheet.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIWindow.h"
#include "platform/web/ScriptedWebEngine.h"
#include "platform/web/ScriptedWebPage.h"
#include "platform/web/UIWebView.h"
#include "tests/ads/support/AdNetworkFixture.h"
#include "tests/ads/support/TestPublisher.h"
#include "tests/platform/uikit/UIKitTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Items = std::vector<std::shared_ptr<UIBarButtonItem>>;

// The bottom toolbar's items by position.
enum { BackItem = 0, ForwardItem = 2, ReloadItem = 4, ActionItem = 6 };

// Each icon a size of its own, so a button's image tells which icon it is.
CGFloat iconSide(const std::string& name) {
    // Any other name, forward_disable included, falls through to 13, so the back, back_disable and
    // forward icons each have a side of their own and every other icon shares one.
    if (name == "back")
        return 10;
    if (name == "back_disable")
        return 11;
    if (name == "forward")
        return 12;
    return 13;
}

// The image's width stands for the icon; a button without an image gives nullopt, which the icon
// test uses to see buttons working with an empty cache.
std::optional<CGFloat> imageSide(const std::shared_ptr<UIBarButtonItem>& item) {
    if (!item->image())
        return std::nullopt;
    return item->image()->size().width;
}

// Counts only direct subviews matched by class name, so the loading test relies on the spinner
// being a direct child of the top toolbar.
int spinnersIn(const UIView& view) {
    int count = 0;
    for (const auto& subview : view.subviews())
        if (subview->className() == "UIActivityIndicatorView")
            ++count;
    return count;
}

// The soundboard's window with the ad view at its foot, a scripted web engine, and the fake ad
// network behind the user defaults (fresh documents directory: empty caches).
class RaVezBrowserControllerTest : public UIKitTest {
protected:
    // The engine is shared before anything else, so every web view created later loads the
    // scripted pages. The icons are stored before any browser exists, so a browser presented later
    // finds them in the cache.
    void SetUp() override {
        WebEngine::setShared(engine);
        if (iconsInCache)
            for (const auto& name : RaVezBrowserController::browserIcons())
                RaVezImageCache::sharedCache()->storeImage(
                    UIImage::imageWithData(AdNetworkFixture::pngImage(iconSide(name), iconSide(name))), name);
        // The window is 320 x 480, the soundboard starts at y 20 below the status bar, and the ad
        // view takes its last 48 points (412 + 48 = 460).
        appWindow = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        auto soundboard = std::make_shared<UIView>(CGRectMake(0, 20, 320, 460));
        adView = std::make_shared<UIView>(CGRectMake(0, 412, 320, 48));
        appWindow->addSubview(soundboard);
        soundboard->addSubview(adView);
        appWindow->makeKeyAndVisible();

        // Page a takes 1 s to load and carries the links tests click by name: a relative link to
        // b, a phone link, a file URL, a host with no page, and a page that fails to connect.
        engine->addPage("http://ads.test/a", {.title = "First",
                                              .loadDelay = 1,
                                              .links = {{"next", "/b"},
                                                        {"call", "tel:5551234"},
                                                        {"refused", "file:///etc/passwd"},
                                                        {"missing", "http://nowhere.test/"},
                                                        {"down", "/down"}}});
        engine->addPage("http://ads.test/b", {.title = "Second", .loadDelay = 1});
        // This page fails after half a second with cannot-connect, which the failure tests expect
        // to show the connect message.
        engine->addPage("http://ads.test/down",
                        {.loadDelay = 0.5, .failWithCode = NSURLErrorCannotConnectToHost});
    }
    void TearDown() override {
        // A browser still open is closed like the user would (closing twice does nothing).
        if (browser)
            browser->dismissModal();
        // The browser is released before the base teardown, and the check after it requires every
        // test to leave no landing page on screen.
        browser.reset();
        UIKitTest::TearDown();
        EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), nullptr);
        // Unregisters the scripted engine so it does not outlive this fixture.
        WebEngine::setShared(nullptr);
    }

    // Each call creates a fresh controller and replaces the fixture's pointer, which is why the
    // style loop dismisses and waits before presenting again.
    std::shared_ptr<RaVezBrowserController> present(const std::string& url = "http://ads.test/a") {
        browser = RaVezBrowserController::create();
        browser->presentBrowserFromView(adView, NSURL::URLWithString(url), publisher);
        return browser;
    }
    // Presents the browser and waits until the page is on screen and loaded.
    void presentLoaded(const std::string& url = "http://ads.test/a") {
        present(url);
        // 1.5 s covers page a's 1 s load together with the entry transition; the first test shows
        // it still loading at 0.1 s and on screen by 1.1 s.
        time.advance(1.5);
        ASSERT_EQ(RaVezModalViewController::onScreenLandingPage(), browser);
        ASSERT_FALSE(browser->webView()->isLoading());
    }
    // Only valid while the browser still holds a web view, since Done clears it.
    std::shared_ptr<ScriptedWebPage> page() const { return ScriptedWebPage::of(*browser->webView()); }
    Items items() const { return browser->bottomToolbar()->items(); }

    // A began/ended touch pair at the frame's centre, so hit testing on the live view hierarchy
    // decides which view receives the tap.
    static void tapAt(CGRect screenFrame) {
        CGPoint p = CGPointMake(CGRectGetMidX(screenFrame), CGRectGetMidY(screenFrame));
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseBegan, p);
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseEnded, p);
    }
    void tapToolbarItem(int index) {
        auto toolbar = browser->bottomToolbar();
        // frameForItem yields nothing for an item that is not laid out, and the assert then stops
        // the test instead of tapping a wrong spot.
        auto frame = toolbar->frameForItem(toolbar->items().at(index));
        ASSERT_TRUE(frame);
        tapAt(toolbar->convertRectToView(*frame, nullptr));
    }
    // The user's finger on the page, as before they follow a link in it.
    void tapPage() {
        auto webView = browser->webView();
        ASSERT_TRUE(webView);
        // The policy and store link tests tap here before a link, so each navigation follows a
        // touch on the page, as a user's would.
        tapAt(webView->convertRectToView(webView->bounds(), nullptr));
    }
    void tapDone() {
        // The Done button is the top bar's left item, and its frame comes from the navigation bar
        // rather than from the item.
        auto frame = browser->topToolbar()->leftItemFrame();
        ASSERT_TRUE(frame);
        tapAt(browser->topToolbar()->convertRectToView(*frame, nullptr));
    }
    // URLs handed to the system, in order; tests slice from a size saved earlier to see only what
    // one step opened.
    std::vector<std::string> opened() const { return UIApplication::sharedApplication()->openedURLs(); }

    // Set false before SetUp for an image cache without the icons.
    bool iconsInCache = true;
    AdNetworkFixture network;
    // A new engine for each test, made shared in SetUp.
    std::shared_ptr<ScriptedWebEngine> engine = ScriptedWebEngine::create();
    // Counts the will-present and did-dismiss calls and supplies the bar style and tint answers.
    std::shared_ptr<TestPublisher> publisher = std::make_shared<TestPublisher>();
    std::shared_ptr<UIWindow> appWindow;
    std::shared_ptr<UIView> adView;
    std::shared_ptr<RaVezBrowserController> browser;
};

TEST_F(RaVezBrowserControllerTest, LoadsWhileTheBackgroundExpandsAndLaysOutBarsAroundThePage) {
    // Checks made right after presenting run during the entry transition: the background-expand
    // animation is already chosen and its background view exists.
    present();
    EXPECT_EQ(publisher->willPresentFullScreenModalCount, 1);
    EXPECT_EQ(browser->transitionAnimation(), RaVezModalViewController::TransitionBackgroundExpand);
    ASSERT_TRUE(browser->background());

    auto webView = browser->webView();
    ASSERT_TRUE(webView);
    EXPECT_TRUE(webView->scalesPageToFit());
    EXPECT_EQ(webView->autoresizingMask(),
              UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // After 0.1 s one request has gone out for the presented URL, and it is still in flight
    // because page a takes 1 s.
    time.advance(0.1);
    EXPECT_EQ(engine->requestedURLs(), std::vector<std::string>{"http://ads.test/a"});
    EXPECT_TRUE(webView->isLoading()) << "the page loads during the entry transition";

    // The controller's view has the application frame's size: 320 x 460.
    EXPECT_EQ(browser->topToolbar()->frame(), CGRectMake(0, 0, 320, 44));
    EXPECT_EQ(browser->topToolbar()->autoresizingMask(), UIViewAutoresizingFlexibleWidth);
    // The web view starts under the 44-point top bar and is 460 - 44 - 44 = 372 tall; the bottom
    // bar sits at 460 - 44 = 416.
    EXPECT_EQ(webView->frame(), CGRectMake(0, 44, 320, 372));
    EXPECT_EQ(browser->bottomToolbar()->frame(), CGRectMake(0, 416, 320, 44));
    EXPECT_EQ(browser->bottomToolbar()->autoresizingMask(), UIViewAutoresizingFlexibleWidth |
                                                                UIViewAutoresizingFlexibleTopMargin |
                                                                UIViewAutoresizingFlexibleBottomMargin);
    // Order matters here: the bottom toolbar, then the top toolbar, then the web view, which as
    // the last subview is drawn frontmost.
    EXPECT_EQ(browser->view()->subviews(), (std::vector<std::shared_ptr<UIView>>{
                                               browser->bottomToolbar(), browser->topToolbar(), webView}));
    EXPECT_EQ(browser->topToolbar()->items(),
              std::vector<std::shared_ptr<UINavigationItem>>{browser->topNavItem()});
    ASSERT_TRUE(browser->topNavItem()->leftBarButtonItem());
    EXPECT_EQ(browser->topNavItem()->leftBarButtonItem()->systemItem(), UIBarButtonSystemItemDone);

    // By 1.1 s the transition has ended, the browser is the landing page on screen and its window
    // is key.
    time.advance(1);
    EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), browser);
    EXPECT_TRUE(browser->isKeyWindow());
}

TEST_F(RaVezBrowserControllerTest, BarsTakeThePublishersStyleAndTint) {
    struct Case {
        std::optional<int> style;
        bool tinted;
        UIBarStyle expectedStyle;
    };
    // An unset style and the unknown style 7 both fall back to the default style; the tint is
    // passed to both bars as given, and nullptr gives no tint.
    const Case cases[] = {
        {std::nullopt, false, UIBarStyleDefault},
        {UIBarStyleBlackTranslucent, true, UIBarStyleBlackTranslucent},
        {UIBarStyleBlackOpaque, false, UIBarStyleBlackOpaque},
        {7, false, UIBarStyleDefault}, // a style the bars do not know
    };
    for (const Case& c : cases) {
        // An unset style traces as -1.
        SCOPED_TRACE(c.style.value_or(-1));
        publisher->answers.embeddedWebViewBarStyle = c.style;
        publisher->answers.embeddedWebViewTintColor = c.tinted ? UIColor::redColor() : nullptr;
        present();
        EXPECT_EQ(browser->topToolbar()->barStyle(), c.expectedStyle);
        EXPECT_EQ(browser->bottomToolbar()->barStyle(), c.expectedStyle);
        EXPECT_EQ(browser->topToolbar()->tintColor(), publisher->answers.embeddedWebViewTintColor);
        EXPECT_EQ(browser->bottomToolbar()->tintColor(), publisher->answers.embeddedWebViewTintColor);
        // Dismissing and waiting 2 s lets each case start with no landing page on screen.
        browser->dismissModal();
        time.advance(2);
    }
}

TEST_F(RaVezBrowserControllerTest, BarsFollowLoadingAndTheHistory) {
    present();
    time.advance(0.1);
    // Loading the first page: no title, one centred spinner, Stop, nowhere to go.
    EXPECT_EQ(browser->topNavItem()->title(), "");
    ASSERT_TRUE(browser->spinner());
    EXPECT_EQ(browser->spinner()->superview(), browser->topToolbar());
    // A 20 x 20 spinner centred in the 320 x 44 bar: x = (320 - 20) / 2 = 150 and y = (44 - 20) /
    // 2 = 12.
    EXPECT_EQ(browser->spinner()->frame(), CGRectMake(150, 12, 20, 20));
    EXPECT_TRUE(browser->spinner()->isAnimating());
    EXPECT_EQ(browser->spinner()->activityIndicatorViewStyle(), UIActivityIndicatorViewStyleWhite);
    // Seven items: the four buttons at even positions, with flexible spaces at 1, 3 and 5 between
    // them.
    ASSERT_EQ(items().size(), 7u);
    for (int space : {1, 3, 5})
        EXPECT_EQ(items()[space]->systemItem(), UIBarButtonSystemItemFlexibleSpace);
    EXPECT_EQ(items()[ReloadItem]->systemItem(), UIBarButtonSystemItemStop);
    EXPECT_EQ(items()[ActionItem]->systemItem(), UIBarButtonSystemItemAction);
    EXPECT_FALSE(items()[BackItem]->isEnabled());
    // The disabled back button shows back_disable (side 11), and the disabled forward button shows
    // forward_disable, which iconSide maps to 13.
    EXPECT_EQ(imageSide(items()[BackItem]), iconSide("back_disable"));
    EXPECT_FALSE(items()[ForwardItem]->isEnabled());
    EXPECT_EQ(imageSide(items()[ForwardItem]), iconSide("forward_disable"));

    // At 1.1 s page a has loaded, so the title is set, the spinner is removed and released, and
    // Stop turns back into Refresh.
    time.advance(1);
    EXPECT_EQ(browser->topNavItem()->title(), "First");
    EXPECT_EQ(browser->spinner(), nullptr);
    EXPECT_EQ(spinnersIn(*browser->topToolbar()), 0);
    EXPECT_EQ(items()[ReloadItem]->systemItem(), UIBarButtonSystemItemRefresh);

    // A second start while loading adds no second spinner.
    page()->clickLink("next");
    time.advance(0.1);
    // 0.1 s after the relative link starts loading b, a click on b's absolute URL starts it over;
    // the first load is cancelled, and the count checks that the second start adds no spinner.
    page()->clickLink("http://ads.test/b");
    time.advance(0.1);
    EXPECT_EQ(spinnersIn(*browser->topToolbar()), 1);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "a cancelled load shows nothing";
    // One second after the second start, b has loaded; the step into history enables back with its
    // normal icon.
    time.advance(1);
    EXPECT_EQ(browser->topNavItem()->title(), "Second");
    EXPECT_EQ(spinnersIn(*browser->topToolbar()), 0);
    EXPECT_TRUE(items()[BackItem]->isEnabled());
    EXPECT_EQ(imageSide(items()[BackItem]), iconSide("back"));

    // The buttons drive the web view: back, then forward.
    tapToolbarItem(BackItem);
    // 1.1 s covers page a's 1 s load on going back.
    time.advance(1.1);
    EXPECT_EQ(browser->topNavItem()->title(), "First");
    EXPECT_TRUE(items()[ForwardItem]->isEnabled());
    EXPECT_EQ(imageSide(items()[ForwardItem]), iconSide("forward"));
    tapToolbarItem(ForwardItem);
    time.advance(1.1);
    EXPECT_EQ(browser->topNavItem()->title(), "Second");

    // Reload shows Stop, which stops it quietly.
    tapToolbarItem(ReloadItem);
    time.advance(0.1);
    ASSERT_EQ(items()[ReloadItem]->systemItem(), UIBarButtonSystemItemStop);
    // The second tap lands on Stop, which ends the reload; the checks that follow require no
    // spinner and no alert.
    tapToolbarItem(ReloadItem);
    time.advance(0.1);
    EXPECT_FALSE(browser->webView()->isLoading());
    EXPECT_EQ(items()[ReloadItem]->systemItem(), UIBarButtonSystemItemRefresh);
    EXPECT_EQ(browser->spinner(), nullptr);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

TEST_F(RaVezBrowserControllerTest, NavigationPolicyKeepsWebContentAndHandsTheRestToTheSystem) {
    presentLoaded();
    // The store link points at a local host, and the expected result comes from the cleaner's own
    // function, so the test does not depend on its output form.
    const std::string storeLink = "http://apps.store.localhost:8470/app/id42?mt=8";
    const std::string cleanedStoreLink =
        RaVezITunesURLCleaner::cleanITunesURLWithURL(NSURL::URLWithString(storeLink))->absoluteString();
    struct Case {
        std::string url;
        bool allowed;
        bool toSystem;
        std::string opened = ""; // what the system is given when not the URL itself
    };
    // File URLs are refused; about:blank and ordinary http(s) pages stay in the view; other
    // schemes, the listed map hosts and video paths starting with /watch or /v/ are allowed and
    // also handed to the system. Hosts are compared exactly, so subdomains, a missing dot or a
    // different case stay in the view.
    const Case cases[] = {
        {"file:///etc/passwd", false, false},
        {"about:blank", true, false},
        {"tel:5551234", true, true},
        {"mailto:someone@ads.test", true, true},
        {"itms://store.test/app/1", true, true}, // another scheme before any store link rule
        {"http://ads.test/page", true, false},
        {"https://ads.test/page", true, false},
        {"http://maps.example.com/?q=cafe", true, true},
        {"http://maps.example.de/place", true, true},
        {"https://local.example.co.uk/x", true, true},
        {"http://maps.example/x", true, false}, // the prefix includes its dot
        {"http://www.maps.example.com/", true, false},
        {"http://Maps.example.com/", true, false}, // exact comparisons
        {"http://video.example/watch?v=abc", true, true},
        {"http://www.video.example/v/abc", true, true},
        {"http://video.example/watchlist", true, true},
        {"http://video.example/user/abc", true, false},
        {"http://video.example/", true, false},
        {"http://clips.video.example/watch?v=abc", true, false},
        {storeLink, true, true, cleanedStoreLink}, // a store host's link goes to the store at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        tapPage();
        const auto before = opened().size();
        // Calls the delegate method directly, as a clicked link, rather than through the page.
        auto answer = browser->shouldStartLoadWithRequest(*browser->webView(),
                                                          NSURLRequest(NSURL::URLWithString(c.url)),
                                                          UIWebViewNavigationTypeLinkClicked);
        EXPECT_EQ(answer, c.allowed);
        const auto all = opened();
        // Only what this case handed to the system, counted from the size saved before it.
        std::vector<std::string> handed(all.begin() + static_cast<long>(before), all.end());
        if (c.toSystem)
            EXPECT_EQ(handed, std::vector<std::string>{c.opened.empty() ? c.url : c.opened});
        else
            EXPECT_TRUE(handed.empty());
    }
}

TEST_F(RaVezBrowserControllerTest, LinksFromThePageFollowThePolicy) {
    presentLoaded();
    // A phone link goes to the system; the page stays, with no alert.
    page()->clickLink("call");
    time.advance(1);
    // The phone link reaches the system exactly once and the web view keeps page a.
    EXPECT_EQ(opened(), std::vector<std::string>{"tel:5551234"});
    // A file link is refused and opens nothing.
    page()->clickLink("refused");
    time.advance(1);
    // The refused file link adds nothing to the opened list.
    EXPECT_EQ(opened().size(), 1u);
    // The history still holds only page a, so the refused link neither navigated nor added an
    // entry.
    EXPECT_EQ(page()->historyURLs(), std::vector<std::string>{"http://ads.test/a"});
    EXPECT_EQ(browser->topNavItem()->title(), "First");
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_FALSE(browser->webView()->isLoading());
}

TEST_F(RaVezBrowserControllerTest, EachLoadFailureGivesTheAlertOfItsCode) {
    // Translations are used for every text of the alert.
    const auto path = RaVezLocalizer::sharedLocalizer()->stringsPathForLanguage(
        RaVezLocalizer::sharedLocalizer()->preferredLanguage());
    ASSERT_TRUE(path);
    // The documents directory is fresh, so the strings file's directory is created first.
    std::filesystem::create_directories(std::filesystem::path(*path).parent_path());
    // Only the alert title, its button and one message are translated; every other message is
    // expected in English as written.
    std::ofstream(*path) << "\"Whoops\" = \"Hoppla\";\n\"Ok\" = \"Gut\";\n"
                            "\"That page is too large to load.\" = \"Zu gross.\";\n";
    presentLoaded();

    struct Case {
        long code;
        std::optional<std::string> message;
    };
    const std::string notSupported = "That page is not supported.";
    const std::string noConnection = "Couldn't connect to that page.";
    const std::string cannotDisplay = "That file can't be displayed.";
    const std::string notSecure = "That page is not secure.";
    const std::string notLoaded = "That page could not be loaded.";
    // A cancelled load shows no alert. Each listed code maps to one of the messages, and any code
    // not listed, including -1, 0 and 42, gets the general could-not-load message.
    const Case cases[] = {
        {NSURLErrorCancelled, std::nullopt},
        {-1000, notSupported},
        {-1002, notSupported},
        {-1001, noConnection},
        {-1004, noConnection},
        {-1005, noConnection},
        {-1008, noConnection},
        {-1009, noConnection},
        {-2000, noConnection},
        {-1100, cannotDisplay},
        {-1101, cannotDisplay},
        {-3000, cannotDisplay},
        {-3003, cannotDisplay},
        {-3005, cannotDisplay},
        {-1103, "Zu gross."},
        {-1200, notSecure},
        {-1202, notSecure},
        {-1204, notSecure},
        {-1003, notLoaded},
        {-1006, notLoaded},
        {-1102, notLoaded},
        {-1205, notLoaded},
        {-3006, notLoaded},
        {-1, notLoaded},
        {0, notLoaded},
        {42, notLoaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Calls the delegate method directly with an error in NSURLErrorDomain.
        browser->didFailLoadWithError(*browser->webView(), NSError(NSURLErrorDomain, c.code));
        auto alerts = UIAlertView::visibleAlerts();
        if (!c.message) {
            EXPECT_TRUE(alerts.empty());
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u);
        auto alert = alerts.front();
        EXPECT_EQ(alert->title(), "Hoppla");
        EXPECT_EQ(alert->message(), c.message);
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "Gut");
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        // The alert has no delegate, so closing it calls nothing back.
        EXPECT_TRUE(alert->delegate().expired());
        // Closes the alert without animation and waits, so the next case sees exactly one alert.
        alert->dismissWithClickedButtonIndex(0, false);
        time.advance(0.5);
    }
}

TEST_F(RaVezBrowserControllerTest, FailuresOfThePageShowOneAlertAndThePageStays) {
    presentLoaded();
    struct Case {
        std::string link;
        std::string message;
    };
    const Case cases[] = {
        {"missing", "That page could not be loaded."}, // -1003
        {"down", "Couldn't connect to that page."},    // -1004
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        page()->clickLink(c.link);
        // One second is enough for either failure to arrive; the down page fails after 0.5 s.
        time.advance(1);
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->message(), c.message);
        // The bars show the page that stayed.
        EXPECT_EQ(browser->topNavItem()->title(), "First");
        EXPECT_EQ(browser->spinner(), nullptr);
        EXPECT_EQ(items()[ReloadItem]->systemItem(), UIBarButtonSystemItemRefresh);
        EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), browser);
        // Closes the alert by tapping its only button at its frame on screen, the same touch path
        // a user takes.
        auto frame = alerts[0]->screenFrameOfButtonAtIndex(0);
        ASSERT_TRUE(frame);
        tapAt(*frame);
        time.advance(0.5);
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    }
}

// The bars never wait on the page's script (which a page can keep busy): the title is the one the
// engine already knows, for the bar and for the mail alike.
TEST_F(RaVezBrowserControllerTest, TheTitleComesWithoutRunningThePagesScript) {
    presentLoaded();
    EXPECT_EQ(browser->topNavItem()->title(), "First");
    page()->clickLink("next");
    time.advance(1.5);
    EXPECT_EQ(browser->topNavItem()->title(), "Second");
    // The mail link is built from the bar's title and the current URL, both percent-encoded.
    browser->mail();
    ASSERT_FALSE(opened().empty());
    EXPECT_EQ(opened().back(), "mailto:?subject=Second&body=http%3A%2F%2Fads.test%2Fb");
    // Over the two loads and the mail, no script was evaluated at all.
    EXPECT_EQ(page()->evaluatedScripts(), std::vector<std::string>{});
}

TEST_F(RaVezBrowserControllerTest, ActionSheetLaunchesTheSystemBrowserOrMailsTheLink) {
    const std::string link = "http://ads.test/tea?x=1&y=2";
    // The title's ampersand and the link's query show that both values are encoded in the mail
    // URL.
    engine->addPage(link, {.title = "Tea & Biscuits"});
    presentLoaded(link);

    struct Case {
        int button;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {2, {}}, // Cancel
        {0, {link}},
        {1, {"mailto:?subject=Tea%20%26%20Biscuits&body=http%3A%2F%2Fads.test%2Ftea%3Fx%3D1%26y%3D2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const auto before = opened().size();
        tapToolbarItem(ActionItem);
        time.advance(0.5);
        auto sheets = UIActionSheet::visibleActionSheets();
        ASSERT_EQ(sheets.size(), 1u);
        auto sheet = sheets[0];
        // The sheet has no title, three buttons with Cancel at 2, and no destructive button (-1).
        EXPECT_EQ(sheet->title(), std::nullopt);
        ASSERT_EQ(sheet->numberOfButtons(), 3);
        EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Launch Safari");
        EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Email link");
        EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Cancel");
        EXPECT_EQ(sheet->cancelButtonIndex(), 2);
        EXPECT_EQ(sheet->destructiveButtonIndex(), -1);
        auto frame = sheet->screenFrameOfButtonAtIndex(c.button);
        ASSERT_TRUE(frame);
        tapAt(*frame);
        time.advance(0.5);
        EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty());
        const auto all = opened();
        std::vector<std::string> handed(all.begin() + static_cast<long>(before), all.end());
        EXPECT_EQ(handed, c.opened);
    }
}

TEST_F(RaVezBrowserControllerTest, MailLinkValuesCannotAddHeaderFields) {
    struct Case {
        std::string subject;
        std::string body;
        std::string expected;
    };
    // Each character other than letters, digits and -_.~ is percent-encoded, CR and LF, ':', '@',
    // '&', '#', '+', '=', '?', '/' and '%' among them (100% gives 100%25). Multi-byte characters
    // are encoded byte by byte, and empty values still give both keys.
    const Case cases[] = {
        {"A page", "http://ads.test/?q=1", "mailto:?subject=A%20page&body=http%3A%2F%2Fads.test%2F%3Fq%3D1"},
        {"Hi\r\nBcc: victim@ads.test", "x&cc=victim@ads.test#f",
         "mailto:?subject=Hi%0D%0ABcc%3A%20victim%40ads.test&body=x%26cc%3Dvictim%40ads.test%23f"},
        {"100% Caf\xC3\xA9", "", "mailto:?subject=100%25%20Caf%C3%A9&body="},
        {"", "", "mailto:?subject=&body="},
        {"a-b_c.d~e", "+=?/", "mailto:?subject=a-b_c.d~e&body=%2B%3D%3F%2F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        EXPECT_EQ(RaVezBrowserController::mailURLString(c.subject, c.body), c.expected);
        // Each expected string must also parse as a URL.
        EXPECT_TRUE(NSURL::URLWithString(c.expected));
    }
}

TEST_F(RaVezBrowserControllerTest, DoneGivesTheScreenBackAtOnceAndALateFailureShowsNothing) {
    // The slow page waits 20 s and then fails to connect.
    engine->addPage("http://ads.test/slow", {.loadDelay = 20, .failWithCode = NSURLErrorCannotConnectToHost});
    presentLoaded();
    page()->clickLink("http://ads.test/slow");
    time.advance(0.1);
    ASSERT_TRUE(browser->webView()->isLoading());

    std::weak_ptr<UIWebView> webView = browser->webView();
    // Done gives the screen back at once: did-dismiss is counted and the browser drops its web
    // view while the load is still running.
    tapDone();
    EXPECT_EQ(publisher->didDismissFullScreenModalCount, 1);
    EXPECT_EQ(browser->webView(), nullptr);
    // The web view is still alive, held elsewhere, but it is detached from its delegate and no
    // longer loading.
    ASSERT_FALSE(webView.expired());
    EXPECT_TRUE(webView.lock()->delegate().expired()) << "the web view no longer reports to the browser";
    EXPECT_FALSE(webView.lock()->isLoading());

    // The page's own script starts a load that fails while the screen is given back.
    ScriptedWebPage::of(*webView.lock())->navigateFromScript("http://ads.test/down");
    std::weak_ptr<RaVezBrowserController> weakBrowser = browser;
    // Releasing the test's reference lets the browser go while the web view lives on.
    browser.reset();
    // The down page fails within that second and raises no alert, since the web view has no
    // delegate.
    time.advance(1);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_EQ(UIApplication::sharedApplication()->keyWindow(), appWindow);
    EXPECT_EQ(UIApplication::sharedApplication()->windows(),
              std::vector<std::shared_ptr<UIWindow>>{appWindow});
    EXPECT_TRUE(weakBrowser.expired());
    // 1 + 8.8 = 9.8 s after Done the web view still lives; 0.2 s later, at 10 s, it is released.
    time.advance(8.8);
    EXPECT_FALSE(webView.expired()) << "kept for 10 seconds after Done";
    time.advance(0.2);
    EXPECT_TRUE(webView.expired());

    // Thirty more seconds pass the slow page's 20 s delay; nothing more is shown, and each
    // publisher count stays at one.
    time.advance(30);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_EQ(publisher->willPresentFullScreenModalCount, 1);
    EXPECT_EQ(publisher->didDismissFullScreenModalCount, 1);
    EXPECT_EQ(UIApplication::sharedApplication()->keyWindow(), appWindow);
}

TEST_F(RaVezBrowserControllerTest, DoneDuringTheEntryLeavesByTheNormalExit) {
    // This page fails after 0.2 s with a timeout.
    engine->addPage("http://ads.test/fails", {.loadDelay = 0.2, .failWithCode = NSURLErrorTimedOut});
    present("http://ads.test/fails");
    time.advance(0.1);
    // Sends Done's action directly at 0.1 s, during the entry transition.
    browser->topNavItem()->leftBarButtonItem()->sendAction();
    EXPECT_EQ(publisher->didDismissFullScreenModalCount, 0) << "not before the page was on screen";
    // After 3 s the entry and the exit have both run. Each publisher call happened once, the
    // timeout raised no alert, the app window is key and the only window, and the ad view is not
    // hidden.
    time.advance(3);
    EXPECT_EQ(publisher->willPresentFullScreenModalCount, 1);
    EXPECT_EQ(publisher->didDismissFullScreenModalCount, 1);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_EQ(UIApplication::sharedApplication()->keyWindow(), appWindow);
    EXPECT_EQ(UIApplication::sharedApplication()->windows(),
              std::vector<std::shared_ptr<UIWindow>>{appWindow});
    EXPECT_FALSE(adView->isHidden());
}

TEST_F(RaVezBrowserControllerTest, PresentingASecondTimeDoesNothing) {
    presentLoaded();
    auto webView = browser->webView();
    // Presenting the same controller again with another URL is ignored: the web view, the title
    // and the will-present count stay unchanged.
    browser->presentBrowserFromView(adView, NSURL::URLWithString("http://ads.test/b"), publisher);
    time.advance(1.5);
    EXPECT_EQ(browser->webView(), webView);
    EXPECT_EQ(browser->topNavItem()->title(), "First");
    EXPECT_EQ(publisher->willPresentFullScreenModalCount, 1);
    browser->dismissModal();
}

// Store links that need following go through the store link cleaner, here against a local
// server named as the affiliate click host.
class RaVezBrowserStoreLinkTest : public RaVezBrowserControllerTest {
protected:
    void SetUp() override {
        // All three hosts point at the local server before the base SetUp runs.
        network.sandbox().setArguments({"-RaVezAdServerHost", network.host(), "-RaVezContentHost",
                                        network.host(), "-RaVezAffiliateClickHost", network.host()});
        // /aff/1 redirects to /aff/2, and /aff/slow holds its reply until it is released.
        network.setReply("/aff/1", {.status = 302, .headers = {{"Location", network.url("/aff/2")}}});
        network.setReply("/aff/2", {.status = 200, .body = "end"});
        network.setReply("/aff/slow", {.status = 200, .body = "late", .hold = true});
        // The engine also knows these URLs as pages titled Store.
        for (const char* path : {"/aff/1", "/aff/slow"})
            engine->addPage(network.url(path), {.title = "Store"});
        RaVezBrowserControllerTest::SetUp();
    }
    // The expected URL comes from the cleaner itself for the server's path.
    std::string cleaned(const std::string& path) const {
        return RaVezITunesURLCleaner::cleanITunesURLWithURL(NSURL::URLWithString(network.url(path)))
            ->absoluteString();
    }
};

TEST_F(RaVezBrowserStoreLinkTest, AFollowedStoreLinkOpensItsCleanedURLOnce) {
    presentLoaded();
    page()->clickLink(network.url("/aff/1"));
    // Runs the real network until something is opened, then drains a little longer so a second
    // open would show.
    EXPECT_TRUE(AdNetworkFixture::runUntil([&] { return !opened().empty(); }));
    AdNetworkFixture::drain(0.1);
    EXPECT_EQ(opened(), std::vector<std::string>{cleaned("/aff/1")});
    EXPECT_EQ(browser->cleaner(), nullptr) << "a cleaner that has answered is let go";
    browser->dismissModal();
}

TEST_F(RaVezBrowserStoreLinkTest, ANewerStoreLinkEndsTheEarlierCleaner) {
    presentLoaded();
    page()->clickLink(network.url("/aff/slow"));
    // Advancing by zero runs pending work, so the click reaches the controller and a cleaner is
    // started and held by the browser.
    time.advance(0);
    std::weak_ptr<RaVezITunesURLCleaner> first = browser->cleaner();
    ASSERT_FALSE(first.expired());
    tapPage();
    page()->clickLink(network.url("/aff/1"));
    time.advance(0);
    // The newer store link releases the earlier cleaner.
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(AdNetworkFixture::runUntil([&] { return !opened().empty(); }));
    // The held reply is released after the second link was opened, and the earlier cleaner's late
    // answer opens nothing.
    network.server().releaseHeld();
    AdNetworkFixture::drain(0.3);
    EXPECT_EQ(opened(), std::vector<std::string>{cleaned("/aff/1")});
    browser->dismissModal();
}

TEST_F(RaVezBrowserStoreLinkTest, AClosedAndReleasedBrowserCancelsItsCleaner) {
    presentLoaded();
    page()->clickLink(network.url("/aff/slow"));
    time.advance(0);
    std::weak_ptr<RaVezITunesURLCleaner> cleaner = browser->cleaner();
    ASSERT_FALSE(cleaner.expired());
    // Dismiss, wait for the exit, then release the browser; the cleaner goes with it.
    browser->dismissModal();
    time.advance(2);
    browser.reset();
    EXPECT_TRUE(cleaner.expired());
    network.server().releaseHeld();
    // The held reply arrives after the release and opens nothing.
    AdNetworkFixture::drain(0.3);
    EXPECT_TRUE(opened().empty());
}

// The icons come from the ad network's content host, fetched into the image cache by an ad.
class RaVezBrowserIconTest : public RaVezBrowserControllerTest {
protected:
    void SetUp() override {
        // Set before the base SetUp so the icons are never stored.
        iconsInCache = false;
        RaVezBrowserControllerTest::SetUp();
    }
};

TEST_F(RaVezBrowserIconTest, ButtonsWorkWithoutIconsAndShowTheOnesAnAdFetched) {
    presentLoaded();
    // With no cached icon the button has no image, yet back still enables and works below.
    EXPECT_EQ(items()[BackItem]->image(), nullptr);
    page()->clickLink("next");
    time.advance(1.5);
    ASSERT_TRUE(items()[BackItem]->isEnabled());
    EXPECT_EQ(items()[BackItem]->image(), nullptr);
    tapToolbarItem(BackItem);
    time.advance(1.5);
    EXPECT_EQ(browser->topNavItem()->title(), "First");

    // Loading an ad fetches the icons from the content host into the cache.
    auto ad = network.loadAd(publisher);
    ASSERT_EQ(ad->state(), RaVezAd::StateLoaded);
    // Refreshing rebuilds the toolbar from the cache, and the fetched icons are 30 wide.
    browser->refreshBottomToolbar();
    EXPECT_EQ(imageSide(items()[BackItem]), 30);
    EXPECT_EQ(imageSide(items()[ForwardItem]), 30);
    browser->dismissModal();
}

} // namespace
