/*
 * Tests RaVezClickToContactsAlert, which asks whether to add the click response's organization to
 * the address book. Tapping Add writes an organization record at once, replacing earlier records
 * of that name that this application wrote. It then fetches the acquisition URL and, through a
 * RaVezContact that outlives the alert, the contact's picture. After the fetch the record is
 * written again with the picture stored as PNG. Cancel writes, logs and fetches nothing. The tests
 * also cover the completion callback, contact information without an organization, hostile names
 * and translations, and that a Japanese user's alert draws every character.
 */
#include "PhoneActionTest.h"
#include "ads/landing/RaVezClickToContactsAlert.h"
#include "ads/landing/RaVezContact.h"
#include "platform/addressbook/ABMultiValue.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/UILabel.h"
#include "tests/ads/render/RenderTestSupport.h"
#include "tests/support/graphics/ImageComparison.h"
#include "tests/support/http/TestHttpServer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The organization name from the hardware-contact response, and the two log lines the alert writes
// for it.
const std::string micks = "Mick's Hardware";
const std::string added = "Added contact Mick's Hardware to the address book.";
const std::string replacing = "Address Mick's Hardware is already in the address book.  Erasing the old "
                              "entry before adding the new one.";

class RaVezClickToContactsAlertTest : public PhoneActionTest {
protected:
    // Records of the organization already in the book: `ours` written by this application, `users`
    // made by the user, with a phone number each to tell them apart.
    void writeEarlierRecords(int ours, int users) {
        // Creates ours + users records with the same organization name, marking only the first
        // `ours` as added by the application. It also adds one application-made record for Other
        // Shop, which must survive.
        auto book = ABAddressBook::create();
        ASSERT_TRUE(book);
        for (int i = 0; i < ours + users; ++i) {
            auto person = ABPerson::create();
            person->setValue(kABPersonKindProperty, kABPersonKindOrganization);
            person->setValue(kABPersonOrganizationProperty, Value::string(micks));
            auto phones = ABMultiValue::createMutable(kABMultiStringPropertyType);
            phones->addValueAndLabel(Value::string(i < ours ? "ours" : "users"), "work");
            person->setValue(kABPersonPhoneProperty, Value::object(phones));
            if (i < ours)
                person->setValue(kABPersonAddedByApplicationProperty, Value::integer(1));
            ASSERT_TRUE(book->addRecord(person));
        }
        auto other = ABPerson::create();
        other->setValue(kABPersonKindProperty, kABPersonKindOrganization);
        other->setValue(kABPersonOrganizationProperty, Value::string("Other Shop"));
        other->setValue(kABPersonAddedByApplicationProperty, Value::integer(1));
        ASSERT_TRUE(book->addRecord(other));
        ASSERT_TRUE(book->save());
    }

    // Shows the alert for the response's contact, lets go of it and taps a button.
    std::weak_ptr<RaVezClickToContactsAlert> showAndTap(const Value& contact,
                                                        std::optional<std::string> acquisition, bool add) {
        auto alert = RaVezClickToContactsAlert::create(contact, std::move(acquisition));
        // Fails the test and returns an empty pointer when no alert could be made.
        EXPECT_TRUE(alert);
        if (!alert)
            return {};
        std::weak_ptr<RaVezClickToContactsAlert> weak = alert;
        alert->show();
        const int button = add ? 1 : alert->cancelButtonIndex();
        // The test drops its reference before tapping, so whatever keeps the alert alive
        // afterwards is not the test.
        alert.reset();
        tapButton(button);
        return weak;
    }

    // The visible labels of the view and its subviews, with the boxes their text would show
    // for characters that no font has: {text, missing glyphs}.
    static std::vector<std::pair<std::string, int>> missingGlyphsOfLabels(const UIView& view) {
        std::vector<std::pair<std::string, int>> found;
        // A hidden view hides its whole subtree, so nothing beneath it is counted.
        if (view.isHidden())
            return found;
        // Labels without text are skipped. The layout uses the label's width, so wrapping matches
        // what is shown.
        if (auto label = dynamic_cast<const UILabel*>(&view); label && !label->text().empty())
            found.emplace_back(label->text(), TextLayout(label->text(), *label->font(),
                                                         {.width = label->bounds().size.width})
                                                  .missingGlyphCount());
        for (const auto& subview : view.subviews())
            for (auto& entry : missingGlyphsOfLabels(*subview))
                found.push_back(std::move(entry));
        return found;
    }

    static std::string phoneOf(const ABPerson& person) {
        auto phones = person.copyValue(kABPersonPhoneProperty).objectAs<ABMultiValue>();
        // Empty when there is no phone list or the list has no entries.
        return phones && phones->count() ? phones->valueAtIndex(0).stringValue() : "";
    }
};

TEST_F(RaVezClickToContactsAlertTest, AddWritesTheContactRecordsTheAcquisitionAndAddsThePictureLater) {
    Value response = clickResponse("hardware-contact");
    // adnet's picture, held back until the test lets it go.
    TestHttpServer pictures;
    Bytes logo = fetch(response["contact"]["image"].stringValue());
    pictures.setReply("/logo.png", {.headers = {{"Content-Type", "image/png"}},
                                    .body = std::string(logo.begin(), logo.end()),
                                    .hold = true});
    Dictionary contactInformation = *response["contact"].asDictionary();
    // The contact's image is pointed at the local server, so the picture request can be held.
    contactInformation.set("image", Value::string(pictures.url("/logo.png")));

    auto alert = RaVezClickToContactsAlert::create(Value::dictionary(contactInformation),
                                                   response["acquisition_url"].stringValue());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Add Mick's Hardware to your Address Book?");
    EXPECT_EQ(alert->message(), std::nullopt);
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Cancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Add");
    std::weak_ptr<RaVezContact> contact = alert->contact();
    std::weak_ptr<RaVezClickToContactsAlert> weak = alert;
    alert->show();
    alert.reset();

    // Add is button 1.
    tapButton(1);
    // Written at once, without the picture.
    auto written = peopleOf(micks);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_FALSE(written[0]->hasImageData());
    EXPECT_TRUE(isOurs(*written[0]));
    EXPECT_EQ(written[0]->copyValue(kABPersonKindProperty), kABPersonKindOrganization);
    EXPECT_EQ(log, std::vector<std::string>{added});
    // The alert is released once the acquisition is recorded, while the picture fetch still goes
    // on.
    ASSERT_TRUE(waitFor([&] { return weak.expired(); })) << "done once the acquisition is recorded";
    EXPECT_EQ(recorded("acquisition"), 1u);
    EXPECT_FALSE(contact.expired()) << "alive while the picture is fetched";

    // Let go only of a request that has arrived: one that comes later would be held for good.
    ASSERT_TRUE(waitFor([&] { return pictures.requestCount() == 1; }));
    pictures.releaseHeld();
    // Once the held reply is let go, the RaVezContact finishes its work and is released.
    ASSERT_TRUE(waitFor([&] { return contact.expired(); }));
    auto final = peopleOf(micks);
    ASSERT_EQ(final.size(), 1u) << "the first record was replaced";
    ASSERT_TRUE(final[0]->hasImageData());
    const Bytes png = *final[0]->imageData();
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P') << "stored re-encoded as PNG";
    // The second write replaces the first record, so the log shows the first addition, the
    // replacement and the second addition.
    EXPECT_EQ(log, (std::vector<std::string>{added, replacing, added}));
    drain();
    EXPECT_EQ(recorded("acquisition"), 1u) << "fetched once";
    EXPECT_EQ(pictures.requestCount(), 1u) << "the picture too";
}

TEST_F(RaVezClickToContactsAlertTest, OnlyTheApplicationsOwnEarlierRecordsAreReplaced) {
    // Two of our records and one of the user's. The log shows one replacement for each of ours,
    // then the addition.
    writeEarlierRecords(2, 1);
    Value contact = clickResponse("hardware-contact")["contact"];
    Dictionary withoutPicture = *contact.asDictionary();
    // Without an image no picture is fetched, which the content count at the end confirms.
    withoutPicture.remove("image");
    auto weak = showAndTap(Value::dictionary(withoutPicture), std::nullopt, true);
    EXPECT_EQ(log, (std::vector<std::string>{replacing, replacing, added}));

    auto records = peopleOf(micks);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(phoneOf(*records[0]), "users") << "the user's record stays where it was";
    EXPECT_FALSE(isOurs(*records[0]));
    // 555-0199 is the phone number the hardware-contact response supplies for the new record.
    EXPECT_EQ(phoneOf(*records[1]), "555-0199");
    EXPECT_TRUE(isOurs(*records[1]));
    EXPECT_EQ(peopleOf("Other Shop").size(), 1u);
    drain();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(adnet->recorder().records(0, "content").size(), 0u) << "no picture to fetch";
}

TEST_F(RaVezClickToContactsAlertTest, CancelWritesNothingAndRecordsNothing) {
    Value response = clickResponse("hardware-contact");
    auto weak = showAndTap(response["contact"], response["acquisition_url"].stringValue(), false);
    drain();
    EXPECT_TRUE(people().empty());
    EXPECT_EQ(recorded("acquisition"), 0u);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(weak.expired());
}

// Whoever made the alert hears once, when it has been answered either way and has gone.
TEST_F(RaVezClickToContactsAlertTest, TheCompletionComesOnceTheAlertHasBeenAnswered) {
    Value response = clickResponse("hardware-contact");
    for (bool add : {false, true}) {
        SCOPED_TRACE(add ? "add" : "cancel");
        int completions = 0;
        std::size_t alertsAtCompletion = 99;
        auto alert = RaVezClickToContactsAlert::create(response["contact"], std::nullopt);
        ASSERT_TRUE(alert);
        alert->setCompletion([&] {
            ++completions;
            alertsAtCompletion = UIAlertView::visibleAlerts().size();
        });
        alert->show();
        drain();
        EXPECT_EQ(completions, 0) << "not before the answer";
        const int button = add ? 1 : alert->cancelButtonIndex();
        alert.reset();
        tapButton(button);
        // The completion runs during the tap itself, after the alert has left the screen, so no
        // waiting is needed.
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(alertsAtCompletion, 0u);
        EXPECT_EQ(peopleOf(micks).size(), add ? 1u : 0u);
    }
}

TEST_F(RaVezClickToContactsAlertTest, AFailedAcquisitionIsLoggedAndTheContactKept) {
    // A dictionary holding only the organization is enough for an alert.
    Value contact = Value::dictionary({{"organization", Value::string(micks)}});
    auto weak = showAndTap(contact, url("/acquisition/no-such-ad"), true);
    ASSERT_TRUE(waitFor([&] { return weak.expired(); }));
    // The failure is logged after the addition, and the written record stays.
    EXPECT_EQ(log, (std::vector<std::string>{added, "Failed to record click-to-contacts acquisition."}));
    EXPECT_EQ(peopleOf(micks).size(), 1u);
}

TEST_F(RaVezClickToContactsAlertTest, PicturesThatCannotBeUsedLeaveTheRecordWithoutOne) {
    TestHttpServer server;
    // Three unusable pictures: SVG content, a PNG reply that is cut short, and a path the server
    // does not serve.
    server.setReply("/svg", {.headers = {{"Content-Type", "image/svg+xml"}},
                             .body = "<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9'/>"});
    server.setReply("/truncated", {.headers = {{"Content-Type", "image/png"}}, .body = "\x89PNG\r\n\x1a\n"});
    for (const std::string& picture :
         {server.url("/svg"), server.url("/truncated"), server.url("/missing")}) {
        SCOPED_TRACE(picture);
        // Deleting the book file gives each case an empty address book.
        std::filesystem::remove(bookPath());
        auto alert = RaVezClickToContactsAlert::create(
            Value::dictionary({{"organization", Value::string(micks)}, {"image", Value::string(picture)}}),
            std::nullopt);
        ASSERT_TRUE(alert);
        std::weak_ptr<RaVezContact> contact = alert->contact();
        alert->show();
        alert.reset();
        tapButton(1);
        ASSERT_TRUE(waitFor([&] { return contact.expired(); })) << "done when the fetch has ended";
        drain();
        auto records = peopleOf(micks);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_FALSE(records[0]->hasImageData());
    }
}

TEST_F(RaVezClickToContactsAlertTest, ContactInformationWithoutAnOrganizationMakesNoAlert) {
    struct Case {
        Value contact;
        const char* line;
    };
    // The contact must be a dictionary whose organization is a string. Anything else is refused
    // with the matching log line before any alert exists.
    const Case cases[] = {
        {Value(), "No contact information in click response."},
        {Value::null(), "No contact information in click response."},
        {Value::string("Mick's Hardware"), "No contact information in click response."},
        {Value::dictionary({}), "No organization name in the contact information in click response."},
        {Value::dictionary({{"organization", Value::number(7)}, {"note", Value::string("n")}}),
         "No organization name in the contact information in click response."},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_FALSE(RaVezClickToContactsAlert::create(c.contact, url("/acquisition/hardware-contact")));
        EXPECT_EQ(log, std::vector<std::string>{c.line});
    }
    drain();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_EQ(recorded("acquisition"), 0u);
}

TEST_F(RaVezClickToContactsAlertTest, HostileNamesAndTranslationsStayText) {
    // Every %@ in the translated title becomes the name; the other specifiers stay as literal
    // text.
    setTranslations("\"Add %@ to your Address Book?\" = \"%@ %s%n%p%.9999d %@\";\n"
                    "\"Add\" = \"Ajouter\";\n");
    const std::string name = "%@%s\nAdded contact X to the address book.";
    auto alert = RaVezClickToContactsAlert::create(Value::dictionary({{"organization", Value::string(name)}}),
                                                   std::nullopt);
    ASSERT_TRUE(alert);
    // The name's own %@ and %s are not substituted again, so the name appears twice unchanged.
    EXPECT_EQ(alert->title(), name + " %s%n%p%.9999d " + name);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Ajouter");
    // Cancel has no translation here and falls back to English.
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
    alert->show();
    alert.reset();
    tapButton(1);
    ASSERT_EQ(log.size(), 1u) << "a name cannot start a log line of its own";
    // The newline in the name is logged as backslash-n, so the whole message stays on one line.
    EXPECT_EQ(log[0], "Added contact %@%s\\nAdded contact X to the address book. to the address book.");
    EXPECT_EQ(peopleOf(name).size(), 1u);
}

// A Japanese user's first contact click: the translations come from adnet as for any new user,
// and every character of the question and its buttons is drawn from a font that has it.
TEST_F(RaVezClickToContactsAlertTest, AJapaneseUserCanReadTheQuestionAndItsButtons) {
    sandbox.setArguments({"-AppleLanguages", "(ja)", "-RaVezContentHost", adnet->baseURL().substr(7)});
    ServiceSandbox::restart();
    auto localizer = RaVezLocalizer::sharedLocalizer();
    const auto strings = localizer->stringsPathForLanguage("ja");
    ASSERT_TRUE(strings);
    // The strings file is downloaded from adnet, so the test waits for it to appear on disk.
    localizer->downloadResourcesIfNecessary();
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(*strings); }));

    auto alert =
        RaVezClickToContactsAlert::create(clickResponse("hardware-contact")["contact"], std::nullopt);
    ASSERT_TRUE(alert);
    alert->show();
    // One second of virtual time lets the alert finish appearing before it is inspected.
    time.advance(1);
    using Labels = std::vector<std::pair<std::string, int>>;
    // The question and both button titles must each lay out with zero missing glyphs.
    EXPECT_EQ(missingGlyphsOfLabels(*alert),
              (Labels{{"Mick's Hardware をアドレス帳に追加しますか?", 0}, {"キャンセル", 0}, {"追加", 0}}));
    // The rendered alert must also match the stored reference image within the tolerances given.
    EXPECT_TRUE(matchesReferenceImage(*renderView(*alert),
                                      "tests/ads/landing/reference/contacts-alert-ja.png",
                                      {.channel = 8, .differingPixels = 0.002}));
}

} // namespace
