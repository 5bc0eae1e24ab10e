#include "EndToEndSupport.h"

#include "ads/core/RaVezAdNetwork.h"
#include "ads/landing/RaVezCanvasController.h"
#include "ads/landing/RaVezCanvasWebView.h"
#include "ads/landing/RaVezITunesURLCleaner.h"
#include "platform/addressbook/ABAddressBook.h"
#include "platform/addressbook/ABPerson.h"
#include "platform/addressbook/ABProperties.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/web/ScriptedWebEngine.h"
#include "platform/web/ScriptedWebPage.h"
#include "platform/web/WebEngine.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What each kind of click leads to, with the app and adnet as they run: the ads, their click
// responses and every exchange after the click are adnet's own.
class LandingTest : public EndToEndTest {
protected:
    ~LandingTest() override { WebEngine::setShared(nullptr); }

    // Launches the app with that inventory ad first and taps it once it has been on screen a while.
    ::testing::AssertionResult launchAndTap(const std::string& id) {
        queueAd(id);
        if (auto launched = launchAndWaitForFirstAd(); !launched)
            return launched;
        if (logCount(kReceived) != 1)
            return ::testing::AssertionFailure() << "the ad " << id << " was not received";
        drawScreen();
        time.advance(1.5);
        touch(UITouchPhaseBegan, onAd(160, 24));
        time.advance(0.1);
        touch(UITouchPhaseEnded, onAd(160, 24));
        if (!waitFor([&] { return !records("click").empty(); }))
            return ::testing::AssertionFailure() << "no click reached adnet";
        return ::testing::AssertionSuccess();
    }

    // Moves the clock on, drawing, until the predicate holds (at most 10 s of real time).
    bool advanceUntil(const std::function<bool()>& predicate) {
        return waitFor([&] {
            time.advance(0.1);
            drawScreen();
            return predicate();
        });
    }

    static std::vector<std::string> opened() { return UIApplication::sharedApplication()->openedURLs(); }
};

// An app ad's click response is an affiliate link that redirects twice on its way to the store:
// the cleaner follows it quietly and the app leaves for the store on its canonical host.
TEST_F(LandingTest, StoreLinkIsFollowedToTheStore) {
    const std::string port = std::to_string(adnet.server().port());
    useArguments({"-RaVezStoreHost", "apps.store.localhost:" + port, "-RaVezStoreHost2",
                  "store.localhost:" + port, "-RaVezAffiliateClickHost",
                  "click.affiliate.localhost:" + port});
    ASSERT_TRUE(launchAndTap("ringtone-app"));
    ASSERT_TRUE(waitFor([&] { return !opened().empty(); }));
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0].rfind("http://apps.store.localhost:" + port + "/", 0), 0u) << opened()[0];
    EXPECT_FALSE(RaVezModalViewController::onScreenLandingPage()) << "no page is shown on the way";
}

// A call ad reports the acquisition first, then hands the number to the system.
TEST_F(LandingTest, CallReportsTheAcquisitionThenDials) {
    ASSERT_TRUE(launchAndTap("pizza-call"));
    ASSERT_TRUE(waitFor([&] { return !opened().empty(); }));
    EXPECT_EQ(opened(), std::vector<std::string>{"tel://555-0134"});
    auto acquisitions = records("acquisition");
    ASSERT_EQ(acquisitions.size(), 1u);
    EXPECT_EQ(acquisitions[0].path, "/acquisition/pizza-call");
}

// A contact ad asks first; on yes the advertiser lands in the address book (a vCard in the app's
// data directory) with its picture, and the acquisition is reported.
TEST_F(LandingTest, ContactIsAddedToTheAddressBookOnYes) {
    ASSERT_TRUE(launchAndTap("hardware-contact"));
    ASSERT_TRUE(advanceUntil([] { return !UIAlertView::visibleAlerts().empty(); }));
    auto alert = UIAlertView::visibleAlerts().front();
    ASSERT_EQ(alert->numberOfButtons(), 2);
    const int yes = alert->cancelButtonIndex() == 0 ? 1 : 0;
    time.advance(1);
    drawScreen();
    auto frame = alert->screenFrameOfButtonAtIndex(yes);
    ASSERT_TRUE(frame);
    CGRect button = *frame;
    CGPoint centre =
        CGPointMake(button.origin.x + button.size.width / 2, button.origin.y + button.size.height / 2);
    touch(UITouchPhaseBegan, centre);
    touch(UITouchPhaseEnded, centre);

    ASSERT_TRUE(waitFor([&] { return !records("acquisition").empty(); }));
    EXPECT_EQ(records("acquisition")[0].path, "/acquisition/hardware-contact");
    std::shared_ptr<ABPerson> added;
    ASSERT_TRUE(advanceUntil([&] {
        auto book = ABAddressBook::create();
        if (!book)
            return false;
        for (const auto& person : book->copyArrayOfAllPeople())
            if (person->copyValue(kABPersonOrganizationProperty) == Value::string("Mick's Hardware") &&
                person->hasImageData())
                added = person;
        return added != nullptr;
    })) << "no record with its picture in "
        << ABAddressBook::defaultPath();
    EXPECT_EQ(added->copyValue(kABPersonAddedByApplicationProperty), Value::integer(1));
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty() || !UIAlertView::visibleAlerts().front()->isVisible());
}

// A canvas ad's page is the ad network's canvas page: it receives the ad's address and title as
// values, may send the user on with "ravez://launch" and closes with "ravez://closecanvas".
TEST_F(LandingTest, CanvasPageGetsTheAdsDataAndClosesByItsBridge) {
    auto engine = ScriptedWebEngine::create();
    WebEngine::setShared(engine);
    const std::string canvasPage = "http://" + adnetHost() + RaVezAdNetwork::canvasPagePath;
    engine->addPage(canvasPage, {.title = "Canvas", .scriptResults = {{"typeof(ravez)", "object"}}});

    ASSERT_TRUE(launchAndTap("drum-studio"));
    std::shared_ptr<RaVezCanvasController> canvas;
    ASSERT_TRUE(advanceUntil([&] {
        canvas =
            std::dynamic_pointer_cast<RaVezCanvasController>(RaVezModalViewController::onScreenLandingPage());
        return canvas != nullptr;
    }));
    auto page = ScriptedWebPage::of(*canvas->canvas());
    ASSERT_TRUE(page);
    ASSERT_TRUE(advanceUntil([&] {
        const auto& scripts = page->evaluatedScripts();
        return std::any_of(scripts.begin(), scripts.end(),
                           [](const std::string& s) { return s.find("cb(") != std::string::npos; });
    }));
    const std::string landing = adnet.url("/landing/drum-studio.html");
    std::string callback;
    for (const auto& script : page->evaluatedScripts())
        if (script.find("cb(") != std::string::npos)
            callback = script;
    EXPECT_NE(callback.find(landing), std::string::npos) << callback;
    EXPECT_NE(callback.find("Drum Studio"), std::string::npos) << callback;

    // The address has nothing a query would need escaped.
    page->navigateFromScript("ravez://launch?url=" + landing);
    ASSERT_TRUE(advanceUntil([&] { return !opened().empty(); }));
    EXPECT_EQ(opened(), std::vector<std::string>{landing});

    page->navigateFromScript("ravez://closecanvas");
    ASSERT_TRUE(advanceUntil([&] { return !RaVezModalViewController::onScreenLandingPage(); }));
    EXPECT_TRUE(soundButtonPlays(2)) << "the soundboard answers again";
}

} // namespace
