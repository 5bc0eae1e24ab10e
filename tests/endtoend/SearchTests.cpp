#include "EndToEndSupport.h"

#include "ads/landing/RaVezSearchViewController.h"
#include "ads/render/RaVezSearchAdView.h"
#include "json/CJSONDeserializer.h"

#include <string>
#include <vector>

namespace {

// A search ad from adnet as a user meets it: a tap on the banner's field opens the search page,
// typing brings suggestions from adnet, and a submitted search is the ad's click, whose landing
// page then replaces the search page.
class SearchTest : public EndToEndTest {
protected:
    // Moves the clock on, drawing, until the predicate holds (at most 10 s of real time).
    bool advanceUntil(const std::function<bool()>& predicate) {
        return waitFor([&] {
            time.advance(0.1);
            drawScreen();
            return predicate();
        });
    }
    static std::shared_ptr<RaVezSearchViewController> searchPage() {
        return std::dynamic_pointer_cast<RaVezSearchViewController>(
            RaVezModalViewController::onScreenLandingPage());
    }
};

TEST_F(SearchTest, TypeSeeSuggestionsSubmitAndLand) {
    queueAd("sound-search");
    ASSERT_TRUE(launchAndWaitForFirstAd());
    ASSERT_EQ(logCount(kReceived), 1);
    ASSERT_TRUE(std::dynamic_pointer_cast<RaVezSearchAdView>(shownAdView()));
    drawScreen();
    time.advance(1);
    touch(UITouchPhaseBegan, onAd(160, 24));
    touch(UITouchPhaseEnded, onAd(160, 24));

    ASSERT_TRUE(advanceUntil([] { return searchPage() != nullptr; }));
    auto page = searchPage();
    EXPECT_EQ(page->placeholderText(), std::optional<std::string>("Horn, drum, thunder..."));
    EXPECT_TRUE(records("click").empty()) << "opening the page is no click";

    // Typing goes to the page's search bar, the first responder; each change asks adnet.
    scene.insertText("d");
    scene.insertText("r");
    ASSERT_TRUE(advanceUntil([&] { return page->suggestionList().has_value(); }));
    ASSERT_TRUE(advanceUntil([&] { return records("suggestion").size() == 2; }));
    drain();
    const auto& suggestions = *page->suggestionList();
    ASSERT_FALSE(suggestions.empty());
    for (const auto& suggestion : suggestions)
        EXPECT_TRUE(suggestion.rfind("dr", 0) == 0 || suggestion.rfind("Dr", 0) == 0) << suggestion;

    scene.insertText("um roll");
    scene.keyDown("return");
    ASSERT_TRUE(waitFor([&] { return !records("click").empty(); }));
    auto clicks = records("click");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].path, "/click/sound-search");
    std::optional<NSError> error;
    Value body = CJSONDeserializer::deserializer()->deserialize(Value::data(bytesOf(clicks[0].body)), &error);
    EXPECT_EQ(body["query"], Value::string("drum roll")) << clicks[0].body;

    // The click's landing page opens in the embedded browser, which takes over from the search
    // page: one landing page at the end, the results for the query.
    auto browser = waitForBrowser();
    ASSERT_TRUE(browser);
    EXPECT_EQ(browserPage(*browser), adnet.url("/landing/search?ad=sound-search&query=drum%20roll"));
    EXPECT_FALSE(searchPage());
}

} // namespace
