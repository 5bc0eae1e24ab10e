/*
 * Tests RaVezClickToCallAlert, which turns a click response's phone URL into a call. Below system
 * major version 3 it first shows an alert with the bare number and Cancel and Call buttons, and
 * only Call leads on. From version 3 on it calls without asking. Either way an acquisition URL,
 * when given, is fetched before the phone URL is opened; a failed fetch is logged and the call
 * placed regardless. The alert stays alive until this is done, even after its creator drops it.
 */
#include "PhoneActionTest.h"
#include "ads/landing/RaVezClickToCallAlert.h"
#include "platform/foundation/NSURL.h"
#include "tests/support/http/RefusedPort.h"

#include <gtest/gtest.h>

namespace {

class RaVezClickToCallAlertTest : public PhoneActionTest {
protected:
    // Builds the alert from the fixture's pizza-call click response, first checking that its
    // redirect is the tel URL the tests expect.
    std::shared_ptr<RaVezClickToCallAlert> pizzaAlert() {
        Value response = clickResponse("pizza-call");
        EXPECT_EQ(response["redirect_url"].stringValue(), "tel://555-0134");
        return RaVezClickToCallAlert::create(NSURL::URLWithString(response["redirect_url"].stringValue()),
                                             response["acquisition_url"].stringValue());
    }
};

// The major version is the integer at the start of the string. Leading blanks are skipped, a sign
// is read, and reading stops at the first non-digit. No digits give 0, and 99999999999 saturates
// to 2147483647.
TEST(RaVezClickToCallAlertVersion, FirstComponentIsReadAsTheIntegerItStartsWith) {
    const std::pair<const char*, int> cases[] = {
        {"2.2.1", 2},  {"3.0", 3},  {"10.1.2", 10}, {"2", 2},    {"", 0},
        {"beta.4", 0}, {" 4.x", 4}, {"-1.0", -1},   {"3a.1", 3}, {"99999999999.0", 2147483647},
    };
    for (const auto& [version, expected] : cases)
        EXPECT_EQ(RaVezClickToCallAlert::majorSystemVersion(version), expected) << version;
}

TEST_F(RaVezClickToCallAlertTest, OlderSystemsAskFirstAndCallAfterRecordingTheAcquisition) {
    setSystemVersion("2.2.1");
    std::weak_ptr<RaVezClickToCallAlert> weak;
    {
        auto alert = pizzaAlert();
        ASSERT_TRUE(alert);
        weak = alert;
        alert->showOrCall();
    }
    auto shown = onlyVisibleAlert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title(), "Call 555-0134?") << "the bare number";
    EXPECT_EQ(shown->message(), std::nullopt);
    EXPECT_EQ(shown->buttonTitleAtIndex(shown->cancelButtonIndex()), "Cancel");
    EXPECT_EQ(shown->buttonTitleAtIndex(1), "Call");
    shown.reset();
    EXPECT_FALSE(weak.expired()) << "a shown alert is held by the application";
    drain();
    EXPECT_TRUE(opened().empty()) << "nothing before the answer";
    EXPECT_EQ(recorded("acquisition"), 0u);

    // Button 1 is Call. The call waits on the acquisition fetch, so the test polls for it.
    tapButton(1);
    ASSERT_TRUE(waitFor([&] { return !opened().empty(); }));
    drain();
    EXPECT_EQ(opened(), std::vector<std::string>{"tel://555-0134"}) << "the full phone URL, once";
    auto acquisitions = adnet->recorder().records(0, "acquisition");
    ASSERT_EQ(acquisitions.size(), 1u);
    EXPECT_EQ(acquisitions[0].ad, "pizza-call");
    // An acquisition that is recorded successfully writes no log line.
    EXPECT_TRUE(log.empty());
    // Advancing time lets the finished alert be released.
    time.advance(1);
    EXPECT_TRUE(weak.expired()) << "done once the call is placed";
}

// Whoever made the alert hears once that it has done its part: a shown alert once it has been
// answered and has gone from the screen, an alert that does not ask once the call has been
// handed to the system.
TEST_F(RaVezClickToCallAlertTest, TheCompletionComesOnceTheAlertHasDoneItsPart) {
    struct Case {
        const char* name;
        const char* systemVersion;
        std::optional<bool> answerCall; // none: the alert does not ask
        // None: the acquisition fetch and the alert's going race, either may end first.
        std::optional<std::size_t> callsAtCompletion;
    };
    const Case cases[] = {
        {"asked and cancelled", "2.2.1", false, 0},
        {"asked and called", "2.2.1", true, std::nullopt},
        {"not asked", "3.0", std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setSystemVersion(c.systemVersion);
        UIApplication::resetSharedApplication();
        int completions = 0;
        // 99 marks a value the completion never set.
        std::size_t callsAtCompletion = 99;
        std::size_t alertsAtCompletion = 99;
        {
            auto alert = pizzaAlert();
            ASSERT_TRUE(alert);
            alert->setCompletion([&] {
                ++completions;
                callsAtCompletion = opened().size();
                alertsAtCompletion = UIAlertView::visibleAlerts().size();
            });
            alert->showOrCall();
        }
        if (c.answerCall) {
            drain();
            EXPECT_EQ(completions, 0) << "not before the answer";
            auto shown = onlyVisibleAlert();
            ASSERT_TRUE(shown);
            // A call answer taps button 1; any other answer taps the cancel button.
            tapButton(*c.answerCall ? 1 : shown->cancelButtonIndex());
        }
        ASSERT_TRUE(waitFor([&] { return completions > 0; }));
        if (c.callsAtCompletion) {
            EXPECT_EQ(callsAtCompletion, *c.callsAtCompletion);
        }
        EXPECT_EQ(alertsAtCompletion, 0u);
        // An alert that does not ask always calls, hence the default of true.
        const bool calls = c.answerCall.value_or(true);
        if (calls) {
            ASSERT_TRUE(waitFor([&] { return !opened().empty(); }));
        }
        drain();
        time.advance(1);
        // However the case ran, the completion has come exactly once by the end.
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(opened().size(), calls ? 1u : 0u);
    }
}

TEST_F(RaVezClickToCallAlertTest, CancelPlacesNoCallAndRecordsNothing) {
    std::weak_ptr<RaVezClickToCallAlert> weak;
    {
        auto alert = pizzaAlert();
        weak = alert;
        alert->showOrCall();
    }
    tapButton(onlyVisibleAlert()->cancelButtonIndex());
    drain();
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(recorded("acquisition"), 0u);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_TRUE(weak.expired());
}

TEST_F(RaVezClickToCallAlertTest, LaterSystemsCallAtOnceAfterTheAcquisitionWithoutAsking) {
    for (const char* version : {"3.0", "6.1.0", "10.2"}) {
        SCOPED_TRACE(version);
        setSystemVersion(version);
        UIApplication::resetSharedApplication();
        adnet->recorder().clear();
        std::weak_ptr<RaVezClickToCallAlert> weak;
        {
            auto alert = pizzaAlert();
            weak = alert;
            alert->showOrCall();
            // The acquisition fetch has already started before showOrCall returns, and no alert is
            // shown.
            EXPECT_TRUE(alert->isRecordingAcquisition());
        }
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
        EXPECT_TRUE(opened().empty()) << "the call waits for the acquisition";
        EXPECT_FALSE(weak.expired()) << "alive while the acquisition is fetched";
        ASSERT_TRUE(waitFor([&] { return !opened().empty(); }));
        drain();
        EXPECT_EQ(opened(), std::vector<std::string>{"tel://555-0134"});
        EXPECT_EQ(recorded("acquisition"), 1u);
        time.advance(0.1);
        EXPECT_TRUE(weak.expired());
    }
}

TEST_F(RaVezClickToCallAlertTest, AFailedAcquisitionIsLoggedAndTheCallPlacedAllTheSame) {
    setSystemVersion("4.0");
    RefusedPort refused;
    for (const std::string& acquisition :
         {url("/acquisition/no-such-ad"), refused.url("/acquisition"), std::string("not a url")}) {
        SCOPED_TRACE(acquisition);
        UIApplication::resetSharedApplication();
        log.clear();
        auto alert = RaVezClickToCallAlert::create(NSURL::URLWithString("tel:555-0100"), acquisition);
        std::weak_ptr<RaVezClickToCallAlert> weak = alert;
        alert->showOrCall();
        // The test drops its reference at once; the alert must live on to place the call.
        alert.reset();
        ASSERT_TRUE(waitFor([&] { return !opened().empty(); }));
        drain();
        EXPECT_EQ(opened(), std::vector<std::string>{"tel:555-0100"});
        EXPECT_EQ(log, std::vector<std::string>{"Failed to record click-to-call acquisition."});
        time.advance(0.1);
        EXPECT_TRUE(weak.expired());
    }
}

TEST_F(RaVezClickToCallAlertTest, WithoutAnAcquisitionURLTheCallIsPlacedAtOnce) {
    setSystemVersion("5.0");
    auto alert = RaVezClickToCallAlert::create(NSURL::URLWithString("tel:555-0100"), std::nullopt);
    alert->showOrCall();
    // With nothing to fetch, the call happens inside showOrCall itself, without waiting.
    EXPECT_EQ(opened(), std::vector<std::string>{"tel:555-0100"});
    alert->showOrCall();
    EXPECT_EQ(opened().size(), 1u) << "one call per alert";
    drain();
    EXPECT_EQ(adnet->recorder().records().size(), 0u);
}

TEST_F(RaVezClickToCallAlertTest, PhoneURLsWithoutANumberMakeNoAlert) {
    struct Case {
        std::shared_ptr<NSURL> url;
        const char* line;
    };
    // A null URL, and tel URLs whose number part is empty, create no alert and log one line each;
    // the acquisition is never fetched.
    const Case cases[] = {
        {nullptr, "No phone number in click response."},
        {NSURL::URLWithString("tel:"), "Empty phone number in click response."},
        {NSURL::URLWithString("tel://"), "Empty phone number in click response."},
        {NSURL::URLWithString("tel:////tel:"), "Empty phone number in click response."},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_FALSE(RaVezClickToCallAlert::create(c.url, url("/acquisition/pizza-call")));
        EXPECT_EQ(log, std::vector<std::string>{c.line});
    }
    drain();
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(recorded("acquisition"), 0u);
}

TEST_F(RaVezClickToCallAlertTest, TranslatedTitlesSubstituteTheNumberOnly) {
    // A hostile translation mixes %@ with other format specifiers to show which ones are
    // substituted.
    setTranslations("\"Call %@?\" = \"%s%n%d%x %%@ %1$@ %@ / %@\";\n"
                    "\"Cancel\" = \"Abbrechen\";\n\"Call\" = \"Anrufen\";\n");
    auto alert = RaVezClickToCallAlert::create(NSURL::URLWithString("tel:%25@555"), std::nullopt);
    ASSERT_TRUE(alert);
    // Traced through: each %@ becomes %25@555, the number as written in the URL and not unescaped.
    // In %%@ the first % stays and the %@ after it is substituted. %s, %n, %d, %x and %1$@ stay
    // literal, and the % inside the number is not read as a new specifier.
    EXPECT_EQ(alert->title(), "%s%n%d%x %%25@555 %1$@ %25@555 / %25@555");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Abbrechen");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Anrufen");
}

} // namespace
