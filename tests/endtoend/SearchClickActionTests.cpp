#include "DesktopHostedTest.h"

#include "adnet/AdInventory.h"
#include "adnet/JsonWriter.h"
#include "ads/landing/RaVezBrowserController.h"
#include "ads/landing/RaVezCanvasController.h"
#include "ads/landing/RaVezSearchViewController.h"
#include "ads/render/RaVezSearchAdView.h"

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

enum class LandsOn { Browser, Canvas, Soundboard };

// What a submitted search leads to when the ad's click answers with `action`.
struct SearchClickCase {
    std::string action;
    LandsOn landsOn;
    // The start of what is handed to the platform's URL opener (the port of adnet follows
    // "{port}"), none when nothing is.
    std::optional<std::string> opened;
    // The ad client's own alert that asks first; the search page waits for its answer.
    std::optional<std::string> askedFirst;
    // The desktop's question before it dials, over the soundboard once the search page has gone.
    std::optional<std::string> desktopAsks;
};

void PrintTo(const SearchClickCase& c, std::ostream* out) {
    *out << c.action;
}

// Every click action of adnet's inventory (a test below checks that none is missing).
const std::vector<SearchClickCase> searchClickCases = {
    {"url", LandsOn::Browser, std::nullopt, std::nullopt, std::nullopt},
    {"canvas", LandsOn::Canvas, std::nullopt, std::nullopt, std::nullopt},
    // A desktop's system version is above 2: the ad client calls without asking.
    {"call", LandsOn::Soundboard, "tel://555-0134", std::nullopt, "Call 555-0134?"},
    {"contact", LandsOn::Soundboard, std::nullopt, "Add Mick's Hardware to your Address Book?", std::nullopt},
    {"app", LandsOn::Soundboard, "http://apps.store.localhost:{port}/", std::nullopt, std::nullopt},
    {"itunes", LandsOn::Soundboard, "http://apps.store.localhost:{port}/", std::nullopt, std::nullopt},
    {"mailto", LandsOn::Soundboard, "mailto:news@clatterbox.example", std::nullopt, std::nullopt},
    {"sms", LandsOn::Soundboard, "sms:555-0147", std::nullopt, std::nullopt},
};

// A search ad of adnet whose click is answered as the inventory's ad of another action answers
// its own: the search page submits a query as the click, and what the answer leads to decides
// who has the screen afterwards.
class SearchClickActionTest : public DesktopHostedTest,
                              public ::testing::WithParamInterface<SearchClickCase> {
protected:
    SearchClickActionTest() {
        // Store links lead through adnet's affiliate host to its store, as the app's settings name them.
        const std::string port = std::to_string(adnet.server().port());
        useArguments({"-RaVezStoreHost", "apps.store.localhost:" + port, "-RaVezStoreHost2",
                      "store.localhost:" + port, "-RaVezAffiliateClickHost",
                      "click.affiliate.localhost:" + port});
    }

    // The inventory's search ad, with `action` and the click of the inventory's ad of that action.
    void queueSearchAdAnsweredAs(const std::string& action) {
        const AdInventory& inventory = adnet.server().inventory();
        const AdInventory::Ad* search = inventory.adWithId("sound-search");
        const AdInventory::Ad* clicked = inventory.adWithAction(action);
        ASSERT_TRUE(search && clicked) << action;
        Dictionary reply = *AdInventory::servedReply(*search, adnet.server().baseURL()).asDictionary();
        reply.set("6", Value::string(action));
        reply.set("jsonp_url", Value::string(adnet.url("/click/" + clicked->id)));
        queueReply(200, JsonWriter::write(Value::dictionary(std::move(reply))));
    }

    std::string withPort(std::string text) {
        if (auto at = text.find("{port}"); at != std::string::npos)
            text.replace(at, 6, std::to_string(adnet.server().port()));
        return text;
    }
};

TEST_P(SearchClickActionTest, TheClicksAnswerDecidesWhoHasTheScreen) {
    const SearchClickCase& c = GetParam();
    queueSearchAdAnsweredAs(c.action);
    ASSERT_TRUE(launchAndWaitForFirstAd());
    ASSERT_TRUE(std::dynamic_pointer_cast<RaVezSearchAdView>(shownAdView()));
    drawScreen();
    time.advance(1);
    tapAd();
    std::shared_ptr<RaVezSearchViewController> search;
    ASSERT_TRUE(advanceUntil([&] { return (search = landingPage<RaVezSearchViewController>()) != nullptr; }));

    hostScene->insertText("drum roll");
    hostScene->keyDown("return");
    ASSERT_TRUE(waitFor([&] { return records("click").size() == 1; }));
    EXPECT_EQ(records("click")[0].path, "/click/" + adnet.server().inventory().adWithAction(c.action)->id);

    switch (c.landsOn) {
    case LandsOn::Browser:
        ASSERT_TRUE(advanceUntil([] { return landingPage<RaVezBrowserController>() != nullptr; }));
        break;
    case LandsOn::Canvas:
        ASSERT_TRUE(advanceUntil([] { return landingPage<RaVezCanvasController>() != nullptr; }));
        break;
    case LandsOn::Soundboard:
        if (c.askedFirst) {
            ASSERT_TRUE(waitFor([] { return !UIAlertView::visibleAlerts().empty(); }));
            auto alert = UIAlertView::visibleAlerts().front();
            EXPECT_EQ(alert->title(), *c.askedFirst);
            time.advance(2);
            drawScreen();
            EXPECT_EQ(landingPage<RaVezSearchViewController>(), search) << "the page waits for the answer";
            tapButton(*alert, alert->cancelButtonIndex());
        }
        if (c.opened) {
            ASSERT_TRUE(waitFor([&] { return !opened().empty(); }));
        }
        ASSERT_TRUE(advanceUntil([] { return !RaVezModalViewController::onScreenLandingPage(); }))
            << "the search page gives the screen back";
        break;
    }
    time.advance(2);
    drawScreen();
    EXPECT_EQ(search->phase(), RaVezModalViewController::Phase::CleanedUp) << "the search page has gone";
    if (c.landsOn != LandsOn::Soundboard)
        return;

    if (c.opened) {
        ASSERT_EQ(opened().size(), 1u);
        EXPECT_EQ(opened()[0].rfind(withPort(*c.opened), 0), 0u) << opened()[0];
    } else {
        EXPECT_TRUE(opened().empty());
    }
    if (c.desktopAsks) {
        ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
        auto confirmation = UIAlertView::visibleAlerts().front();
        EXPECT_EQ(confirmation->title(), *c.desktopAsks);
        EXPECT_EQ(keyWindow(), confirmation->window());
        tapButton(*confirmation, confirmation->cancelButtonIndex());
        ASSERT_TRUE(advanceUntil([] { return UIAlertView::visibleAlerts().empty(); }));
        time.advance(1);
    }
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_EQ(keyWindow(), appWindow());
    EXPECT_EQ(shownWindows(), std::vector<std::shared_ptr<UIWindow>>{appWindow()});
    EXPECT_FALSE(shownAdView()->isHidden());
    EXPECT_TRUE(soundKeyPlays("1"));
}

INSTANTIATE_TEST_SUITE_P(EveryClickAction, SearchClickActionTest, ::testing::ValuesIn(searchClickCases),
                         [](const auto& info) { return info.param.action; });

// The table above holds every action adnet's inventory can answer a click with.
TEST(SearchClickActionTable, CoversEveryActionOfTheInventory) {
    RunningAdnet adnet;
    std::set<std::string> inTable;
    for (const auto& c : searchClickCases)
        inTable.insert(c.action);
    for (const auto& ad : adnet.server().inventory().ads())
        EXPECT_TRUE(inTable.contains(ad.action())) << ad.id << ": " << ad.action();
}

} // namespace
